#!/usr/bin/env bash
# The include check passes on the sources as they are, and fails, naming the line, on a copy
# with one upward include planted in foundation, one system header planted in vm, and the sound
# library's header planted in an audio file and in a host file other than the sound output; and
# on a copy where the audio files use each other in a loop. With a
# build folder, the symbol check passes on its libraries as they are, and fails, naming the
# symbol, on copies where the foundation library calls the runner through a forward declaration.
#   tests/layers/check_layers_test.sh SOURCE_ROOT [BUILD_DIR]
set -euo pipefail
root=$1
build=${2:-}
check="$root/scripts/check-layers.sh"

bash "$check" "$root"

copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
cp -r "$root/src" "$copy/src"
printf '#include "runner/Instance.h"\n' >> "$copy/src/foundation/Console.cpp"
printf '#include <unistd.h>\n' >> "$copy/src/vm/RValue.cpp"
printf '#include <AL/al.h>\n' >> "$copy/src/audio/Audio_Voice.cpp"
printf '#include <AL/alc.h>\n' >> "$copy/src/host/Host_Mp3.cpp"
if out=$(bash "$check" "$copy" 2>&1); then
  echo "the planted includes were not found" >&2
  exit 1
fi
grep -q 'src/foundation/Console.cpp:[0-9]*: foundation includes runner, which is not on a floor below it' <<<"$out" ||
  { echo "no report of the upward include: $out" >&2; exit 1; }
grep -q 'src/vm/RValue.cpp:[0-9]*: only src/host/ includes system headers' <<<"$out" ||
  { echo "no report of the system header: $out" >&2; exit 1; }
for planted in audio/Audio_Voice.cpp host/Host_Mp3.cpp; do
  grep -q "src/$planted:[0-9]*: only src/host/Host_AudioOpenAl.cpp includes the sound library" <<<"$out" ||
    { echo "no report of the sound library in $planted: $out" >&2; exit 1; }
done
[ "$(grep -c 'src/' <<<"$out")" -eq 4 ] || { echo "more than the planted lines reported: $out" >&2; exit 1; }
echo "check-layers finds the four planted includes"

# A loop among the audio files: the voice table including a kind that uses it.
loop=$(mktemp -d)
cp -r "$root/src" "$loop/src"
printf '#include "audio/Audio_Stream.h"\n' >> "$loop/src/audio/Audio_Voice.cpp"
if out=$(bash "$check" "$loop" 2>&1); then
  rm -rf "$loop"
  echo "the planted loop was not found" >&2
  exit 1
fi
rm -rf "$loop"
grep -q 'src/audio: Audio_Stream -> Audio_Voice -> Audio_Stream' <<<"$out" ||
  grep -q 'src/audio: Audio_Voice -> Audio_Stream -> Audio_Voice' <<<"$out" ||
  { echo "no report of the planted loop: $out" >&2; exit 1; }
echo "check-layers finds the planted loop"

[ -n "$build" ] || exit 0
symbols="$root/scripts/check-layer-symbols.sh"
bash "$symbols" "$build"

libs="$copy/libs"
mkdir -p "$libs"
cp "$build"/libkorvane_*.a "$libs/"
# A foundation file that declares the runner's entry itself instead of including its header.
printf 'int Runner_Main(int argc, char** argv);\nint PlantedCallUp() { return Runner_Main(0, nullptr); }\n' >"$copy/planted.cpp"
"${CXX:-c++}" -c "$copy/planted.cpp" -o "$copy/planted.o"
ar q "$libs/libkorvane_foundation.a" "$copy/planted.o" 2>/dev/null
if out=$(bash "$symbols" "$libs" 2>&1); then
  echo "the planted call up was not found" >&2
  exit 1
fi
grep -q 'libkorvane_foundation.a: foundation uses Runner_Main(int, char\*\*), which only runner defines' <<<"$out" ||
  { echo "no report of the planted call up: $out" >&2; exit 1; }
[ "$(grep -c '^libkorvane_' <<<"$out")" -eq 1 ] || { echo "more than the planted symbol reported: $out" >&2; exit 1; }
echo "check-layer-symbols finds the planted call up"
