#!/usr/bin/env bash
# Whole-runner rows written by hand in the instruction forms a compiler writes, not in the
# shapes the game builder's own examples use (bench/games): locals read and written through the
# instance type local (-7) instead of push.l.v, constants pushed by push.e and pushi.e, initial
# stores that take their int32 straight (pop.v.i). Each row is a game in this folder beside a
# Lua 5.4 twin doing the same work (the twin of bench/games where the work is the same as one
# there; global.lua here); both run under callgrind, and the table gives the machine
# instructions per unit of work on each side (the same game at one unit subtracted: the start-up,
# the loading and the first room) and their ratio, runner over Lua. Instruction counts repeat
# from run to run on a busy machine, where times do not. The runner's count is its main
# thread's (the game's code runs there; the sound device's thread has nothing to do with it).
#
#   bench/games/hand/run.sh [-b BUILD_DIR] [FILTER]
#
# FILTER keeps the rows whose name contains it. Build first with scripts/build.sh release.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
source "$root/bench/common.sh"
build=$root/build
while getopts "b:" opt; do
  case $opt in
    b) build=$OPTARG ;;
    *) echo "usage: $0 [-b BUILD_DIR] [FILTER]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
filter=${1:-}
lua=${LUA:-lua5.4}
bench_tools
bench_need "$lua"
bench_need valgrind

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/data ALSOFT_DRIVERS=null LP_NUM_THREADS=0

# Rows: name | game | twin (a Lua script of bench/games) | N | S | units of work. N and S stand
# for @N and @S in the description and are the Lua twin's two arguments; the base is the same
# game with N = S = 1 (one unit of work, which stays in the units).
rows=(
  "mod loop on locals (-7), 2,000,000 steps|mod|arith|2000000|1|1999999"
  "instance variable += 1 (push.v self), 2,000,000|ivar|ivar|2000000|1|1999999"
  "global += 1 (push.v global), 2,000,000|global|hand/global|2000000|1|1999999"
  "ds_map int keys (-7 locals), 100,000 keys, 5 maps|map_int|map_int|100000|5|499999"
)

# Counts one run of each side of game G and twin T with N and S: sets ir_runner and ir_lua, and
# checks that both printed the same.
count_game() {
  local g=$1 twin=$2 n=$3 s=$4 dir=$work/$1-$3-$4
  bench_build "$dir" "$here/$g.txt" -e "s/@N\b/$n/g" -e "s/@S\b/$s/g"
  valgrind --tool=callgrind --separate-threads=yes "--callgrind-out-file=$dir/cg-runner" \
    "$runner" -game "$dir/data.win" -headless -noaudio -output "$dir/out.txt" >/dev/null 2>"$dir/err.txt" || {
    echo "runner failed on $g $n $s:" >&2
    cat "$dir/out.txt" "$dir/err.txt" >&2 || true
    exit 1
  }
  ir_runner=$(bench_count "$dir/cg-runner-01")
  valgrind --tool=callgrind "--callgrind-out-file=$dir/cg-lua" \
    "$lua" "$here/../$twin.lua" "$n" "$s" >"$dir/lua.txt" 2>"$dir/lua-err.txt" || {
    echo "$lua failed on $twin.lua:" >&2
    cat "$dir/lua-err.txt" >&2
    exit 1
  }
  ir_lua=$(bench_count "$dir/cg-lua")
  if cmp -s "$dir/out.txt" "$dir/lua.txt"; then same=ok; else same=DIFFERS; fi
}

printf "machine instructions per unit of work (callgrind; the game at one unit subtracted)\n"
printf "%-52s %10s %10s %7s  %s\n" "row" "runner" "Lua 5.4" "ratio" "outputs"
for row in "${rows[@]}"; do
  IFS='|' read -r name g twin n s units <<<"$row"
  case "$name" in *"$filter"*) ;; *) continue ;; esac
  count_game "$g" "$twin" 1 1
  base_runner=$ir_runner base_lua=$ir_lua
  count_game "$g" "$twin" "$n" "$s"
  awk -v name="$name" -v r="$((ir_runner - base_runner))" -v l="$((ir_lua - base_lua))" -v u="$units" -v c="$same" \
    'BEGIN { printf "%-52s %10.1f %10.1f %7.2f  %s\n", name, r / u, l / u, r / l, c }'
done
