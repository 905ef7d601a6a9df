#!/usr/bin/env bash
# scripts/unused on its fixture: one name of each kind, each in the part it belongs to (names of the
# design apart).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fixture="$here/unused"
{
  echo "["
  first=1
  for f in core/thing.cpp tools/prog.cpp tests/thing_test.cpp; do
    [ $first = 1 ] || echo ","
    first=0
    printf '{"directory": "%s", "file": "%s/%s", "command": "clang++ -std=c++20 -I%s -I%s -c %s/%s -o %s.o"}' \
      "$work" "$fixture" "$f" "$fixture" "$top" "$fixture" "$f" "$(basename "$f")"
  done
  echo "]"
} >"$work/compile_commands.json"
set +e
python3 "$top/scripts/unused" --build-dir "$work" --root "$fixture" --known "$work/none.known" --jobs 2 >"$work/out.txt"
status=$?
set -e
grep '^  ' "$work/out.txt" | sort >"$work/got.txt"
sort "$fixture/expected.txt" >"$work/want.txt"
if ! diff -u "$work/want.txt" "$work/got.txt"; then
  cat "$work/out.txt"
  echo "unused_test: the listing differs from the fixture's expected names"
  exit 1
fi
[ $status = 1 ] || { echo "unused_test: new names must fail the listing (status $status)"; exit 1; }
# Known names are told in a count only and pass; a known name now used fails.
python3 "$top/scripts/unused" --build-dir "$work" --root "$fixture" --known "$work/all.known" --jobs 2 --write-known >/dev/null
# Names of the design are counted apart and never known; one the program uses fails alone.
if python3 "$top/scripts/unused" --build-dir "$work" --root "$fixture" --known "$work/all.known" --jobs 2 >"$work/out2.txt"; then
  echo "unused_test: a marked name the program uses must fail the listing"
  exit 1
fi
grep -q '^unused: named by the design: 6 (5 marked KS2_BY_DESIGN)$' "$work/out2.txt"
grep -q '^unused: 1 names marked KS2_BY_DESIGN are used by the program' "$work/out2.txt"
! grep -q 'named by the design' "$work/all.known"
[ "$(grep -c ' new)$' "$work/out2.txt")" = "$(grep -c ' 0 new)$' "$work/out2.txt")" ]
printf 'used by nothing\tks2::fixture::gone\tcore/thing.h\n' >>"$work/all.known"
if python3 "$top/scripts/unused" --build-dir "$work" --root "$fixture" --known "$work/all.known" --jobs 2 >"$work/out3.txt"; then
  echo "unused_test: a known name that is gone must fail the listing"
  exit 1
fi
grep -q 'now used or gone: ks2::fixture::gone' "$work/out3.txt"
echo "unused_test: ok"
