#!/usr/bin/env bash
# Builds the player program beside a build and packages it with cpack, then checks what a
# distribution would take: the .deb in Debian's layout (the program in /usr/lib/ks2 with
# /usr/games/ks2 leading to it, its data in /usr/share/ks2 and found through the link
# beside the program, the copyright in Debian's machine-readable format, the changelog,
# the desktop entry, the icons and the manual page), its program stripped with its debug
# symbols in the -dbgsym package under its build id, lintian finding no error; the .tar.gz
# one folder with the program in Bin/; and neither program naming the source folder.
#
# The player build takes the compiler and flags of BUILD_DIR and lies beside it
# (BUILD_DIR-package), so that the compiler cache serves every object but the few a player
# build compiles otherwise (the player preset differs from it only in its optimisation).
# Usage: package.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
pkg=$build-package
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
for tool in cpack dpkg-deb readelf file gzip rsvg-convert; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup installs it)"
done

cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
type=$(cache CMAKE_BUILD_TYPE)
upper=${type^^}
args=(-G Ninja -DCMAKE_BUILD_TYPE="$type" -DKS2_PLAYER_BUILD=ON -DKS2_BUILD_TESTS=OFF -DKS2_BUILD_BENCH=OFF
  -DKS2_INSTALL_LIBS=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON)
for var in CMAKE_C_COMPILER CMAKE_CXX_COMPILER "CMAKE_C_FLAGS_$upper" "CMAKE_CXX_FLAGS_$upper" \
  KS2_FUZZ KS2_FUZZ_BESIDE KS2_SANITIZE KS2_WERROR KS2_PCH; do
  value=$(cache "$var")
  [[ -n $value ]] && args+=("-D$var=$value")
done
if ! cmake -S "$src" -B "$pkg" "${args[@]}" >"$tmp/configure.log" 2>&1; then
  cat "$tmp/configure.log" >&2
  fail "the player build does not configure in $pkg"
fi
if ! cmake --build "$pkg" -j 4 --target ks2_player >"$tmp/build.log" 2>&1; then
  tail -n 60 "$tmp/build.log" >&2
  fail "the player build does not build in $pkg"
fi
rm -f "$pkg"/ks2_*.deb "$pkg"/ks2-dbgsym_*.ddeb "$pkg"/ks2-*.tar.gz
if ! (cd "$pkg" && cpack -G "DEB;TGZ") >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log" >&2
  fail "cpack does not package the player build"
fi
version=$(sed -n 's/.* VERSION = "\([0-9.]*\)".*/\1/p' "$src/proto/version.h")
deb=$(ls "$pkg"/ks2_"$version"_*.deb 2>/dev/null | head -n 1)
ddeb=$(ls "$pkg"/ks2-dbgsym_"$version"_*.ddeb 2>/dev/null | head -n 1)
tgz=$(ls "$pkg"/ks2-"$version"-*.tar.gz 2>/dev/null | head -n 1)
[[ -n $deb && -n $ddeb && -n $tgz ]] || fail "cpack wrote no .deb, -dbgsym .ddeb or .tar.gz of $version: $(ls "$pkg")"

# The .deb's files: each where Debian's file-system hierarchy puts it, nothing elsewhere.
root=$tmp/deb
dpkg-deb -x "$deb" "$root"
dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./||; s|/$||' | grep -v '^$' >"$tmp/deb.list"
while read -r entry; do
  case $entry in
    usr | usr/games | usr/games/ks2 | usr/lib | usr/lib/ks2 | usr/lib/ks2/ks2 | usr/lib/ks2/data) ;;
    usr/share | usr/share/ks2 | usr/share/ks2/* | usr/share/doc | usr/share/doc/ks2 | usr/share/doc/ks2/*) ;;
    usr/share/applications | usr/share/applications/ks2.desktop) ;;
    usr/share/man | usr/share/man/man6 | usr/share/man/man6/ks2.6.gz) ;;
    usr/share/icons | usr/share/icons/hicolor | usr/share/icons/hicolor/*) ;;
    *) fail "the .deb holds $entry, outside the layout a distribution uses" ;;
  esac
done <"$tmp/deb.list"
[[ -f $root/usr/lib/ks2/ks2 && -x $root/usr/lib/ks2/ks2 ]] || fail "the .deb has no program /usr/lib/ks2/ks2"
[[ $(readlink "$root/usr/games/ks2") == ../lib/ks2/ks2 ]] || fail "/usr/games/ks2 does not lead to ../lib/ks2/ks2"
[[ $(readlink "$root/usr/lib/ks2/data") == ../../share/ks2 ]] || fail "/usr/lib/ks2/data does not lead to ../../share/ks2"
for f in servers.json zones.json icon.png; do
  [[ -f $root/usr/share/ks2/$f ]] || fail "the .deb has no /usr/share/ks2/$f"
  [[ -f $root/usr/lib/ks2/data/$f ]] || fail "the program's data folder does not reach /usr/share/ks2/$f"
done
for size in 32 48 64 128 256; do
  [[ -f $root/usr/share/icons/hicolor/${size}x${size}/apps/ks2.png ]] || fail "the .deb has no ${size}-pixel icon"
done
[[ -f $root/usr/share/icons/hicolor/scalable/apps/ks2.svg ]] || fail "the .deb has no scalable icon"
[[ -f $root/usr/share/man/man6/ks2.6.gz ]] || fail "the .deb has no manual page"
grep -qx "Exec=/usr/games/ks2" "$root/usr/share/applications/ks2.desktop" ||
  fail "the .deb's desktop entry does not start /usr/games/ks2: $(grep Exec "$root/usr/share/applications/ks2.desktop")"

# The copyright in Debian's machine-readable format: its header, and a Files paragraph
# whose licence is named and written out.
copyright=$root/usr/share/doc/ks2/copyright
[[ -f $copyright ]] || fail "the .deb has no /usr/share/doc/ks2/copyright"
head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not in the machine-readable format: $(head -n 1 "$copyright")"
grep -qx 'Files: \*' "$copyright" || fail "the copyright file has no Files: * paragraph"
grep -q '^Copyright: ' "$copyright" || fail "the copyright file names no copyright holder"
licence=$(sed -n 's/^License: //p' "$copyright" | head -n 1)
[[ -n $licence ]] || fail "the copyright file names no licence"
[[ $(grep -c "^License: $licence\$" "$copyright") -ge 2 ]] || fail "the copyright file does not write out the licence $licence"
changelog=$root/usr/share/doc/ks2/changelog.gz
[[ -f $changelog ]] || fail "the .deb has no /usr/share/doc/ks2/changelog.gz"
gzip -dc "$changelog" | head -n 1 | grep -q "^ks2 ($version) " || fail "the changelog's first entry is not version $version"

# Stripped, its debug symbols in the -dbgsym package under the program's build id.
program=$root/usr/lib/ks2/ks2
[[ $(file -b "$program") == *", stripped"* ]] || fail "the .deb's program is not stripped: $(file -b "$program")"
id=$(readelf -n "$program" | sed -n 's/.*Build ID: \([0-9a-f]*\).*/\1/p')
[[ -n $id ]] || fail "the .deb's program has no build id"
dpkg-deb -c "$ddeb" | grep -q "usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" ||
  fail "the -dbgsym package holds no debug symbols for the build id $id"

# The program runs from the .deb's layout.
out=$(env -u DISPLAY SDL_VIDEODRIVER=offscreen KS2_USER_DIR="$tmp/user" "$root/usr/games/ks2" --version) ||
  fail "/usr/games/ks2 --version failed"
[[ $out == *"$version"* ]] || fail "/usr/games/ks2 --version printed '$out', not $version"

# The .tar.gz: one folder, the program in Bin/ with its data beside it, stripped too.
top=$(tar tzf "$tgz" | sed 's|/.*||' | sort -u)
[[ $(wc -l <<<"$top") -eq 1 ]] || fail "the .tar.gz holds more than one folder: $top"
mkdir "$tmp/tgz"
tar xzf "$tgz" -C "$tmp/tgz"
tree=$tmp/tgz/$top
for f in Bin/ks2 Bin/data/servers.json Bin/data/zones.json share/applications/ks2.desktop \
  share/icons/hicolor/256x256/apps/ks2.png share/man/man6/ks2.6.gz; do
  [[ -f $tree/$f ]] || fail "the .tar.gz has no $top/$f"
done
[[ $(readlink "$tree/bin/ks2") == ../Bin/ks2 ]] || fail "the .tar.gz's bin/ks2 does not lead to ../Bin/ks2"
grep -qx "Exec=ks2" "$tree/share/applications/ks2.desktop" || fail "the .tar.gz's desktop entry does not start ks2 by name"
[[ $(file -b "$tree/Bin/ks2") == *", stripped"* ]] || fail "the .tar.gz's program is not stripped"

# No build path: nothing either package carries names the folder it was built from.
for dir in "$root" "$tree"; do
  if found=$(grep -rlF -- "$src" "$dir"); then
    fail "the packaged files name the source folder $src: ${found//$tmp\//}"
  fi
done

if command -v lintian >/dev/null; then
  if ! lintian --fail-on error "$deb" >"$tmp/lintian.log" 2>&1; then
    cat "$tmp/lintian.log" >&2
    fail "lintian finds errors in $(basename "$deb")"
  fi
  grep -E '^[EW]: ' "$tmp/lintian.log" || true
elif [[ -n ${CI:-} ]]; then
  fail "lintian is not installed (scripts/setup installs it): CI checks the .deb with it"
else
  echo "lintian is not installed: the .deb is not checked by it"
fi
echo "packages $(basename "$deb"), $(basename "$ddeb") and $(basename "$tgz"): laid out, stripped, no build path"
