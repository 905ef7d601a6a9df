#!/usr/bin/env bash
# scripts/bench judges a row by a quotient over a baseline the same run measured (a counter
# that is one: `ratio`, `..._over_...`, `..._vs_...`, or "a/b"), or by a count no pace moves;
# an absolute figure (a time, a share of a core, a size) is printed as info only. The counts
# and the one size still judged are named here; a new one must be named too.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
counts='^(failures|lost|news_late_pairs|answered_each)$'
kept='^outside: server resident MiB, 1,000 players$'
rows=$(grep -E '^ *"[^"|]+\|[^|]+\|[^|]+\|[^|]+\|(<=|>=|info)\|[^"]*"$' "$top/scripts/bench" | sed -E 's/^ *"//; s/"$//')
[ "$(wc -l <<<"$rows")" -gt 100 ] || { echo "goals_test: the goals were not found in scripts/bench"; exit 1; }
bad=0
while IFS='|' read -r name prog filter counter cmp target; do
  [ "$cmp" != info ] || continue
  if [[ "$counter" == */* || "$counter" =~ (^ratio$|_over_|^over_|_vs_|^vs_) || "$counter" =~ $counts || "$name" =~ $kept ]]; then
    continue
  fi
  echo "judged by an absolute figure ($counter $cmp $target): $name"
  bad=1
done <<<"$rows"
[ "$bad" = 0 ] || { echo "goals_test: rows above judge no quotient over a baseline"; exit 1; }
echo "goals_test: ok"
