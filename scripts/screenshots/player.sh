#!/usr/bin/env bash
# The player pages' screenshots, into docs/screenshots/: loading a keyed
# source, playing with the controls, the seek indicator, and the server
# chooser of a free account. Real engines play the demo service's media
# under a virtual display.
#   scripts/screenshots/player.sh [build folder]     (default build/dev)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-$root/build/dev}
cmake --build "$build" --target screens-screenshots kivo-demo-service >/dev/null
mkdir -p "$root/docs/screenshots"
exec "$root/scripts/test-env.sh" "$build/tests/screens/screens-screenshots" "$root/docs/screenshots"
