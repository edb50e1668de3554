#!/usr/bin/env bash
# The runner against LÖVE 11.4 (Debian's `love`, a Lua game framework on SDL2, OpenGL and Box2D):
# the same games written for both sides, run in turns, and a table of the processor time each
# side spends on a frame. Each folder here holds one kind of game: game.txt, the runner's game
# (a korvane-gamebuild description), and main.lua with conf.lua, its LÖVE twin, written to do
# the same work a frame (the same window, sizes, images, texts, counts and motion, drawn with the
# same effect), no more and no less. A benchmark, not a test: nothing runs it but a person.
#
# How the figures are made:
# - Both sides run with their window shown on one Xvfb server started for the run, on the same
#   Mesa software renderer (llvmpipe, checked before the rows: each side prints the name of its
#   OpenGL renderer) drawing on the program's own thread (LP_NUM_THREADS=0), with OpenAL's null
#   output, an 800 x 600 window and vsync off. Neither side paces its frames: the runner's rooms
#   run at 1,000,000 steps a second (the physics room at 60 while its world steps by 1/60 s, and
#   at 1,000,000 while the runner would wait for the next step: waiting out a 60-step frame costs
#   the runner over a millisecond of processor time, spent napping and pumping window events);
#   LÖVE's loop sleeps 1 ms a frame, as love.run does, which costs it nothing. The LÖVE twins step
#   their particles and their world by a fixed 1/60 s a frame, so that both sides do the same work
#   a frame whatever a frame lasts.
# - A run's time is its processor time (user + system, the program and its threads; the X
#   server's time, the same copy of the window on both sides, is not counted). A frame's time is
#   that of a run of F2 frames less that of a run of F1 frames, over F2 - F1: start-up, loading,
#   shutdown and the first F1 frames (the warm-up: 50 frames fill the particle systems, the
#   boxes start to land) drop out. The scripted movers row also subtracts the frame of the same
#   game without movers, leaving what the movers cost. The start-up row is the whole time of a run
#   of the empty game that ends after its first frame.
# - Every run of a round goes in turns, the runner and LÖVE side by side on the same game (which
#   side starts alternates from round to round), so that both see the same load. A row's figure
#   on each side is the median of its rounds; the noise column gives the spread of the rounds
#   (largest less least, over the median) on each side. Noise on a busy machine is 10-30 %.
#
#   bench/peers/run.sh [-r ROUNDS] [-b BUILD_DIR] [-v] [FILTER]
#
# ROUNDS defaults to 5; -v lists every run's time on standard error; FILTER keeps the rows whose
# name contains it. Needs love and Xvfb (scripts/setup-deps.sh installs both) and a release
# build (scripts/build.sh release).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
source "$root/bench/common.sh"
rounds=5
build=$root/build
verbose=0
while getopts "r:b:v" opt; do
  case $opt in
    r) rounds=$OPTARG ;;
    b) build=$OPTARG ;;
    v) verbose=1 ;;
    *) echo "usage: $0 [-r ROUNDS] [-b BUILD_DIR] [-v] [FILTER]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
filter=${1:-}
bench_tools
bench_need love "scripts/setup-deps.sh installs it"
bench_need Xvfb "scripts/setup-deps.sh installs it"

work=$(mktemp -d)
xvfb=""
cleanup() {
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# One X server for every run, on a display number it picks itself.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || { echo "Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=:$(head -n 1 "$work/display")
# Saves and settings go to a folder of this run; no sound device is opened; the software
# renderer keeps to the program's own thread.
export XDG_DATA_HOME=$work/data ALSOFT_DRIVERS=null LP_NUM_THREADS=0
unset SDL_VIDEODRIVER SDL_RENDER_DRIVER LIBGL_ALWAYS_SOFTWARE GALLIUM_DRIVER MESA_LOADER_DRIVER_OVERRIDE

# Rows: name | folder | N | F1 | F2 | kind. N is the game's size (@N in the description, the
# twin's first argument); the game ends after F frames (@F, the twin's second argument). Kinds:
# "frame", the time of a frame; "less", the same less the frame of the game at N = 0; "start",
# the whole run of F1 frames (F2 unused). The frame counts keep each run a few seconds long on a
# quiet machine.
rows=(
  "empty frame|empty|0|20|220|frame"
  "10,000 sprites (32 x 32) moved each frame|sprites|10000|3|13|frame"
  "50,000 sprites|sprites|50000|2|7|frame"
  "2,000 lines of text|text|0|3|13|frame"
  "10,000 objects moving by script, drawing off (less none)|movers|10000|100|2100|less"
  "10,000 particles|particles|10000|60|120|frame"
  "50,000 particles|particles|50000|60|90|frame"
  "1,000 physics boxes falling|physics|1000|60|180|frame"
  "5,000 physics boxes falling|physics|5000|60|120|frame"
  "start-up to the first frame|empty|0|1|-|start"
)

# Builds the runner's game of a folder with N and F (once) and prints the game file's folder.
game_dir() {
  local folder=$1 n=$2 f=$3 dir=$work/$1-$2-$3
  bench_build "$dir" "$here/$folder/game.txt" -e "s/@N\b/$n/g" -e "s/@F\b/$f/g" -e "s/@R\b/$((n / 50))/g"
  echo "$dir"
}

# Runs a command (its standard output to $1) and sets $t to its processor time in microseconds.
timed() {
  local out=$1 u s rc=0
  shift
  local TIMEFORMAT='%3U %3S'
  { time timeout 900 "$@" >"$out" 2>"$out.err" || rc=$?; } 2>"$work/time.txt"
  if [ $rc -ne 0 ]; then
    echo "$* failed (exit code $rc):" >&2
    cat "$out" "$out.err" >&2 || true
    exit 1
  fi
  read -r u s <"$work/time.txt"
  t=$(awk -v u="$u" -v s="$s" 'BEGIN { printf "%.0f", (u + s) * 1e6 }')
}

# One run of a side on "folder N F": its time goes to the end of the list times[side key], and
# its last line of output must be the frame count F.
declare -A times
run_side() {
  local side=$1 key=$2 folder n f dir out
  read -r folder n f <<<"$key"
  dir=$(game_dir "$folder" "$n" "$f")
  if [ "$side" = runner ]; then
    out=$dir/runner.txt
    rm -f "$dir/output.txt"
    timed "$out" "$runner" -game "$dir/data.win" -output "$dir/output.txt"
    out=$dir/output.txt
  else
    out=$dir/love.txt
    timed "$out" love "$here/$folder" "$n" "$f"
  fi
  if [ "$(tail -n 1 "$out")" != "$f" ]; then
    echo "$side on $key did not end after $f frames:" >&2
    cat "$out" >&2
    exit 1
  fi
  times[$side $key]="${times[$side $key]:-} $t"
  [ $verbose = 0 ] || echo "$side $key: $t us" >&2
}

# Both sides check their renderer first.
renderer_dir=$(game_dir renderer 0 0)
timeout 60 "$runner" -game "$renderer_dir/data.win" -output "$renderer_dir/output.txt" >/dev/null 2>&1 || true
ours=$(tail -n 1 "$renderer_dir/output.txt" 2>/dev/null || true)
theirs=$(timeout 60 love "$here/renderer" 2>/dev/null | tail -n 1 || true)
echo "renderers: runner \"$ours\", LÖVE \"$theirs\""
case "$ours" in *llvmpipe*) ;; *) echo "the runner does not draw with llvmpipe" >&2; exit 1 ;; esac
case "$theirs" in *llvmpipe*) ;; *) echo "LÖVE does not draw with llvmpipe" >&2; exit 1 ;; esac

# The runs of a row: "folder N F" keys.
row_keys() {
  local folder=$1 n=$2 f1=$3 f2=$4 kind=$5
  echo "$folder $n $f1"
  [ "$kind" = start ] || echo "$folder $n $f2"
  if [ "$kind" = less ]; then
    echo "$folder 0 $f1"
    echo "$folder 0 $f2"
  fi
}

selected=()
for row in "${rows[@]}"; do
  IFS='|' read -r name _ <<<"$row"
  case "$name" in *"$filter"*) selected+=("$row") ;; esac
done
[ ${#selected[@]} -gt 0 ] || { echo "no row matches $filter" >&2; exit 2; }

for ((r = 0; r < rounds; r++)); do
  echo "round $((r + 1)) of $rounds" >&2
  for row in "${selected[@]}"; do
    IFS='|' read -r name folder n f1 f2 kind <<<"$row"
    while read -r key; do
      if [ $((r % 2)) = 0 ]; then
        run_side runner "$key"
        run_side love "$key"
      else
        run_side love "$key"
        run_side runner "$key"
      fi
    done < <(row_keys "$folder" "$n" "$f1" "$f2" "$kind")
  done
done

# The r-th time (from 1) of a side's list for a key.
nth() { awk -v i="$3" '{ print $i }' <<<"${times[$1 $2]}"; }

# A row's figure on one side in each round, in milliseconds, one a line.
figures() {
  local side=$1 folder=$2 n=$3 f1=$4 f2=$5 kind=$6 r a b c d
  for ((r = 1; r <= rounds; r++)); do
    a=$(nth "$side" "$folder $n $f1" $r)
    if [ "$kind" = start ]; then
      awk -v a="$a" 'BEGIN { printf "%.6f\n", a / 1e3 }'
      continue
    fi
    b=$(nth "$side" "$folder $n $f2" $r)
    if [ "$kind" = less ]; then
      c=$(nth "$side" "$folder 0 $f1" $r)
      d=$(nth "$side" "$folder 0 $f2" $r)
    else
      c=0 d=0
    fi
    awk -v a="$a" -v b="$b" -v c="$c" -v d="$d" -v k=$((f2 - f1)) 'BEGIN { printf "%.6f\n", ((b - a) - (d - c)) / k / 1e3 }'
  done
}

# Median, and spread (largest less least over the median, in percent), of numbers one a line.
summary() {
  sort -g | awk '{ v[++n] = $1 } END {
    m = (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    printf "%.6f %.0f\n", m, (m > 0) ? (v[n] - v[1]) / m * 100 : 0 }'
}

echo
echo "processor time, ms a frame (start-up: ms a run), median of $rounds rounds taken in turns"
printf "%-58s %10s %10s %7s  %s\n" "row" "runner" "LÖVE" "ratio" "noise (runner / LÖVE)"
for row in "${selected[@]}"; do
  IFS='|' read -r name folder n f1 f2 kind <<<"$row"
  read -r ours ours_spread < <(figures runner "$folder" "$n" "$f1" "$f2" "$kind" | summary)
  read -r theirs theirs_spread < <(figures love "$folder" "$n" "$f1" "$f2" "$kind" | summary)
  awk -v name="$name" -v o="$ours" -v l="$theirs" -v os="$ours_spread" -v ls="$theirs_spread" 'BEGIN {
    ratio = (l > 0) ? sprintf("%7.2f", o / l) : "      -"
    printf "%-58s %10.2f %10.2f %s  %3d %% / %d %%\n", name, o, l, ratio, os, ls }'
done
