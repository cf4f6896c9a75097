#!/usr/bin/env bash
# The room check: a tree whose lower rooms reach up fails and names each
# offence; a tree that depends downward passes.
set -u
here=$(cd "$(dirname "$0")" && pwd)
check=$here/../../cmake/RoomCheck.cmake
fail=0
out=$(cmake -DKIVO_ROOMS_ROOT="$here/upward" -P "$check" 2>&1) && { echo "upward includes passed the check"; fail=1; }
for expected in "net/Client.cpp: #include \"account/SecureStore.h\" (net may not use account)" \
                "ui/Card.qml: import Kivo.Screens (ui may not use screens)"; do
  grep -qF "$expected" <<<"$out" || { echo "missing: $expected"; echo "$out"; fail=1; }
done
grep -q "core/Scope.h" <<<"$out" && { echo "a downward include was reported"; fail=1; }
cmake -DKIVO_ROOMS_ROOT="$here/downward" -P "$check" >/dev/null 2>&1 || { echo "a downward tree failed the check"; fail=1; }
exit $fail
