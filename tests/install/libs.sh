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
cmake --preset libs -B "$tmp/build" >"$tmp/configure.log" 2>&1 || {
  cat "$tmp/configure.log" >&2
  fail "cmake --preset libs does not configure"
}
mapfile -t targets < <(python3 -c '
import json, sys
presets = json.load(open("CMakePresets.json"))["buildPresets"]
for p in presets:
    if p["name"] == "libs":
        print("\n".join(p.get("targets", [])))
')
[ "${#targets[@]}" -gt 0 ] || fail "the libs build preset names no targets: it would build everything"
for lib in ks2_core ks2_proto ks2_rules ks2_server; do
  printf '%s\n' "${targets[@]}" | grep -qx "$lib" || fail "the libs build preset does not build $lib"
done
# Every command the targets take in a fresh build.
ninja -C "$tmp/build" -t commands "${targets[@]}" >"$tmp/commands.txt" 2>"$tmp/ninja.log" || {
  cat "$tmp/ninja.log" >&2
  fail "ninja cannot list the libs preset's commands"
}
compiles=$(grep -c -- ' -c ' "$tmp/commands.txt" || true)
[ "$compiles" -gt 0 ] || fail "the libs preset compiles nothing"
if grep -- ' -c ' "$tmp/commands.txt" | grep -E -- "-c [^ ]*/(client|tests|tools|bench|fuzz|examples)/" | head -3 |
  grep . >&2; then
  fail "the libs preset compiles more than the libraries (above)"
fi
grep -qF 'cmake --build --preset libs' docs/packaging.md || fail "docs/packaging.md does not build the libraries with the libs preset"
echo "the libs preset compiles $compiles sources, the libraries' alone"
