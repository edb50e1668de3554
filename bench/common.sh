# Sourced by the benchmark scripts under bench/: finding their programs, building their games and
# reading callgrind's counts. A script sets `build` (its build folder) before calling bench_tools.

# Sets runner and gamebuild to the programs of the build folder $build; stops when one is missing.
bench_tools() {
  runner=$build/korvane-runner
  gamebuild=$build/tools/korvane-gamebuild
  local tool
  for tool in "$runner" "$gamebuild"; do
    [ -x "$tool" ] || { echo "$tool is missing: build with scripts/build.sh release" >&2; exit 1; }
  done
}

# Stops unless program $1 is on the path; $2, when given, says how to get it.
bench_need() {
  command -v "$1" >/dev/null || { echo "$1 is missing${2:+: $2}" >&2; exit 1; }
}

# Builds the game description $2 into folder $1 (game.txt, data.win) unless it is there already;
# the other arguments are sed's (-e expressions giving the description's @ words their values).
bench_build() {
  local dir=$1 description=$2
  shift 2
  [ ! -f "$dir/data.win" ] || return 0
  mkdir -p "$dir"
  sed "$@" "$description" >"$dir/game.txt"
  "$gamebuild" "$dir/game.txt" -o "$dir/data.win" >/dev/null
}

# The instructions of a callgrind output file (its summary line).
bench_count() { awk '/^(summary|totals):/ { print $2; exit }' "$1"; }

# The counts of the main thread's dumps of a callgrind run written with --separate-threads=yes
# and --callgrind-out-file=$1, in the order of the dumps, one a line.
bench_dump_counts() {
  local f n
  for f in "$1".*-01; do
    n=${f#"$1".}
    n=${n%-01}
    printf '%d %s\n' "$n" "$(bench_count "$f")"
  done | sort -n | awk '{ print $2 }'
}
