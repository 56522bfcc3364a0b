#!/usr/bin/env bash
# Builds the machine and the intro for WebAssembly with Debian's emscripten and checks that the
# whole show under node gives what the native build gives, line for line: the hash of every
# 100th frame (which must also be the whole-show fixture's), the speaker's samples, every port
# access with its moment, the exit code, and the fibers' stacks aligned. Uses the release build
# for the generated sources.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --tests
native=build/release
wasm=build/wasm
# Debian's emscripten runs its JavaScript tools with the system's node modules.
NODE_PATH="$(dpkg -L node-acorn | grep -m1 -E '/nodejs$' || echo /usr/share/nodejs)"
export NODE_PATH

cmake --preset release >/dev/null
cmake --build --preset release --target show_check
emcmake cmake -S . -B "$wasm" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVGAINTRO_NATIVE_BUILD="$PWD/$native" >/dev/null
cmake --build "$wasm" --target show_check

"$native/web/show_check" > "$native/show_check.txt"
node "$wasm/web/show_check.js" > "$wasm/show_check.txt"
if ! diff -u "$native/show_check.txt" "$wasm/show_check.txt"; then
  echo "web-check: the WebAssembly build's show differs from the native one" >&2
  exit 1
fi
expected=$(grep -E '^frame[0-9]+ ' tests/fixtures/whole_show.txt)
got=$(grep -E '^frame[0-9]+ ' "$wasm/show_check.txt")
if [ "$expected" != "$got" ] || [ -z "$got" ]; then
  echo "web-check: the frames differ from tests/fixtures/whole_show.txt" >&2
  diff <(echo "$expected") <(echo "$got") >&2 || true
  exit 1
fi
echo "web-check: the show in WebAssembly under node equals the native show" \
  "($(grep -c '^frame[0-9]' "$wasm/show_check.txt") frame hashes, the samples, the port accesses)"
