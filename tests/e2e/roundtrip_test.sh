#!/bin/sh
# LIST --csv given back to APPLY writes nothing, on boards holding bytes no
# editor of ours writes (type and status bytes outside their tables, flags
# with both bits set, names with code page 437's low glyphs, a byte 0, a
# length byte past 40, the text "[Unused]", names a spreadsheet takes for
# formulas) and random boards, in every form a spreadsheet saves the file
# (semicolons, tabs, UTF-16, Windows-1252, blanks, comment columns). Then
# the readings of those forms set what they say.
BIN=$1
HERE=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$HERE/lib.sh"
command -v python3 >/dev/null 2>&1 || skip_all "python3 is missing: no boards with odd bytes"
run() { RA=$TMP/b "$BIN" "$@" </dev/null; }

# odd_board DIR SEED: the odd records first, then random ones.
odd_board() {
  mkdir -p "$1" && python3 - "$1/MESSAGES.RA" "$2" <<'EOF'
import random, struct, sys
path, seed = sys.argv[1], int(sys.argv[2])
rnd = random.Random(seed)
def record(name=b"Chat", length=None, **bytes_at):
    r = bytearray(224)
    r[4] = len(name) if length is None else length
    r[5:5 + len(name)] = name
    for off, v in bytes_at.items():
        r[int(off[1:])] = v
    return bytes(r)
odd = [
    record(b"Internet", o45=3),                 # RA 2.5x's type 3
    record(b"Odd status", o46=5),
    record(b"Worse", o45=7, o46=9),
    record(b"Both bits", o54=0x81, o58=0x81),   # read flags A1 and A8 on and null
    record(b"I\x03 Chat \x7f", o47=0x10),        # glyphs; toggle bit 4 with no letter
    record(b"AB\x00CD"),                        # a byte 0, shown as a blank
    record(b"L" * 40, length=200),              # a length byte past 40
    record(b"[Unused]"),
    record(b"=SUM(1,2)"), record(b"+1"), record(b"-dash"), record(b"@home"),
    record(b"'Til dawn"), record(b"'=quoted"), record(b"''"),
    record(b" blanks around "),
    record(b"Caf\x82 \x82t\x82"),               # code page 437's accents
    record(b"", o45=2),                          # unused, settings left
    # what a spreadsheet reads as a number, a date or a truth value
    record(b"00123"), record(b"1,000"), record(b"Mar 5"), record(b"true"), record(b"3e5"),
    record(b"(5)"), record(b"'00123"), record(b"1st Floor"), record(b"May Day"),
    record(b'Say "hi", all'), record(b'"=5"'),    # quotes within a name
]
out = open(path, "wb")
for r in odd:
    out.write(r)
for _ in range(40):
    r = bytearray(rnd.randbytes(224))
    n = rnd.randrange(0, 41)
    r[4] = n
    out.write(bytes(r))
EOF
}

# as_form FORM FILE: the file as a spreadsheet saves it in FORM.
as_form() {
  case $1 in
    plain) cat "$2" ;;
    semicolon) python3 -c '
import csv, sys
rows = list(csv.reader(open(sys.argv[1], newline="", encoding="utf-8")))
w = csv.writer(sys.stdout, delimiter=";", lineterminator="\r\n", quoting=csv.QUOTE_ALL)
w.writerows(rows)' "$2" ;;
    tab) python3 -c '
import csv, sys
rows = list(csv.reader(open(sys.argv[1], newline="", encoding="utf-8")))
csv.writer(sys.stdout, delimiter="\t", lineterminator="\n").writerows(rows)' "$2" ;;
    utf16) python3 -c '
import sys
sys.stdout.buffer.write(open(sys.argv[1], encoding="utf-8").read().encode("utf-16"))' "$2" ;;
    bom) printf '\357\273\277' && cat "$2" ;;
    notes) sed '1s/$/,# my notes/; 2,$s/$/,"a note, with a comma"/' "$2" ;;
  esac
}

# The record's columns as a model of our own computes them, against LIST
# --csv and --json.
cat >"$TMP/model.py" <<'EOF'
import csv, json, re, struct, sys
board, csv_path, json_path = sys.argv[1:4]
numbered = len(sys.argv) > 4  # the board numbers its own areas: board_number after area
data = open(board, "rb").read()
low = "\u00a0☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
def glyphs(b):
    return "".join(" " if c == 0 else low[c] if c < 32 else "⌂" if c == 127 else bytes([c]).decode("cp437") for c in b)
def flags(r, off):
    banks = []
    for bank in range(4):
        on, nt = r[off + bank], r[off + 4 + bank]
        banks.append("".join("?XO-"[(0 if (on >> i & 1) and (nt >> i & 1) else 1 if on >> i & 1 else 2 if nt >> i & 1 else 3)] for i in range(8)))
    return ".".join(banks)
months = ["january", "february", "march", "april", "may", "june", "july", "august",
          "september", "october", "november", "december"]
def as_value(v):  # what a spreadsheet reads as a number, date, formula or truth value
    if not v: return False
    if v[0] in "=+-@" or v.lower() in ("true", "false"): return True
    if re.fullmatch(r"[0-9 .,:/%$+\-()eE]*[0-9][0-9 .,:/%$+\-()eE]*", v): return True
    words = [w for w in re.split(r"[ ,.\-/]+", v) if w]
    if 0 < len(words) <= 3 and all(w.isdigit() or (len(w) >= 3 and any(m.startswith(w.lower()) for m in months)) for w in words) \
            and any(w.isdigit() for w in words) and not all(w.isdigit() for w in words):
        return True
    return v[0] == "'" and as_value(v[1:])
def columns(n, r):
    u16 = lambda o: struct.unpack_from("<H", r, o)[0]
    name = glyphs(r[5:5 + min(r[4], 40)]) or "[Unused]"
    toggles = "".join(l for l, b in zip("ECFAHD", (0, 1, 2, 3, 5, 6)) if r[47] >> b & 1) or "-"
    named = lambda b, names: names[b] if b < len(names) else "#%d" % b
    own = [("board_number", u16(0))] if numbered else []
    return [("area", n)] + own + [("name", name),
            ("type", named(r[45], ["Local", "Net", "Echo"])),
            ("status", named(r[46], ["Pvt/Pub", "Private", "Public", "ReadOnly", "NoReply"])),
            ("group", u16(206)), ("age", r[144]), ("read_security", u16(52)),
            ("write_security", u16(62)), ("sysop_security", u16(72)), ("days_kill", r[48]),
            ("recv_kill", r[49]), ("message_limit", u16(50)), ("read_flags", flags(r, 54)),
            ("write_flags", flags(r, 64)), ("sysop_flags", flags(r, 74)), ("toggles", toggles),
            ("alt_groups", [u16(208), u16(210), u16(212)]), ("all_groups", bool(r[214] & 1))]
rows = list(csv.reader(open(csv_path, newline="", encoding="utf-8")))
objects = json.load(open(json_path, encoding="utf-8"))
bad = 0
for i in range(len(data) // 224):
    want = columns(i + 1, data[i * 224:(i + 1) * 224])
    text = []
    for k, v in want:
        if k == "alt_groups": v = " ".join(map(str, v))
        elif k == "all_groups": v = "yes" if v else "no"
        elif k == "name" and as_value(v): v = "'" + v
        text.append(str(v))
    if rows[i + 1] != text:
        bad += 1
        print("area %d, CSV: %r, the model: %r" % (i + 1, rows[i + 1], text))
    if objects[i] != dict(want):
        bad += 1
        print("area %d, JSON: %r, the model: %r" % (i + 1, objects[i], dict(want)))
if rows[0] != [k for k, _ in columns(1, bytes(224))]:
    bad += 1
    print("the header: %r" % rows[0])
sys.exit(1 if bad else 0)
EOF

for seed in 1 2 3; do
  rm -rf "$TMP/b" && odd_board "$TMP/b" "$seed"
  cp "$TMP/b/MESSAGES.RA" "$TMP/before"
  run LIST --csv >"$TMP/list.csv" 2>"$TMP/err" || fail "seed $seed: LIST --csv failed: $(cat "$TMP/err")"
  run LIST --json >"$TMP/list.json" 2>/dev/null || fail "seed $seed: LIST --json failed"
  python3 "$TMP/model.py" "$TMP/b/MESSAGES.RA" "$TMP/list.csv" "$TMP/list.json" >"$TMP/model.out" 2>&1 ||
    fail "seed $seed: LIST and the model differ: $(head -c 1500 "$TMP/model.out")"
  for form in plain semicolon tab utf16 bom notes; do
    as_form $form "$TMP/list.csv" >"$TMP/f.csv"
    run APPLY "$TMP/f.csv" >"$TMP/out" 2>"$TMP/err"
    rc=$?
    check_rc $rc 0 "seed $seed, $form: APPLY of LIST --csv ($(head -2 "$TMP/err"))"
    expect_same "$TMP/before" "$TMP/b/MESSAGES.RA" "seed $seed, $form: APPLY of LIST --csv"
    grep -q '^  [0-9]' "$TMP/out" && fail "seed $seed, $form: an area line: $(grep '^  [0-9]' "$TMP/out" | head -3)"
    [ -e "$TMP/b/messages.old" ] && fail "seed $seed, $form: a backup for no change"
  done
done

# A board that numbers its own areas (each used record's first word its
# place plus one from the third on): board_number joins the CSV and JSON,
# and APPLY, which compares it, still writes nothing.
rm -rf "$TMP/b" && odd_board "$TMP/b" 6
python3 - "$TMP/b/MESSAGES.RA" <<'EOF'
import struct, sys
d = bytearray(open(sys.argv[1], "rb").read())
for i in range(len(d) // 224):
    own = (i + 1 if i < 2 else i + 2) if d[i * 224 + 4] else 0
    struct.pack_into("<H", d, i * 224, own)
open(sys.argv[1], "wb").write(d)
EOF
cp "$TMP/b/MESSAGES.RA" "$TMP/before"
run LIST --csv >"$TMP/list.csv" 2>/dev/null
run LIST --json >"$TMP/list.json" 2>/dev/null
python3 "$TMP/model.py" "$TMP/b/MESSAGES.RA" "$TMP/list.csv" "$TMP/list.json" numbered >"$TMP/model.out" 2>&1 ||
  fail "a numbered board: LIST and the model differ: $(head -c 1500 "$TMP/model.out")"
run APPLY "$TMP/list.csv" >"$TMP/out" 2>"$TMP/err"
check_rc $? 0 "a numbered board: APPLY of LIST --csv ($(head -2 "$TMP/err"))"
expect_same "$TMP/before" "$TMP/b/MESSAGES.RA" "a numbered board: APPLY of LIST --csv"

# What LIST shows of the odd bytes: never a choice's text.
rm -rf "$TMP/b" && odd_board "$TMP/b" 1
run LIST --csv >"$TMP/list.csv" 2>/dev/null
for want in '^1,Internet,#3,' '^2,Odd status,Local,#5,' '^3,Worse,#7,#9,' \
  '^4,Both bits,.*,?------?\.--------\.--------\.--------,' '^5,I♥ Chat ⌂,' '^6,AB CD,' \
  "^9,\"'=SUM(1,2)\"," "^10,'+1," "^11,'-dash," "^12,'@home," "^13,'Til dawn," "^14,''=quoted," \
  "^15,''," '^17,Café été,' "^19,'00123," "^20,\"'1,000\"," "^21,'Mar 5," "^22,'true," \
  "^25,''00123," '^26,1st Floor,' '^27,May Day,' '^28,"Say ""hi"", all",' '^29,"""=5""",'; do
  grep -q "$want" "$TMP/list.csv" || fail "LIST --csv lacks $want: $(head -20 "$TMP/list.csv")"
done

# ---- through a real spreadsheet -----------------------------------------------------
# LibreOffice opens LIST --csv and saves it as a spreadsheet of its own
# (.ods and .xlsx), then as CSV again, with its own converter and its
# defaults but the character set: APPLY of what comes back writes nothing.
if command -v soffice >/dev/null 2>&1; then
  rm -rf "$TMP/b" && odd_board "$TMP/b" 4
  cp "$TMP/b/MESSAGES.RA" "$TMP/before"
  run LIST --csv >"$TMP/sheet.csv" 2>/dev/null
  for kind in ods xlsx; do
    rm -rf "$TMP/lo" && mkdir "$TMP/lo"
    office() { soffice -env:UserInstallation="file://$TMP/lo-profile" --headless "$@" >>"$TMP/lo.log" 2>&1; }
    office --infilter=CSV:44,34,76,1 --convert-to "$kind" --outdir "$TMP/lo" "$TMP/sheet.csv"
    office --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1' --outdir "$TMP/lo/back" "$TMP/lo/sheet.$kind"
    if [ ! -s "$TMP/lo/back/sheet.csv" ]; then
      fail "LibreOffice made no CSV from .$kind: $(tail -3 "$TMP/lo.log")"
      continue
    fi
    run APPLY "$TMP/lo/back/sheet.csv" >"$TMP/out" 2>"$TMP/err"
    check_rc $? 0 "APPLY of LIST --csv through LibreOffice's .$kind ($(head -2 "$TMP/err"))"
    expect_same "$TMP/before" "$TMP/b/MESSAGES.RA" "APPLY of LIST --csv through LibreOffice's .$kind"
    grep '^  [0-9]' "$TMP/out" | head -3 | grep . && fail "through .$kind: the areas above changed"
  done
else
  skip "LibreOffice (soffice) is not installed: LIST --csv is not taken through a real spreadsheet"
fi
if command -v ssconvert >/dev/null 2>&1; then
  rm -rf "$TMP/b" && odd_board "$TMP/b" 5
  cp "$TMP/b/MESSAGES.RA" "$TMP/before"
  run LIST --csv >"$TMP/sheet.csv" 2>/dev/null
  ssconvert "$TMP/sheet.csv" "$TMP/sheet.gnumeric" >/dev/null 2>&1 &&
    ssconvert "$TMP/sheet.gnumeric" "$TMP/back.csv" >/dev/null 2>&1 ||
    fail "Gnumeric could not take LIST --csv through its own file"
  run APPLY "$TMP/back.csv" >"$TMP/out" 2>"$TMP/err"
  check_rc $? 0 "APPLY of LIST --csv through Gnumeric ($(head -2 "$TMP/err"))"
  expect_same "$TMP/before" "$TMP/b/MESSAGES.RA" "APPLY of LIST --csv through Gnumeric"
else
  skip "Gnumeric (ssconvert) is not installed: LIST --csv is not taken through it"
fi

# ---- the readings of a spreadsheet's forms set what they say --------------------
rm -rf "$TMP/b" && odd_board "$TMP/b" 1
cp "$TMP/b/MESSAGES.RA" "$TMP/before"
printf 'area;name;age;all_groups;read_security;toggles\r\n1; ;" 25 ";TRUE;20.00;\r\n2;Caf\351 \226;;FALSE;;+D-E\r\n' >"$TMP/f.csv"
run APPLY "$TMP/f.csv" >"$TMP/out" 2>"$TMP/err"
check_rc $? 1 "a Windows-1252 file without --encoding"
grep -q 'row 3, column name: the byte 0xE9 is not UTF-8; save the file as UTF-8' "$TMP/err" ||
  fail "a Windows-1252 file: $(cat "$TMP/err")"
expect_same "$TMP/before" "$TMP/b/MESSAGES.RA" "a Windows-1252 file refused"
run APPLY --encoding cp1252 "$TMP/f.csv" >"$TMP/out" 2>"$TMP/err"
check_rc $? 1 "an en dash, which code page 437 lacks"
grep -q 'row 3, column name: "–" (U+2013) is not in code page 437' "$TMP/err" ||
  fail "an en dash: $(cat "$TMP/err")"
printf 'area;name;age;all_groups;read_security;toggles\r\n1; ;" 25 ";TRUE;20.00;\r\n2;Caf\351;;FALSE;;+D-E\r\n' >"$TMP/f.csv"
run APPLY --encoding=cp1252 "$TMP/f.csv" >"$TMP/out" 2>"$TMP/err"
check_rc $? 0 "a Windows-1252 file with --encoding ($(cat "$TMP/err"))"
[ "$(field "$TMP/b/MESSAGES.RA" 1 144 1)" = 25 ] || fail "\" 25 \" did not set age 25"
[ "$(field "$TMP/b/MESSAGES.RA" 1 214 1)" = 1 ] || fail "TRUE did not set all_groups"
[ "$(u16 "$TMP/b/MESSAGES.RA" 1 52)" = 20 ] || fail "20.00 did not set read_security 20"
[ "$(field "$TMP/b/MESSAGES.RA" 1 4 1)" = 1 ] || fail "a blank name did not set the name to a blank"
[ "$(field "$TMP/b/MESSAGES.RA" 2 4 1)" = 4 ] || fail "Café: length $(field "$TMP/b/MESSAGES.RA" 2 4 1)"
[ "$(field "$TMP/b/MESSAGES.RA" 2 8 1)" = 130 ] || fail "é is not code page 437's 0x82"
[ "$(field "$TMP/b/MESSAGES.RA" 2 214 1)" = 0 ] || fail "FALSE did not clear all_groups"
[ "$(field "$TMP/b/MESSAGES.RA" 2 144 1)" = 0 ] || fail "an empty age cell changed the age"
# the empty toggles cell of area 1 and the +D-E of area 2 (whose byte was 0)
[ "$(field "$TMP/b/MESSAGES.RA" 1 47 1)" = 0 ] || fail "an empty toggles cell changed the toggles"
[ "$(field "$TMP/b/MESSAGES.RA" 2 47 1)" = 64 ] || fail "+D-E: toggles byte $(field "$TMP/b/MESSAGES.RA" 2 47 1)"
run APPLY --encoding ebcdic "$TMP/f.csv" >"$TMP/out" 2>"$TMP/err"
check_rc $? 1 "an unknown --encoding"
grep -q -- '--encoding takes cp1252, latin1, cp437 or utf-8, not "ebcdic"' "$TMP/err" ||
  fail "an unknown --encoding: $(cat "$TMP/err")"

# SET refuses what code page 437 lacks, naming it; a glyph is its byte.
run SET --areas 3 'name=日本語' >"$TMP/out" 2>"$TMP/err"
check_rc $? 1 "SET name= with characters code page 437 lacks"
grep -q '"日" (U+65E5) is not in code page 437' "$TMP/err" || fail "SET name=日本語: $(cat "$TMP/err")"
run SET --areas 3 'name=I♥ BBS' >/dev/null 2>"$TMP/err" || fail "SET name=I♥ BBS: $(cat "$TMP/err")"
[ "$(field "$TMP/b/MESSAGES.RA" 3 6 1)" = 3 ] || fail "♥ is not code page 437's byte 3"
finish
