#!/usr/bin/env bash
# The room check: a tree whose lower rooms reach up (in every spelling the
# compiler cannot refuse, and by a folder that is no room) fails and names
# each offence; a tree that depends downward passes.
set -u
here=$(cd "$(dirname "$0")" && pwd)
check=$here/../../cmake/RoomCheck.cmake
fail=0
out=$(cmake -DKIVO_ROOMS_ROOT="$here/upward" -P "$check" 2>&1) && { echo "upward includes passed the check"; fail=1; }
while IFS= read -r expected; do
  grep -qF "$expected" <<<"$out" || { echo "missing: $expected"; fail=1; }
done <<'ROWS'
net/Client.cpp: #include "account/SecureStore.h" (net may not use account)
net/Angle.cpp: #include <account/SecureStore.h> (net may not use account)
catalog/Relative.cpp: #include "../screens/Page.h" (a relative include leaves the room: name the room (screens/Page.h))
core/Host.cpp: #include "platform/qt/KeychainStorage.h" (platform/qt is the host's: only the runner uses it)
net/Around.cpp: #include "net/../account/SecureStore.h" (a path through .. reaches around the room it names: name the room)
platform/Beside.cpp: #include "qt/KeychainStorage.h" (platform/qt is the host's: only the runner uses it)
extras/: a folder that is no room
ui/Card.qml: import Kivo.Screens (ui may not use screens)
ROWS
for allowed in core/Scope.h '"../catalog/Pager.h"'; do
  grep -qF "$allowed" <<<"$out" && { echo "an allowed include was reported: $allowed"; fail=1; }
done
[ $fail -eq 0 ] || echo "$out"
cmake -DKIVO_ROOMS_ROOT="$here/downward" -P "$check" >/dev/null 2>&1 || { echo "a downward tree failed the check"; fail=1; }
exit $fail
