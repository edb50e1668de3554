#!/usr/bin/env bash
# Checks what a change touches against the house style and clang-tidy's bug and performance
# checks (.clang-format and .clang-tidy at the top of the tree). Only the lines the change adds or
# alters are judged, so older code that predates the rules does not fail a change beside it.
#   scripts/lint.sh [BASE]
# The change is the working tree against BASE (default: where HEAD left origin/main, or main).
# On main itself, or on a fresh clone where the two are the same commit, the change is the last
# commit. KORVANE_LINT_BUILD names a build directory whose compile commands clang-tidy uses
# (default: build/ when it has them, else build-lint/, configured here without building).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

tool() {
  for name in "$1-14" "$1"; do
    command -v "$name" >/dev/null 2>&1 && { echo "$name"; return; }
  done
  echo "lint: $1 is missing (Debian: apt-get install clang-format-14 clang-tidy-14)" >&2
  exit 2
}
clang_format=$(tool clang-format)
clang_tidy=$(tool clang-tidy)
format_diff=$(tool clang-format-diff)

base=${1:-}
if [ -z "$base" ]; then
  for candidate in origin/main main; do
    if git rev-parse -q --verify "$candidate^{commit}" >/dev/null; then
      base=$(git merge-base HEAD "$candidate")
      break
    fi
  done
  if [ -z "$base" ] || [ "$base" = "$(git rev-parse HEAD)" ]; then
    if ! base=$(git rev-parse -q --verify HEAD~1); then
      echo "lint: no earlier commit to compare with (a shallow clone?): nothing to check"
      exit 0
    fi
  fi
fi
echo "lint: the change against $(git rev-parse --short "$base" 2>/dev/null || echo "$base")"

paths=(src tests tools bench fuzz)
sources=(':(glob)**/*.cpp' ':(glob)**/*.h' ':(glob)**/*.inc')
changed_diff() { git diff -U0 --no-color --diff-filter=d "$base" -- "${@}"; }
mapfile -t files < <(git diff --name-only --diff-filter=d "$base" -- "${sources[@]}" | grep -E "^($(IFS='|'; echo "${paths[*]}"))/" || true)
if [ ${#files[@]} -eq 0 ]; then
  echo "lint: no C++ file changed"
  exit 0
fi
echo "lint: ${#files[@]} changed file(s)"
fails=0

# 1. Format: the changed lines as clang-format would write them. The interpreter's .inc files are
# spliced into the middle of a function, a context clang-format cannot see, so they are left out.
format_files=()
for f in "${files[@]}"; do [[ "$f" == *.inc ]] || format_files+=("$f"); done
format_out=""
if [ ${#format_files[@]} -gt 0 ]; then
  format_out=$(changed_diff "${format_files[@]}" | "$format_diff" -p1 -binary "$clang_format" -style=file)
fi
if [ -n "$format_out" ]; then
  echo "$format_out"
  echo "lint: the lines above are not in the house style (.clang-format)"
  fails=$((fails + 1))
else
  echo "lint: format ok"
fi

# 2. clang-tidy on the changed source files, reporting on the changed lines only (of them and of
# the changed headers they include). A changed header with no changed source is checked through
# the source file of the same name when there is one.
build=${KORVANE_LINT_BUILD:-}
if [ -z "$build" ]; then
  if [ -f build/compile_commands.json ]; then
    build=build
  else
    build=build-lint
    [ -f "$build/compile_commands.json" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
fi
db=$(mktemp -d)
trap 'rm -rf "$db"' EXIT
changed_diff "${files[@]}" >"$db/change.diff"
# The compile commands without the tests' precompiled header (GCC's, which clang cannot read),
# the line filter of the change, and the sources to run on.
python3 - "$root" "$build/compile_commands.json" "$db" "${files[@]}" <<'EOF'
import json, os, re, shlex, sys
root, dbfile, out, files = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
commands = json.load(open(dbfile))
for c in commands:
    args = c.get("arguments") or shlex.split(c["command"])
    kept, i = [], 0
    while i < len(args):
        if args[i] == "-include" and i + 1 < len(args) and "cmake_pch" in args[i + 1]:
            i += 2
            continue
        if args[i] != "-Winvalid-pch":
            kept.append(args[i])
        i += 1
    c.pop("command", None)
    c["arguments"] = kept
json.dump(commands, open(os.path.join(out, "compile_commands.json"), "w"))
lines, name = {}, None
for line in open(os.path.join(out, "change.diff")):
    if line.startswith("+++ "):
        name = line[6:].strip() if line.startswith("+++ b/") else None
    elif line.startswith("@@") and name:
        m = re.match(r"@@ -\S+ \+(\d+)(?:,(\d+))?", line)
        start, count = int(m.group(1)), int(m.group(2) or 1)
        if count:
            lines.setdefault(os.path.join(root, name), []).append([start, start + count - 1])
json.dump([{"name": n, "lines": r} for n, r in lines.items()], open(os.path.join(out, "lines.json"), "w"))
known = {os.path.normpath(os.path.join(c["directory"], c["file"])) for c in commands}
targets = []
for f in files:
    path = os.path.join(root, f)
    if path not in lines:
        continue
    if path.endswith(".cpp"):
        if path in known:
            targets.append(path)
    else:
        twin = os.path.splitext(path)[0] + ".cpp"
        if twin in known:
            targets.append(twin)
open(os.path.join(out, "targets.txt"), "w").write("\n".join(sorted(set(targets))))
EOF
if [ -s "$db/targets.txt" ]; then
  tidy_log="$db/tidy.log"
  xargs -a "$db/targets.txt" -P "${KORVANE_LINT_JOBS:-$(nproc)}" -n 1 \
    "$clang_tidy" -p "$db" --quiet --header-filter='.*' --line-filter="$(cat "$db/lines.json")" \
    --extra-arg=-Wno-unknown-warning-option >"$tidy_log" 2>/dev/null || true
  if grep -qE '(warning|error): ' "$tidy_log"; then
    grep -vE '^[0-9]+ warnings? generated\.?$' "$tidy_log"
    echo "lint: clang-tidy found the above (.clang-tidy)"
    fails=$((fails + 1))
  else
    echo "lint: clang-tidy ok ($(wc -l <"$db/targets.txt") file(s))"
  fi
else
  echo "lint: no changed source file to run clang-tidy on"
fi
[ "$fails" -eq 0 ]
