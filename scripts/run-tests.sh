#!/usr/bin/env bash
# Builds vgaintro and runs its tests, then the WebAssembly build's check (scripts/web-check.sh),
# the web player's checks in Chromium (scripts/web-page-check.sh), the Debian package's
# (scripts/package-check.sh) and the DOS program's in DOSBox (scripts/dos-check.sh). With
# --sanitize, under AddressSanitizer and UndefinedBehaviorSanitizer instead; with --clang, built
# by clang++ (both without the WebAssembly, web player, package and DOSBox checks, which the
# plain run makes).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --tests
preset=release
case "${1:-}" in
  --sanitize) preset=sanitize ;;
  --clang) preset=clang ;;
  "") ;;
  *) echo "usage: scripts/run-tests.sh [--sanitize|--clang]" >&2; exit 2 ;;
esac
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
ctest --preset "$preset"
if [ "$preset" = release ]; then
  scripts/web-check.sh
  scripts/web-page-check.sh
  scripts/package-check.sh
  scripts/dos-check.sh
fi
