#!/usr/bin/env bash
# The libraries' own build: the `libs` configure preset, made in a temporary folder, and
# the `libs` build preset's targets, which are the libraries the component `libraries`
# installs and whatever they need, never a program, a test, a tool, a bench or a fuzzer;
# the packaging guide builds them with that preset.
# Usage: libs.sh SOURCE_DIR
set -euo pipefail
src=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cd "$src"
preset=libs
source "$src/tests/install/preset_commands.sh"
for lib in ks2_core ks2_proto ks2_rules ks2_server; do
  printf '%s\n' "${targets[@]}" | grep -qx "$lib" || fail "the libs build preset does not build $lib"
done
compiles=$(grep -c -- ' -c ' "$tmp/commands.txt" || true)
[ "$compiles" -gt 0 ] || fail "the libs preset compiles nothing"
beyond "client|tests|tools|bench|fuzz|examples" "the libraries"
grep -qF 'cmake --build --preset libs' docs/packaging.md || fail "docs/packaging.md does not build the libraries with the libs preset"
echo "the libs preset compiles $compiles sources, the libraries' alone"
