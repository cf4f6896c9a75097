#!/usr/bin/env bash
# End to end on the virtual display, keyboard only, against the demo service
# with its media: the bilingual series "Two Tongues", found by Search. On its
# first episode the track key opens "Audio & Subtitles"; the second audio
# language and the English subtitles are chosen there and the engine selects
# them. The next episode starts with both, and so does the first episode
# opened again: the engine's selected tracks are read from the app's log, and
# the chooser, opened again, starts on the French audio, drawn on the screen.
# At the end of that episode Up next plays the next one, with both choices.
# With KIVO_E2E_SHOT set, a shot of the chooser is kept there.
# Arguments: kivo-tv, kivo-demo-service, the media folder, and the engine
# (mpv or builtin; mpv when not given).
set -euo pipefail
app=$1
service=$2
export KIVO_E2E_MEDIA=$3
engine=${4:-mpv}
source "$(dirname "${BASH_SOURCE[0]}")/journey.sh"

start_service
wait_media_ready
export QT_LOGGING_RULES="kivo.gates.info=true;kivo.ui.debug=true;kivo.app.info=true;kivo.screens.debug=true;kivo.playback.info=true"
# The engine preference, as the account page stores it. The engines name
# their tracks each their own way: the patterns below match either.
prefs="$work/config/Kivo/kivo-tv/preferences.ini"
mkdir -p "$(dirname "$prefs")"
printf '[General]\nkivo_preferred_player=%s\n' "$engine" >"$prefs"
start_app
sign_in_fresh premium@kivo.test KivoPremium-2024

key Down
wait_for "focus: shellEntry_Search" 5
key Return
wait_for "focus: searchField" 5
xdotool type --delay 60 "two tongues"
wait_for "search shows: Grid" 20
key Down
wait_for "focus: searchCard_0" 5
mark
key Return
wait_for "page: detail two-tongues" 5
wait_for "detail two-tongues shows: Ready" 20

# Plays episode tile N on its first server (HLS) and waits for the tracks.
# shellcheck disable=SC2317
play_episode() { # tile
  press_until Down episodeTile0 8
  for _ in $(seq 1 "$1"); do key Right; done
  wait_for "focus: episodeTile$1" 5
  mark
  key Return
  wait_for "episode [0-9]*: ChooseServer" 5
  press_until Down serverRow0 2
  key Return
  wait_for "player: playing" 60
  wait_for "player tracks (" 30
}

# Leaves the player for the episode's tile. The episodes are short: on a
# slow build one may end meanwhile, and its Up next card then takes the
# first Escape.
leave_player() { # tile
  for _ in 1 2 3; do
    mark
    key Escape
    for _ in $(seq 1 50); do
      [ "$(last_focus)" = "episodeTile$1" ] && return 0
      [ "$(count "player: up next dismissed")" -ge 1 ] && break
      sleep 0.1
    done
  done
  fail "Escape did not leave the player for episodeTile$1 (focus on $(last_focus))"
}

# The title's picture stands still: what moves on it are the subtitles, in
# the bottom quarter of the window, a new cue every two seconds.
# shellcheck disable=SC2317
check_subtitles_change() {
  local win geometry x y w h band
  win=$(xdotool search --name "^Kivo TV$" | head -1)
  geometry=$(xdotool getwindowgeometry --shell "$win")
  x=$(echo "$geometry" | sed -n 's/^X=//p'); y=$(echo "$geometry" | sed -n 's/^Y=//p')
  w=$(echo "$geometry" | sed -n 's/^WIDTH=//p'); h=$(echo "$geometry" | sed -n 's/^HEIGHT=//p')
  band=$((h / 4))
  for _ in 1 2 3 4 5 6; do
    shot "$work/subtitles-a.png"
    sleep 1.5
    shot "$work/subtitles-b.png"
    checker differs "$work/subtitles-a.png" "$work/subtitles-b.png" "$x" $((y + h - band)) "$w" "$band" >/dev/null &&
      return 0
  done
  local kept="${TMPDIR:-/tmp}/kivo-e2e-subtitles-$$"
  cp "$work/subtitles-a.png" "$kept-a.png"; cp "$work/subtitles-b.png" "$kept-b.png"
  fail "the subtitles did not change (shots: $kept-a.png, $kept-b.png)"
}

play_episode 0
wait_for "player engine: $engine" 5
wait_for "player tracks ($engine): audio [^ ]* en.* default | subtitle off" 20
key t
wait_for "focus: audioTrackListRow0" 10
key Down
wait_for "focus: audioTrackListRow1" 5
key Return
wait_for "player tracks: chosen audio [^ ]* fr" 5
wait_for "player tracks (.*): audio [^ ]* fr" 10
key Right
wait_for "focus: subtitleTrackListRow" 5
press_until Up subtitleTrackListRow0 4
key Down
wait_for "focus: subtitleTrackListRow1" 5
key Return
wait_for "player tracks: chosen subtitle [^ ]* en" 5
wait_for "player tracks (.*): audio [^ ]* fr.* | subtitle [^ ]* en" 10
if [ -n "${KIVO_E2E_SHOT:-}" ]; then sleep 1; shot "$KIVO_E2E_SHOT"; fi
key Escape
wait_for "focus: \(mediaPlaybackFocus\|upNextCard\)$" 5
leave_player 0
grep -q 'trackChoice.series.two-tongues' "$prefs" || fail "the choice was not kept in the preferences"
echo "episode 1: French audio and English subtitles chosen, selected by the engine"

# The next episode starts with both.
play_episode 1
wait_for "player tracks: applying audio " 10
wait_for "player tracks (.*): audio [^ ]* fr.* | subtitle [^ ]* en" 20
# The chooser opens on the selected audio: the French row, drawn.
key t
wait_for "focus: audioTrackListRow1" 10
check_focus_drawn audioTrackListRow1
key Escape
wait_for "focus: \(mediaPlaybackFocus\|upNextCard\)$" 5
leave_player 1
echo "episode 2: started with French audio and English subtitles"

# The first episode opened again, too.
key Left
play_episode 0
wait_for "player tracks (.*): audio [^ ]* fr.* | subtitle [^ ]* en" 20
check_subtitles_change
echo "episode 1 again: French audio and English subtitles"

# Up next: the episode plays to its end, the card for the next one comes up
# with the focus, and select plays it: with both choices again.
wait_for "player: up next card: " 60
wait_for "focus: upNextCard" 10
check_focus_drawn upNextCard
mark
key Return
wait_for "player: up next plays .* (selected)" 10
wait_for "player: playing" 60
wait_for "player tracks (.*): audio [^ ]* fr.* | subtitle [^ ]* en" 30
check_subtitles_change
key Escape
wait_for "focus: episodeTile" 10
echo "up next: episode 2 played on with French audio and English subtitles"
