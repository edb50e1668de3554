#!/usr/bin/env bash
# Checks that the files of a folder of src/ use each other without a loop. A file's header and
# its source count as one unit (Audio_Voice.h with Audio_Voice.cpp): a unit uses another when
# either of its files includes the other's header. Prints each loop found, as the chain of units
# that closes it, and exits 1 when there is one.
#   scripts/check-include-cycles.sh SOURCE_ROOT FOLDER...
set -euo pipefail
root=$1
shift
python3 - "$root" "$@" <<'EOF'
import os
import re
import sys

root, folders = sys.argv[1], sys.argv[2:]
include = re.compile(r'^\s*#\s*include\s*"([a-z_]+)/([A-Za-z0-9_]+)\.h"')
loops = 0
for folder in folders:
    here = os.path.join(root, "src", folder)
    uses = {}
    for name in sorted(os.listdir(here)):
        unit, ext = os.path.splitext(name)
        if ext not in (".h", ".cpp"):
            continue
        edges = uses.setdefault(unit, set())
        with open(os.path.join(here, name), encoding="utf-8", errors="replace") as f:
            for line in f:
                m = include.match(line)
                if m and m.group(1) == folder and m.group(2) != unit:
                    edges.add(m.group(2))
    # Depth-first walk; a unit met again while it is still on the path closes a loop.
    state = {}
    path = []

    def walk(unit):
        global loops
        state[unit] = "open"
        path.append(unit)
        for nxt in sorted(uses.get(unit, ())):
            if nxt not in uses:
                continue
            if state.get(nxt) == "open":
                chain = path[path.index(nxt):] + [nxt]
                print(f"src/{folder}: " + " -> ".join(chain), file=sys.stderr)
                loops += 1
            elif nxt not in state:
                walk(nxt)
        path.pop()
        state[unit] = "done"

    sys.setrecursionlimit(10000)
    for unit in sorted(uses):
        if unit not in state:
            walk(unit)
if loops:
    print(f"check-include-cycles: {loops} loop(s) among the files of {' '.join(folders)}", file=sys.stderr)
    sys.exit(1)
print(f"check-include-cycles: the files of {' '.join(folders)} use each other without a loop")
EOF
