#!/usr/bin/env bash
# The games of bench/peers still build and run: each description, with one of everything and
# two frames, builds with korvane-gamebuild and runs headless to its end, printing its frame
# count last (what bench/peers/run.sh checks of every run); the renderer's game builds and runs.
# The LÖVE twins are parsed by luac when there is one (the benchmark alone runs LÖVE).
#   tests/scripts/peer_games_test.sh SOURCE_ROOT BUILD_DIR
set -euo pipefail
root=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ALSOFT_DRIVERS=null XDG_DATA_HOME=$work/data
luac=$(command -v luac5.4 || command -v luac || true)
failed=0
for dir in "$root"/bench/peers/*/; do
  name=$(basename "$dir")
  mkdir -p "$work/$name"
  sed -e 's/@N\b/1/g' -e 's/@F\b/2/g' -e 's/@R\b/1/g' "$dir/game.txt" >"$work/$name/game.txt"
  if ! "$build/tools/korvane-gamebuild" "$work/$name/game.txt" -o "$work/$name/data.win" >"$work/$name/build.txt" 2>&1; then
    echo "$name: the description does not build:" && cat "$work/$name/build.txt"
    failed=1
    continue
  fi
  if ! timeout 120 "$build/korvane-runner" -game "$work/$name/data.win" -headless -output "$work/$name/out.txt"; then
    echo "$name: the runner failed:" && cat "$work/$name/out.txt"
    failed=1
  elif [ "$name" != renderer ] && [ "$(tail -n 1 "$work/$name/out.txt")" != 2 ]; then
    echo "$name: the game did not end after two frames:" && cat "$work/$name/out.txt"
    failed=1
  fi
  # One file a call: Debian's luac 5.4 frees twice when given several.
  for lua in "$dir/main.lua" "$dir/conf.lua"; do
    if [ -n "$luac" ] && ! "$luac" -p "$lua"; then
      echo "$name: $(basename "$lua") does not parse"
      failed=1
    fi
  done
done
exit $failed
