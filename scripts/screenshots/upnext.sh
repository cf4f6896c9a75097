#!/usr/bin/env bash
# Retakes the Up next card's screenshot: the Up next journey, which plays a
# series' episode to near its end on the demo service's media, writes it.
#   unshare -n bash -c 'ip link set lo up && scripts/test-env.sh scripts/screenshots/upnext.sh'
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${KIVO_BUILD:-$here/build/dev}
out=${KIVO_SCREENSHOTS:-$here/docs/screenshots}
cmake --build "$build" --target kivo-tv kivo-demo-service e2e-screen-check >/dev/null
mkdir -p "$out"
export KIVO_SCREENSHOTS=$out KIVO_SCREEN_CHECK=$build/tests/e2e/e2e-screen-check
if [ -z "${KIVO_TEST_ENV_INNER:-}" ]; then
  exec "$here/scripts/test-env.sh" "$here/tests/e2e/upnext_e2e.sh" "$build/src/kivo-tv" \
    "$build/service/kivo-demo-service" "$build/demo-media"
fi
exec "$here/tests/e2e/upnext_e2e.sh" "$build/src/kivo-tv" "$build/service/kivo-demo-service" "$build/demo-media"
