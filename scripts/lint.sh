#!/usr/bin/env bash
# The lint of the whole tree: every C++ file as .clang-format formats it, and no warning from the
# checks .clang-tidy keeps on any source of the three builds, each by its own compile commands:
# the native one (clang's, build/clang), the WebAssembly one (build/wasm: the web player, the
# fiber over Asyncify) and the DOS one (build/dos: the program's interface to DOS). Builds what
# it reads when it is not there yet (after scripts/run-tests.sh it all is).
#   scripts/lint.sh            all of it
#   scripts/lint.sh --native   the format and the native build's sources (build/clang only)
#   scripts/lint.sh --cross    the WebAssembly and DOS builds' own sources
set -euo pipefail
cd "$(dirname "$0")/.."
native=true
cross=true
case "${1:-}" in
  --native) cross=false ;;
  --cross) native=false ;;
  "") ;;
  *) echo "usage: scripts/lint.sh [--native|--cross]" >&2; exit 2 ;;
esac
scripts/install-deps.sh --tests

if $native; then
  echo "lint: clang-format"
  git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
fi

cmake --preset clang >/dev/null
cmake --build --preset clang
if $cross; then
  [ -f build/wasm/compile_commands.json ] || scripts/web.sh --build-only
  [ -f build/dos/compile_commands.json ] || scripts/dos.sh --build-only
fi

# The project's own headers, wherever a source includes them from (not the copies under build/).
folders=$(git ls-files '*.h' | cut -d/ -f1 | sort -u | paste -sd'|')
header_filter="^$PWD/($folders)/"
# A build's sources in the tree, but those listed in `skip` (a file of paths).
sources() {
  python3 - "$1" "$2" <<'PY'
import json, sys, os
build, skip = sys.argv[1], sys.argv[2]
skipped = set(open(skip).read().split()) if skip else set()
root = os.getcwd() + "/"
for f in sorted({e["file"] for e in json.load(open(build + "/compile_commands.json"))}):
    if f.startswith(root) and not f.startswith(root + "build/") and f.endswith(".cpp") and f not in skipped:
        print(f)
PY
}
native_sources=$(mktemp)
trap 'rm -f "$native_sources"' EXIT
sources build/clang "" > "$native_sources"

tidy() {
  local build="$1"
  shift
  run-clang-tidy -quiet -j "$(nproc)" -p "$build" -header-filter="$header_filter" "$@"
}
if $native; then
  echo "lint: clang-tidy, native ($(wc -l <"$native_sources") sources)"
  # shellcheck disable=SC2046
  tidy build/clang $(cat "$native_sources")
fi
if ! $cross; then
  echo "lint: clean"
  exit 0
fi
# The WebAssembly build's compiler is clang too; its driver's own flags, but the LLVM options.
NODE_PATH="$(dpkg -L node-acorn | grep -m1 -E '/nodejs$' || echo /usr/share/nodejs)"
export NODE_PATH
wasm_flags=()
for flag in $(em++ --cflags | sed -E 's/-mllvm +[^ ]+//g'); do wasm_flags+=("-extra-arg=$flag"); done
mapfile -t wasm_sources < <(sources build/wasm "$native_sources")
echo "lint: clang-tidy, WebAssembly (${wasm_sources[*]#"$PWD/"})"
tidy build/wasm "${wasm_flags[@]}" "${wasm_sources[@]}"
mapfile -t dos_sources < <(sources build/dos "$native_sources")
echo "lint: clang-tidy, DOS (${dos_sources[*]#"$PWD/"})"
tidy build/dos "${dos_sources[@]}"
echo "lint: clean"
