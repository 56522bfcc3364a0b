#!/usr/bin/env bash
# Installs what is needed, builds vgaintro and runs the show; arguments go to vgaintro.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
exec build/release/app/vgaintro "$@"
