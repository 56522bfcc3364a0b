#!/usr/bin/env bash
# The web player's checks in Debian's Chromium (web/tests/page.test.mjs): builds the page
# (scripts/web.sh --build-only) and the native program the checks compare it with, installs
# the pinned browser driver from web/package-lock.json, and runs the checks with node's test
# runner.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/web.sh --build-only
cmake --build --preset release --target vgaintro pass_samples
# The driver only (it brings no browser of its own), as the lock file pins and hashes it, with
# no package's install scripts run.
if ! cmp -s web/package-lock.json web/node_modules/.installed-lock.json 2>/dev/null; then
  (cd web && npm ci --ignore-scripts --no-audit --no-fund)
  cp web/package-lock.json web/node_modules/.installed-lock.json
fi
node --test web/tests/
