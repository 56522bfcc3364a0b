#!/usr/bin/env bash
# Installs what is needed, builds vgaintro (the program and what `cmake --install build/play`
# puts beside it, its manual page, completion and icons; no tests, no benchmarks) in build/play
# and runs the show; arguments go to vgaintro.
set -euo pipefail
cd "$(dirname "$0")/.."
step() { echo "play.sh: $*" >&2; }
trap 'step "failed (the reason is above)"' ERR
step "checking the Debian packages"
scripts/install-deps.sh
step "configuring the build (build/play)"
cmake --preset play >/dev/null
step "building vgaintro"
cmake --build --preset play --target vgaintro vgaintro_install_files >&2
trap - ERR
exec build/play/app/vgaintro "$@"
