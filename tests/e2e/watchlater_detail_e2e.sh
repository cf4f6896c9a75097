#!/usr/bin/env bash
# End to end on the virtual display, keyboard only: a film is added to the
# watch-later list on its detail page, the Watch Later page lists it, its
# card opens the same detail page, where it is removed; back on the page it
# is gone, and stays gone after "Refresh". Focus and pages are read from the
# app's log categories.
set -euo pipefail
app=$1
service=$2
source "$(dirname "${BASH_SOURCE[0]}")/journey.sh"

start_service
export QT_LOGGING_RULES="kivo.gates.info=true;kivo.ui.debug=true;kivo.app.info=true;kivo.screens.debug=true"
start_app
sign_in_fresh premium@kivo.test KivoPremium-2024

# Movies, the first title, its detail page.
key Down Down Down
wait_for "focus: shellEntry_Movies" 5
key Return
wait_for "library Movies shows: Grid" 20
film=$(grep -o "library Movies title: .*" "$work/app.log" | head -1 | cut -d' ' -f4-)
key Right
press_until Up libraryCard_0 4
mark
key Return
wait_for "page: detail " 5
wait_for "detail .* shows: Ready" 20
slug=$(tail -n +"$since" "$work/app.log" | grep -o "page: detail .*" | head -1 | cut -d' ' -f3)

# "Add to Watch Later" sits beside "Play".
wait_for "focus: " 5
press_until Up playButton 3
mark
key Right
wait_for "focus: watchLaterButton" 5
key Return
wait_for "detail $slug: watch later done: Added to Watch Later." 20
key Escape
wait_for "focus: libraryCard_0" 10

# The Watch Later page lists it.
mark
key Left
wait_for "focus: shellEntry_" 5
press_until Down "shellEntry_Watch Later" 4
key Return
wait_for "shell page: WatchLater" 5
wait_for "watch later shows: Grid" 20
wait_for "watch later: 1 titles" 5
wait_for "watch later title: $film" 5

# Its card opens the same detail page, where it is removed.
mark
key Right
press_until Down watchLaterCard_0 3
mark
key Return
wait_for "watch later opens: $slug" 5
wait_for "page: detail $slug" 5
wait_for "detail .* shows: Ready" 20
wait_for "focus: " 5
press_until Up playButton 3
key Right
wait_for "focus: watchLaterButton" 5
mark
key Return
wait_for "detail $slug: watch later done: Removed from Watch Later." 20
wait_for "watch later shows: Empty" 5

# Back on the page it is gone (with its card went the focus it had at the
# push; the first sidebar entry takes it), and "Refresh" asks the service again.
mark
key Escape
wait_for "focus: " 10
press_until Right refreshButton 3
mark
key Return
wait_for "watch later refresh: disabled" 5
wait_for "watch later refresh: enabled" 20
[ "$(count "watch later title: ")" -eq 0 ] || fail "the removed film came back"
[ "$(tail -n +"$since" "$work/app.log" | grep -o "watch later shows: .*" | tail -1)" = "watch later shows: Empty" ] ||
  fail "the page is not empty after Refresh"
[ "$(count "watch later error")" -eq 0 ] || fail "Refresh failed"
echo "watch later from the detail page: $film added, listed, opened, removed, gone after Refresh"
