#!/usr/bin/env bash
# The include check's companion on the built libraries: a floor's library may use only symbols
# that it defines itself or that a library of a lower floor defines. A symbol it leaves undefined
# that only a library of its own or a higher floor defines is a call across the floors that a
# forward declaration hid from the include check. Prints each one and exits 1 when there is one.
#   scripts/check-layer-symbols.sh BUILD_DIR   (the libkorvane_<folder>.a of every folder)
set -euo pipefail
build=${1:?usage: check-layer-symbols.sh BUILD_DIR}
source "$(dirname "$0")/layer-floors.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

folders=()
for folder in "${!floor_of[@]}"; do
  lib="$build/libkorvane_$folder.a"
  [ -f "$lib" ] || continue
  folders+=("$folder")
  # Defined: every global symbol but the undefined ones; weak definitions count.
  nm -g --defined-only "$lib" 2>/dev/null | awk 'NF >= 3 { print $3 }' | sort -u >"$work/$folder.defined"
  # Undefined: what the library leaves to others, but the global operators new and delete, which
  # the memory manager replaces for the whole process (the C++ library defines them too).
  nm -g --undefined-only "$lib" 2>/dev/null | awk 'NF >= 2 && ($1 == "U" || $1 == "w") { print $2 }' |
    { grep -Ev '^_Z(nw|na|dl|da)' || true; } | sort -u | comm -23 - "$work/$folder.defined" >"$work/$folder.undefined"
done
if [ ${#folders[@]} -eq 0 ]; then
  echo "check-layer-symbols: no libkorvane_*.a in $build" >&2
  exit 2
fi

failures=0
for folder in "${folders[@]}"; do
  own=${floor_of[$folder]}
  # What this library may use: its own floor's definitions are not among them.
  cat /dev/null >"$work/allowed"
  for other in "${folders[@]}"; do
    [ "${floor_of[$other]}" -lt "$own" ] && cat "$work/$other.defined" >>"$work/allowed"
  done
  sort -u -o "$work/allowed" "$work/allowed"
  comm -23 "$work/$folder.undefined" "$work/allowed" >"$work/missing"
  for other in "${folders[@]}"; do
    [ "$other" = "$folder" ] && continue
    [ "${floor_of[$other]}" -lt "$own" ] && continue
    while IFS= read -r symbol; do
      [ -n "$symbol" ] || continue
      echo "libkorvane_$folder.a: $folder uses $(c++filt "$symbol"), which only $other defines (not on a floor below it)" >&2
      failures=$((failures + 1))
    done < <(comm -12 "$work/missing" "$work/$other.defined")
  done
done

if [ "$failures" -gt 0 ]; then
  echo "check-layer-symbols: $failures symbol(s) cross the floors" >&2
  exit 1
fi
echo "check-layer-symbols: every library calls down"
