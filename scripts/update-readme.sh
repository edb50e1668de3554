#!/usr/bin/env bash
# Rewrites the README's lists of built-in families the runner does not register yet and of the
# built-ins it registers but does not have yet from the runner's own table (korvane-gamebuild
# -unregistered and -unavailable). Needs a release build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tool="$root/build/tools/korvane-gamebuild"
[ -x "$tool" ] || { echo "build first: scripts/build.sh release" >&2; exit 1; }
# Replaces what stands between the README's lines "<!-- WHAT: begin -->" and "<!-- WHAT: end -->".
rewrite() {
  local what=$1 list=$2
  awk -v begin="<!-- $what: begin -->" -v end="<!-- $what: end -->" -v list="$list" '
    $0 == begin { print; print list; skip = 1; next }
    $0 == end { skip = 0 }
    !skip { print }
  ' "$root/README.md" > "$root/README.md.tmp"
  mv "$root/README.md.tmp" "$root/README.md"
}
rewrite "unregistered families" "$("$tool" -unregistered)"
rewrite "unavailable built-ins" "$("$tool" -unavailable)"
