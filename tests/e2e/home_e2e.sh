#!/usr/bin/env bash
# End to end on the virtual display, keyboard only, against the demo service
# with its media: after signing in, Home shows its rows; Right enters the
# page, Right moves along a row and Down to the next; a movie of the first
# row opens its detail page and plays for about 40 s; back on Home the
# "Resume Watching" card shows that title with its percentage, and Enter on
# it plays the title again from where it was left. Pages, focus and
# playback are read from the app's log.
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
start_app
sign_in_fresh premium@kivo.test KivoPremium-2024

# Home is what the shell shows first, with its rows.
wait_for "page: home" 10
wait_for "home shows: List" 30
wait_for "home rows: Trending Now, " 5
[ "$(count "home resume card: shown")" -eq 0 ] || fail "a resume card before anything was watched"
echo "home: $(grep -o 'home rows: .*' "$work/app.log" | tail -1)"

# Right from the sidebar enters the page; along the first row, down to the
# second and back up.
mark
key Right
wait_for "focus: homeCard0_0$" 5
check_focus_drawn homeCard0_0
key Right
wait_for "focus: homeCard0_1$" 5
key Down
wait_for "focus: homeCard1_[0-9]*$" 5
key Up
wait_for "focus: homeCard0_[0-9]*$" 5
card=$(tail -n +"$since" "$work/app.log" | grep -o "focus: homeCard0_[0-9]*$" | tail -1 | cut -d' ' -f2)
echo "home: Right along the first row, Down to the second, Up back to $card"

# A movie of the first row: its detail page, Play, about 40 s of playback.
mark
key Return
wait_for "home opens: detail " 5
slug=$(tail -n +"$since" "$work/app.log" | grep -o "home opens: detail .*" | head -1 | cut -d' ' -f4)
wait_for "detail .* shows: Ready" 20
wait_for "focus: \(detailServer0\|playButton\)" 5
press_until Up playButton 3
mark
key Return
wait_for "player: playing" 60
wait_for "player: first position" 20
check_picture_changes
sleep 38
mark
key Escape
wait_for "focus: playButton" 10
echo "movie $slug: played for 40 s, back on its page"

# Back on Home (the page beneath took the entry when the player closed): the
# card of that title with its percentage.
key Escape
wait_for "focus: $card$" 10
wait_for "home resume card: shown " 10
line=$(tail -n +"$since" "$work/app.log" | grep -o "home resume card: shown .*" | tail -1)
percent=$(echo "$line" | grep -o "[0-9]*%$" | tr -d %)
[ -n "$percent" ] && [ "$percent" -ge 1 ] && [ "$percent" -le 94 ] || fail "no percentage: $line"
shown=${line#home resume card: shown }
shown=${shown% *}
[ "$(echo "$shown" | tr -cd '[:alnum:]' | tr '[:upper:]' '[:lower:]')" = "$(echo "$slug" | tr -cd '[:alnum:]')" ] ||
  fail "the card shows \"$shown\", not the title of $slug"
echo "home: $line"

# Up to the card; Enter resumes near 40 s.
mark
press_until Up resumeCard 3
check_focus_drawn resumeCard
mark
key Return
wait_for "home opens: player .* at [0-9]* ms" 5
at=$(tail -n +"$since" "$work/app.log" | grep -o "home opens: player .* at [0-9]* ms" | head -1 | awk '{print $(NF-1)}')
[ "$at" -ge 35000 ] && [ "$at" -le 60000 ] || fail "the card resumes at $at ms"
wait_for "player: start at $at ms" 10
wait_for "player: playing" 60
wait_for "player: first position" 20
first=$(tail -n +"$since" "$work/app.log" | grep -o "player: first position [0-9]*" | head -1 | awk '{print $NF}')
[ "$first" -ge $((at - 5000)) ] && [ "$first" -le $((at + 15000)) ] || fail "playback began at $first ms, not near $at"
echo "resume: the player starts at $at ms and first reports $first ms"
key Escape
wait_for "focus: resumeCard$" 10
echo "home journey: done"
