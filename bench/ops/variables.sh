#!/usr/bin/env bash
# The cost of every form of variable access a compiler emits, counted in machine instructions
# under callgrind through the whole runner. One game file is built with korvane-gamebuild; its
# room's creation code runs, inside a with-block on one instance (self) nested in one on another
# (other), a loop of N iterations per case, and prints a line after each loop (callgrind dumps
# its count there). A case is one statement in the words a compiler writes for it:
#   read      r = v           push of v (each form), pop.v.v local r
#   write     v = a           push.l.v local a, pop of v (each form)
#   element   r = v[1]        the index pushed, push of v[] (each form), pop.v.v local r
#   store     v[1] = a        the index pushed, push.l.v local a, pop of v[] (each form)
# The forms: a local by push.l.v and by push.v/pop.v.v with the instance types local (-7) and
# local-else-self (-8); a global by push.g.v and by global (-5); self (-1), other (-2), the
# global-else-self type (-6) on an unmarked name (self's variable), an object's index, a
# numbered instance (its id popped from the stack, or held in the word with the id bit); a
# built-in variable of self (x) and a built-in global one (room, also by push.b.v). Every value
# read is a real. The table gives each case's instructions per statement (the empty loop
# subtracted) and its ratio to the fastest case of its group; the worst ratios come last.
#
#   bench/ops/variables.sh [-n N] [-b BUILD_DIR] [FILTER]
#
# FILTER keeps the cases whose name contains it. Build first with scripts/build.sh release.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
source "$root/bench/common.sh"
iterations=20000
build=$root/build
while getopts "n:b:" opt; do
  case $opt in
    n) iterations=$OPTARG ;;
    b) build=$OPTARG ;;
    *) echo "usage: $0 [-n N] [-b BUILD_DIR] [FILTER]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
filter=${1:-}
bench_tools
bench_need valgrind

work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/data ALSOFT_DRIVERS=null

# The instance whose id the numbered forms name (self of the cases), and the variables' ids: the
# instance variable v (slot 0) and its array arr (slot 1) for the forms written as raw words.
self_id=100001
other_id=100002
# push.v / pop.v.v with the instance in the word as an id (bit 30), whole or indexed.
id_word() { printf '.word 0x%08X;.word 0x%08X' $(($1 | (self_id - 100000))) $(($2 | 0x60000000)); }
push_id=$(id_word 0xC0050000 $((0x80000000 | 100000)))
pop_id=$(id_word 0x45550000 $((0x80000000 | 100001)))
push_id_el=$(id_word 0xC0050000 100002)
pop_id_el=$(id_word 0x45550000 100002)

# group|name|instructions (";" between them). A stands for the push of local a.
A="push.l.v local.\$a"
cases=(
  "read|local push.l.v|push.l.v local.\$a"
  "read|local (-7)|push.v local.\$a"
  "read|local-else-self (-8)|push.v localself.\$a"
  "read|global push.g.v|push.g.v global.\$g"
  "read|global (-5)|push.v global.\$g"
  "read|self (-1)|push.v self.\$v"
  "read|other (-2)|push.v other.\$v"
  "read|global-else-self (-6)|push.v builtin.\$v"
  "read|object index|push.v obj_a.\$v"
  "read|instance id popped|push.i $self_id;push.v stack.\$v"
  "read|instance id in word|$push_id"
  "read|self built-in x|push.v self.\$x"
  "read|built-in room (-1)|push.v self.\$room"
  "read|built-in room push.b|push.b.v self.\$room"
  "write|local (-7)|$A;pop.v.v local.\$r"
  "write|local-else-self (-8)|$A;pop.v.v localself.\$r"
  "write|global (-5)|$A;pop.v.v global.\$h"
  "write|self (-1)|$A;pop.v.v self.\$w"
  "write|other (-2)|$A;pop.v.v other.\$w"
  "write|global-else-self (-6)|$A;pop.v.v builtin.\$w"
  "write|object index|$A;pop.v.v obj_a.\$w"
  "write|instance id popped|push.i $self_id;$A;pop.v.v stack.\$w"
  "write|instance id in word|$A;$pop_id"
  "write|self built-in x|$A;pop.v.v self.\$x"
  "element|local (-7)|push.i 1;push.v local.\$la[]"
  "element|local-else-self (-8)|push.i 1;push.v localself.\$la[]"
  "element|global (-5)|push.i 1;push.v global.\$ga[]"
  "element|self (-1)|push.i 1;push.v self.\$arr[]"
  "element|other (-2)|push.i 1;push.v other.\$arr[]"
  "element|global-else-self (-6)|push.i 1;push.v builtin.\$arr[]"
  "element|object index|push.i 1;push.v obj_a.\$arr[]"
  "element|instance id popped|push.i $self_id;push.i 1;push.v stack.\$arr[]"
  "element|instance id in word|push.i 1;$push_id_el"
  "store|local (-7)|push.i 1;$A;pop.v.v local.\$la[]"
  "store|local-else-self (-8)|push.i 1;$A;pop.v.v localself.\$la[]"
  "store|global (-5)|push.i 1;$A;pop.v.v global.\$ga[]"
  "store|self (-1)|push.i 1;$A;pop.v.v self.\$arr[]"
  "store|other (-2)|push.i 1;$A;pop.v.v other.\$arr[]"
  "store|global-else-self (-6)|push.i 1;$A;pop.v.v builtin.\$arr[]"
  "store|object index|push.i 1;$A;pop.v.v obj_a.\$arr[]"
  "store|instance id popped|push.i $self_id;push.i 1;$A;pop.v.v stack.\$arr[]"
  "store|instance id in word|push.i 1;$A;$pop_id_el"
)

# Sets variable $1 (a whole variable, or with [] an array of three elements) to 7.
set_var() {
  if [[ $1 == *"[]" ]]; then
    for k in 0 1 2; do printf '    push.i %d\n    push.d 7\n    conv.d.v\n    pop.v.v %s\n' "$k" "$1"; done
  else
    printf '    push.d 7\n    conv.d.v\n    pop.v.v %s\n' "$1"
  fi
}

{
  printf 'format 16\nname "BenchVariables"\n'
  printf 'variable local i slot=0\nvariable local a slot=1\nvariable local r slot=2\nvariable local la slot=3\n'
  printf 'variable instance v slot=0\nvariable instance w slot=1\nvariable instance arr slot=2\n'
  printf 'variable global g slot=0\nvariable global h slot=1\nvariable global ga slot=2\n'
  printf 'code\n.code ztl_Room_bench_Create locals=4\n'
  # self is the first instance, other the second.
  printf '    push.i %d\n    pushenv outer_end\nouter_body:\n' "$other_id"
  set_var 'self.$v'
  set_var 'self.$w'
  set_var 'self.$arr[]'
  printf '    push.i %d\n    pushenv inner_end\ninner_body:\n' "$self_id"
  for v in 'local.$a' 'local.$r' 'local.$la[]' 'self.$v' 'self.$w' 'self.$arr[]' 'global.$g' 'global.$h' 'global.$ga[]'; do
    set_var "$v"
  done
  c=0
  for rep in 0 1; do
    for entry in "|empty|" "${cases[@]}"; do
      IFS='|' read -r group name body <<<"$entry"
      case "$name" in empty | *"$filter"*) ;; *) continue ;; esac
      c=$((c + 1))
      printf '    push.i.e 0\n    conv.i.v\n    pop.v.v local.$i\nc%d_loop:\n' "$c"
      printf '    push.l.v local.$i\n    push.i %d\n    set.i.v lt\n    bf c%d_done\n' "$iterations" "$c"
      IFS=';' read -ra words <<<"$body"
      [ "$group" = read ] || [ "$group" = element ] && words+=('pop.v.v local.$r')
      for ins in "${words[@]}"; do [ -n "$ins" ] && printf '    %s\n' "$ins"; done
      printf '    push.l.v local.$i\n    push.i.e 1\n    add.i.v\n    pop.v.v local.$i\n    b c%d_loop\nc%d_done:\n' "$c" "$c"
      printf '    push.s "%s|%s"\n    conv.s.v\n    call.i show_debug_message 1\n    popz.v\n' "$group" "$name"
    done
  done
  printf '    popenv inner_body\ninner_end:\n    popenv outer_body\nouter_end:\n'
  printf '    exit.i\nend\nobjects\nobject obj_a\nobject obj_b\nend\n'
  printf 'rooms\nroom bench creation=ztl_Room_bench_Create\n'
  printf '  instance obj_a 0 0 id=%d\n  instance obj_b 0 0 id=%d\nend\nroom_order bench\n' "$self_id" "$other_id"
} >"$work/game.txt"

"$gamebuild" "$work/game.txt" -o "$work/game.win" >/dev/null
mkdir -p "$work/cg"
valgrind --tool=callgrind --separate-threads=yes "--dump-before=*F_ShowDebugMessage*" \
  "--callgrind-out-file=$work/cg/out" \
  "$runner" -game "$work/game.win" -headless -noaudio -output "$work/out.txt" 2>"$work/err.txt" || {
  echo "runner failed:" >&2
  cat "$work/out.txt" "$work/err.txt" >&2 || true
  exit 1
}
# Dump k of the main thread holds the loop of the k-th line printed.
bench_dump_counts "$work/cg/out" | head -n "$(wc -l <"$work/out.txt")" >"$work/counts.txt"
if grep -qv '^[a-z]*|' "$work/out.txt"; then
  echo "the game printed more than its cases:" >&2
  cat "$work/out.txt" >&2
  exit 1
fi
# The best of the two repetitions of each case (the first count of the first holds the
# start-up), the empty loop subtracted, per statement; the ratio to the group's fastest.
paste -d '|' "$work/out.txt" "$work/counts.txt" | awk -F'|' -v n="$iterations" '
  { key = $1 "|" $2; if (!(key in best) || $3 < best[key]) best[key] = $3 }
  END {
    empty = best["|empty"]
    for (key in best) {
      if (key == "|empty") continue
      split(key, f, "|"); ir = (best[key] - empty) / n; cost[key] = ir
      if (!(f[1] in low) || ir < low[f[1]]) low[f[1]] = ir
    }
    for (key in cost) {
      split(key, f, "|")
      printf "%.3f\t%-8s %-26s %8.1f %6.2f\n", cost[key] / low[f[1]], f[1], f[2], cost[key], cost[key] / low[f[1]]
    }
  }' | sort -t $'\t' -k1,1g | cut -f2- >"$work/table.txt"
printf "%d iterations, best of 2; machine instructions per statement (empty loop subtracted)\n" "$iterations"
printf "and the ratio to the fastest form of the same group\n"
printf "%-8s %-26s %8s %6s\n" "group" "form" "Ir" "ratio"
cat "$work/table.txt"
