#!/usr/bin/env bash
# scripts/test.sh over stand-ins for the builds, CTest and the fuzz targets: it names each stage
# as it starts, gives each stage's passed and failed counts, its last line counts only what
# passed, it fails when anything failed, and `quick` runs the release build and tests alone.
#   tests/scripts/test_script_test.sh SOURCE_ROOT
set -euo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "$1" >&2; shift; printf '%s\n' "$@" >&2; exit 1; }

# A copy of the scripts, with the package set-up and the builds replaced: a build records its
# kind, fails when FAKE_BUILD_FAIL names it, and leaves two test programs (release) or one fuzz
# target behind. The real script that runs the test programs one process each stays.
mkdir -p "$work/tree/scripts" "$work/bin"
cp "$root/scripts/test.sh" "$root/scripts/run-test-programs.sh" "$work/tree/scripts/"
printf '#!/bin/sh\nexit 0\n' > "$work/tree/scripts/setup-deps.sh"
cat > "$work/tree/scripts/build.sh" <<'STUB'
#!/usr/bin/env bash
root=$(cd "$(dirname "$0")/.." && pwd)
echo "$1" >> "$root/builds.log"
[ "${FAKE_BUILD_FAIL:-}" = "$1" ] && { echo "build $1 broke"; exit 1; }
case "$1" in
  release)
    mkdir -p "$root/build/tests"
    printf '#!/bin/sh\nexit 0\n' > "$root/build/tests/tests_alpha"
    printf '#!/bin/sh\nexit %s\n' "${FAKE_PROGRAM_EXIT:-0}" > "$root/build/tests/tests_beta"
    chmod +x "$root/build/tests/tests_alpha" "$root/build/tests/tests_beta" ;;
  sanitize) mkdir -p "$root/build-sanitize" ;;
  fuzz)
    mkdir -p "$root/build-fuzz/fuzz"
    printf '#!/bin/sh\nexit 0\n' > "$root/build-fuzz/fuzz/fuzz_one"
    chmod +x "$root/build-fuzz/fuzz/fuzz_one" ;;
esac
STUB
# CTest: seven tests in each folder, FAKE_CTEST_FAILED of them failing in the release folder.
cat > "$work/bin/ctest" <<'STUB'
#!/usr/bin/env bash
dir=
while [ $# -gt 0 ]; do [ "$1" = --test-dir ] && dir=$2; shift; done
failed=0
[ "$(basename "$dir")" = build ] && failed=${FAKE_CTEST_FAILED:-0}
echo "$(( (7 - failed) * 100 / 7 ))% tests passed, $failed tests failed out of 7"
[ "$failed" -eq 0 ]
STUB
chmod +x "$work/tree/scripts/"*.sh "$work/bin/ctest"

run() {
  rm -rf "$work/tree/build" "$work/tree/build-sanitize" "$work/tree/build-fuzz" "$work/tree/builds.log"
  status=0
  out=$(cd "$work" && env PATH="$work/bin:$PATH" KORVANE_FUZZ_SECONDS=1 "$@" 2>&1) || status=$?
}
last_line() { tail -1 <<<"$out"; }
stages() { grep '^== stage ' <<<"$out" | sed -E 's/ \(at [0-9]+ s\)$//'; }

# Everything passes: five stages in order, each with its counts, and a last line of passes.
run "$work/tree/scripts/test.sh"
[ "$status" -eq 0 ] || fail "a clean run failed ($status)" "$out"
[ "$(stages)" = "$(printf '%s\n' '== stage 1/5: release build' '== stage 2/5: release tests' \
  '== stage 3/5: sanitizer build' '== stage 4/5: sanitizer tests' '== stage 5/5: fuzz (build, then each target for 1s)')" ] ||
  fail "the stages are not named in order" "$out"
for line in '-- release build: passed' \
            '-- release tests: 7 passed, 0 failed; as one process: 2 programs passed, 0 failed' \
            '-- sanitizer tests: 7 passed, 0 failed' '-- fuzz: 1 targets passed, 0 failed'; do
  grep -qxF -- "$line" <<<"$out" || fail "missing: $line" "$out"
done
[ "$(last_line)" = "passed: 7 release tests, 2 test programs as one process, 7 sanitizer tests, 1 fuzz targets" ] ||
  fail "wrong last line of a clean run" "$out"

# Failed tests: the run goes on to the other stages, fails, and its last line counts only passes.
run env FAKE_CTEST_FAILED=2 FAKE_PROGRAM_EXIT=1 "$work/tree/scripts/test.sh"
[ "$status" -eq 1 ] || fail "a run with failed tests did not fail ($status)" "$out"
grep -qxF -- '-- release tests: 5 passed, 2 failed; as one process: 1 programs passed, 1 failed' <<<"$out" ||
  fail "no counts of the failed stage" "$out"
grep -qxF 'FAILED: release tests: 2 tests, 1 test programs as one process failed' <<<"$out" ||
  fail "the failures are not summed up" "$out"
[ "$(last_line)" = "passed: 5 release tests, 1 test programs as one process, 7 sanitizer tests, 1 fuzz targets" ] ||
  fail "the last line counts more than what passed" "$out"

# A build that fails ends the run there.
run env FAKE_BUILD_FAIL=sanitize "$work/tree/scripts/test.sh"
[ "$status" -eq 1 ] || fail "a failed build did not fail the run ($status)" "$out"
[ "$(cat "$work/tree/builds.log")" = "$(printf 'release\nsanitize')" ] || fail "the run went on after a failed build" "$out"
grep -qxF 'FAILED: sanitizer build' <<<"$out" || fail "the failed build is not named" "$out"

# quick: the release build and tests alone.
run "$work/tree/scripts/test.sh" quick
[ "$status" -eq 0 ] || fail "a clean quick run failed ($status)" "$out"
[ "$(cat "$work/tree/builds.log")" = release ] || fail "quick built more than the release build" "$out"
[ "$(stages)" = "$(printf '%s\n' '== stage 1/2: release build' '== stage 2/2: release tests')" ] ||
  fail "quick's stages are wrong" "$out"
[ "$(last_line)" = "passed: 7 release tests, 2 test programs as one process" ] || fail "wrong last line of quick" "$out"
run env FAKE_CTEST_FAILED=1 "$work/tree/scripts/test.sh" quick
[ "$status" -eq 1 ] || fail "a quick run with a failed test did not fail ($status)" "$out"

# CI runs the whole script.
grep -qx '\./scripts/test\.sh' "$root/.ci/run" || fail "CI does not run the whole test script"
echo "scripts/test.sh: stages, counts and quick as expected"
