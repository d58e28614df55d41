#!/bin/sh
# The real binary in plain mode: SET with each assignment form on the sample
# board, the file compared byte for byte with what a small Python model of
# the record computes on its own; several columns in one run; --from; the
# dry run and each refusal touching nothing; UNDO giving the file back.
BIN=$1 BOARD=$2
HERE=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$HERE/lib.sh"
command -v python3 >/dev/null 2>&1 || skip_all "no python3 for the expected bytes"
# The sample board with the attribute bits no toggle letter names set in
# area 1 and 12: an assignment must keep them.
fresh() { copy_board "$TMP/board.before" "$TMP/b"; }
run() { RA=$TMP/b "$BIN" "$@" </dev/null; }

# The model: expect.py BEFORE AFTER SELECTION WORD... writes the file SET
# should leave and prints how many areas change. SELECTION is "all", "a-b"
# or "type=N" (the stored type byte).
cat >"$TMP/expect.py" <<'EOF_PY'
import struct, sys
src, dst, sel, words = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
data = bytearray(open(src, 'rb').read())
recs = [bytearray(data[i:i + 224]) for i in range(0, len(data), 224)]
words16 = {'group': 206, 'read_security': 52, 'write_security': 62,
           'sysop_security': 72, 'message_limit': 50}
bytes8 = {'age': 144, 'days_kill': 48, 'recv_kill': 49}
flags = {'read_flags': 54, 'write_flags': 64, 'sysop_flags': 74}
types = ['local', 'net', 'echo']
stats = ['pvt/pub', 'private', 'public', 'readonly', 'noreply']
letters = {'E': 0, 'C': 1, 'F': 2, 'A': 3, 'H': 5, 'D': 6}

def one_flag(r, off, bank, bit, c):
    m = 1 << bit
    r[off + bank] &= ~m & 0xFF
    r[off + 4 + bank] &= ~m & 0xFF
    if c == 'X': r[off + bank] |= m
    if c == 'O': r[off + 4 + bank] |= m

def assign(r, w, src_rec):
    col, val = w.split('=', 1)
    col = col.lower()
    if col[-1] in '+-<>':  # relative to the area's own value
        op, col = col[-1], col[:-1]
        off, fmt = (words16[col], '<H') if col in words16 else (bytes8[col], '<B')
        now = struct.unpack_from(fmt, r, off)[0]
        n = int(val)
        new = {'+': now + n, '-': now - n, '>': max(now, n), '<': min(now, n)}[op]
        struct.pack_into(fmt, r, off, new)
    elif col == 'toggles' and val[:1] in '+-' and len(val) > 1:
        on = True
        for ch in val.upper():
            if ch in '+-':
                on = ch == '+'
            elif on:
                r[47] |= 1 << letters[ch]
            else:
                r[47] &= ~(1 << letters[ch]) & 0xFF
    elif col in words16:
        struct.pack_into('<H', r, words16[col], int(val) & 0xFFFF)
    elif col in bytes8:
        r[bytes8[col]] = int(val)
    elif col == 'type':
        r[45] = int(val) - 1 if val.isdigit() else types.index(val.lower())
    elif col == 'status':
        r[46] = int(val) - 1 if val.isdigit() else stats.index(val.lower())
    elif col == 'toggles':
        b = r[47] & 0x90
        for ch in val.upper().replace('-', ''):
            b |= 1 << letters[ch]
        r[47] = b
    elif col in flags:
        v = val.replace('.', '').upper()
        for i, c in enumerate(v):
            one_flag(r, flags[col], i // 8, i % 8, c)
    elif '.' in col:
        s, f = col.split('.')
        sets = list(flags) if s == 'all_flags' else [s]
        for s in sets:
            one_flag(r, flags[s], ord(f[0]) - ord('a'), int(f[1]) - 1, val.upper())
    elif col == 'name':
        if len(val) >= 2 and val[0] == '"' and val[-1] == '"': val = val[1:-1]
        n = val.encode('cp437')
        r[4] = len(n)
        r[5:5 + len(n)] = n
    else:
        raise SystemExit('the model has no column ' + col)

def copy_from(r, f):
    for lo, hi in ((45, 47), (48, 144), (144, 145), (206, 214)):
        r[lo:hi] = f[lo:hi]
    r[47] = (r[47] & 0x90) | (f[47] & 0x6F)
    r[214] = (r[214] & 0xFE) | (f[214] & 1)

def selected(n, r):
    if sel == 'all': return True
    if sel.startswith('rs<'): return struct.unpack_from('<H', r, 52)[0] < int(sel[3:])
    if sel.startswith('type='): return r[45] == int(sel[5:])
    a, b = sel.split('-') if '-' in sel else (sel, sel)
    return int(a) <= n <= int(b)

changed = 0
for n, r in enumerate(recs, 1):
    if not selected(n, r): continue
    old = bytes(r)
    i = 0
    while i < len(words):
        if words[i] == '--from':
            copy_from(r, bytearray(data[(int(words[i + 1]) - 1) * 224:][:224]))
            i += 2
            continue
        assign(r, words[i], None)
        i += 1
    changed += bytes(r) != old
open(dst, 'wb').write(b''.join(recs))
print(changed)
EOF_PY

python3 - "$BOARD/MESSAGES.RA" "$TMP/board.before" <<'EOF_PY'
import sys
d = bytearray(open(sys.argv[1], 'rb').read())
for area in (1, 12):
    d[(area - 1) * 224 + 47] |= 0x90
open(sys.argv[2], 'wb').write(d)
EOF_PY

# ---- each form, and several at once ------------------------------------------------

# the model's selection | SET's selection | the assignments (shell words)
while IFS='|' read -r model select words; do
  [ -n "$words" ] || continue
  eval "set -- $words"
  what="SET $select $words"
  fresh
  sel_words=$select
  # shellcheck disable=SC2086  # the selection's words
  want_n=$(python3 "$TMP/expect.py" "$TMP/board.before" "$TMP/want.ra" "$model" "$@") ||
    { fail "$what: the model failed"; continue; }
  # shellcheck disable=SC2086
  run SET $sel_words "$@" >"$TMP/out" 2>"$TMP/err"; rc=$?
  check_rc $rc 0 "$what"
  [ -s "$TMP/err" ] && fail "$what: standard error: $(cat "$TMP/err")"
  if [ "$want_n" -eq 0 ]; then
    expect_same "$TMP/board.before" "$TMP/b/MESSAGES.RA" "$what (nothing to change)"
    [ -e "$TMP/b/messages.old" ] && fail "$what: a backup for no change"
  else
    same "$TMP/want.ra" "$TMP/b/MESSAGES.RA" ||
      fail "$what: bytes differ: $(cmp "$TMP/want.ra" "$TMP/b/MESSAGES.RA" | head -3)"
    expect_same "$TMP/board.before" "$TMP/b/messages.old" "$what: the backup"
  fi
  held=$(grep -c '^  [0-9]' "$TMP/out")
  [ "$held" -eq "$want_n" ] || fail "$what: $held area lines, expected $want_n"
  grep -q "^$want_n areas\{0,1\} changed, [0-9]* already held the values\.\$" "$TMP/out" ||
    fail "$what: no summary for $want_n areas: $(tail -6 "$TMP/out")"
  blocks=$(grep -c ' UTC user=.* SET ' "$TMP/b/karvelox.log" 2>/dev/null)
  [ "$blocks" = 1 ] || fail "$what: $blocks audit log blocks, expected 1"
  # The block's lines are the areas' lines of the output, in UTF-8 both.
  grep '^  [0-9]' "$TMP/out" >"$TMP/out.lines"
  grep '^  [0-9]' "$TMP/b/karvelox.log" >"$TMP/log.lines"
  same "$TMP/out.lines" "$TMP/log.lines" ||
    fail "$what: the log's lines differ from the output's: $(diff "$TMP/out.lines" "$TMP/log.lines" | head -4)"
done <<'EOF_CASES'
1-3|--areas 1-3|read_security=20
2-2|--areas 2|write_security=-1
all|--all|sysop_security=100
4-6|--areas 4-6|group=7
1-40|--areas 1-40|age=255
5-9|--areas 5-9|days_kill=30 recv_kill=9 message_limit=500
1-10|--areas 1-10|type=Echo
11-12|--areas 11-12|type=1
all|--all|status=ReadOnly
3-3|--areas 3|status=5
all|--all|toggles=ECFAD
1-5|--areas 1-5|toggles=-
10-20|--areas 10-20|toggles=h
1-2|--areas 1-2|read_flags=XO------.--------.--------.-------X
1-2|--areas 1-2|write_flags=xxxxxxxx.oooooooo.--------.-o-x-o-x
1-2|--areas 1-2|sysop_flags=--------.--------.--------.--------
all|--all|read_flags.A7=X
all|--all|write_flags.D8=O
all|--all|all_flags.A3=-
4-4|--areas 4|all_flags.B1=X
7-7|--areas 7|"name=Brand new name"
8-8|--areas 8|'name="Quoted name"'
9-9|--areas 9|"name=Café Crème"
2-2|--areas 2|name=
type=2|--type Echo|age=1 read_security=25 toggles=ECD all_flags.C2=O name=Echo
1-40|--areas 1-40|read_security=10 read_security=30
15-21|--areas 15-21|--from 14
15-21|--areas 15-21|--from 14 read_security=77 name=Copied
15-21|--areas 15-21|read_security=77 --from 5
5-5|--areas 5|--from 5
rs<20|--where read_security<20|'read_security>=20'
rs<20|--where read_security<20 --where area!=99|read_security=20 age+=1
all|--all|read_security+=5 age-=0
1-7|--areas 1-7|'age<=18' 'days_kill>=10'
all|--all|toggles=+D-E
1-40|--areas 1-40|'read_security<=30' read_security+=1
EOF_CASES

# A value with blanks is one argument: the name is not split.
fresh
run SET --areas 3 "name=Three words here" >/dev/null 2>&1
run --csv LIST --areas 3 | grep -q '^3,Three words here,' || fail "a name with blanks was split"

# ---- the dry run writes nothing -------------------------------------------------------

fresh
run -n SET --areas 1-5 read_security=20 toggles=ECFD >"$TMP/out" 2>"$TMP/err"; rc=$?
check_rc $rc 0 "-n SET"
expect_same "$TMP/board.before" "$TMP/b/MESSAGES.RA" "-n SET"
only_files "-n SET" "$TMP/b" MESSAGES.RA
grep -q '^5 areas would change, 0 already held the values\.$' "$TMP/out" ||
  fail "-n SET: no dry-run summary: $(tail -6 "$TMP/out")"
grep -q '^  3 New User Questions: read_security 5 -> 20, toggles ECD -> ECFD$' "$TMP/out" ||
  fail "-n SET: no line for area 3: $(cat "$TMP/out")"

# ---- UNDO gives the file back -----------------------------------------------------------

fresh
run SET --all read_security=99 age=3 name=X >/dev/null 2>&1
same "$TMP/board.before" "$TMP/b/MESSAGES.RA" && fail "SET --all changed nothing"
run UNDO >/dev/null 2>&1; rc=$?
check_rc $rc 0 "UNDO after SET"
expect_same "$TMP/board.before" "$TMP/b/MESSAGES.RA" "UNDO after SET"

# ---- refusals: exit 1, the reason, nothing touched ------------------------------------------

fresh
# what | the arguments after SET (shell words) | a part of the reason
while IFS='|' read -r what words why; do
  [ -n "$what" ] || continue
  eval "set -- $words"
  run SET "$@" >"$TMP/out" 2>"$TMP/err"; rc=$?
  check_rc $rc 1 "$what"
  grep -q "^karvelox: .*$why" "$TMP/err" || fail "$what: reason '$(cat "$TMP/err")', expected '$why'"
  expect_same "$TMP/board.before" "$TMP/b/MESSAGES.RA" "$what: the board"
  only_files "$what" "$TMP/b" MESSAGES.RA
done <<'EOF_CASES'
no selection|read_security=20|SET needs a selection
no assignment|--all|at least one COLUMN=VALUE
an unknown column|--all colour=5|no column "colour"
no equals sign|--all read_security|COLUMN=VALUE
the area column|--all area=3|cannot be set
a number too big|--all read_security=65536|-32768 to 65535
a byte too big|--all age=256|0 to 255
not a number|--areas 1 days_kill=ten|0 to 255
a bad type|--all type=Mail|Local, Net or Echo
a type out of range|--all type=4|Local, Net or Echo
a bad status|--all status=0|NoReply
a bad toggle|--all toggles=EZ|ECFAHD
a short flag set|--all read_flags=XXXX|35 characters
a bad flag|--all read_flags.E1=X|no column
a bad flag value|--all all_flags.A1=Q|X (on), O (null), - (off) or ? (both bits)
a long name|--areas 1 name=12345678901234567890123456789012345678901|at most 40 characters
one bad among good|--all read_security=20 age=999 toggles=E|0 to 255
a bad selection|--areas 9-3 age=1|--areas takes
--from without a number|--areas 1 --from x|--from takes an area number
--from past the board|--areas 1 --from 41|the board has 40 areas
an unknown flag|--all --bogus age=1|unknown flag --bogus
a relative change out of range|--all age-=1|age-=1 takes areas 1, 2, 3, 4, 5, 8, 9, 10, 11, 12 and 27 more out of the range 0 to 255; nothing was changed
a relative change on text|--all name+=x|+= takes a number column
--from an unused area|--areas 1 --from 8|area 8 is unused: it has no settings to copy
a where on text ordered|--where 'name<b' age=1|name is no number
EOF_CASES

finish
