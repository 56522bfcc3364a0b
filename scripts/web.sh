#!/usr/bin/env bash
# Builds the web player, build/web/vgaintro.html: one HTML file with the machine and the intro
# compiled to WebAssembly inside, which also works opened straight from disk. Then serves its
# folder on http://127.0.0.1:8000/ (any free port when that one is taken) until Ctrl+C.
# With --build-only it only builds.
set -euo pipefail
cd "$(dirname "$0")/.."
build_only=false
case "${1:-}" in
  --build-only) build_only=true ;;
  "") ;;
  *) echo "usage: scripts/web.sh [--build-only]" >&2; exit 2 ;;
esac
scripts/install-deps.sh
# Debian's emscripten runs its JavaScript tools with the system's node modules.
NODE_PATH="$(dpkg -L node-acorn | grep -m1 -E '/nodejs$' || echo /usr/share/nodejs)"
export NODE_PATH

# The WebAssembly build takes the generated asset bank and font from the native one.
cmake --preset release >/dev/null
cmake --build --preset release --target vgaintro_assets vgaintro_platform
emcmake cmake -S . -B build/wasm -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVGAINTRO_NATIVE_BUILD="$PWD/build/release" >/dev/null
cmake --build build/wasm --target web_page
mkdir -p build/web
cp build/wasm/web/vgaintro.html build/web/vgaintro.html.part
mv build/web/vgaintro.html.part build/web/vgaintro.html
echo "web: build/web/vgaintro.html ($(stat -c %s build/web/vgaintro.html) bytes," \
  "$(gzip -9c build/web/vgaintro.html | wc -c) gzipped)"

if ! $build_only; then
  exec node web/serve.mjs build/web 8000
fi
