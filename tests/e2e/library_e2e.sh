#!/usr/bin/env bash
# End to end on the virtual display, keyboard only: "Movies" whose first
# page fails shows "Retry"; after it the grid takes focus. A further page
# that fails offers "Try again" in the grid and keeps the titles; after it
# holding Down walks to the last row, and every title of the library arrived
# exactly once. Focus and pages are read from the app's log categories.
set -euo pipefail
app=$1
service=$2
source "$(dirname "${BASH_SOURCE[0]}")/journey.sh"

# The first movies page fails once.
start_service --fault "/api/v1/movies=status:503,times=1"
export QT_LOGGING_RULES="kivo.gates.info=true;kivo.ui.debug=true;kivo.app.info=true;kivo.screens.debug=true"
start_app
sign_in_fresh premium@kivo.test KivoPremium-2024

key Down Down Down
wait_for "focus: shellEntry_Movies" 5
key Return
wait_for "shell page: Movies" 5
wait_for "library Movies shows: Failed" 20
key Right
wait_for "focus: retryButton" 5

key Return
wait_for "library Movies shows: Grid" 20
wait_for "focus: libraryCard_0" 5
check_focus_drawn libraryCard_0

# Further pages fail until the rule is cleared (a scroll after a failure
# asks once more, and fails again).
curl -sk -X POST "https://127.0.0.1:47443/admin/faults" -d '{"rule": "/api/v1/movies=status:500"}' \
  >/dev/null || fail "could not add the fault rule"

# Down the first column; the page asked for near the end fails.
walk_down() { # until this card has focus
  for _ in $(seq 1 30); do
    [ "$(count "focus: $1$")" -ge 1 ] && return 0
    key Down
  done
  fail "Down did not reach $1"
}
walk_down libraryCard_18
wait_for "library Movies tail: LoadMoreFailed" 20
# The failed cell sits after the last title, in the same row.
key Right
wait_for "focus: libraryCard_19" 5
press_until Right tryAgainButton 10
[ "$(count "library Movies: 20 titles")" -eq 1 ] || fail "the loaded titles"
curl -sk -X DELETE "https://127.0.0.1:47443/admin/faults" >/dev/null || fail "could not clear the fault rules"
key Return
wait_for "focus: libraryCard_19" 5
wait_for "library Movies: 40 titles" 20
mark

# Holding Down walks the second column to the last row.
walk_down libraryCard_67
wait_for "library Movies tail: None" 20
key Down Down
[ "$(count "focus: libraryCard_\(6[89]\|[7-9][0-9]\)")" -eq 0 ] || fail "focus went past the last row"
[ "$(count "focus: libraryGrid\|focus: shellEntry")" -eq 0 ] || fail "focus left the grid"
# 68 movies in the demo catalogue: three full pages and one of eight.
[ "$(grep -c "library Movies: 68 titles" "$work/app.log")" -eq 1 ] || fail "the whole library"
grep -o "library Movies title: .*" "$work/app.log" | sort >"$work/titles"
[ "$(wc -l <"$work/titles")" -eq 68 ] || fail "expected 68 titles, got $(wc -l <"$work/titles")"
[ -z "$(uniq -d "$work/titles")" ] || fail "titles arrived twice: $(uniq -d "$work/titles")"
echo "library driven by keyboard: failed first page and Retry, failed further page and Try again, 68 titles once"
