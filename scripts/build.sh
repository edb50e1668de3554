#!/usr/bin/env bash
# Configures and builds one build directory.
#   scripts/build.sh release   -> build/          (g++, -O2, warnings as errors)
#   scripts/build.sh sanitize  -> build-sanitize/ (g++, address and undefined-behaviour sanitizers)
#   scripts/build.sh fuzz      -> build-fuzz/     (clang 14, libFuzzer targets only)
# Targets after the kind build only those (scripts/build.sh release korvane-runner).
# KORVANE_BUILD_JOBS limits the compile jobs (default: one per core).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-release}
targets=("${@:2}")
jobs=${KORVANE_BUILD_JOBS:-$(nproc)}
case "$kind" in
  release)  dir=build;          args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_WERROR=ON) ;;
  sanitize) dir=build-sanitize; args=(-DCMAKE_BUILD_TYPE=Debug -DKORVANE_SANITIZE=ON -DKORVANE_BENCH=OFF) ;;
  fuzz)     dir=build-fuzz;     args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_FUZZ=ON
                                      -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14) ;;
  *) echo "usage: $0 release|sanitize|fuzz [TARGET...]" >&2; exit 2 ;;
esac
# A compiler cache, when the machine has one, lets fresh checkouts reuse earlier objects. The test
# programs share a precompiled header, which the cache takes only with these sloppinesses.
if command -v ccache >/dev/null 2>&1; then
  launcher="env;CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime;ccache"
  args+=(-DCMAKE_C_COMPILER_LAUNCHER="$launcher" -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher")
fi
if [ ! -f "$root/$dir/build.ninja" ]; then
  cmake -S "$root" -B "$root/$dir" -G Ninja "${args[@]}" >/dev/null
fi
if [ ${#targets[@]} -gt 0 ]; then
  cmake --build "$root/$dir" -j "$jobs" --target "${targets[@]}"
else
  cmake --build "$root/$dir" -j "$jobs"
fi
