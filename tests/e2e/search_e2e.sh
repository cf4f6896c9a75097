#!/usr/bin/env bash
# End to end on the virtual display, keyboard only: "Search" puts focus in
# the field; part of a title typed quickly is searched once, after the pause;
# Down reaches the grid, Enter opens the title's detail page and Escape comes
# back to the same card. With the service failing, typing more keeps the
# results; a slow answer to an earlier text never replaces a later one's.
# Focus and pages are read from the app's log categories.
set -euo pipefail
app=$1
service=$2
source "$(dirname "${BASH_SOURCE[0]}")/journey.sh"

start_service
export QT_LOGGING_RULES="kivo.gates.info=true;kivo.ui.debug=true;kivo.app.info=true;kivo.screens.debug=true"
start_app
sign_in_fresh premium@kivo.test KivoPremium-2024

key Down
wait_for "focus: shellEntry_Search" 5
mark
key Return
wait_for "shell page: Search" 5
wait_for "search shows: Idle" 5
wait_for "focus: searchField" 5

# Typed quickly: one search, after the pause.
mark
xdotool type --delay 60 "harb"
wait_for "search sent: harb" 5
wait_for "search shows: Grid" 20
wait_for "search: [0-9]* results for \"harb\"" 5
sleep 1
[ "$(count "search sent:")" -eq 1 ] || fail "expected one search, got $(count "search sent:")"
first=$(tail -n +"$since" "$work/app.log" | grep -o "search title: .*" | sed -n 2p | cut -d' ' -f3-)

# Down into the grid; the second card opens its detail page.
key Down
wait_for "focus: searchCard_0" 5
check_focus_drawn searchCard_0
key Right
wait_for "focus: searchCard_1" 5
mark
key Return
wait_for "search opens: " 5
slug=$(tail -n +"$since" "$work/app.log" | grep -o "search opens: .*" | head -1 | cut -d' ' -f3)
wait_for "page: detail $slug" 5
wait_for "detail $slug shows: Ready" 20
grep -q "detail $slug: \"$first\"" "$work/app.log" || fail "the detail page of \"$first\""
mark
key Escape
wait_for "focus: searchCard_1" 10
check_focus_drawn searchCard_1

# The service fails: typing more keeps the results on screen.
curl -sk -X POST "https://127.0.0.1:47443/admin/faults" -d '{"rule": "/api/v1/search*=status:503"}' \
  >/dev/null || fail "could not add the fault rule"
mark
key Up
wait_for "focus: searchField" 5
xdotool type --delay 60 "o"
wait_for "search sent: harbo" 5
wait_for "search failed (results kept)" 20
[ "$(count "search shows:")" -eq 0 ] || fail "the results left the screen"
curl -sk -X DELETE "https://127.0.0.1:47443/admin/faults" >/dev/null || fail "could not clear the fault rules"

# The connection drops without an answer: the results stay too.
curl -sk -X POST "https://127.0.0.1:47443/admin/faults" -d '{"rule": "/api/v1/search*=drop"}' \
  >/dev/null || fail "could not add the fault rule"
mark
key BackSpace
wait_for "search sent: harb$" 5
wait_for "search failed (results kept)" 40
[ "$(count "search shows:")" -eq 0 ] || fail "the results left the screen"
curl -sk -X DELETE "https://127.0.0.1:47443/admin/faults" >/dev/null || fail "could not clear the fault rules"

# A slow answer to "harbor" comes after the answer to the later "harb".
curl -sk -X POST "https://127.0.0.1:47443/admin/faults" -d '{"rule": "/api/v1/search/all=slow:3000,times=1"}' \
  >/dev/null || fail "could not add the fault rule"
mark
xdotool type --delay 60 "or"
wait_for "search sent: harbor" 5
key BackSpace BackSpace
wait_for "search sent: harb$" 5
wait_for "search: [0-9]* results for \"harb\"" 10
sleep 4
[ "$(count "results for \"harbor\"")" -eq 0 ] || fail "the slow earlier search replaced the later one"
[ "$(count "search shows:")" -eq 0 ] || fail "the results left the screen"

# Left at the start of the text goes back to the sidebar.
mark
key Home Left
wait_for "focus: shellEntry_Search" 5
check_focus_drawn shellEntry_Search
echo "search driven by keyboard: one search after the pause, detail and back, failures keep the results, no stale results"
