#!/usr/bin/env bash
# Installs what is missing, builds the runner and the tools (no test programs) and runs the runner
# on the demo game.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup-deps.sh"
"$root/scripts/build.sh" release korvane-runner korvane-gamebuild korvane-asm
if [ -x "$root/build/tools/korvane-gamebuild" ] && [ -f "$root/examples/demo/game.txt" ]; then
  "$root/build/tools/korvane-gamebuild" "$root/examples/demo/game.txt" -o "$root/build/demo/data.win"
  cp "$root/examples/demo/options.ini" "$root/build/demo/options.ini"
  cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$root/build/demo/DejaVuSans.ttf"
  exec "$root/build/korvane-runner" -game "$root/build/demo/data.win" "$@"
fi
exec "$root/build/korvane-runner" "$@"
