#!/usr/bin/env bash
# Retakes the pictures of docs/reliability.md: the fault matrix keeps each
# fault's picture of the window (docs/screenshots/fault-NAME.png).
#   scripts/test-env.sh scripts/screenshots/faults.sh
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${KIVO_BUILD:-$here/build/dev}
export KIVO_FAULT_SHOTS=${KIVO_SCREENSHOTS:-$here/docs/screenshots}
export KIVO_SCREEN_CHECK=$build/tests/e2e/e2e-screen-check
exec "$here/tests/e2e/faults_e2e.sh" "$build/src/kivo-tv" "$build/service/kivo-demo-service" "$build/demo-media" \
  "$build/tests/e2e/e2e-seed-watch-later"
