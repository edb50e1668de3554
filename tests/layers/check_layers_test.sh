#!/usr/bin/env bash
# The include check passes on the sources as they are, and fails, naming the line, on a copy
# with one upward include planted in foundation and one system header planted in vm.
#   tests/layers/check_layers_test.sh SOURCE_ROOT
set -euo pipefail
root=$1
check="$root/scripts/check-layers.sh"

bash "$check" "$root"

copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
cp -r "$root/src" "$copy/src"
printf '#include "runner/Instance.h"\n' >> "$copy/src/foundation/Console.cpp"
printf '#include <unistd.h>\n' >> "$copy/src/vm/RValue.cpp"
if out=$(bash "$check" "$copy" 2>&1); then
  echo "the planted includes were not found" >&2
  exit 1
fi
grep -q 'src/foundation/Console.cpp:[0-9]*: foundation includes runner, which is not on a floor below it' <<<"$out" ||
  { echo "no report of the upward include: $out" >&2; exit 1; }
grep -q 'src/vm/RValue.cpp:[0-9]*: only src/host/ includes system headers' <<<"$out" ||
  { echo "no report of the system header: $out" >&2; exit 1; }
[ "$(grep -c 'src/' <<<"$out")" -eq 2 ] || { echo "more than the planted lines reported: $out" >&2; exit 1; }
echo "check-layers finds both planted includes"
