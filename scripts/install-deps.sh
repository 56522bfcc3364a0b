#!/usr/bin/env bash
# Installs the Debian packages vgaintro needs to build and run; with --dos, also those that the
# DOS program (scripts/dos.sh) needs to build and play; with --tests, also those that only the
# tests, the sanitizer and clang builds, the benchmarks, the WebAssembly check and the DOSBox
# checks need. Quick when they are there.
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
dos_packages=(
  # 16-bit code for a 386 from clang (-m16) with LTO, linked by lld, written out by llvm-objcopy;
  # g++-multilib brings the 32-bit C++ headers it compiles with
  clang lld llvm g++-multilib
  # the native build the DOS build takes its asset bank from is configured with its tests
  libgtest-dev libbenchmark-dev
  # a PC to play it on
  dosbox
)
# The tests take the DOS packages too (clang, GoogleTest and Google Benchmark with them).
test_packages=(
  # the clang build's sanitizers
  libclang-rt-14-dev
  # emscripten and node for the WebAssembly build's check
  emscripten nodejs
  # the front-end checks and DOSBox's: a display, its keys, terminals, the sound's measure
  xvfb xdotool tmux sox
  # the terminal tests find the program's pid with pgrep; GNU time for the CPU figures
  procps time
  # the Debian package (dpkg-shlibdeps and dpkg-buildflags, file for CPack) and its checks:
  # lintian, the manual page through man, the desktop entry, the bash completion
  dpkg-dev file lintian man-db desktop-file-utils bash-completion
  # the web player's checks drive Debian's browser
  chromium
  # the lint (scripts/lint.sh)
  clang-format clang-tidy
)
# npm for the checks' browser driver; a node from elsewhere may bring its own.
command -v npm >/dev/null || packages+=(npm)

case "${1:-}" in
  --dos) packages+=("${dos_packages[@]}") ;;
  --tests) packages+=("${dos_packages[@]}" "${test_packages[@]}") ;;
  "") ;;
  *) echo "usage: scripts/install-deps.sh [--dos|--tests]" >&2; exit 2 ;;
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
