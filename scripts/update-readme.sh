#!/usr/bin/env bash
# Rewrites the README's list of built-in families the runner does not register yet from the
# runner's own table (korvane-gamebuild -unregistered). Needs a release build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tool="$root/build/tools/korvane-gamebuild"
[ -x "$tool" ] || { echo "build first: scripts/build.sh release" >&2; exit 1; }
list=$("$tool" -unregistered)
begin='<!-- unregistered families: begin -->'
end='<!-- unregistered families: end -->'
awk -v begin="$begin" -v end="$end" -v list="$list" '
  $0 == begin { print; print list; skip = 1; next }
  $0 == end { skip = 0 }
  !skip { print }
' "$root/README.md" > "$root/README.md.tmp"
mv "$root/README.md.tmp" "$root/README.md"
