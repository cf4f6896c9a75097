#!/usr/bin/env bash
# End to end on the virtual display, keyboard only, against the demo service
# with its media: a series' first episode, sought by Right to near its end,
# shows the Up next card with the focus drawn on it; Select plays the next
# episode at once (its picture moves). There Back dismisses the card; sought
# back and near the end again, the card comes back and its countdown plays
# the third episode. Read from the app's log ("player: up next ...") and
# checked on screenshots. With KIVO_SCREENSHOTS set (a folder), the card's
# picture is written there as up-next.png (scripts/screenshots/upnext.sh).
set -euo pipefail
app=$1
service=$2
media=$3
source "$(dirname "${BASH_SOURCE[0]}")/journey.sh"

KIVO_E2E_MEDIA=$media start_service
wait_media_ready
export QT_LOGGING_RULES="kivo.gates.info=true;kivo.ui.debug=true;kivo.app.info=true;kivo.screens.debug=true;kivo.playback.info=true"
start_app
sign_in_fresh premium@kivo.test KivoPremium-2024

# Series, the first title: one season of five episodes.
open_page Series
wait_for "library Series shows: Grid" 20
press_until Up libraryCard_0 4
mark
key Return
wait_for "detail .* shows: Ready" 20
wait_for "season 1 shows: Grid" 20
press_until Down episodeTile0 4
mark
key Return
wait_for "episode 1: Play" 5
wait_for "player: playing" 60
wait_for "player: picture" 30
first=$(tail -n +"$since" "$work/app.log" | grep -o "detail .*: episode 1" | head -1 | cut -d' ' -f2 | tr -d :)

# Near the end (the demo's episodes run three minutes): Right seeks 10 s.
near_end() {
  for _ in $(seq 1 16); do key Right; done
}
mark
near_end
wait_for "player: up next card: Episode 2 after " 30
wait_for "focus: upNextCard" 5
check_focus_drawn upNextCard
if [ -n "${KIVO_SCREENSHOTS:-}" ]; then
  mkdir -p "$KIVO_SCREENSHOTS"
  win=$(xdotool search --name "^Kivo TV$" | head -1)
  eval "$(xdotool getwindowgeometry --shell "$win")"
  ffmpeg -loglevel error -y -f x11grab -draw_mouse 0 -video_size "${WIDTH}x${HEIGHT}" -i "${DISPLAY}+${X},${Y}" \
    -frames:v 1 "$KIVO_SCREENSHOTS/up-next.png"
fi
[ "$(count "player: up next plays")" -eq 0 ] || fail "the countdown ran out before Select"
mark
key Return
wait_for "player: up next plays .* (selected) after " 5
wait_for "player: start at 0 ms" 10
wait_for "player: playing" 60
wait_for "player: picture" 30
check_picture_changes
echo "series $first: near the end of episode 1, the Up next card focused; Select plays episode 2"

# Episode 2: Back dismisses the card, the keys are the player's again.
mark
near_end
wait_for "player: up next card: Episode 3 after " 30
wait_for "focus: upNextCard" 5
key Escape
wait_for "player: up next dismissed" 5
wait_for "focus: mediaPlaybackFocus" 5
[ "$(count "player: up next plays")" -eq 0 ] || fail "a dismissed card played on"
# Back out of the end and on to it again: the card returns and, with no
# key pressed, its countdown plays episode 3.
mark
key Left Left
wait_for "player: up next card: Episode 3 after " 40
wait_for "player: up next plays .* (countdown) after " 20
wait_for "player: playing" 60
wait_for "player: picture" 30
check_picture_changes
echo "episode 2: Back dismissed the card; near the end again, the countdown played episode 3"
key Escape
wait_for "focus: episodeTile0" 10
stop_app
