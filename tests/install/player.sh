#!/usr/bin/env bash
# The player's own build: the `player` configure preset, made in a temporary folder, and
# the `player` build preset's targets, which are the program and what its install takes
# (the manual page, the icons, the changelog), never the development server, the load
# driver, the development world, the translators' tool, a test, a bench or a fuzzer; the
# README and the packaging guide build a player's install with that preset.
# Usage: player.sh SOURCE_DIR
set -euo pipefail
src=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cd "$src"
preset=player
source "$src/tests/install/preset_commands.sh"
grep -q -- "-c [^ ]*run_client\.cpp" "$tmp/commands.txt" || fail "the player preset does not build the program"
grep -q "ks2-manual-page" "$tmp/commands.txt" || fail "the player preset does not write the manual page"
beyond "server|tests|tools|bench|fuzz|examples" "the program"
for program in devserver devworld loaddriver lang_scan; do
  if grep -qE -- "-o (tools/)?$program( |$)" "$tmp/commands.txt"; then
    fail "the player preset links $program"
  fi
done
grep -qF 'cmake --build --preset player' docs/packaging.md || fail "docs/packaging.md does not build the install with the player preset"
echo "the player preset compiles $(grep -c -- ' -c ' "$tmp/commands.txt") sources, the program's and its install's"
