#!/usr/bin/env bash
# A picture of the shared cards: a grid of ContentCards with posters from the
# demo service, one card focused, under a virtual display.
#   scripts/screenshots/cards.sh [build folder]   (default build/dev)
# Writes docs/screenshots/cards-grid.png.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-$here/build/dev}
cmake --build "$build" --target bench_card_grid >/dev/null
out="$here/docs/screenshots/cards-grid.png"
run() { "$build/bench/card-grid/bench_card_grid" shot "$out"; }
if [ -n "${DISPLAY:-}" ]; then
  run
else
  xvfb-run -a -s "-screen 0 1280x720x24" bash -c "$(declare -f run); out='$out' build='$build'; run"
fi
echo "wrote $out"
