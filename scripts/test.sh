#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: the unit and end-to-end tests,
# the same tests under the address and undefined-behaviour sanitizers, and each fuzz target briefly.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
fuzz_seconds=${KORVANE_FUZZ_SECONDS:-5}
jobs=$(nproc)
# Each stage's header tells how long the run has taken so far.
stage() { echo "== $1 (at $SECONDS s)"; }
"$root/scripts/setup-deps.sh"

stage "build (release)"
"$root/scripts/build.sh" release
stage "tests (release)"
ctest --test-dir "$root/build" -j "$jobs" --output-on-failure --timeout 300 | tee "$root/build/ctest.log"

stage "each test program as one process (release)"
# CTest runs every test in a process of its own; a test that only passes that way leans on a fresh
# process, and state one test leaves behind for the next shows only when they share one.
"$root/scripts/run-test-programs.sh" "$root/build" "$jobs"

stage "build (address and undefined-behaviour sanitizers)"
"$root/scripts/build.sh" sanitize
stage "tests (address and undefined-behaviour sanitizers)"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir "$root/build-sanitize" -j "$jobs" --output-on-failure --timeout 600 | tee "$root/build-sanitize/ctest.log"

stage "build (fuzz targets)"
"$root/scripts/build.sh" fuzz
stage "fuzz targets (${fuzz_seconds}s each)"
fails=0
fuzz_runs=0
for target in "$root"/build-fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus="$root/build-fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  [ -d "$root/fuzz/seeds/${name#fuzz_}" ] && seeds=("$root/fuzz/seeds/${name#fuzz_}")
  mkdir -p "$root/build-fuzz/artifacts/$name"
  # An undefined-behaviour report fails the target (the targets are built to report and go on).
  if UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
     "$target" -max_total_time="$fuzz_seconds" -rss_limit_mb=4096 -print_final_stats=0 \
       -artifact_prefix="$root/build-fuzz/artifacts/$name/" \
       "$corpus" "${seeds[@]}" >"$root/build-fuzz/$name.log" 2>&1; then
    echo "fuzz $name: ok"; fuzz_runs=$((fuzz_runs + 1))
  else
    echo "fuzz $name: FAILED"; tail -40 "$root/build-fuzz/$name.log"; fails=$((fails + 1))
  fi
done
[ "$fails" -eq 0 ] || { echo "$fails fuzz target(s) failed"; exit 1; }
stage "done"
count() { sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$1" | tail -1; }
echo "passed: $(count "$root/build/ctest.log") tests in the release build (and as one process a program)," \
     "$(count "$root/build-sanitize/ctest.log") tests under the sanitizers, $fuzz_runs fuzz targets run"
