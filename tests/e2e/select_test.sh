#!/bin/sh
# The real binary in plain mode: LIST's selection flags, each alone and
# together, against a table of the sample board's expected areas, in the
# table, the CSV and the JSON; the JSON read back by a JSON parser; values
# with blanks and UTF-8; and the refusals, each with exit 1 and nothing
# changed.
BIN=$1 BOARD=$2
HERE=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$HERE/lib.sh"
fresh() { copy_board "$BOARD/MESSAGES.RA" "$TMP/b"; }
run() { RA=$TMP/b "$BIN" "$@" </dev/null; }
# The area numbers of a CSV listing, of a JSON one, of a table, blank-joined.
csv_areas() { sed 1d | cut -d, -f1 | tr '\n' ' ' | sed 's/ $//'; }
table_areas() { sed -n 's/^ *\([0-9][0-9]*\) .*/\1/p' | sed '$d' | tr '\n' ' ' | sed 's/ $//'; }
HAVE_PY=
command -v python3 >/dev/null 2>&1 && HAVE_PY=1
json_areas() {
  python3 -c 'import json,sys; print(" ".join(str(o["area"]) for o in json.load(sys.stdin)))'
}
seq_areas() { seq "$1" "$2" | tr '\n' ' ' | sed 's/ $//'; }

fresh
cp "$TMP/b/MESSAGES.RA" "$TMP/board.before"

# ---- each selection and their combinations --------------------------------------

# expected areas | the flags (shell words)
while IFS='|' read -r want args; do
  [ -n "$args" ] || continue
  eval "set -- $args"
  what="LIST $args"
  run --csv LIST "$@" >"$TMP/out" 2>"$TMP/err"; rc=$?
  check_rc $rc 0 "$what (CSV)"
  got=$(csv_areas <"$TMP/out")
  [ "$got" = "$want" ] || fail "$what (CSV): areas '$got', expected '$want'"
  if [ -n "$want" ]; then
    [ -s "$TMP/err" ] && fail "$what: standard error: $(cat "$TMP/err")"
  else
    grep -q '^karvelox: no area selected' "$TMP/err" || fail "$what: no reason for the empty listing"
  fi
  run LIST "$@" >"$TMP/out" 2>/dev/null; rc=$?
  check_rc $rc 0 "$what (table)"
  got=$(sed 1,10d "$TMP/out" | table_areas)
  [ "$got" = "$want" ] || fail "$what (table): areas '$got', expected '$want'"
  if [ -n "$HAVE_PY" ]; then
    run --json LIST "$@" >"$TMP/out" 2>/dev/null; rc=$?
    check_rc $rc 0 "$what (JSON)"
    got=$(json_areas <"$TMP/out") || fail "$what: the JSON does not parse"
    [ "$got" = "$want" ] || fail "$what (JSON): areas '$got', expected '$want'"
  fi
done <<EOF_CASES
$(seq_areas 1 40)|--all
1 2 3 4 5 9 $(seq_areas 12 20)|--areas 1-5,9,12-20
38 39 40|--areas 38-32767
14 15 30 31|--group 4
2 11 14 15 30 31|--alt-groups --group 4
1 4 27 31 40|--name '*sysop*'
1|--name 'SYSOP announcements'
11|--name 'C and C++'
15|--name 'r? *'
5|--type Net
11 12 13 14 15 17 20 21 24 25 26 30 31 32 34 35 36|--type echo
$(seq_areas 1 7) $(seq_areas 10 18) $(seq_areas 20 36) 38 39 40|--used
8 9 19 37|--where 'name=[Unused]'
5 28|--where read_security=50
1 3 22|--where toggles=ECD --where group=1
11|--where 'alt_groups=4 5 0'
15|--where all_groups=YES
21 24 25 26 32 34|--type echo --name '*s*' --areas 20-40 --where read_security=10
1 2 3 4 6 7 10 16 18|1 20 --used --type local
24 25 26 32 34|1 40 7 --type echo
6 22|--areas 1-30 --areas 5-40 --where read_security=20 --group 1
|--name 'nothing like it'
|--areas 1-5 --areas 6-9
EOF_CASES

# A value inside one argument is the next word; the whole argument only
# when the flag ends its own.
run --csv "LIST --type net" >"$TMP/out"
[ "$(csv_areas <"$TMP/out")" = 5 ] || fail "'LIST --type net' in one argument"

# ---- the CSV's two new columns --------------------------------------------------

run --csv LIST 15 15 >"$TMP/out"
sed -n 1p "$TMP/out" | grep -q ',toggles,alt_groups,all_groups$' || fail "CSV header: $(sed -n 1p "$TMP/out")"
sed -n 2p "$TMP/out" | grep -q ',EC,0 0 0,yes$' || fail "CSV row 15: $(sed -n 2p "$TMP/out")"
run --csv LIST 11 11 >"$TMP/out"
sed -n 2p "$TMP/out" | grep -q ',ECF,4 5 0,no$' || fail "CSV row 11: $(sed -n 2p "$TMP/out")"

# ---- JSON read back -------------------------------------------------------------

if [ -z "$HAVE_PY" ]; then
  skip "python3 is missing: the JSON is not read back"
else
  # area 2 renamed 'Say "hi" \ Cafe' with a code page 437 e acute: quotes
  # and a backslash for the JSON to escape, a letter for UTF-8
  printf '\017Say "hi" \\ Caf\202' | dd of="$TMP/b/MESSAGES.RA" bs=1 seek=228 conv=notrunc 2>/dev/null
  run --json LIST >"$TMP/all.json"; rc=$?
  check_rc $rc 0 "--json LIST"
  run --csv LIST >"$TMP/all.csv"
  # Every object against its CSV row: the same columns in the same order,
  # numbers as numbers, the groups as an array and a truth value.
  python3 - "$TMP/all.json" "$TMP/all.csv" <<'PY' || fail "JSON against the CSV"
import csv, json, sys
objs = json.load(open(sys.argv[1], encoding="utf-8"))
rows = list(csv.reader(open(sys.argv[2], encoding="utf-8", newline="")))
head, rows = rows[0], rows[1:]
assert len(objs) == len(rows) == 40, (len(objs), len(rows))
numbers = {"area", "group", "age", "read_security", "write_security", "sysop_security",
           "days_kill", "recv_kill", "message_limit"}
for o, r in zip(objs, rows):
    assert list(o.keys()) == head, list(o.keys())
    for k, v in zip(head, r):
        if k in numbers:
            assert type(o[k]) is int and str(o[k]) == v, (k, o[k], v)
        elif k == "alt_groups":
            assert type(o[k]) is list and len(o[k]) == 3 and " ".join(map(str, o[k])) == v, (k, o[k], v)
        elif k == "all_groups":
            assert o[k] is (v == "yes"), (k, o[k], v)
        else:
            assert o[k] == v, (k, o[k], v)
assert objs[1]["name"] == 'Say "hi" \\ Caf\u00e9', objs[1]["name"]
assert objs[14]["all_groups"] is True and objs[10]["alt_groups"] == [4, 5, 0]
PY
  # The name in UTF-8, either letter case, matches its code page 437 form.
  [ "$(run --json LIST --name '*CAFÉ' | json_areas)" = 2 ] || fail "--name with a UTF-8 letter"
  # An empty selection is an empty array.
  run --json LIST --type net --used --group 9 >"$TMP/out" 2>/dev/null
  [ "$(json_areas <"$TMP/out")" = "" ] || fail "an empty JSON selection"
  fresh
fi

# ---- refusals: exit 1, the reason, nothing changed -----------------------------

# what | flags | the start of the reason | standard output: failure line or nothing
while IFS='|' read -r what args reason out; do
  [ -n "$args" ] || continue
  eval "set -- $args"
  snapshot "$TMP/b" >"$TMP/snap.before"
  run "$@" >"$TMP/out" 2>"$TMP/err"; rc=$?
  check_rc $rc 1 "$what"
  grep -qF -- "karvelox: $reason" "$TMP/err" || fail "$what: reason: $(cat "$TMP/err")"
  case $out in
    failure) printf '%s\n' "$FAILURE" >"$TMP/want" ;;
    *) : >"$TMP/want" ;;
  esac
  expect_same "$TMP/want" "$TMP/out" "$what: standard output"
  snapshot "$TMP/b" >"$TMP/snap.after"
  expect_same "$TMP/snap.before" "$TMP/snap.after" "$what: the board directory"
done <<'EOF_CASES'
a range upside down|--csv LIST --areas 5-3|--areas takes area numbers|failure
a range past 32767|--json LIST --areas 1-40000|--areas takes area numbers|failure
a range that is no range|--csv LIST --areas 1,,3|--areas takes area numbers|failure
group 0|--csv LIST --group 0|--group takes a group number from 1 to 255|failure
an unknown type|--csv LIST --type Fido|--type takes Local, Net or Echo, not "Fido"|failure
an unknown column|--json LIST --where colour=red|--where: no column "colour"|failure
a where without =|--csv LIST --where read_security|--where takes COLUMN=VALUE|failure
one bad flag among good ones|--csv LIST --used --type echo --type x|--type takes|failure
a selection with a change|READSEC 1 2 0 20 --used|--used applies only to LIST, SET and BROWSE, not to READSEC|none
a selection with UNDO|UNDO --areas 1-3|--areas applies only to LIST, SET and BROWSE, not to UNDO|none
--json with a change|--json AGE 1 2 0 5|--json applies only to LIST, not to AGE|none
--json with --csv|--json --csv LIST|--csv and --json do not go together|none
EOF_CASES
cmp -s "$TMP/board.before" "$TMP/b/MESSAGES.RA" || fail "a refusal changed the board"

# The table form of a bad selection: the banner, then the failure line.
run LIST --where x=1 >"$TMP/out" 2>"$TMP/err"; rc=$?
check_rc $rc 1 "LIST --where x=1"
{ printf '%s\n' "$BANNER"; printf '%s\n' "$FAILURE"; } >"$TMP/want"
expect_same "$TMP/want" "$TMP/out" "LIST --where x=1: standard output"

# A value flag at the end of the line has no value: the unknown-flag path.
run --csv LIST --name >"$TMP/out" 2>"$TMP/err"; rc=$?
check_rc $rc 1 "LIST --name without a value"
grep -qx 'karvelox: --name needs a value after it' "$TMP/err" || fail "--name without a value: $(cat "$TMP/err")"
grep -qxF "$INVALID" "$TMP/out" || fail "--name without a value: no invalid-option line"

finish
