#!/usr/bin/env bash
# Long fuzzing: builds the fuzz targets, then runs every target from its corpus for MINUTES
# (default 10), several at once, and keeps what they find.
#   scripts/fuzz.sh [-j N] [MINUTES] [TARGET...]   fuzz (TARGETs: fuzz_ini or ini; default all)
#   scripts/fuzz.sh --merge [TARGET...]             minimise each grown corpus into fuzz/seeds
# Each target's corpus grows in build-fuzz/corpus/<target>/ and starts from its seeds in
# fuzz/seeds/<target without fuzz_>/ (which it never writes). Crashes, leaks, time-outs and
# out-of-memory inputs go to build-fuzz/artifacts/<target>/; a target that finds one is started
# again for the rest of its time, so one finding does not end its run. Logs are
# build-fuzz/long/<target>.log. At the end a table gives each target's executions, runs, corpus
# growth, coverage (edges and features as libFuzzer last counted them), largest memory, findings,
# kinds of finding (by message and first frame in the project's code) and slow inputs (over ten
# seconds), then each kind; the exit status is 1 when anything was found.
# Environment: KORVANE_FUZZ_JOBS (targets at once, default nproc), KORVANE_FUZZ_TIMEOUT (seconds
# one input may take before it counts as a finding, default 30), KORVANE_FUZZ_RSS_MB (memory
# limit of one target, default 4096), KORVANE_FUZZ_SEED_MAX_KB (largest file --merge keeps,
# default 64; larger seeds already in fuzz/seeds stay).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${KORVANE_FUZZ_JOBS:-$(nproc)}
timeout=${KORVANE_FUZZ_TIMEOUT:-30}
rss_mb=${KORVANE_FUZZ_RSS_MB:-4096}
seed_max_kb=${KORVANE_FUZZ_SEED_MAX_KB:-64}
minutes=10
merge=0
names=()

usage() { sed -n '2,6p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
while [ $# -gt 0 ]; do
  case "$1" in
    -j) [ $# -ge 2 ] || usage; jobs=$2; shift 2 ;;
    -j*) jobs=${1#-j}; shift ;;
    --merge) merge=1; shift ;;
    -h|--help) usage ;;
    -*) usage ;;
    *)
      if [ ${#names[@]} -eq 0 ] && [ "$merge" -eq 0 ] && [[ "$1" =~ ^[0-9]+([.][0-9]+)?$ ]]; then
        minutes=$1
      else
        names+=("fuzz_${1#fuzz_}")
      fi
      shift ;;
  esac
done
[[ "$jobs" =~ ^[1-9][0-9]*$ ]] || { echo "fuzz.sh: -j wants a positive count, not '$jobs'" >&2; exit 2; }
seconds=$(awk -v m="$minutes" 'BEGIN { s = int(m * 60 + 0.5); print (s < 1 ? 1 : s) }')

"$root/scripts/build.sh" fuzz
bin="$root/build-fuzz/fuzz"
if [ ${#names[@]} -eq 0 ]; then
  for target in "$bin"/fuzz_*; do
    if [ -x "$target" ] && [ -f "$target" ]; then names+=("$(basename "$target")"); fi
  done
fi
for name in "${names[@]}"; do
  [ -x "$bin/$name" ] || { echo "fuzz.sh: no fuzz target $name in $bin" >&2; exit 2; }
done
[ ${#names[@]} -gt 0 ] || { echo "fuzz.sh: no fuzz targets built in $bin" >&2; exit 2; }

# Minimising: the seeds and the grown corpus merge into a fresh folder, which keeps one input
# for each new edge covered. Seeds named by hand (inputs of earlier findings, samples) always
# stay; of the merged inputs, named by their hash, those over the size cap are dropped unless
# already seeds. The result becomes the target's seed folder.
if [ "$merge" -eq 1 ]; then
  printf '%-26s %8s %8s %8s\n' target before grown after
  for name in "${names[@]}"; do
    short=${name#fuzz_}
    seeds="$root/fuzz/seeds/$short"
    corpus="$root/build-fuzz/corpus/$name"
    mkdir -p "$seeds" "$corpus" "$root/build-fuzz/run/$name"
    fresh=$(mktemp -d "$root/build-fuzz/merge-$short.XXXXXX")
    before=$(find "$seeds" -type f | wc -l)
    grown=$(find "$corpus" -type f | wc -l)
    # By edges alone (not how often each ran), which keeps the seeds to a few hundred a target.
    if ! (cd "$root/build-fuzz/run/$name" &&
      "$bin/$name" -merge=1 -use_counters=0 -rss_limit_mb="$rss_mb" -timeout="$timeout" "$fresh" "$seeds" "$corpus") \
      >"$root/build-fuzz/merge-$short.log" 2>&1; then
      echo "fuzz.sh: merging $name failed; see build-fuzz/merge-$short.log" >&2
      rm -rf "$fresh"; exit 1
    fi
    for old in "$seeds"/*; do
      [ -f "$old" ] || continue
      base=$(basename "$old")
      hash=$(sha1sum "$old" | cut -d' ' -f1)
      if [[ ! "$base" =~ ^[0-9a-f]{40}$ ]]; then
        rm -f "$fresh/$hash"
        cp -p "$old" "$fresh/$base"
      elif [ -f "$fresh/$hash" ]; then
        touch -r "$old" "$fresh/$hash"
        echo "$hash" >>"$fresh/.kept"
      fi
    done
    while read -r big; do
      base=$(basename "$big")
      [[ "$base" =~ ^[0-9a-f]{40}$ ]] || continue
      if ! grep -qx "$base" "$fresh/.kept" 2>/dev/null; then rm -f "$big"; fi
    done < <(find "$fresh" -type f -size +"$seed_max_kb"k)
    rm -f "$fresh/.kept"
    rm -rf "$seeds"
    mv "$fresh" "$seeds"
    chmod 755 "$seeds"
    printf '%-26s %8d %8d %8d\n' "$name" "$before" "$grown" "$(find "$seeds" -type f | wc -l)"
  done
  exit 0
fi

long="$root/build-fuzz/long"
mkdir -p "$long"

# Runs one target until its time is spent, starting it again after each finding, and writes
# "executions runs findings" to its .result file.
fuzz_one() {
  local name=$1 short=${1#fuzz_}
  local corpus="$root/build-fuzz/corpus/$name" artifacts="$root/build-fuzz/artifacts/$name/"
  local log="$long/$name.log" seeds=() end=$((SECONDS + seconds)) executions=0 runs=0 findings=0
  mkdir -p "$corpus" "$artifacts" "$root/build-fuzz/run/$name"
  if [ -d "$root/fuzz/seeds/$short" ]; then seeds=("$root/fuzz/seeds/$short"); fi
  : >"$log"
  while [ $((end - SECONDS)) -gt 0 ]; do
    local left=$((end - SECONDS)) part="$long/$name.part" status=0
    runs=$((runs + 1))
    # An undefined-behaviour report ends the run like any other finding, so its input is kept
    # (the targets are built to report and go on, which leaves no input behind). The target runs
    # in a folder of its own, where what an input has written to a relative path lands.
    (cd "$root/build-fuzz/run/$name" && UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1} \
      "$bin/$name" -max_total_time="$left" -timeout="$timeout" -rss_limit_mb="$rss_mb" \
      -print_final_stats=1 -artifact_prefix="$artifacts" "$corpus" "${seeds[@]}") >"$part" 2>&1 || status=$?
    cat "$part" >>"$log"
    # The final statistics give the executions; a run that ended without them (killed from
    # outside) is counted by its last progress line.
    local done_here
    done_here=$(sed -n 's/^stat::number_of_executed_units: *\([0-9]*\).*/\1/p' "$part" | tail -1)
    [ -n "$done_here" ] || done_here=$(sed -n 's/^#\([0-9][0-9]*\)[[:space:]].*/\1/p' "$part" | tail -1)
    executions=$((executions + ${done_here:-0}))
    if [ "$status" -ne 0 ]; then
      findings=$((findings + 1))
      # One line per finding: what the sanitizer or libFuzzer said, and the first frame in the
      # project's own code, so repeats of one fault count once in the table.
      local said where
      said=$(grep -m1 '^SUMMARY:' "$part" | sed 's/^SUMMARY: *//' || true)
      # (Objects from a shared compiler cache may name another checkout's folder.)
      where=$(grep -E "^ *#[0-9]+ 0x[0-9a-f]+ in .* /[^ ]*/(src|fuzz|tools)/[^ ]*$" "$part" | head -1 |
              sed -E -e 's/^ *#[0-9]+ 0x[0-9a-f]+ in //' -e 's# /[^ ]*/((src|fuzz|tools)/[^ ]*)$# \1#' || true)
      echo "${said:-exit $status} | ${where:-?}" >>"$long/$name.kinds"
      if ! grep -q 'Test unit written to' "$part"; then
        # A failure that left no input (a target that cannot start) would only repeat.
        echo "$name: stopped with status $status and no input written; see $log" >&2
        break
      fi
    fi
  done
  rm -f "$long/$name.part"
  echo "$executions $runs $findings" >"$long/$name.result"
}

declare -A corpus_before
for name in "${names[@]}"; do
  mkdir -p "$root/build-fuzz/corpus/$name" "$root/build-fuzz/artifacts/$name"
  corpus_before[$name]=$(find "$root/build-fuzz/corpus/$name" -type f | wc -l)
  rm -f "$long/$name.result" "$long/$name.kinds"
done
# Inputs newer than this mark are this run's findings.
touch "$long/.started"

echo "== fuzzing ${#names[@]} target(s), ${seconds}s each, $jobs at once (at $(date +%H:%M:%S))"
running=0
for name in "${names[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  fuzz_one "$name" &
  running=$((running + 1))
done
wait || true
echo "== done (at $(date +%H:%M:%S))"

printf '%-26s %12s %6s %8s %7s %7s %7s %8s %6s %5s\n' target executions runs corpus edges features rss_mb \
  findings kinds slow
total_findings=0
for name in "${names[@]}"; do
  read -r executions runs findings <"$long/$name.result" 2>/dev/null || { executions=0; runs=0; findings=0; }
  corpus_now=$(find "$root/build-fuzz/corpus/$name" -type f | wc -l)
  kinds=0
  [ ! -f "$long/$name.kinds" ] || kinds=$(sort -u "$long/$name.kinds" | wc -l)
  # libFuzzer keeps an input that took over ten seconds (and longer than any before it) as a
  # slow unit without stopping: slow is a finding too.
  slow=$(find "$root/build-fuzz/artifacts/$name" -type f -name 'slow-unit-*' -newer "$long/.started" | wc -l)
  # Coverage as libFuzzer last counted it (edges and features), and the largest memory it saw.
  edges=$(grep -o 'cov: [0-9]*' "$long/$name.log" | tail -1 | cut -d' ' -f2)
  features=$(grep -o 'ft: [0-9]*' "$long/$name.log" | tail -1 | cut -d' ' -f2)
  rss=$(grep -o 'rss: [0-9]*Mb' "$long/$name.log" | tr -dc '0-9\n' | sort -n | tail -1)
  printf '%-26s %12s %6s %8s %7s %7s %7s %8s %6s %5s\n' "$name" "$executions" "$runs" \
    "+$((corpus_now - ${corpus_before[$name]}))" "${edges:-?}" "${features:-?}" "${rss:-?}" \
    "$findings" "$kinds" "$slow"
  total_findings=$((total_findings + findings + slow))
done
for name in "${names[@]}"; do
  found=$(find "$root/build-fuzz/artifacts/$name" -type f -newer "$long/.started" | wc -l)
  [ "$found" -gt 0 ] || continue
  echo "-- $name: $found input(s) in build-fuzz/artifacts/$name/"
  [ ! -f "$long/$name.kinds" ] || sort "$long/$name.kinds" | uniq -c | sed 's/^/  /'
  grep -h '^Slowest unit:' "$long/$name.log" | sed 's/^/  /' || true
  if [ ! -f "$long/$name.kinds" ] && ! grep -q '^Slowest unit:' "$long/$name.log"; then
    # A child process the target forks (an isolated parse) that dies also leaves its input.
    echo "  written by a process the target started, which died; the target itself went on"
  fi
done
echo "findings: $total_findings (logs in build-fuzz/long/)"
[ "$total_findings" -eq 0 ]
