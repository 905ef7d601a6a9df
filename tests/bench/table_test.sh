#!/usr/bin/env bash
# scripts/bench's table on a fixture of results: a row met, a row short of its goal, a benchmark
# that stopped with an error, one that prints no counter the row names, a program that did
# not run, and one that left neither results nor a log. Every row but the met one is short,
# each in its own words, and the run fails.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$here/table/." "$work/"
rows='^(whole save, 1,000|gem bonus|gem rules read|guild change with save|pack member read|board push vs plain sort of the rows, 1000$)'
set +e
KS2_BENCH_JUDGE_ONLY=1 KS2_BENCH_OUT="$work" bash "$top/scripts/bench" "$work/build" "$rows" >"$work/out.txt" 2>&1
status=$?
set -e
fail() { cat "$work/out.txt"; echo "table_test: $1"; exit 1; }
[ "$status" = 1 ] || fail "a table with short rows must fail (status $status)"
expect() {  # expect GOAL RESULT: the row of that goal ends with that result
  grep -E "^$1 .* $2\$" "$work/out.txt" >/dev/null || fail "the row '$1' should end with '$2'"
}
expect 'gem rules read vs one file status query' 'ok'
expect 'guild change with save vs plain write' 'short'
expect 'whole save, 1,000 characters, vs write\+fsync of its bytes' 'short: error: the save did not write the bytes of a fresh encode'
expect 'gem bonus of a worn set vs per-gem rules' 'short: prints no counter ratio'
expect 'pack member read vs raw liblzma' 'short: did not run: bench_packs: error while loading shared libraries: libfoo.so.1'
expect 'board push vs plain sort of the rows, 1000' 'short: did not run'
[ "$(grep -c -E ' (ok|short.*)$' "$work/out.txt")" = 6 ] || fail "six rows expected"
grep -q '^host load (1, 5, 15 min): ' "$work/out.txt" || fail "the host's load is printed beside the table"
# The same fixture with every short row taken out passes.
rm "$work/character_store.json" "$work/packs.log"
KS2_BENCH_JUDGE_ONLY=1 KS2_BENCH_OUT="$work" bash "$top/scripts/bench" "$work/build" '^gem rules read' >"$work/out.txt" 2>&1 ||
  fail "a table whose rows are all met passes"
echo "table_test: ok"
