#!/usr/bin/env bash
# Builds vgaintro and runs its tests. With --sanitize, under AddressSanitizer and
# UndefinedBehaviorSanitizer instead; with --clang, built by clang++.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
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
