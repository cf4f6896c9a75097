#!/usr/bin/env bash
# Runs the first-frame benchmark: builds it when asked (first argument: the
# build directory, default build/dev) and runs it under a virtual display.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/dev}"
cmake --build "$build" --target bench-first-frame >/dev/null
exec "$root/scripts/test-env.sh" "$build/bench/first-frame/bench-first-frame"
