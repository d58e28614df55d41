#!/bin/sh
# Bad input through the real binary in plain mode: parameters of 255
# characters and more, bytes above 127 and control characters in every
# parameter and at every kind of prompt, area names of any bytes, a board
# of 100000 records, and an RA that is empty, unset, names a file, is too
# long or holds any bytes. Each case ends with its documented exit code and
# last line, the transcript is valid UTF-8, and a refused run touches no file.
# Arguments: $1 the binary, $2 the sample board.
BIN=$1 BOARD=$2
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "$0")/lib.sh"
B=$TMP/board
E106='Runtime error 106 at 0002:0001.'

fresh() { copy_board "$BOARD/MESSAGES.RA" "$B"; }
long() { printf "%${1}s" '' | tr ' ' "$2"; }
last_line() { grep -v '^ *$' "$TMP/out" | tail -1; }

# try WHAT CODE LAST INPUT WORD...: one run on a fresh board with INPUT (a
# printf format) on standard input; LAST is the last non-empty line wanted.
# shellcheck disable=SC2059
try() {
  what=$1 want=$2 last=$3 input=$4
  shift 4
  fresh
  printf "$input" | RA=$B KARVELOX_LOG=off "$BIN" "$@" >"$TMP/out" 2>"$TMP/err"
  rc=$?
  check_rc $rc "$want" "$what"
  [ "$(last_line)" = "$last" ] || fail "$what: last line \"$(last_line | cut -c1-100)\""
  iconv -f UTF-8 -t UTF-8 "$TMP/out" >/dev/null 2>&1 || fail "$what: the transcript is not UTF-8"
  no_sanitizer_report "$TMP/err" "$what"
  if [ $rc = 0 ] && same "$B/MESSAGES.RA" "$BOARD/MESSAGES.RA"; then
    only_files "$what: no byte changed, nothing written" "$B" MESSAGES.RA
  elif [ $rc = 0 ]; then
    same "$B/messages.old" "$BOARD/MESSAGES.RA" || fail "$what: messages.old"
    only_files "$what" "$B" MESSAGES.RA messages.old
  else
    same "$B/MESSAGES.RA" "$BOARD/MESSAGES.RA" || fail "$what: refused, but MESSAGES.RA changed"
    only_files "$what" "$B" MESSAGES.RA
  fi
}

L300=$(long 300 1)
Z300=$(long 299 0)7
HIGH=$(printf '\377\376')
EACUTE=$(printf '\303\251')
SOH=$(printf '\001') STX=$(printf '\002') ESC=$(printf '\033')
DONE20='Message Areas 1 through 3 set to READ security of : 20'

# Parameters of 255 characters and more. Every text is cut at 255: a number
# that does not fit is not given (its prompt meets the end of input: 106),
# a value that does not fit is refused, a sixth parameter is ignored.
try "keyword of 300 characters" 1 "$INVALID" '' "$(long 300 R)" 1 3 0 20
try "first area of 300 digits" 106 "$E106" '' READSEC "$L300" 3 0 20
try "last area of 300 digits" 106 "$E106" '' READSEC 1 "$L300" 0 20
try "group of 300 digits" 106 "$E106" '' READSEC 1 3 "$L300" 20
try "value of 300 digits" 1 "$FAILURE" '' READSEC 1 3 0 "$L300"
try "value of 299 zeros and a 7 (cut to 255 zeros)" 0 \
  'Message Areas 1 through 3 set to READ security of : 0' '' READSEC 1 3 0 "$Z300"
try "flag of 300 characters" 1 "$FAILURE" '' READFLAGS 1 3 0 "$(long 300 A)" ON
try "setting of 300 characters" 1 "$FAILURE" '' READFLAGS 1 3 0 A1 "$(long 300 O)"
try "type of 300 characters" 1 "$FAILURE" '' MESSAGETYPE 1 3 0 "$(long 300 L)"
try "toggle of 300 characters" 1 "$FAILURE" '' ECHOINFO 1 3 0 "$(long 300 Y)"
try "sixth parameter of 300 characters" 0 "$DONE20" '' READSEC 1 3 0 20 "$L300"
try "ten parameters" 0 "$DONE20" '' READSEC 1 3 0 20 a b c d e

# Bytes above 127 (malformed UTF-8 and a real character): not digits, not
# keywords, shown back as UTF-8.
try "keyword with bytes above 127" 1 "$INVALID" '' "READSEC$HIGH" 1 3 0 20
try "keyword with an accent" 1 "$INVALID" '' "R${EACUTE}ADSEC" 1 3 0 20
try "first area with bytes above 127" 106 "$E106" '' READSEC "1$HIGH" 3 0 20
try "last area with bytes above 127" 106 "$E106" '' READSEC 1 "$EACUTE" 0 20
try "group with bytes above 127" 106 "$E106" '' READSEC 1 3 "$HIGH" 20
try "value with bytes above 127" 1 "$FAILURE" '' READSEC 1 3 0 "20$HIGH"
try "flag with bytes above 127" 1 "$FAILURE" '' WRITEFLAGS 1 3 0 "A$HIGH" ON
try "setting with an accent" 1 "$FAILURE" '' WRITEFLAGS 1 3 0 A1 "ON$EACUTE"
try "status with bytes above 127" 1 "$FAILURE" '' MESSAGESTAT 1 3 0 "$HIGH"

# Control characters split words, like blanks.
try "control characters between words" 0 "$DONE20" '' "READSEC${SOH}1${STX}3" 0 20
try "escape inside the value" 0 'Message Areas 1 through 3 set to READ security of : 2' '' \
  READSEC 1 3 0 "2${ESC}0"
fresh
RA=$B "$BIN" "$SOH$STX" "$ESC" </dev/null >"$TMP/out" 2>"$TMP/err"
check_rc $? 0 "nothing but control characters"
[ "$(last_line)" = 'Nothing to do!! Type KARVELOX ? for list of options' ] ||
  fail "nothing but control characters: $(last_line)"

# Prompts: a line keeps its first 126 characters of code 32 and up.
try "number prompt: control bytes dropped" 0 'Message Areas 1 through 3 set to age of : 77' \
  '1\001\n3\033\n0\177\n77\n' AGE
try "number prompt: 300 digits" 106 "$E106" "$L300\n" AGE
try "number prompt: 300 blanks, then a digit" 106 "$E106" "$(long 300 ' ')5\n" AGE
try "number prompt: bytes above 127" 106 "$E106" '\377\376\n' AGE
try "number prompt: an accent" 106 "$E106" "$EACUTE\n" AGE 1
try "value prompt: escape sequence dropped to its letters" 1 "$FAILURE" '2\033[A0\n' AGE 1 3 0
try "value prompt: 300 nines" 1 "$FAILURE" "$(long 300 9)\n" AGE 1 3 0
try "value prompt: an accent" 1 "$FAILURE" "$EACUTE\n" AGE 1 3 0
grep -qF "age of : $EACUTE" "$TMP/out" || fail "value prompt: the accent is not echoed as typed"
try "value prompt: a NUL inside" 0 'Message Areas 1 through 3 set to age of : 12' '1\0002\n' AGE 1 3 0
try "flag prompts: DEL and SOH dropped" 0 'Message Areas 1 through 3 has Read Flag A1 changed to ON' \
  'A1\177\nON\001\n' READFLAGS 1 3 0
try "flag prompt: bytes above 127" 1 "$FAILURE" '\377\nON\n' READFLAGS 1 3 0
try "setting prompt: 300 characters" 1 "$FAILURE" "A1\n$(long 300 N)\n" READFLAGS 1 3 0
try "type prompt: bytes above 127" 1 "$FAILURE" '\377\n' MESSAGETYPE 1 3 0
try "status prompt: control bytes only" 1 "$FAILURE" '\001\002\n' MESSAGESTAT 1 3 0
try "toggle prompt: a NUL inside" 0 'Message Areas 1 through 3 EchoInfo set to YES' 'y\000es\n' \
  ECHOINFO 1 3 0
try "end of input at the value prompt" 1 "$FAILURE" '' AGE 1 3 0

# Area names of any bytes, with a length byte past the 40 characters of the
# field: lines show at most 40 characters, in UTF-8.
fresh
{
  printf '\001\000\000\000\377'
  head -c 219 /dev/urandom | tr '\000' '\001'
  printf '\001\000\000\000\050'
  printf '\033[2J\007\010\015\012\177\200\377'  # 11 bytes
  head -c 208 /dev/zero | tr '\000' '\351'
} >"$B/MESSAGES.RA"
RA=$B KARVELOX_LOG=off "$BIN" READSEC 1 2 0 20 </dev/null >"$TMP/out" 2>"$TMP/err"
check_rc $? 0 "names of any bytes"
iconv -f UTF-8 -t UTF-8 "$TMP/out" >/dev/null 2>&1 || fail "names of any bytes: the transcript is not UTF-8"
no_sanitizer_report "$TMP/err" "names of any bytes"
for n in 1 2; do
  name=$(grep "^Changing Area # $n : " "$TMP/out" | sed "s/^Changing Area # $n : //")
  chars=$(printf '%s' "$name" | iconv -f UTF-8 -t UTF-32LE 2>/dev/null | wc -c)
  [ $((chars / 4)) -le 40 ] || fail "names of any bytes: area $n shows $((chars / 4)) characters"
done
grep -c '^Changing Area # ' "$TMP/out" | grep -qx 2 || fail "names of any bytes: a name broke its line"

# 100000 records: areas past 32767 lie outside the 16-bit area numbers;
# they are copied as they are, never selected.
rm -rf "$B" && mkdir "$B"
repeat_board "$BOARD/MESSAGES.RA" 100000 "$B/MESSAGES.RA"
cp "$B/MESSAGES.RA" "$TMP/before"
RA=$B KARVELOX_LOG=off "$BIN" READSEC 1 32767 0 20 </dev/null >"$TMP/out" 2>"$TMP/err"
check_rc $? 0 "100000 records"
grep -qxF '32767 Message Areas Changed!' "$TMP/out" || fail "100000 records: count"
[ "$(wc -c <"$B/MESSAGES.RA")" = $((100000 * 224)) ] || fail "100000 records: size"
cmp -l "$TMP/before" "$B/MESSAGES.RA" | awk '{ r = int(($1 - 1) / 224) + 1; o = ($1 - 1) % 224;
  if (r > 32767 || (o != 52 && o != 53)) bad++ } END { exit bad > 0 }' ||
  fail "100000 records: bytes changed past area 32767 or outside ReadSecurity"
[ "$(field "$B/MESSAGES.RA" 32767 52 2)" = 20 ] || fail "100000 records: area 32767 not changed"
same "$B/messages.old" "$TMP/before" || fail "100000 records: messages.old"

# RA: empty and unset mean the root directory (no board there), a file
# name, a path too long for the system: the failure line. Any bytes in the
# directory's name are used as they are.
if [ -e /MESSAGES.RA ] || [ -e /messages.ra ]; then
  skip "a board in / : no case of an empty RA"
else
  fresh
  RA='' "$BIN" READSEC 1 3 0 20 </dev/null >"$TMP/out" 2>"$TMP/err"
  check_rc $? 1 "empty RA"
  [ "$(last_line)" = "$FAILURE" ] || fail "empty RA: $(last_line)"
  env -u RA "$BIN" READSEC 1 3 0 20 </dev/null >"$TMP/out" 2>"$TMP/err"
  check_rc $? 1 "RA unset"
  [ "$(last_line)" = "$FAILURE" ] || fail "RA unset: $(last_line)"
fi
for ra in "$B/MESSAGES.RA" "$B/MESSAGES.RA/" "$B/$(long 5000 d)"; do
  fresh
  RA=$ra KARVELOX_LOG=off "$BIN" READSEC 1 3 0 20 </dev/null >"$TMP/out" 2>"$TMP/err"
  check_rc $? 1 "RA=$(echo "$ra" | cut -c1-60)"
  [ "$(last_line)" = "$FAILURE" ] || fail "RA=$(echo "$ra" | cut -c1-60): $(last_line)"
  same "$B/MESSAGES.RA" "$BOARD/MESSAGES.RA" || fail "RA=$(echo "$ra" | cut -c1-60): changed"
done
odd="$TMP/b $HIGH$EACUTE$SOH\\x"
mkdir "$odd" && cp "$BOARD/MESSAGES.RA" "$odd/MESSAGES.RA"
RA=$odd KARVELOX_LOG=off "$BIN" READSEC 1 3 0 20 </dev/null >"$TMP/out" 2>"$TMP/err"
check_rc $? 0 "RA with odd bytes"
[ "$(field "$odd/MESSAGES.RA" 1 52 2)" = 20 ] || fail "RA with odd bytes: no change"

finish
