#!/usr/bin/env bash
# Installs the Debian packages vgaintro needs to build, run and test. Quick when they are there.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
  # libraries (valgrind for its header, with which the program's own stack is announced)
  zlib1g-dev libpng-dev libsndfile1-dev libsdl2-dev libboost-context-dev valgrind
  # tests and benchmarks; emscripten and node for the WebAssembly build's check
  libgtest-dev libbenchmark-dev emscripten nodejs
  # the VGA font (default8x16.psf.gz)
  console-data
  # recorder, and the front-end checks
  ffmpeg xvfb xdotool tmux sox procps time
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

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
