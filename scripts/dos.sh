#!/usr/bin/env bash
# Builds VGAINTRO.EXE, the intro as a DOS program for a real PC (dos/), into build/dos/ and plays
# it in DOSBox with the project's configuration (dos/dosbox.conf); with --build-only it only
# builds. The DOS build takes the asset bank that the native build generates (build/release,
# configured here when it is not yet). Any key ends the show; DOSBox closes when it is over.
set -euo pipefail
cd "$(dirname "$0")/.."
build_only=0
case "${1:-}" in
  --build-only) build_only=1 ;;
  "") ;;
  *) echo "usage: scripts/dos.sh [--build-only]" >&2; exit 2 ;;
esac
scripts/install-deps.sh --dos
native=build/release

[ -f "$native/build.ninja" ] || cmake --preset release >/dev/null
cmake --build "$native" --target vgaintro_assets
cmake -S . -B build/dos -G Ninja -DCMAKE_BUILD_TYPE=Release --toolchain dos/toolchain.cmake \
  -DVGAINTRO_NATIVE_BUILD="$PWD/$native" >/dev/null
cmake --build build/dos
echo "build/dos/VGAINTRO.EXE: $(stat -c %s build/dos/VGAINTRO.EXE) bytes"
[ "$build_only" = 1 ] && exit 0

dosbox -conf dos/dosbox.conf -c "mount c \"$PWD/build/dos\"" -c "c:" -c "VGAINTRO" \
  -c "pause" -c "exit"
