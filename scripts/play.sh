#!/usr/bin/env bash
# Installs what is needed, builds vgaintro (the program only: no tests, no benchmarks, in
# build/play) and runs the show; arguments go to vgaintro.
set -euo pipefail
cd "$(dirname "$0")/.."
step() { echo "play.sh: $*" >&2; }
trap 'step "failed (the reason is above)"' ERR
step "checking the Debian packages"
scripts/install-deps.sh
step "configuring the build (build/play)"
cmake --preset play >/dev/null
step "building vgaintro"
cmake --build --preset play --target vgaintro >&2
trap - ERR
exec build/play/app/vgaintro "$@"
