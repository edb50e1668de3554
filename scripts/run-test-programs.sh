#!/usr/bin/env bash
# Runs every test program of a build directory once, each as one process, several at a time, and
# fails when any of them fails, printing the end of its output.
#   scripts/run-test-programs.sh BUILD_DIR [JOBS]
set -euo pipefail
dir=$(cd "$1" && pwd)
jobs=${2:-$(nproc)}
logs="$dir/one-process"
rm -rf "$logs"
mkdir -p "$logs"
programs=()
for p in "$dir"/tests/tests_*; do
  [ -x "$p" ] && [ -f "$p" ] && programs+=("$p")
done
[ ${#programs[@]} -gt 0 ] || { echo "no test programs in $dir/tests"; exit 1; }
# Each program runs from the tests folder, as CTest runs it, with sound on OpenAL's null output.
printf '%s\n' "${programs[@]}" | (cd "$dir/tests" && xargs -P "$jobs" -I{} sh -c \
  'name=$(basename "$1"); if ALSOFT_DRIVERS=null timeout 900 "$1" --gtest_brief=1 >"$2/$name.log" 2>&1;
   then echo ok >"$2/$name.status"; else echo "failed ($?)" >"$2/$name.status"; fi' _ {} "$logs") || true
fails=0
for p in "${programs[@]}"; do
  name=$(basename "$p")
  status=$(cat "$logs/$name.status" 2>/dev/null || echo "did not run")
  if [ "$status" = ok ]; then
    echo "$name as one process: ok"
  else
    echo "$name as one process: $status"
    grep -E '^\[  FAILED  \]' "$logs/$name.log" | sort -u || true
    tail -30 "$logs/$name.log"
    fails=$((fails + 1))
  fi
done
[ "$fails" -eq 0 ] || { echo "$fails test program(s) failed as one process"; exit 1; }
