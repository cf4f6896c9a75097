#!/usr/bin/env bash
# The compiler's side of the rooms: each fixture in compile/ is built as a
# part of a low room (tests/CMakeLists.txt); an include of a room it does not
# link, in either spelling, and platform/qt from a room, must not compile,
# for the reason that the header is not found; the downward control must.
#   compile_check.sh BUILD_DIR
set -u
build=$1
fail=0
while read -r fixture header; do
  out=$(cmake --build "$build" --target "room_fixture_$fixture" 2>&1) &&
    { echo "$fixture compiled: $header is visible to a room that does not link it"; fail=1; continue; }
  # (GCC's words, then clang's.)
  grep -qE "$header('|\")?: (No such file or directory|file not found)|'$header' file not found" <<<"$out" ||
    { echo "$fixture failed for another reason than $header not found:"; echo "$out" | tail -n 20; fail=1; }
done <<'ROWS'
upward account/SecureStore.h
angle account/SecureStore.h
platform_qt platform/qt/KeychainStorage.h
ROWS
cmake --build "$build" --target room_fixture_downward >/dev/null 2>&1 || {
  echo "the downward control failed to compile"; cmake --build "$build" --target room_fixture_downward 2>&1 | tail -n 20; fail=1; }
exit $fail
