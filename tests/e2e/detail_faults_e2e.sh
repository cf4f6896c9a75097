#!/usr/bin/env bash
# End to end on the virtual display, keyboard only: the detail, season and
# actor requests fail in each of the demo service's ways (an error status,
# a dropped connection, invalid UTF-8, a slow answer);
# every page shows its failure with "Retry" and recovers by it. A title the
# service does not know shows "not found"; a failing watch-later toggle
# leaves the list as it was and says so. Read from the app's log.
set -euo pipefail
app=$1
service=$2
source "$(dirname "${BASH_SOURCE[0]}")/journey.sh"


for _ in $(seq 1 600); do ss -ltn | grep -q ':47443 ' || break; sleep 1; done
start_service
export QT_LOGGING_RULES="kivo.gates.info=true;kivo.ui.debug=true;kivo.app.info=true;kivo.screens.debug=true"
start_app
sign_in_fresh premium@kivo.test KivoPremium-2024
key Down Down Down
wait_for "focus: shellEntry_Movies" 5
key Return
wait_for "library Movies shows: Grid" 20
key Right
press_until Up libraryCard_0 4

# The detail answers 500 once: "Retry" brings it.
fault_rule "/api/v1/content/voices-in-the-static=status:500,times=1"
mark
key Return
wait_for "detail voices-in-the-static shows: Failed" 20
wait_for "focus: retryButton" 5
key Return
wait_for "detail voices-in-the-static shows: Ready" 20
echo "detail: 500, then Retry"

# The actor's connection drops (every time: the network layer sends a
# request again once when a kept-alive connection closes) until cleared.
fault_rule "/api/v1/actors/*=drop"
mark
for _ in $(seq 1 12); do
  [ "$(count "focus: castTile")" -ge 1 ] && break
  key Down
done
press_until Left castTile0 4
key Return
wait_for "actor .* shows: Failed" 30
wait_for "focus: retryButton" 5
clear_fault_rules
key Return
wait_for "actor .* shows: Ready" 20
echo "actor: dropped connection, then Retry"
key Escape
wait_for "focus: castTile0" 5
key Escape
wait_for "focus: libraryCard_0" 5

# Invalid UTF-8 in the second title's detail, then a failing watch-later add.
fault_rule "/api/v1/content/prism=invalid-utf8,times=1"
mark
key Right
wait_for "focus: libraryCard_1" 5
key Return
wait_for "detail prism shows: Failed" 20
wait_for "focus: retryButton" 5
key Return
wait_for "detail prism shows: Ready" 20
press_until Up playButton 3
key Right
wait_for "focus: watchLaterButton" 5
fault_rule "/api/v1/user/watch-later=status:500,times=1"
mark
key Return
wait_for "detail prism: watch later failed: " 20
[ "$(count "watch later done")" -eq 0 ] || fail "the failed add was listed"
mark
key Return
wait_for "detail prism: watch later done: Added to Watch Later." 20
key Return
wait_for "detail prism: watch later done: Removed from Watch Later." 20
echo "detail: invalid UTF-8, then Retry; watch later: a failed add changes nothing"
key Escape
wait_for "focus: libraryCard_1" 5

# A title the service does not know.
fault_rule "/api/v1/content/the-silent-harbor=status:404,times=1"
mark
key Right
wait_for "focus: libraryCard_2" 5
key Return
wait_for "detail the-silent-harbor shows: NotFound" 20
key Escape
wait_for "focus: libraryCard_2" 5
echo "detail: not found"

# A series whose detail is slow and whose fetched season fails once.
fault_rule "/api/v1/content/the-quiet-precinct=slow:2500,times=1"
fault_rule "/api/v1/seasons/*=status:502,times=1"
mark
for _ in $(seq 1 4); do
  [ "$(count "focus: shellEntry_")" -ge 1 ] && break
  key Left
done
press_until Down shellEntry_Series 3
key Return
wait_for "library Series shows: Grid" 20
mark
key Right
press_until Up libraryCard_0 4
key Right
wait_for "focus: libraryCard_1" 5
mark
key Return
wait_for "page: detail the-quiet-precinct" 5
sleep 1
[ "$(count "detail the-quiet-precinct shows: Ready")" -eq 0 ] || fail "the slow answer came early"
wait_for "detail the-quiet-precinct shows: Ready" 20
wait_for "focus: seasonChip0" 5
key Right Return
wait_for "season 2 shows: Failed" 20
key Down
wait_for "focus: retryButton" 5
key Return
wait_for "season 2 shows: Grid" 20
echo "series: slow detail, failed season, then Retry"
