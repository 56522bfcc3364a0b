#!/usr/bin/env bash
# Builds vgaintro and runs its tests, then the WebAssembly build's check (scripts/web-check.sh),
# the web player's checks in Chromium (scripts/web-page-check.sh) and the Debian package's
# (scripts/package-check.sh), with the DOS program's in DOSBox (scripts/dos-check.sh) beside
# them. With --sanitize, under AddressSanitizer and UndefinedBehaviorSanitizer instead; with
# --clang, built by clang++ (both without the WebAssembly, web player, package and DOSBox checks,
# which the plain run makes).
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
  # DOSBox plays the whole show in real time (two minutes, little of the processor's time): it
  # plays while the web and package checks run beside it, and what it said follows theirs.
  scripts/dos.sh --build-only
  dos_log=build/dos/dos-check.log
  scripts/dos-check.sh >"$dos_log" 2>&1 &
  dos_check=$!
  trap 'kill "$dos_check" 2>/dev/null || true' EXIT
  scripts/web-check.sh
  scripts/web-page-check.sh
  scripts/package-check.sh
  dos_status=0
  wait "$dos_check" || dos_status=$?
  trap - EXIT
  cat "$dos_log"
  exit "$dos_status"
fi
