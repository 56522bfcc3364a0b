#!/usr/bin/env bash
# Installs the Debian packages vgaintro needs to build and run; with --tests, also those that
# only the tests, the sanitizer and clang builds, the benchmarks and the WebAssembly check need.
# Quick when they are there.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config
  # libraries (valgrind for its header, with which the program's own stack is announced)
  zlib1g-dev libpng-dev libsndfile1-dev libsdl2-dev libx11-dev libboost-context-dev valgrind
  # the VGA font (default8x16.psf.gz)
  console-data
  # the recorder
  ffmpeg
)
test_packages=(
  # the clang build and its sanitizers
  clang libclang-rt-14-dev
  # tests and benchmarks; emscripten and node for the WebAssembly build's check
  libgtest-dev libbenchmark-dev emscripten nodejs
  # the front-end checks: a display, its keys, terminals, the sound's measure
  xvfb xdotool tmux sox
  # the terminal tests find the program's pid with pgrep; GNU time for the CPU figures
  procps time
  # the Debian package (dpkg-shlibdeps and dpkg-buildflags, file for CPack) and its checks:
  # lintian, the manual page through man, the desktop entry, the bash completion
  dpkg-dev file lintian man-db desktop-file-utils bash-completion
  # the web player's checks drive Debian's browser
  chromium
)
# npm for the checks' browser driver; a node from elsewhere may bring its own.
command -v npm >/dev/null || packages+=(npm)

case "${1:-}" in
  --tests) packages+=("${test_packages[@]}") ;;
  "") ;;
  *) echo "usage: scripts/install-deps.sh [--tests]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q "${missing[@]}"
fi
