#!/usr/bin/env bash
# Whole-runner benchmarks against Lua 5.4. Each row is a small game (a description in this
# folder, built with korvane-gamebuild) and a Lua twin doing the same work. The runner runs
# each game headless; the work sits in the first room's creation code, after which a headless
# run ends, or, for the rows that step a room, in events of a room without creation code whose
# controller calls game_end. Both sides run RUNS times, alternating; the best time of each is
# kept and the same side's start-up (an empty game, an empty Lua script, or the row's own
# base) is subtracted. Times are processor time (user + system) unless -w asks for wall-clock
# time: on a busy machine the processor time is the steadier figure. Prints a table of times and ratios (runner over Lua), worst ratio last,
# and each row's nanoseconds per unit of work, which shows how a cost grows with size.
#
#   bench/games/run.sh [-r RUNS] [-b BUILD_DIR] [-w] [FILTER]
#
# FILTER keeps the rows whose name contains it. Build first with scripts/build.sh release.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
runs=5
build=$root/build
wall=0
while getopts "r:b:w" opt; do
  case $opt in
    r) runs=$OPTARG ;;
    b) build=$OPTARG ;;
    w) wall=1 ;;
    *) echo "usage: $0 [-r RUNS] [-b BUILD_DIR] [-w] [FILTER]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
filter=${1:-}
runner=$build/korvane-runner
gamebuild=$build/tools/korvane-gamebuild
lua=${LUA:-lua5.4}
for tool in "$runner" "$gamebuild"; do
  [ -x "$tool" ] || { echo "$tool is missing: build with scripts/build.sh release" >&2; exit 1; }
done
command -v "$lua" >/dev/null || { echo "$lua is missing" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Saves go to a folder of this run; no sound device is opened.
export XDG_DATA_HOME=$work/data ALSOFT_DRIVERS=null

# Rows: name | game | N | S | units of work | base (the games "G N S" whose times are subtracted,
# separated by commas, a term written "+G N S" added back; "empty" for the empty game and
# script). N and S stand for @N and @S in the description and are the Lua twin's two arguments
# (the third is the game file). Each ds_map row makes 1,000,000 keys in all (S maps of N keys),
# so equal nanoseconds per key at every size mean linear growth. The rows that step a room
# subtract the room start and the cost of a frame without instances (each frame of a headless
# run is still drawn), leaving what the instances cost. The start-up row times the runner on a
# game file of N MB (sounds held in the file) beside Lua reading that file whole once. The
# destroy and deactivate rows subtract the start and end of a room of as many idle instances and
# the frames they add, leaving what taking the instances out of the lists costs; the same ns per
# instance at 10,000 and 100,000 means linear growth.
rows=(
  "fib(30) through scripts|fib|30|0|2692537|empty"
  "mod loop on locals, 20,000,000 steps|arith|20000000|0|20000000|empty"
  "string appends, 200,000|append|200000|0|200000|empty"
  "ds_map int keys, 10,000 (100 maps)|map_int|10000|100|1000000|empty"
  "ds_map int keys, 100,000 (10 maps)|map_int|100000|10|1000000|empty"
  "ds_map int keys, 1,000,000 (1 map)|map_int|1000000|1|1000000|empty"
  "ds_map string keys, 10,000 (100 maps)|map_string|10000|100|1000000|empty"
  "ds_map string keys, 100,000 (10 maps)|map_string|100000|10|1000000|empty"
  "ds_map string keys, 1,000,000 (1 map)|map_string|1000000|1|1000000|empty"
  "ds_list add, find, sort, 100,000|list|100000|0|100000|empty"
  "instance variable += 1, 10,000,000|ivar|10000000|0|10000000|empty"
  "with-block over 10,000 instances, 100 times|with|100|0|1000000|empty"
  "string building and splitting, 100,000|strings|100000|0|100000|empty"
  "built-in calls in four argument shapes, 5 x 5,000,000|calls|5000000|0|25000000|empty"
  "step of 10,000 instances, 300 steps|step|10000|301|2999700|step 10000 1, step 1 301, +step 1 1"
  "step of 10,000 instances with a test, 300 steps|step_wrap|10000|301|2999700|step_wrap 10000 1, step_wrap 1 301, +step_wrap 1 1"
  "step of 10,000 instances moving by a speed, 300 steps|step_move|10000|301|2999700|step_move 10000 1, step_move 1 301, +step_move 1 1"
  "room start, 100,000 instances|idle|100000|1|100000|empty"
  "room start, 3 x 10,000 instances at 3 depths|depths|10000|0|30000|empty"
  "room start, 3 x 100,000 instances at 3 depths|depths|100000|0|300000|empty"
  "100,000 idle instances, 300 steps|idle|100000|301|29999700|idle 100000 1, idle 1 301, +idle 1 1"
  "destroy 10,000 instances in one step (made order)|destroy|10000|1|10000|idle 10000 1, idle 1 2, +idle 1 1"
  "destroy 100,000 instances in one step (made order)|destroy|100000|1|100000|idle 100000 1, idle 1 2, +idle 1 1"
  "destroy 10,000 instances over 10 steps (random)|destroy|10000|10|10000|idle 10000 1, idle 1 11, +idle 1 1"
  "destroy 100,000 instances over 10 steps (random)|destroy|100000|10|100000|idle 100000 1, idle 1 11, +idle 1 1"
  "deactivate, activate, destroy 10,000 instances|deactivate|10000|0|10000|idle 10000 1, idle 1 4, +idle 1 1"
  "deactivate, activate, destroy 100,000 instances|deactivate|100000|0|100000|idle 100000 1, idle 1 4, +idle 1 1"
  "start-up, 200 MB game file (Lua: reading it)|startup|200|0|200|empty"
)

# Runs a command (its standard output to $1, its standard error to $2) and sets $t to its time
# in nanoseconds and $rc to its exit code.
timed() {
  local out=$1 err=$2 r u s
  shift 2
  rc=0
  local TIMEFORMAT='%3R %3U %3S'
  { time "$@" >"$out" 2>"$err" || rc=$?; } 2>"$work/time.txt"
  read -r r u s <"$work/time.txt"
  t=$(awk -v r="$r" -v u="$u" -v s="$s" -v w="$wall" 'BEGIN { printf "%.0f", (w ? r : u + s) * 1e9 }')
}

# Builds game G with N and S into its own folder (once) and prints the folder. A line
# "@repeat COUNT TEXT" of a description stands for COUNT lines TEXT; "@each COUNT TEXT" for
# COUNT lines TEXT with @K numbered from 0.
game_dir() {
  local g=$1 n=$2 s=$3 dir=$work/$1-$2-$3
  if [ ! -f "$dir/data.win" ]; then
    mkdir -p "$dir"
    sed -e "s/@N/$n/g" -e "s/@S/$s/g" "$here/$g.txt" |
      awk '$1 == "@repeat" || $1 == "@each" { each = $1 == "@each"; c = $2; $1 = ""; $2 = ""; sub(/^ +/, "")
             for (k = 0; k < c; k++) { line = $0; if (each) gsub(/@K/, k, line); print "  " line }; next } { print }' \
        >"$dir/game.txt"
    # @DATA stands for the folder of the game: a description that names it gets N files of
    # 1 MB of random bytes there (data0.bin ...), which its sounds hold.
    if grep -q "@DATA" "$dir/game.txt"; then
      for ((k = 0; k < n; k++)); do head -c 1048576 /dev/urandom >"$dir/data$k.bin"; done
      sed -i -e "s|@DATA|$dir|g" "$dir/game.txt"
    fi
    "$gamebuild" "$dir/game.txt" -o "$dir/data.win" >/dev/null
  fi
  echo "$dir"
}

# Times one run of the runner on a game folder into $t; the game's output goes to out.txt.
time_runner() {
  local dir=$1
  rm -f "$dir/out.txt"
  timed /dev/null "$dir/err.txt" "$runner" -game "$dir/data.win" -headless -output "$dir/out.txt"
  if [ $rc -ne 0 ]; then
    echo "runner failed on $dir (exit code $rc):" >&2
    cat "$dir/out.txt" "$dir/err.txt" >&2 || true
    exit 1
  fi
}

# Times one run of the Lua twin of game G with N and S into $t; its output goes to lua.txt.
time_lua() {
  local g=$1 n=$2 s=$3 dir=$4
  timed "$dir/lua.txt" "$dir/lua-err.txt" "$lua" "$here/$g.lua" "$n" "$s" "$dir/data.win"
  if [ $rc -ne 0 ]; then
    echo "$lua failed on $g.lua:" >&2
    cat "$dir/lua-err.txt" >&2
    exit 1
  fi
}

declare -A best_runner best_lua
# Best times of both sides for game G with N and S, alternating the runs.
measure() {
  local g=$1 n=$2 s=$3 key="$1 $2 $3" dir r
  [ -n "${best_runner[$key]:-}" ] && return
  dir=$(game_dir "$g" "$n" "$s")
  local br=-1 bl=-1
  for ((r = 0; r < runs; r++)); do
    time_runner "$dir"
    if [ $br -lt 0 ] || [ $t -lt $br ]; then br=$t; fi
    time_lua "$g" "$n" "$s" "$dir"
    if [ $bl -lt 0 ] || [ $t -lt $bl ]; then bl=$t; fi
  done
  best_runner[$key]=$br
  best_lua[$key]=$bl
  checked[$key]=ok
  cmp -s "$dir/out.txt" "$dir/lua.txt" || checked[$key]=DIFFERS
}
declare -A checked

measure empty 0 0
lines=()
for row in "${rows[@]}"; do
  IFS='|' read -r name g n s units base <<<"$row"
  case "$name" in *"$filter"*) ;; *) continue ;; esac
  measure "$g" "$n" "$s"
  if [ "$base" = empty ]; then base="empty 0 0"; fi
  key="$g $n $s"
  ours=${best_runner[$key]}
  theirs=${best_lua[$key]}
  IFS=',' read -r -a terms <<<"$base"
  for term in "${terms[@]}"; do
    read -r bg bn bs <<<"$term"
    sign=-1
    if [ "${bg:0:1}" = + ]; then sign=1; bg=${bg:1}; fi
    measure "$bg" "$bn" "$bs"
    bkey="$bg $bn $bs"
    ours=$((ours + sign * ${best_runner[$bkey]}))
    theirs=$((theirs + sign * ${best_lua[$bkey]}))
  done
  lines+=("$(awk -v name="$name" -v o="$ours" -v l="$theirs" -v u="$units" -v c="${checked[$key]}" 'BEGIN {
    ratio = (l > 0) ? o / l : 0
    printf "%.3f\t%-46s %9.3f %9.3f %7.2f %9.1f %9.1f  %s\n", ratio, name, o / 1e9, l / 1e9, ratio, o / u, l / u, c }')")
done

printf "%s time; start-up subtracted: runner %.3f s, Lua %.3f s (best of %d runs)\n" \
  "$([ $wall = 1 ] && echo wall-clock || echo processor)" \
  "$(awk -v t="${best_runner[empty 0 0]}" 'BEGIN { print t / 1e9 }')" \
  "$(awk -v t="${best_lua[empty 0 0]}" 'BEGIN { print t / 1e9 }')" "$runs"
printf "%-46s %9s %9s %7s %9s %9s  %s\n" "row" "runner s" "Lua s" "ratio" "ns/unit" "Lua ns/u" "output"
printf "%s\n" "${lines[@]}" | sort -t $'\t' -k1,1g | cut -f2-
