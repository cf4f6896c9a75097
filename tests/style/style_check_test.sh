#!/usr/bin/env bash
# The style check fails when qmllint cannot run: a qmllint that crashes
# without a word, and one that is not there at all.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:?build folder}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '#!/bin/sh\nkill -SEGV $$\n' >"$work/qmllint"
chmod +x "$work/qmllint"
fail=0
for lint in "$work/qmllint" "$work/missing-qmllint"; do
  if QMLLINT="$lint" "$root/scripts/check-style" "$build" >"$work/out" 2>&1; then
    echo "style check passed with qmllint at $lint:" >&2
    cat "$work/out" >&2
    fail=1
  elif ! grep -q "qmllint" "$work/out"; then
    echo "style check failed without naming qmllint ($lint)" >&2
    fail=1
  fi
done
[ $fail -eq 0 ] && echo "style check: a crashing or missing qmllint fails it"
exit $fail
