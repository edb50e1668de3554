#!/usr/bin/env bash
# What `cmake --install` puts into a fresh folder: the runner and both tools, which print their
# version and run a game built with the installed builder; a manual page for each that man reads;
# the desktop entry, whose type is the one the MIME package declares; and the documents.
#   tests/scripts/install_test.sh BUILD_DIR SOURCE_ROOT
set -euo pipefail
build=$1
root=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

fail() { echo "$1" >&2; shift; printf '%s\n' "$@" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

version=$(sed -n 's/^project(KorvaneRunner VERSION \([0-9.]*\) .*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || fail "no version in CMakeLists.txt"
for program in korvane-runner korvane-gamebuild korvane-asm; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is not installed"
  for flag in --version -version; do
    out=$("$prefix/bin/$program" "$flag") || fail "$program $flag failed"
    [ "$out" = "$program $version" ] || fail "$program $flag printed: $out"
  done
  page="$prefix/share/man/man1/$program.1"
  [ -f "$page" ] || fail "share/man/man1/$program.1 is not installed"
  # man reads the page without a complaint, with its name line and the program's own help.
  text=$(MANWIDTH=100 MANPAGER=cat man --warnings -l "$page" 2>"$prefix/man.err") || fail "man -l $page failed"
  [ ! -s "$prefix/man.err" ] || fail "man warns about $program.1" "$(cat "$prefix/man.err")"
  grep -q "^ *$program - " <<<"$text" || fail "no name line in $program.1" "$text"
  grep -qF "usage: $program" <<<"$text" || fail "no usage text in $program.1" "$text"
done
grep -qF -- '-game FILE' <<<"$(MANPAGER=cat man -l "$prefix/share/man/man1/korvane-runner.1" 2>/dev/null)" ||
  fail "the runner's page lost its option names"

desktop="$prefix/share/applications/korvane-runner.desktop"
mime="$prefix/share/mime/packages/korvane-runner.xml"
[ -f "$desktop" ] || fail "the desktop entry is not installed"
[ -f "$mime" ] || fail "the MIME package is not installed"
grep -qx 'Exec=korvane-runner %f' "$desktop" || fail "the desktop entry does not pass the game file alone"
type=$(python3 -c 'import sys, xml.etree.ElementTree as t
ns = {"m": "http://www.freedesktop.org/standards/shared-mime-info"}
print(t.parse(sys.argv[1]).getroot().find("m:mime-type", ns).get("type"))' "$mime") || fail "the MIME package does not parse"
grep -qx "MimeType=$type;" "$desktop" || fail "the desktop entry's type is not $type"
for doc in README.md game-description.md architecture.md; do
  [ -f "$prefix/share/doc/korvane-runner/$doc" ] || fail "share/doc/korvane-runner/$doc is not installed"
done

# The installed tools and runner work on their own: a first game builds and runs headless.
mkdir -p "$prefix/game"
"$prefix/bin/korvane-gamebuild" "$root/examples/first-games/counter.txt" -o "$prefix/game/data.win" >/dev/null ||
  fail "the installed builder failed"
mkdir -p "$prefix/xdg"
XDG_DATA_HOME="$prefix/xdg" ALSOFT_DRIVERS=null "$prefix/bin/korvane-runner" -game "$prefix/game/data.win" -headless \
  -output "$prefix/out.log" || fail "the installed runner failed"
[ -s "$prefix/out.log" ] || fail "the installed runner's game printed nothing"
echo "the installed tree holds the programs, their pages, the desktop entry and the documents"
