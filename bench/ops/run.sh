#!/usr/bin/env bash
# The cost of each arithmetic, comparison and conversion instruction by operand types, in the
# shapes a compiler emits them, measured through the whole runner. For each kind of variable
# (locals, instance variables, globals) one game file is built with korvane-gamebuild; its
# creation code times a loop of N iterations per case with current_time, REPS times, and prints
# each time. A case is one statement:
#   r = a OP b       push a, push b (or the constant), OP.T1.T2, pop.v.v r
#   if (a CMP b)     push a, push b, set.T1.T2 KIND, bf
#   conversions and unary operations in the shape that needs them (r = -a, if (a), with (a))
# with a = 7 and b = 3 held as reals (texts for the string cases). The table gives for every
# case the nanoseconds per statement (the empty loop subtracted) and per instruction (the same
# statement with the operation replaced by a popz subtracted), and for binary operations and
# comparisons the ratio of the statement to the same statement with add; the worst ratios come
# last. current_time is wall-clock time: on a busy machine take more repetitions.
#
# With -c the runner runs under callgrind instead (two repetitions, 20,000 iterations unless -n
# says otherwise), which dumps its count before every show_debug_message: the table then gives
# machine instructions instead of nanoseconds, figures that repeat exactly on a busy machine.
#
#   bench/ops/run.sh [-c] [-n N] [-r REPS] [-b BUILD_DIR] [FILTER]
#
# FILTER keeps the cases whose name contains it. Build first with scripts/build.sh release.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
source "$root/bench/common.sh"
iterations=1000000
reps=5
build=$root/build
callgrind=0
iterations_given=0
while getopts "cn:r:b:" opt; do
  case $opt in
    c) callgrind=1 ;;
    n) iterations=$OPTARG; iterations_given=1 ;;
    r) reps=$OPTARG ;;
    b) build=$OPTARG ;;
    *) echo "usage: $0 [-c] [-n N] [-r REPS] [-b BUILD_DIR] [FILTER]" >&2; exit 2 ;;
  esac
done
if [ $callgrind = 1 ]; then
  reps=2  # the first count of the first case holds the start-up: the best of two leaves it out
  [ $iterations_given = 1 ] || iterations=20000
  bench_need valgrind
fi
shift $((OPTIND - 1))
filter=${1:-}
bench_tools

work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/data ALSOFT_DRIVERS=null

# The cases: name|body. In a body, A and B stand for the pushes of the variables a and b, S for
# the variable a holding a text, R for the store into r, each spelled for the kind of variable;
# ";" separates instructions and @ stands for a label of the case's own.
binary_forms=("v.v|A;B" "i.v|A;push.i.e 3" "d.v|A;push.d 2.5" "l.v|A;push.l 3" "v.i|push.i.e 3;A" "v.d|push.d 2.5;A")
# What is left after the operand on top is dropped, made a value for the store.
declare -A beneath_to_value=([v]="" [i]="conv.i.v" [d]="conv.d.v")
cases=("empty|")
for form in "${binary_forms[@]}"; do
  IFS='|' read -r types pushes <<<"$form"
  t1=${types%%.*}
  t2=${types##*.}
  for op in add sub mul div rem mod and or xor shl shr; do
    cases+=("$op.$types|$pushes;$op.$types;R")
  done
  for kind in lt eq; do
    cases+=("set.$types $kind|$pushes;set.$types $kind;bf @;@:")
  done
  conv=${beneath_to_value[$t2]}
  cases+=("base.$types|$pushes;popz.$t1;${conv:+$conv;}R")
  cases+=("base.$types set|$pushes;popz.$t1;popz.$t2;push.i.e 1;bf @;@:")
done
cases+=(
  "add.s.v|S;push.s \"x\";add.s.v;R"
  "add.v.v text|S;S;add.v.v;R"
  "set.s.v eq|S;push.s \"x\";set.s.v eq;bf @;@:"
  "set.v.v text eq|S;S;set.v.v eq;bf @;@:"
  "base.s.v|S;push.s \"x\";popz.s;R"
  "base.s.v set|S;push.s \"x\";popz.s;popz.v;push.i.e 1;bf @;@:"
  "neg.v|A;neg.v.v;R"
  "not.v|A;not.v.v;R"
  "not.b|A;B;set.v.v lt;not.b.b;bf @;@:"
  "base.v|A;R"
  "conv.i.v|push.i.e 3;conv.i.v;R"
  "conv.d.v|push.d 2.5;conv.d.v;R"
  "conv.l.v|push.l 3;conv.l.v;R"
  "conv.s.v|push.s \"x\";conv.s.v;R"
  "conv.b.v|A;B;set.v.v lt;conv.b.v;R"
  "conv.v.b|A;conv.v.b;bf @;@:"
  "conv.v.i|A;conv.v.i;popz.i"
  "conv.v.d|A;conv.v.d;popz.d"
  "conv.i.d|push.i.e 3;conv.i.d;popz.d"
  "conv.d.i|push.d 2.5;conv.d.i;popz.i"
  "base.conv.v|A;popz.v"
)

# Writes the game for one kind of variable: $1 local|instance|global.
write_game() {
  local scope=$1 pa pb ps st pre="" post=""
  case $scope in
    local) pa="push.l.v local.\$a"; pb="push.l.v local.\$b"; ps="push.l.v local.\$t"; st="pop.v.v local.\$r" ;;
    instance) pa="push.v self.\$a"; pb="push.v self.\$b"; ps="push.v self.\$t"; st="pop.v.v self.\$r" ;;
    global) pa="push.g.v global.\$a"; pb="push.g.v global.\$b"; ps="push.g.v global.\$t"; st="pop.v.v global.\$r" ;;
  esac
  local store=${st#pop.v.v }
  {
    printf 'format 16\nname "BenchOps"\n'
    printf 'variable local i slot=0\nvariable local start slot=1\nvariable local inst slot=2\n'
    if [ "$scope" = local ]; then
      printf 'variable local a slot=3\nvariable local b slot=4\nvariable local t slot=5\nvariable local r slot=6\n'
    elif [ "$scope" = instance ]; then
      printf 'variable instance a slot=0\nvariable instance b slot=1\nvariable instance t slot=2\nvariable instance r slot=3\n'
    else
      printf 'variable global a slot=0\nvariable global b slot=1\nvariable global t slot=2\nvariable global r slot=3\n'
    fi
    printf 'code\n.code ztl_Room_bench_Create locals=7\n'
    if [ "$scope" = instance ]; then
      # The cases run inside a with-block on an instance of their own.
      printf '    push.i.e 0\n    conv.i.v\n    push.i.e 0\n    conv.i.v\n    push.i.e 0\n    conv.i.v\n'
      printf '    call.i instance_create 3\n    pop.v.v local.$inst\n    push.l.v local.$inst\n    conv.v.i\n'
      printf '    pushenv with_end\nwith_body:\n'
    fi
    printf '    push.d 7\n    conv.d.v\n    pop.v.v %s\n' "${store/r/a}"
    printf '    push.d 3\n    conv.d.v\n    pop.v.v %s\n' "${store/r/b}"
    printf '    push.s "text"\n    conv.s.v\n    pop.v.v %s\n' "${store/r/t}"
    local rep c=0 name body
    for ((rep = 0; rep < reps; rep++)); do
      for entry in "${cases[@]}"; do
        IFS='|' read -r name body <<<"$entry"
        case "$name" in empty | base* | *"$filter"*) ;; *) continue ;; esac
        c=$((c + 1))
        local lab="c${c}"
        body=${body//A/$pa}
        body=${body//B/$pb}
        body=${body//S/$ps}
        body=${body//R/$st}
        body=${body//@/${lab}x}
        printf '    push.v self.$current_time\n    pop.v.v local.$start\n'
        printf '    push.i.e 0\n    conv.i.v\n    pop.v.v local.$i\n%s_loop:\n' "$lab"
        printf '    push.l.v local.$i\n    push.i %d\n    set.i.v lt\n    bf %s_done\n' "$iterations" "$lab"
        local IFS=';'
        for ins in $body; do
          case "$ins" in *:) printf '%s\n' "$ins" ;; "") ;; *) printf '    %s\n' "$ins" ;; esac
        done
        unset IFS
        printf '    push.l.v local.$i\n    push.i.e 1\n    add.i.v\n    pop.v.v local.$i\n    b %s_loop\n%s_done:\n' "$lab" "$lab"
        printf '    push.s "%s %s "\n    conv.s.v\n' "$scope" "$name"
        printf '    push.v self.$current_time\n    push.l.v local.$start\n    sub.v.v\n    call.i string 1\n'
        printf '    add.v.v\n    call.i show_debug_message 1\n    popz.v\n'
      done
    done
    if [ "$scope" = instance ]; then printf '    popenv with_body\nwith_end:\n'; fi
    printf '    exit.i\nend\nobjects\nobject obj_holder\nend\nrooms\nroom bench creation=0\nend\nroom_order 0\n'
  } >"$work/$scope.txt"
}

for scope in local instance global; do
  write_game "$scope"
  "$gamebuild" "$work/$scope.txt" -o "$work/$scope.win" >/dev/null
  rm -f "$work/$scope.out"
  prefix=()
  if [ $callgrind = 1 ]; then
    mkdir -p "$work/cg-$scope"
    prefix=(valgrind --tool=callgrind --separate-threads=yes "--dump-before=*F_ShowDebugMessage*"
            "--callgrind-out-file=$work/cg-$scope/out")
  fi
  "${prefix[@]}" "$runner" -game "$work/$scope.win" -headless -noaudio -output "$work/$scope.out" 2>"$work/$scope.err" || {
    echo "runner failed on the $scope game:" >&2
    cat "$work/$scope.out" "$work/$scope.err" >&2 || true
    exit 1
  }
  if [ $callgrind = 1 ]; then
    # Dump k of the main thread holds the loop of the k-th line printed: its count stands in for
    # the line's time (in millions, as the table reads milliseconds).
    bench_dump_counts "$work/cg-$scope/out" | awk '{ print $1 / 1e6 }' | head -n "$(wc -l <"$work/$scope.out")" >"$work/$scope.counts"
    awk '{ $NF = ""; print }' "$work/$scope.out" | paste -d ' ' - "$work/$scope.counts" | sed 's/  */ /g' >"$work/$scope.cg"
    mv "$work/$scope.cg" "$work/$scope.out"
  fi
  cat "$work/$scope.out" >>"$work/all.out"
done

# Lines "scope name... milliseconds": the best of the repetitions, the empty loop and the
# statement's own baseline subtracted.
awk -v n="$iterations" '
  { ms = $NF; key = $1; name = $2; for (k = 3; k < NF; k++) name = name " " $k
    full = key "|" name
    if (!(full in best) || ms < best[full]) best[full] = ms }
  function ns(full) { return best[full] * 1e6 / n }
  function baseof(name,   t, kind) {
    split(name, p, " "); t = p[1]; kind = (p[2] == "" || p[2] == "text") ? "" : " set"
    if (t ~ /^set\./) { sub(/^set\./, "", t); return "base." t " set" }
    if (t ~ /^(neg|not)\./) return (t == "not.b") ? "" : "base.v"
    if (t ~ /^conv\./) return (t ~ /^conv\.v\.[id]$/) ? "base.conv.v" : ""
    sub(/^[a-z]+\./, "", t); return "base." t
  }
  END {
    for (full in best) {
      split(full, f, "|"); scope = f[1]; name = f[2]
      if (name == "empty" || name ~ /^base/) continue
      stmt = ns(full) - ns(scope "|empty")
      b = baseof(name); op = (b != "" && ((scope "|" b) in best)) ? ns(full) - ns(scope "|" b) : -1
      ratio = 0
      split(name, p, " ")
      if (p[1] ~ /^(sub|mul|div|rem|mod|and|or|xor|shl|shr|add|set)\./ && p[2] != "text") {
        t = p[1]; sub(/^[a-z]+\./, "", t)
        addkey = scope "|add." t
        addstmt = (addkey in best) ? ns(addkey) - ns(scope "|empty") : 0
        if (addstmt > 0) ratio = stmt / addstmt
      }
      printf "%.3f\t%-9s %-20s %9.1f %9.1f %7s\n", ratio, scope, name, stmt, op, (ratio > 0 ? sprintf("%.2f", ratio) : "-")
    }
  }' "$work/all.out" | sort -t $'\t' -k1,1g | cut -f2- >"$work/table.txt"
unit=ns
[ $callgrind = 1 ] && unit=Ir
printf "%d iterations, best of %d; %s per statement (empty loop subtracted) and per instruction\n" "$iterations" "$reps" \
  "$([ $callgrind = 1 ] && echo "machine instructions" || echo ns)"
printf "(the statement without its operation subtracted); ratio: statement over the same with add\n"
printf "%-9s %-20s %9s %9s %7s\n" "variables" "case" "stmt $unit" "instr $unit" "ratio"
cat "$work/table.txt"
