#!/usr/bin/env bash
# Whole-runner benchmarks against Lua 5.4. Each row is a small game (a description in this
# folder, built with korvane-gamebuild) and a Lua twin doing the same work. The runner runs
# each game headless; the work sits in the first room's creation code, after which a headless
# run ends, or, for the rows that step a room, in events of a room without creation code whose
# controller calls game_end. Prints a table of times and ratios (runner over Lua), worst ratio
# last, and each row's nanoseconds per unit of work, which shows how a cost grows with size.
#
# How each figure is made, for a machine that other work keeps busy:
# - A run's time is processor time (user + system) unless -w asks for wall-clock time: on a
#   busy machine the processor time is the steadier figure. Load only ever adds time, so a game's
#   time is the least of its runs.
# - A row subtracts a base: the same game at a size that does next to no work (one unit, or no
#   loop at all), or for the rows that step a room the games that make up the room start and the
#   frames. The base pays everything the row pays except the work: the process start, loading
#   the game, the first room. The row and its bases are run in turns, runner and Lua side by
#   side, RUNS rounds, so that both see the same load; a game whose runs take under a second
#   runs three times as many rounds (they are cheap, and a short time is the noisier one). A
#   base shared by several rows gathers the runs of all of them.
# - A figure's resolution is the sum, over the row and its bases, of the gap between the least
#   and the second least of their runs (at least a millisecond each): how far the least run can
#   be trusted. The column "res" gives the larger of the two sides' resolutions as a share of
#   their figures. A figure that does not clear its resolution is shown as "<" the resolution
#   and the row has no ratio; such rows come first. Where only the runner's figure is under
#   its resolution, the ratio column gives a bound instead: "<" the runner's figure plus its
#   resolution over Lua's figure less its own.
# - The header gives the start-up of an empty game and of an empty Lua script, run beside the
#   first row, for reference only: no row subtracts it.
#
#   bench/games/run.sh [-r RUNS] [-b BUILD_DIR] [-w] [-v] [FILTER]
#
# -v lists every game's times (nanoseconds) on standard error. FILTER keeps the rows whose name contains it. Build first with scripts/build.sh release.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
source "$root/bench/common.sh"
runs=5
build=$root/build
wall=0
verbose=0
while getopts "r:b:wv" opt; do
  case $opt in
    r) runs=$OPTARG ;;
    b) build=$OPTARG ;;
    w) wall=1 ;;
    v) verbose=1 ;;
    *) echo "usage: $0 [-r RUNS] [-b BUILD_DIR] [-w] [-v] [FILTER]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
filter=${1:-}
lua=${LUA:-lua5.4}
bench_tools
bench_need "$lua"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Saves and the runner's cache of shader translations go to folders of this run; no sound device
# is opened; the software renderer keeps to the runner's thread.
export XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache ALSOFT_DRIVERS=null LP_NUM_THREADS=0

# Rows: name | game | N | S | units of work | base (the games "G N S" whose times are
# subtracted, separated by commas, a term written "+G N S" added back; "empty" for the empty
# game and script) | "no peer" for a row whose twin has no work to compare (optional). N and S
# stand for @N and @S in the description and are the Lua twin's two arguments (the third is the
# game file). A row keeps the size of its work (a map of N keys, a list of N values, fib(30),
# 10,000 instances) and repeats it (more maps, lists, rounds, passes or steps) until that work
# takes about half a second or more on each side on a quiet machine, so that the noise of a busy
# one stays a small share of the figure. The appends copy the string each time on both sides, so
# that time grows with the square of N: one string of 200,000 takes about a quarter of a second
# in the runner and ten seconds in Lua, and more would cost Lua minutes. The rows that start a
# room do so once a run and take a tenth of a second or less on either side.
# A base of the same game at N = 1 holds one unit of work, which is left in the units; the
# with-block row's base makes the 10,000 instances and runs no block. The ds_map rows of one
# kind of key make the same number of keys in all (S maps of N keys: 50,000,000 whole-number
# keys, 1,000,000 string keys), so equal nanoseconds per key at every size mean linear growth;
# the base makes one map of one key. The rows that step a room subtract the room start and the
# cost of a frame without instances, leaving what the instances cost. Their rooms and windows
# are 32 x 32: each frame of a headless run is still drawn, in software here, and at 640 x 480
# copying the application surface alone took about a millisecond a frame, four times the 10,000
# instances' step, so that the noise of the frames hid the instances (a 32 x 32 room in a 640 x
# 480 window is worse: its surface is stretched over the window, about 38M instructions a
# frame). The software renderer draws on the runner's own thread (LP_NUM_THREADS=0): its worker
# threads only add processor time and noise to frames that every row subtracts. The start-up row
# times the runner on a game file of N MB (sounds held in the file, decoded while they play)
# beside Lua walking that file's chunks and finding each sound without reading its data, as the
# runner does, less the same on a file of 1 MB. The rows of a game of 50 shaders and of 20,000
# objects with their code entries time the runner's start-up less that of the same game with
# one, beside Lua reading the file whole: the yardstick of loading is the time of reading. The
# first start of a game of shaders translates them and keeps the translations in the cache; the
# least of the runs is a start that finds them there, as every start of a game after its first.
# A twin does the work the game asks for the way a Lua program does it, not the runner's own
# bookkeeping: the room-start, destroy and deactivate twins keep entities in a list of the live
# ones (or, to draw by depth, in a list for each depth) and a table by id, and drop the dead in
# one pass at the end of a step; the list row leaves out the search (native in the runner, a
# loop of the script in Lua). A row with no peer (idle instances in a step, which ask a Lua
# program for no work) shows the runner's figure alone. The destroy and deactivate rows repeat
# their work in rounds in one room, 1,000,000 instances in all at either size: a step makes N
# instances with instance_create, in the order of their ids, and the next steps take them out as
# the row says (destroy's S is the number of rounds times 100 plus the steps a round destroys
# over). Their base is the same game making no instances, which leaves the steps and the room;
# the making stays in the figure, since no base can take it out: an instance leaves a room only
# by being destroyed or by the room's end, which frees it as well, so that a base ending the
# room would take out part of what destroying costs, and the Lua twin would have only its
# collector to match it. Their controller turns the drawing off (draw_enable_drawevent(false)):
# frames drawn in software would add their cost and its noise to every step, and at 10 steps a
# round would rival the work of 10,000 instances.
# The same ns per instance at 10,000 and 100,000 means linear growth where the instances fit the
# cache alike; 100,000 instances do not fit it on either side.
rows=(
  "fib(30) through scripts, 10 times|fib|30|10|26925370|fib 1 1"
  "mod loop on locals, 100,000,000 steps|arith|100000000|0|100000000|arith 1 0"
  "string appends, 200,000|append|200000|1|200000|append 1 1"
  "ds_map int keys, 10,000 (5,000 maps)|map_int|10000|5000|50000000|map_int 1 1"
  "ds_map int keys, 100,000 (500 maps)|map_int|100000|500|50000000|map_int 1 1"
  "ds_map int keys, 1,000,000 (50 maps)|map_int|1000000|50|50000000|map_int 1 1"
  "ds_map string keys, 10,000 (100 maps)|map_string|10000|100|1000000|map_string 1 1"
  "ds_map string keys, 100,000 (10 maps)|map_string|100000|10|1000000|map_string 1 1"
  "ds_map string keys, 1,000,000 (1 map)|map_string|1000000|1|1000000|map_string 1 1"
  "ds_list add, read, sort, 100,000 (6 lists)|list|100000|6|600000|list 1 1"
  "instance variable += 1, 60,000,000|ivar|60000000|0|60000000|ivar 1 0"
  "with-block over 10,000 instances, 4,000 times|with|4000|0|40000000|with 0 0"
  "string building and splitting, 600,000|strings|600000|0|600000|strings 1 0"
  "built-in calls in four argument shapes, 5 x 5,000,000|calls|5000000|0|25000000|calls 1 0"
  "object properties read and written, 20,000,000|js_props|20000000|0|20000000|js_props 1 0"
  "Array push, 100,000 values, 100 Arrays|js_push|100000|100|10000000|js_push 1 1"
  "Array index reads, 100,000 values, 500 passes|js_index|100000|500|50000000|js_index 100000 0"
  "String split, 100,001 pieces, 50 times|js_split|100000|50|5000050|js_split 100000 0"
  "String charAt, 100,000 characters, 100 passes|js_charat|100000|100|10000000|js_charat 100000 0"
  "step of 10,000 instances, 2,000 steps|step|10000|2001|19998000|step 10000 1, step 1 2001, +step 1 1"
  "step of 10,000 instances with a test, 2,000 steps|step_wrap|10000|2001|19998000|step_wrap 10000 1, step_wrap 1 2001, +step_wrap 1 1"
  "step of 10,000 instances moving by a speed, 2,000 steps|step_move|10000|2001|19998000|step_move 10000 1, step_move 1 2001, +step_move 1 1"
  "room start, 100,000 instances|idle|100000|1|100000|idle 1 1"
  "room start, 3 x 10,000 instances at 3 depths|depths|10000|0|30000|depths 1 0"
  "room start, 3 x 100,000 instances at 3 depths|depths|100000|0|300000|depths 1 0"
  "100,000 idle instances, 600 steps|idle|100000|601|59999400|idle 100000 1, idle 1 601, +idle 1 1|no peer"
  "make, destroy 10,000 instances in one step (made order), 100 rounds|destroy|10000|10001|1000000|destroy 0 10001"
  "make, destroy 100,000 instances in one step (made order), 10 rounds|destroy|100000|1001|1000000|destroy 0 1001"
  "make, destroy 10,000 instances over 10 steps (random), 100 rounds|destroy|10000|10010|1000000|destroy 0 10010"
  "make, destroy 100,000 instances over 10 steps (random), 10 rounds|destroy|100000|1010|1000000|destroy 0 1010"
  "make, deactivate, activate, destroy 10,000 instances, 100 rounds|deactivate|10000|100|1000000|deactivate 0 100"
  "make, deactivate, activate, destroy 100,000 instances, 10 rounds|deactivate|100000|10|1000000|deactivate 0 10"
  "start-up, 200 MB game file of sounds|startup|200|0|199|startup 1 0"
  "start-up, 50 shaders (Lua: reading the file)|shaders|50|0|49|shaders 1 0"
  "start-up, 20,000 objects (Lua: reading the file)|objects|20000|0|19999|objects 1 0"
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
# COUNT lines TEXT with @K numbered from 0; the lines between "@block COUNT" and "@endblock"
# stand for COUNT copies of them with @K numbered from 0. @N and @S stand alone (not "@@NewArray@@").
game_dir() {
  local g=$1 n=$2 s=$3 dir=$work/$1-$2-$3
  if [ ! -f "$dir/data.win" ]; then
    mkdir -p "$dir"
    sed -e "s/@N\b/$n/g" -e "s/@S\b/$s/g" "$here/$g.txt" |
      awk 'block && $1 == "@endblock" { for (k = 0; k < c; k++) for (i = 1; i <= n; i++) { line = lines[i]; gsub(/@K/, k, line); print line }
             block = 0; next }
           block { lines[++n] = $0; next }
           $1 == "@block" { block = 1; c = $2; n = 0; next }
           $1 == "@repeat" || $1 == "@each" { each = $1 == "@each"; c = $2; $1 = ""; $2 = ""; sub(/^ +/, "")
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

declare -A runs_runner runs_lua checked
# Adds one run of each side of game G with N and S (key "G N S") to its list of times, and
# checks that both sides printed the same.
run_once() {
  local key=$1 g n s dir
  read -r g n s <<<"$key"
  dir=$(game_dir "$g" "$n" "$s")
  time_runner "$dir"
  runs_runner[$key]="${runs_runner[$key]:-} $t"
  time_lua "$g" "$n" "$s" "$dir"
  runs_lua[$key]="${runs_lua[$key]:-} $t"
  if [ -z "${checked[$key]:-}" ]; then
    checked[$key]=ok
    cmp -s "$dir/out.txt" "$dir/lua.txt" || checked[$key]=DIFFERS
  fi
}

# The least, the second least and the number of the times in a list.
stats() { tr ' ' '\n' <<<"$1" | awk 'NF { n++; if (a == "" || $1 < a) { b = a; a = $1 } else if (b == "" || $1 < b) b = $1 }
  END { if (b == "") b = a; print a, b, n }'; }

# Runs the games given as keys in turns, RUNS rounds, then more rounds of those whose least
# run on either side took under a second, until each of them has three times RUNS runs.
measure() {
  local key r more
  for ((r = 0; r < runs; r++)); do
    for key in "$@"; do run_once "$key"; done
  done
  for ((r = 0; r < 2 * runs; r++)); do
    more=0
    for key in "$@"; do
      read -r lr _ cr < <(stats "${runs_runner[$key]}")
      read -r ll _ _ < <(stats "${runs_lua[$key]}")
      if [ "$cr" -lt $((3 * runs)) ] && [ "$lr" -lt 1000000000 ] && [ "$ll" -lt 1000000000 ]; then
        run_once "$key"
        more=1
      fi
    done
    [ $more = 1 ] || break
  done
}

# Each selected row with its bases; the empty game runs beside the first row for the header.
selected=()
for row in "${rows[@]}"; do
  IFS='|' read -r name g n s units base peer <<<"$row"
  case "$name" in *"$filter"*) ;; *) continue ;; esac
  if [ "$base" = empty ]; then base="empty 0 0"; fi
  keys=("$g $n $s")
  [ ${#selected[@]} -gt 0 ] || keys+=("empty 0 0")
  selected+=("$row")
  IFS=',' read -r -a terms <<<"$base"
  for term in "${terms[@]}"; do
    read -r bg bn bs <<<"$term"
    keys+=("${bg#+} $bn $bs")
  done
  measure "${keys[@]}"
done
[ ${#selected[@]} -gt 0 ] || measure "empty 0 0"

# Sums a row's terms on one side: "SIGN KEY" lines on standard input, the list of times in the
# named array. Prints the figure and its resolution in nanoseconds.
figure() {
  local side=$1 sign key least second total=0 res=0
  while read -r sign key; do
    if [ "$side" = runner ]; then read -r least second _ < <(stats "${runs_runner[$key]}")
    else read -r least second _ < <(stats "${runs_lua[$key]}"); fi
    total=$((total + sign * least))
    gap=$((second - least))
    [ $gap -ge 1000000 ] || gap=1000000
    res=$((res + gap))
  done
  echo "$total $res"
}

lines=()
for row in "${selected[@]}"; do
  IFS='|' read -r name g n s units base peer <<<"$row"
  if [ "$base" = empty ]; then base="empty 0 0"; fi
  key="$g $n $s"
  terms_list="1 $key"
  verdict=${checked[$key]}
  IFS=',' read -r -a terms <<<"$base"
  for term in "${terms[@]}"; do
    read -r bg bn bs <<<"$term"
    sign=-1
    if [ "${bg:0:1}" = + ]; then sign=1; bg=${bg:1}; fi
    terms_list+=$'\n'"$sign $bg $bn $bs"
    [ "${checked[$bg $bn $bs]}" = ok ] || verdict=DIFFERS
  done
  read -r ours ours_res < <(figure runner <<<"$terms_list")
  read -r theirs theirs_res < <(figure lua <<<"$terms_list")
  lines+=("$(awk -v name="$name" -v o="$ours" -v or="$ours_res" -v l="$theirs" -v lr="$theirs_res" -v u="$units" -v c="$verdict" -v peer="${peer:-}" 'BEGIN {
    shown_o = (o > or) ? sprintf("%9.3f", o / 1e9) : sprintf("<%8.3f", or / 1e9)
    shown_l = (l > lr) ? sprintf("%9.3f", l / 1e9) : sprintf("<%8.3f", lr / 1e9)
    if (peer == "no peer") {
      # The twin has no work to compare: the figure of the runner alone.
      per = (o > or) ? sprintf("%9.1f", o / u) : "-"
      printf "-1\t%-46s %s %9s %7s %6s %9s %9s  %s\n", name, shown_o, "-", "no peer", "-", per, "-", c
    } else if (o > or && l > lr) {
      ratio = o / l
      spread = (or / o > lr / l ? or / o : lr / l) * 100
      printf "%.6f\t%-46s %s %s %7.2f %5.0f%% %9.1f %9.1f  %s\n", ratio, name, shown_o, shown_l, ratio, spread, o / u, l / u, c
    } else {
      # Only the runner side under its resolution: its time is at most its figure plus its
      # resolution, Lua'"'"'s at least its figure less its own, which bounds the ratio from above.
      bound = (o <= or && l > lr) ? sprintf("<%.2f", ((o > 0 ? o : 0) + or) / (l - lr)) : "-"
      printf "-1\t%-46s %s %s %7s %6s %9s %9s  %s\n", name, shown_o, shown_l, bound, "-", "-", "-", c
    } }')")
done

if [ $verbose = 1 ]; then
  for key in "${!runs_runner[@]}"; do echo "$key: runner${runs_runner[$key]}; Lua${runs_lua[$key]}" >&2; done
fi
read -r er _ en < <(stats "${runs_runner[empty 0 0]}")
read -r el _ _ < <(stats "${runs_lua[empty 0 0]}")
printf "%s time, least of %d or more runs a game; start-up of an empty game: runner %.3f s, Lua %.3f s (least of %d runs)\n" \
  "$([ $wall = 1 ] && echo wall-clock || echo processor)" "$runs" \
  "$(awk -v t="$er" 'BEGIN { print t / 1e9 }')" "$(awk -v t="$el" 'BEGIN { print t / 1e9 }')" "$en"
printf "%-46s %9s %9s %7s %6s %9s %9s  %s\n" "row" "runner s" "Lua s" "ratio" "res" "ns/unit" "Lua ns/u" "output"
[ ${#lines[@]} -eq 0 ] || printf "%s\n" "${lines[@]}" | sort -t $'\t' -k1,1g | cut -f2-
