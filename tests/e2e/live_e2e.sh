#!/usr/bin/env bash
# End to end on the virtual display, keyboard only, with the demo service's
# live channels: "Live" → the first channel → its feed chooser → the first
# feed plays. The service then breaks the channel (503) for 20 s (a shorter
# break the engine's buffer rides out): the player shows its numbered retry
# notices and the picture comes back without a key pressed. A stall of 30 s
# (the playlist stops advancing) is survived too. Escape
# leaves the player. Then the listing with faults (5xx, not JSON, dropped,
# slow): the retry panel (or the empty view), recovery on their buttons.
# Arguments: kivo-tv, kivo-demo-service, the media folder, and the engine
# ("builtin" or "mpv").
set -euo pipefail
app=$1
service=$2
export KIVO_E2E_MEDIA=$3
engine=${4:-builtin}
source "$(dirname "${BASH_SOURCE[0]}")/journey.sh"

channel=kivo-sports-24-7
start_service
for _ in $(seq 1 3000); do grep -q "media ready" "$work/service.log" && break; sleep 0.1; done
grep -q "media ready" "$work/service.log" || { echo "the demo media were not made"; exit 1; }

# The engine preference, as the account page stores it.
mkdir -p "$work/config/Kivo/kivo-tv"
printf '[General]\nkivo_preferred_player=%s\n' "$engine" >"$work/config/Kivo/kivo-tv/preferences.ini"
export QT_LOGGING_RULES="kivo.gates.info=true;kivo.ui.debug=true;kivo.app.info=true;kivo.screens.debug=true;kivo.playback.info=true"
start_app
sign_in_fresh premium@kivo.test KivoPremium-2024

mark
key Down Down
wait_for "focus: shellEntry_Live" 5
key Return
wait_for "shell page: Live" 5
wait_for "live centre shows: List" 20
# Into the page, down the list past the match tiles to the first channel.
key Right
for _ in $(seq 1 12); do
  [ "$(count "focus: liveChannel0$")" -ge 1 ] && break
  key Down
done
wait_for "focus: liveChannel0$" 5
check_focus_drawn liveChannel0
key Return
wait_for "feeds: [0-9]* for Kivo Sports 24/7" 20
wait_for "focus: feedOption0$" 5
key Return
wait_for "live: started on" 30
# The engine chosen on the account page is the one that plays.
expected="the built-in engine"; [ "$engine" = mpv ] && expected="the mpv-based engine"
[ "$(count "live: started on $expected")" -ge 1 ] || fail "the live player did not start on $expected"
wait_for "live: picture" 40
check_picture_changes

play_through() { # fault kind, seconds, notices at least
  mark
  live_fault "$channel=$1:$2"
  for n in $(seq 1 "$3"); do wait_for "live: retry $n/5" 60; done
  wait_for "live: starting (retry)" 30
  # Recovered by itself: a start after the fault's window, and its picture.
  wait_for "live: picture" 90
  [ "$(count "live: gave up")" -eq 0 ] || fail "the player gave up"
}
play_through break 20 3

# A stall of 30 s: the engine either rides it out (it waits on the frozen
# playlist and goes on when it moves) or the watchdogs retry; either way the
# player does not give up, and a retry ends with the picture.
mark
live_fault "$channel=stall:30"
sleep 50
[ "$(count "live: gave up")" -eq 0 ] || fail "the player gave up on a stall"
if [ "$(count "live: retry 1/5")" -ge 1 ]; then
  wait_for "live: starting (retry)" 30
  wait_for "live: picture" 90
fi
# Either way the picture moves again.
check_picture_changes

mark
key Escape
wait_for "live: closed" 10
wait_for "focus: liveChannel0$" 10

# The listing's faults through the header's Refresh: a failure shows the
# retry panel with the service's message (or the fixed text) and Retry
# brings the list back; a body that is not JSON is no failure but an empty
# listing, whose own Refresh brings the list back.
for _ in $(seq 1 12); do
  [ "$(count "focus: liveRefresh$")" -ge 1 ] && break
  key Up
done
wait_for "focus: liveRefresh$" 5
# (The network layer tries a dropped request again by itself: the rule drops
# several, and Retry is pressed until the list is back.)
for case in "status:503,times=1 Failed retryButton" "malformed-json,times=1 Empty liveEmptyRefresh" \
            "drop,times=4 Failed retryButton" "slow:30000,times=1 Failed retryButton"; do
  read -r rule area control <<<"$case"
  mark
  curl -sk -X POST "https://127.0.0.1:47443/admin/faults" -d "{\"rule\": \"/api/v1/live=$rule\"}" \
    >/dev/null || fail "could not add the fault $rule"
  key Return
  wait_for "live centre shows: $area" 60
  wait_for "focus: $control$" 10
  for _ in 1 2 3 4; do
    key Return
    sleep 3
    [ "$(count "live centre shows: List")" -ge 1 ] && break
  done
  wait_for "live centre shows: List" 30
  wait_for "focus: liveRefresh$" 10
done
echo "live journey passed on the $engine engine"
