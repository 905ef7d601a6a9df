# Sourced by libs.sh and player.sh, in the tree's top folder: configures the preset named
# by $preset into $tmp/build, reads that build preset's targets into the array `targets`
# (failing when it names none, since it would build everything) and writes every command
# the targets take in a fresh build to $tmp/commands.txt; `beyond PATTERN WHAT` fails when
# a compile of the commands names a source under a folder the pattern matches. Needs
# `fail`, `tmp` and `preset`.
cmake --preset "$preset" -B "$tmp/build" >"$tmp/configure.log" 2>&1 || {
  cat "$tmp/configure.log" >&2
  fail "cmake --preset $preset does not configure"
}
mapfile -t targets < <(PRESET="$preset" python3 -c '
import json, os
presets = json.load(open("CMakePresets.json"))["buildPresets"]
for p in presets:
    if p["name"] == os.environ["PRESET"]:
        for t in p.get("targets", []):
            print(t)
')
[ "${#targets[@]}" -gt 0 ] || fail "the $preset build preset names no targets: it would build everything"
ninja -C "$tmp/build" -t commands "${targets[@]}" >"$tmp/commands.txt" 2>"$tmp/ninja.log" || {
  cat "$tmp/ninja.log" >&2
  fail "ninja cannot list the $preset preset's commands"
}
beyond() {
  grep -- ' -c ' "$tmp/commands.txt" | grep -E -- "-c [^ ]*/($1)/" >"$tmp/beyond.txt" || true
  if [ -s "$tmp/beyond.txt" ]; then
    head -n 3 "$tmp/beyond.txt" >&2
    fail "the $preset preset compiles more than $2 (above)"
  fi
}
