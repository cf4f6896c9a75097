#!/usr/bin/env bash
# Retakes the player pages' screenshots: loading a keyed source, playing
# with the controls, the seek indicator, and a free account's server
# chooser. A host pushes the pages as the app does, with the real engines
# on the demo service's media.
#   scripts/test-env.sh scripts/screenshots/player.sh
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${KIVO_BUILD:-$here/build/dev}
out=${KIVO_SCREENSHOTS:-$here/docs/screenshots}
cmake --build "$build" --target screens-screenshots kivo-demo-service >/dev/null
mkdir -p "$out"
if [ -z "${KIVO_TEST_ENV_INNER:-}" ]; then
  exec "$here/scripts/test-env.sh" "$build/tests/screens/screens-screenshots" "$out"
fi
exec "$build/tests/screens/screens-screenshots" "$out"
