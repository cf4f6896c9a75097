#!/usr/bin/env bash
# End to end on the virtual display, keyboard only, against the demo service
# with its media. The mpv-based engine is the stored choice and the engine
# host's test switch (KIVO_TEST_FAIL_MPV_AT_FIRST_POSITION) makes it fail at
# its first position report, before the player hears of any position. A movie
# played for about 40 s from its detail page leaves a resume entry; resumed
# from Home's card, the built-in engine takes over at the stored position, and
# the stored entry is never lowered: not by leaving during the switch, nor by
# leaving a few seconds later. Pages, engines and positions are read from the
# app's log, the entry from the preferences file.
set -euo pipefail
app=$1
service=$2
export KIVO_E2E_MEDIA=$3
source "$(dirname "${BASH_SOURCE[0]}")/journey.sh"

start_service
# The first run makes the media with ffmpeg.
for _ in $(seq 1 3000); do grep -qs "media ready" "$work"/service.* && break; sleep 0.1; done
grep -qs "media ready" "$work"/service.* || { echo "no media"; cat "$work/service.log"; exit 1; }
export QT_LOGGING_RULES="kivo.gates.info=true;kivo.ui.debug=true;kivo.app.info=true;kivo.screens.debug=true;kivo.playback.info=true"
export KIVO_TEST_FAIL_MPV_AT_FIRST_POSITION=1
prefs="$work/config/Kivo/kivo-tv/preferences.ini"
mkdir -p "$(dirname "$prefs")"
printf '[General]\nkivo_preferred_player=mpv\n' >"$prefs"
start_app
sign_in_fresh premium@kivo.test KivoPremium-2024

# The stored entry's position (empty when there is none).
stored_position() { sed -n 's/.*positionMs[^0-9]*\([0-9]*\).*/\1/p' "$prefs" | head -1; }
# After a close: the entry's save has run; its position is at least $1.
check_not_lowered() { # at least, what
  local now=""
  sleep 2
  now=$(stored_position)
  [ -n "$now" ] && [ "$now" -ge "$1" ] || fail "$2: the stored entry is at ${now:-nothing}, below $1 ms"
  echo "$2: the entry stays at $now ms (at least $1)"
}

wait_for "page: home" 10
wait_for "home shows: List" 30
wait_for "home rows: Trending Now, " 5

# A movie of the first row: its detail page, Play. The mpv-based engine
# fails at once; the built-in engine plays from the start for about 40 s.
mark
key Right
wait_for "focus: homeCard0_0$" 5
card=homeCard0_0
key Return
wait_for "home opens: detail " 5
wait_for "detail .* shows: Ready" 20
wait_for "focus: \(detailServer0\|playButton\)" 5
press_until Up playButton 3
mark
key Return
wait_for "player engine: mpv" 30
wait_for "player engine: builtin (fallback at 0 ms)" 30
wait_for "player: playing" 60
wait_for "player: first position" 20
sleep 38
mark
key Escape
wait_for "focus: playButton" 10
key Escape
wait_for "focus: $card$" 10
wait_for "home resume card: shown " 10
for _ in $(seq 1 50); do [ -n "$(stored_position)" ] && break; sleep 0.1; done
saved=$(stored_position)
[ -n "$saved" ] && [ "$saved" -ge 30000 ] || fail "no entry after 40 s of play: ${saved:-nothing}"
echo "first play: mpv-based engine failed, the built-in engine played; the entry is at $saved ms"

# Up to the card; Enter resumes. The mpv-based engine fails before any
# position; the viewer leaves as soon as the built-in engine takes over.
press_until Up resumeCard 3
mark
key Return
wait_for "home opens: player .* at [0-9]* ms" 5
at=$(tail -n +"$since" "$work/app.log" | grep -o "home opens: player .* at [0-9]* ms" | head -1 | awk '{print $(NF-1)}')
[ "$at" -eq "$saved" ] || fail "the card resumes at $at ms, the entry is at $saved ms"
wait_for "player: start at $at ms" 10
wait_for "player engine: mpv" 30
wait_for "player engine: builtin (fallback at $at ms)" 30
key Escape
wait_for "focus: resumeCard$" 10
check_not_lowered "$at" "left during the switch"

# Again, and this time the built-in engine plays on from there: from the
# entry as it now stands (on a slow machine the built-in engine may have
# played a moment before the viewer left, which moves the entry on).
mark
key Return
wait_for "home opens: player .* at [0-9]* ms" 5
again=$(tail -n +"$since" "$work/app.log" | grep -o "home opens: player .* at [0-9]* ms" | head -1 | awk '{print $(NF-1)}')
[ "$again" -ge "$at" ] || fail "the card resumes at $again ms, below the $at ms of before"
at=$again
wait_for "player: start at $at ms" 10
wait_for "player engine: builtin (fallback at $at ms)" 30
wait_for "player: playing" 60
wait_for "player: first position" 20
first=$(tail -n +"$since" "$work/app.log" | grep -o "player: first position [0-9]*" | head -1 | awk '{print $NF}')
[ "$first" -ge $((at - 5000)) ] && [ "$first" -le $((at + 15000)) ] || fail "playback began at $first ms, not near $at"
check_picture_changes
echo "resume: the built-in engine goes on at $first ms (the card's $at ms)"
sleep 3
mark
key Escape
wait_for "focus: resumeCard$" 10
check_not_lowered "$at" "left after playing on"
echo "resume fallback journey: done"
