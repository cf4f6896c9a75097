#!/usr/bin/env bash
# End to end on the virtual display, keyboard only, against the demo service
# with its media: a movie's detail page plays and comes back with focus on
# "Play"; the cast leads to an actor page and on to another title; a movie
# goes onto the watch-later list and off it again; a free account's series
# episode with two servers offers the chooser with the second locked and
# plays the first. Pages, focus and playback are read from the app's log.
set -euo pipefail
app=$1
service=$2
media=$3
source "$(dirname "${BASH_SOURCE[0]}")/journey.sh"

start_media_service() { # extra service arguments
  # Another journey on this machine may hold the service's ports for a while.
  for _ in $(seq 1 600); do ss -ltn | grep -q ':47443 ' || break; sleep 1; done
  "$service" --data-dir "$work/data" --media-dir "$media" "$@" >"$work/service.out" 2>"$work/service.log" &
  service_pid=$!
  # The first run makes the media with ffmpeg.
  for _ in $(seq 1 1800); do
    grep -q ready "$work/service.out" 2>/dev/null && break
    kill -0 "$service_pid" 2>/dev/null || break
    sleep 0.1
  done
  grep -q ready "$work/service.out" || { echo "demo service did not start"; cat "$work/service.log"; exit 1; }
  for _ in $(seq 1 3000); do grep -qs "media ready" "$work"/service.* && break; sleep 0.1; done
  grep -qs "media ready" "$work"/service.* || { echo "no media"; cat "$work/service.log"; exit 1; }
}

start_media_service
export QT_LOGGING_RULES="kivo.gates.info=true;kivo.ui.debug=true;kivo.app.info=true;kivo.screens.debug=true;kivo.playback.info=true"
start_app
sign_in_fresh premium@kivo.test KivoPremium-2024

# Movies, the third title: the first with a picture (the demo's first two
# are an audio-only drama, whose player rightly shows black, and a DASH
# title).
key Down Down Down
wait_for "focus: shellEntry_Movies" 5
key Return
wait_for "library Movies shows: Grid" 20
key Right
press_until Up libraryCard_0 4
press_until Right libraryCard_2 3
mark
key Return
wait_for "page: detail " 5
wait_for "detail .* shows: Ready" 20
slug=$(tail -n +"$since" "$work/app.log" | grep -o "page: detail .*" | head -1 | cut -d' ' -f3)
# The first stop: the first server of several, else "Play".
wait_for "focus: \(detailServer0\|playButton\)" 5
press_until Up playButton 3
mark
key Return
wait_for "detail $slug: play" 5
wait_for "player: playing" 60
# The first frame drawn on screen, not only the engine's word.
wait_for "player: picture" 30
check_picture_changes
key Escape
wait_for "focus: playButton" 10
check_focus_drawn playButton
echo "movie $slug: Play, the player's first frame, Escape back to Play"

# On to the watch-later toggle and back.
mark
key Right
wait_for "focus: watchLaterButton" 5
key Return
wait_for "detail $slug: watch later done: Added to Watch Later." 20
mark
key Return
wait_for "detail $slug: watch later done: Removed from Watch Later." 20
echo "movie $slug: added to watch later and removed"

# Down to the cast, its first actor, then a title of the filmography.
mark
for _ in $(seq 1 12); do
  [ "$(count "focus: castTile")" -ge 1 ] && break
  key Down
done
press_until Left castTile0 4
key Return
wait_for "page: actor " 5
wait_for "actor .* shows: Ready" 20
mark
key Down
wait_for "focus: filmographyCard0" 5
key Return
wait_for "page: detail " 5
wait_for "detail .* shows: Ready" 20
echo "cast: actor page, a filmography title's detail"
# Back through the pages to the card.
mark
key Escape
wait_for "focus: filmographyCard0" 5
key Escape
wait_for "focus: castTile0" 5
key Escape
wait_for "focus: libraryCard_2" 5

# A free account: Series, the second title (two seasons, the second fetched),
# season 2, an episode of two servers.
# Sign out through "Account", then in as the free viewer.
mark
# Left along the row to the sidebar.
for _ in $(seq 1 3); do
  [ "$(count "focus: shellEntry_")" -ge 1 ] && break
  key Left
done
wait_for "focus: shellEntry_" 5
sign_out
mark
sign_in free@kivo.test KivoFree-2024
wait_for "auth gate: Shell" 40
wait_for "focus: shellEntry_Home" 10
key Down Down Down Down
wait_for "focus: shellEntry_Series" 5
key Return
wait_for "library Series shows: Grid" 20
key Right
press_until Up libraryCard_0 4
key Right
wait_for "focus: libraryCard_1" 5
mark
key Return
wait_for "detail .* shows: Ready" 20
wait_for "focus: seasonChip0" 5
key Right
wait_for "focus: seasonChip1" 5
mark
key Return
wait_for "detail .* season 2 shows: Grid (3 episodes, cut)" 20
tile=$(tail -n +"$since" "$work/app.log" | grep -o "episode tile [0-9]*: 2 sources" | head -1 | cut -d' ' -f3 | tr -d :)
[ -n "$tile" ] || fail "no episode with two servers among the first three"
press_until Down episodeTile0 4
for _ in $(seq 1 "$tile"); do key Right; done
wait_for "focus: episodeTile$tile" 5
mark
key Return
wait_for "episode [0-9]*: ChooseServer" 5
press_until Down serverRow0 2
key Down
wait_for "focus: serverRow1" 5
key Return
# The app's own decision, then nothing played.
wait_for "snack bar: Upgrade to Premium to unlock additional servers." 5
[ "$(count "player: playing")" -eq 0 ] || fail "a locked server played"
[ "$(count "player: start")" -eq 0 ] || fail "a locked server opened the player"
key Up
wait_for "focus: serverRow0" 5
key Return
wait_for "player: playing" 60
wait_for "player: picture" 30
key Escape
wait_for "focus: episodeTile$tile" 10
echo "free series: season 2, the chooser with the second server locked, the first plays"
