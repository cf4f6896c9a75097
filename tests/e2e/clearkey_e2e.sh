#!/usr/bin/env bash
# End to end on the virtual display, keyboard only, against the demo service
# with its media: the ClearKey title "Prism Sealed", found by Search, plays
# from its detail page on the built-in engine, its picture moving, with the
# keys of its first server (a "kid:key" text) and of its second (a {kid: key}
# object); Escape comes back to the detail page each time. Pages, focus,
# the engine and the decryption are read from the app's log.
# With KIVO_E2E_SHOT set, a shot of the playing title is kept there.
set -euo pipefail
app=$1
service=$2
export KIVO_E2E_MEDIA=$3
source "$(dirname "${BASH_SOURCE[0]}")/journey.sh"

start_service
wait_media_ready
export QT_LOGGING_RULES="kivo.gates.info=true;kivo.ui.debug=true;kivo.app.info=true;kivo.screens.debug=true;kivo.playback.info=true"
start_app
sign_in_fresh premium@kivo.test KivoPremium-2024

key Down
wait_for "focus: shellEntry_Search" 5
key Return
wait_for "focus: searchField" 5
xdotool type --delay 60 "prism sealed"
wait_for "search shows: Grid" 20
key Down
wait_for "focus: searchCard_0" 5
mark
key Return
wait_for "page: detail prism-sealed" 5
wait_for "detail prism-sealed shows: Ready" 20

# Plays a server of the title (Enter on the focused stop) and checks the
# built-in engine decrypts and shows a moving picture; Escape back.
play_sealed() { # stop to come back to, what the keys were
  mark
  key Return
  wait_for "clearkey: keys for 2 kid(s)" 20
  wait_for "player engine: builtin" 20
  wait_for "clearkey: decrypting video" 30
  wait_for "player: playing" 30
  [ "$(count "could not start")" -eq 0 ] || fail "the sealed title did not start"
  check_picture_changes
  if [ -n "${KIVO_E2E_SHOT:-}" ]; then sleep 1; shot "$KIVO_E2E_SHOT"; fi
  key Escape
  wait_for "focus: $1" 10
  echo "prism-sealed played on the built-in engine, keys as $2"
}

# "Play" takes the first server: its keys are a text of "kid:key" pairs.
# Opened from Search the page starts on its back chip; Down reaches "Play".
wait_for "focus: \(detailBack\|detailServer0\|playButton\)" 5
press_until Down playButton 3
play_sealed playButton "text"
KIVO_E2E_SHOT=""

# The second server gives its keys as a JSON object.
press_until Down detailServer0 3
press_until Down detailServer1 3
play_sealed detailServer1 "an object"
