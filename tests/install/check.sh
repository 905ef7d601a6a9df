#!/usr/bin/env bash
# Installs a build into a temporary prefix and checks what a player gets: the program in
# Bin/ with its data folder and bin/ks2 leading to it, the desktop entry and the icon, a
# program that answers --version and --help without a display, and a manual page that
# names every option --help names. When the build installs the libraries
# (KS2_INSTALL_LIBS=ON, as the ci preset does; under CI a build without them fails),
# builds examples/server-consumer against the installed package with the system's own
# linker (the package forces none of the project's link choices on it) and runs it on a
# store in the temporary folder, and twice given none (each run makes a private folder of its
# own); the package comes from the libraries' own component (`--component libraries`), which
# installs no program, and no archive in it names the build or the source folder.
# Usage: check.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
src=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 || {
  cat "$tmp/install.log" >&2
  fail "cmake --install $build failed"
}

for f in Bin/data/servers.json Bin/data/zones.json Bin/data/icon.png \
  share/applications/ks2.desktop share/icons/hicolor/32x32/apps/ks2.png share/icons/hicolor/scalable/apps/ks2.svg; do
  [[ -f $prefix/$f ]] || fail "the install has no $f"
done
# The icon in each size a desktop asks for, each as large as its folder says.
for size in 48 64 128 256; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/ks2.png
  [[ -f $icon ]] || fail "the install has no ${size}-pixel icon (is rsvg-convert, from librsvg2-bin, installed?)"
  [[ $(file -b "$icon") == "PNG image data, $size x $size,"* ]] || fail "$icon is not a $size-pixel PNG: $(file -b "$icon")"
done
[[ -x $prefix/Bin/ks2 ]] || fail "the install has no program Bin/ks2"
[[ $(readlink "$prefix/bin/ks2") == ../Bin/ks2 ]] || fail "bin/ks2 does not lead to ../Bin/ks2"

entry=$prefix/share/applications/ks2.desktop
grep -qx "Exec=$prefix/Bin/ks2" "$entry" || fail "the desktop entry does not start $prefix/Bin/ks2: $(grep Exec "$entry")"
grep -qx "Icon=ks2" "$entry" || fail "the desktop entry does not name the icon ks2"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" || fail "desktop-file-validate rejects the entry"
else
  echo "desktop-file-validate is not installed: the entry's syntax is not validated"
fi

version=$(sed -n 's/.* VERSION = "\([0-9.]*\)".*/\1/p' "$src/proto/version.h")
oldest=$(sed -n 's/.* MIN_SUPPORTED = "\([0-9.]*\)".*/\1/p' "$src/proto/version.h")
[[ -n $version && -n $oldest ]] || fail "no version found in proto/version.h"
out=$(env -u DISPLAY SDL_VIDEODRIVER=offscreen KS2_USER_DIR="$tmp/user" "$prefix/bin/ks2" --version) ||
  fail "ks2 --version failed"
[[ $out == *"$version"* && $out == *"$oldest"* ]] || fail "ks2 --version printed '$out', not $version and $oldest"

help=$(env -u DISPLAY KS2_USER_DIR="$tmp/user" "$prefix/Bin/ks2" --help) || fail "ks2 --help failed"
for word in --version --help --server --install-dir KS2_USER_DIR; do
  [[ $help == *"$word"* ]] || fail "ks2 --help does not name $word"
done

# The manual page, as man shows it, names each option, variable and key --help names.
page=$(ls "$prefix"/share/man/man6/ks2.6* 2>/dev/null | head -n 1)
[[ -n $page ]] || fail "the install has no manual page share/man/man6/ks2.6"
if command -v groff >/dev/null; then
  if [[ $page == *.gz ]]; then source_text=$(gzip -dc "$page"); else source_text=$(cat "$page"); fi
  shown=$(groff -man -Tascii -P-cbou -rLL=200n <<<"$source_text" 2>"$tmp/groff.log" | tr -s ' \n' ' ') ||
    fail "groff cannot show $page: $(cat "$tmp/groff.log")"
  names=$(grep -oE '^  (-h, )?--[a-z-]+|^  (KS2|SDL)_[A-Z0-9_]+' <<<"$help" | sed 's/^  //; s/^-h, //')
  [[ $(wc -l <<<"$names") -gt 20 ]] || fail "found too few options and variables in --help"
  for name in $names; do
    [[ $shown == *"$name"* ]] || fail "the manual page does not name $name, which --help names"
  done
else
  echo "groff is not installed: the manual page is not shown"
fi

if [[ -d $prefix/lib/cmake/KS2 ]]; then
  for f in include/ks2/server/loop.h include/ks2/rules/bank.h include/ks2/core/log.h; do
    [[ -f $prefix/$f ]] || fail "the library install has no $f"
  done
  for lib in core proto rules server; do
    archive=$prefix/lib/libks2_$lib.a
    [[ -f $archive ]] || archive=$prefix/lib64/libks2_$lib.a
    # A thin archive only names objects in the build folder: installed, it holds nothing.
    [[ $(head -c 8 "$archive" 2>/dev/null) == '!<arch>' ]] || fail "$archive is missing or a thin archive"
    # No object names the folders it was built in (its debug information decompressed).
    for folder in "$(realpath "$build")" "$(realpath "$src")"; do
      if { strings -a "$archive"; readelf --debug-dump=info,line "$archive" 2>/dev/null; } | grep -qF "$folder"; then
        fail "$archive names $folder: $(readelf --debug-dump=info,line "$archive" 2>/dev/null | grep -F "$folder" | head -n 3)"
      fi
    done
  done
  # The package's targets carry what linking the archives needs, none of the project's own
  # choices: no linker, no warnings, no compressed debug sections.
  for choice in -fuse-ld -Werror -Wall -gz; do
    if grep -rq -- "$choice" "$prefix"/lib*/cmake/KS2; then
      fail "the KS2 package passes the project's own $choice to its users: $(grep -rl -- "$choice" "$prefix"/lib*/cmake/KS2)"
    fi
  done
  # The libraries' own component: the package and nothing of the player's (no program to
  # take the place of a player's Bin/ks2 in the same prefix). The consumer builds on it alone.
  libs=$tmp/libs
  cmake --install "$build" --component libraries --prefix "$libs" >"$tmp/libs.log" 2>&1 || {
    cat "$tmp/libs.log" >&2
    fail "cmake --install $build --component libraries failed"
  }
  for f in Bin/ks2 bin/ks2 Bin/data share/applications/ks2.desktop; do
    [[ ! -e $libs/$f && ! -L $libs/$f ]] || fail "the libraries' component installs $f"
  done
  for top in "$libs"/*; do
    case ${top##*/} in
      include | lib | lib64) ;;
      *) fail "the libraries' component installs ${top##*/}/, which is not the package's" ;;
    esac
  done
  [[ -d $libs/lib/cmake/KS2 || -d $libs/lib64/cmake/KS2 ]] || fail "the libraries' component has no lib/cmake/KS2"
  compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
  if ! cmake -S "$src/examples/server-consumer" -B "$tmp/consumer" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    ${compiler:+-DCMAKE_CXX_COMPILER="$compiler"} -DCMAKE_PREFIX_PATH="$libs" >"$tmp/consumer.log" 2>&1 ||
    ! cmake --build "$tmp/consumer" -j 4 >>"$tmp/consumer.log" 2>&1; then
    cat "$tmp/consumer.log" >&2
    fail "the server consumer does not build against the installed package"
  fi
  # Linked by the system's linker, as the consumer's own build chose: LLVM's linker signs
  # what it links in the program's .comment section.
  if readelf -p .comment "$tmp/consumer/server_consumer" 2>/dev/null | grep -qE 'Linker: .*LLD'; then
    fail "the server consumer was linked with lld, which its build did not ask for"
  fi
  "$tmp/consumer/server_consumer" "$tmp/store" || fail "the server consumer failed on a store in $tmp/store"
  [[ -s $tmp/store/accounts.json ]] || fail "the server consumer wrote no store"
  # Given no folder, each run makes a fresh one of its own under the temporary folder.
  mkdir "$tmp/temp"
  for run in 1 2; do
    TMPDIR=$tmp/temp "$tmp/consumer/server_consumer" >"$tmp/run$run.txt" || fail "the server consumer failed with no folder given"
  done
  made=$(find "$tmp/temp" -mindepth 1 -maxdepth 1 -type d -perm 700 | wc -l)
  [[ $made == 2 && $(cat "$tmp/run1.txt") != "$(cat "$tmp/run2.txt")" ]] ||
    fail "two runs with no folder given did not make two private folders: $(ls -l "$tmp/temp")"
  for store in "$tmp"/temp/*/accounts.json; do [[ -s $store ]] || fail "the server consumer wrote no store in $store"; done
elif [[ -n ${CI:-} ]]; then
  fail "the build does not install the libraries (KS2_INSTALL_LIBS=OFF): CI checks the package"
else
  echo "the build does not install the libraries (KS2_INSTALL_LIBS=OFF): the package is not checked"
fi
echo "install into $prefix: layout, desktop entry, --version, --help and the manual page as expected"
