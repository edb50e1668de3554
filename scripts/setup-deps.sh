#!/usr/bin/env bash
# Installs what the build, the tests, the lint and the benchmarks need from Debian's packages.
# Idempotent and quiet: when everything is installed it prints nothing and touches nothing.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang-14 libclang-rt-14-dev clang-format-14 clang-tidy-14
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libsdl2-dev lua5.4 liblua5.4-dev
  libjson-c-dev libzip-dev libutf8proc-dev
  libepoxy-dev libpng-dev libjpeg62-turbo-dev libgif-dev libgl1-mesa-dri libegl-mesa0
  libopenal-dev libalut-dev libvorbisidec-dev libvorbis-dev libogg-dev vorbis-tools libmpg123-dev
  lame pulseaudio pulseaudio-utils
  libfreetype-dev fonts-dejavu-core
  glslang-dev libspirv-cross-c-shared-dev
  libbox2d-dev
  libcurl4-openssl-dev
  # For benchmarks only: bench/peers/run.sh runs LÖVE twins of its games under an X server of
  # its own. CI installs them with the rest but never runs that benchmark.
  love xvfb
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq >/dev/null
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
