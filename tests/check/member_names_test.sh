#!/usr/bin/env bash
# The tidy stage's member and method names on its fixture, read with the tree's own .clang-tidy
# files (the root's, and the client's with the names its design gives): each member or method
# named against the rule is a finding, and none named by it (an override keeps its base's name).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
if ! command -v clang-tidy >/dev/null; then
  echo "member_names_test: clang-tidy is not installed (scripts/setup installs it)"
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/client"
cp "$top/.clang-tidy" "$work/.clang-tidy"
cp "$top/client/.clang-tidy" "$work/client/.clang-tidy"
cp "$here/member_names/members.cpp" "$work/members.cpp"
cp "$here/member_names/client/members.cpp" "$work/client/members.cpp"
set +e
out=$(cd "$work" && clang-tidy --quiet members.cpp client/members.cpp -- -std=c++20 2>&1)
set -e
got=$(grep -oE "^[^ ]+:[0-9]+:[0-9]+: error: invalid case style for [a-z ]+ '[^']+'" <<<"$out" |
      sed -E "s|^$work/||; s|:[0-9]+: error: invalid case style for |: |" | sort)
want=$(sort "$here/member_names/expected.txt")
if [ "$got" != "$want" ]; then
  diff <(echo "$want") <(echo "$got") || true
  echo "$out"
  echo "member_names_test: the findings differ from the fixture's expected ones"
  exit 1
fi
echo "member_names_test: ok"
