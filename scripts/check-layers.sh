#!/usr/bin/env bash
# Checks that every file under src/ includes only its own folder and the folders on the floors
# below it (docs/architecture.md), that only the host layer includes the system's own headers,
# and that only the host's sound output file includes the sound library's headers (every other
# file plays sound through host/Host_Audio.h). Prints each offending line and exits 1 when there
# is one. Last, the folders named below use their own files without a loop
# (check-include-cycles.sh).
#   scripts/check-layers.sh [source root]   (default: the repository this script is in)
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}

# The floors (lowest first) and floor_of[folder].
source "$(dirname "$0")/layer-floors.sh"
# System headers that only the host layer includes.
# The one file that includes the sound library (OpenAL and freealut).
sound_output=host/Host_AudioOpenAl.cpp
system_headers='SDL|unistd\.h|fcntl\.h|dirent\.h|dlfcn\.h|pthread\.h|signal\.h|spawn\.h|poll\.h|termios\.h|sys/|netinet/|arpa/'

failures=0
fail() {
  echo "$1" >&2
  failures=$((failures + 1))
}

while IFS= read -r -d '' file; do
  rel=${file#"$root/src/"}
  folder=${rel%%/*}
  if [ -z "${floor_of[$folder]+set}" ]; then
    fail "src/$rel: the folder $folder has no floor (add it to scripts/check-layers.sh and docs/architecture.md)"
    continue
  fi
  own=${floor_of[$folder]}
  while IFS= read -r hit; do
    line=${hit%%:*}
    text=${hit#*:}
    if [[ $text =~ \#[[:space:]]*include[[:space:]]*\"([a-z_]+)/ ]]; then
      target=${BASH_REMATCH[1]}
      [ "$target" = "$folder" ] && continue
      if [ -z "${floor_of[$target]+set}" ]; then
        fail "src/$rel:$line: includes the unknown folder $target"
      elif [ "${floor_of[$target]}" -ge "$own" ]; then
        fail "src/$rel:$line: $folder includes $target, which is not on a floor below it"
      fi
    elif [[ $text =~ \#[[:space:]]*include[[:space:]]*\<AL/ ]]; then
      [ "$rel" = "$sound_output" ] || fail "src/$rel:$line: only src/$sound_output includes the sound library ($text)"
    elif [[ $text =~ \#[[:space:]]*include[[:space:]]*\<($system_headers) ]] && [ "$folder" != "host" ]; then
      fail "src/$rel:$line: only src/host/ includes system headers ($text)"
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include' "$file" || true)
done < <(find "$root/src" -type f \( -name '*.cpp' -o -name '*.h' \) -print0)

if [ "$failures" -gt 0 ]; then
  echo "check-layers: $failures include(s) break the floors" >&2
  exit 1
fi
echo "check-layers: every include looks down"

# Folders whose files use each other without a loop.
acyclic_folders=(audio)
bash "$(dirname "$0")/check-include-cycles.sh" "$root" "${acyclic_folders[@]}"
