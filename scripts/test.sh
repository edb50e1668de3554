#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test in five stages: the release build,
# the release tests (each test under CTest, then each test program once more as one process), the
# sanitizer build, the same tests under the address and undefined-behaviour sanitizers, and each
# fuzz target briefly. Each stage says when it starts and, at its end, how many passed and failed;
# the last line counts only what passed. Exit code 1 when anything failed.
#   scripts/test.sh          every stage (what CI runs)
#   scripts/test.sh quick    the release build and the release tests alone
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-all}
case "$mode" in
  all | quick) ;;
  *) echo "usage: $0 [quick]" >&2; exit 2 ;;
esac
fuzz_seconds=${KORVANE_FUZZ_SECONDS:-5}
jobs=$(nproc)
stage_count=5
[ "$mode" = quick ] && stage_count=2
stage_number=0
# Each stage's header tells how long the run has taken so far.
stage() {
  stage_number=$((stage_number + 1))
  echo "== stage $stage_number/$stage_count: $1 (at $SECONDS s)"
}
failures=()  # one entry per stage that failed: "release tests: 2 failed"
passed=()    # what passed, for the last line: "1234 release tests"

# Reads a CTest log and sets ctest_passed and ctest_failed from its summary line; a log without
# one (CTest could not run) counts as one failure.
ctest_counts() {
  local summary
  summary=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" | tail -1)
  if [ -z "$summary" ]; then
    ctest_passed=0
    ctest_failed=1
    return
  fi
  local failed total
  failed=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$summary")
  total=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<<"$summary")
  ctest_passed=$((total - failed))
  ctest_failed=$failed
}

# A build that fails ends the run: nothing after it can be tested.
build_stage() {
  stage "$1"
  if "$root/scripts/build.sh" "$2"; then
    echo "-- $1: passed"
  else
    echo "-- $1: FAILED"
    failures+=("$1")
    finish
  fi
}

# The tests of one build directory under CTest, then (release only) each program as one process.
tests_stage() {
  local name=$1 dir=$2 timeout=$3 one_process=$4
  stage "$name"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout "$timeout" 2>&1 | tee "$dir/ctest.log"
  ctest_counts "$dir/ctest.log"
  local line="-- $name: $ctest_passed passed, $ctest_failed failed"
  [ "$ctest_passed" -gt 0 ] && passed+=("$ctest_passed $name")
  local failed_here=()
  [ "$ctest_failed" -gt 0 ] && failed_here+=("$ctest_failed tests")
  if [ "$one_process" = yes ]; then
    # CTest runs every test in a process of its own; a test that only passes that way leans on a
    # fresh process, and state one test leaves behind for the next shows only when they share one.
    "$root/scripts/run-test-programs.sh" "$dir" "$jobs" 2>&1 | tee "$dir/one-process.log"
    local programs_passed programs_failed
    programs_passed=$(grep -c ' as one process: ok$' "$dir/one-process.log")
    programs_failed=$(grep -E ' as one process: ' "$dir/one-process.log" | grep -vc ': ok$')
    # A script that ended before its report counts as a failure.
    [ "$programs_passed" -eq 0 ] && [ "$programs_failed" -eq 0 ] && programs_failed=1
    line+="; as one process: $programs_passed programs passed, $programs_failed failed"
    [ "$programs_passed" -gt 0 ] && passed+=("$programs_passed test programs as one process")
    [ "$programs_failed" -gt 0 ] && failed_here+=("$programs_failed test programs as one process")
  fi
  echo "$line"
  if [ ${#failed_here[@]} -gt 0 ]; then
    local joined
    joined=$(printf '%s, ' "${failed_here[@]}")
    failures+=("$name: ${joined%, } failed")
  fi
}

fuzz_stage() {
  stage "fuzz (build, then each target for ${fuzz_seconds}s)"
  if ! "$root/scripts/build.sh" fuzz; then
    echo "-- fuzz: the build FAILED"
    failures+=("fuzz: the build failed")
    return
  fi
  local fails=0 runs=0 target name corpus seeds
  for target in "$root"/build-fuzz/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    corpus="$root/build-fuzz/corpus/$name"
    mkdir -p "$corpus" "$root/build-fuzz/artifacts/$name" "$root/build-fuzz/run/$name"
    seeds=()
    [ -d "$root/fuzz/seeds/${name#fuzz_}" ] && seeds=("$root/fuzz/seeds/${name#fuzz_}")
    # An undefined-behaviour report fails the target (the targets are built to report and go on).
    # Each target runs in a folder of its own: what an input has the runner write beside a game
    # held in memory (a relative path) lands there, not in the checkout.
    if (cd "$root/build-fuzz/run/$name" && UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
       "$target" -max_total_time="$fuzz_seconds" -rss_limit_mb=4096 -print_final_stats=0 \
         -artifact_prefix="$root/build-fuzz/artifacts/$name/" \
         "$corpus" "${seeds[@]}" >"$root/build-fuzz/$name.log" 2>&1); then
      echo "fuzz $name: ok"; runs=$((runs + 1))
    else
      echo "fuzz $name: FAILED"; tail -40 "$root/build-fuzz/$name.log"; fails=$((fails + 1))
    fi
  done
  echo "-- fuzz: $runs targets passed, $fails failed"
  [ "$runs" -gt 0 ] && passed+=("$runs fuzz targets")
  [ "$fails" -gt 0 ] && failures+=("fuzz: $fails targets failed")
}

# The summary: what failed, stage by stage, then the last line with what passed alone.
finish() {
  echo "== done (at $SECONDS s)"
  if [ ${#failures[@]} -gt 0 ]; then
    printf 'FAILED: %s\n' "${failures[@]}"
  fi
  local joined="nothing"
  if [ ${#passed[@]} -gt 0 ]; then
    joined=$(printf '%s, ' "${passed[@]}")
    joined=${joined%, }
  fi
  echo "passed: $joined"
  [ ${#failures[@]} -eq 0 ] || exit 1
  exit 0
}

"$root/scripts/setup-deps.sh" || { echo "FAILED: scripts/setup-deps.sh"; exit 1; }

build_stage "release build" release
tests_stage "release tests" "$root/build" 300 yes
if [ "$mode" = quick ]; then finish; fi

build_stage "sanitizer build" sanitize
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  tests_stage "sanitizer tests" "$root/build-sanitize" 600 no
fuzz_stage
finish
