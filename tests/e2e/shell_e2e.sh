#!/usr/bin/env bash
# End to end on the virtual display, keyboard only: the premium viewer moves
# along the sidebar, opens "Live", enters the page area and comes back to
# the same entry, signs out from "Account"; the free viewer sees no
# "X Movies" and "Account" seventh. Focus and pages are read from the app's
# log categories, and the focused tiles from screenshots.
set -euo pipefail
app=$1
service=$2
source "$(dirname "${BASH_SOURCE[0]}")/journey.sh"

start_service
export QT_LOGGING_RULES="kivo.gates.info=true;kivo.ui.debug=true;kivo.app.info=true"
start_app
sign_in_fresh premium@kivo.test KivoPremium-2024

# Down moves along the entries without switching pages.
check_focus_drawn shellEntry_Home
key Down
wait_for "focus: shellEntry_Search" 5
check_focus_drawn shellEntry_Search
key Down
wait_for "focus: shellEntry_Live" 5
[ "$(count "shell page:")" -eq 0 ] || fail "focusing an entry switched the page"

# Enter on "Live" switches the page.
key Return
wait_for "shell page: Live" 5

# Right enters the page area once it shows the list (while it loads there
# is nothing to enter); Left comes back to the same entry.
wait_for "live centre shows: List" 20
key Right
wait_for "focus: live\(Refresh\|Match0\)$" 20
check_focus_drawn
key Left
wait_count "focus: shellEntry_Live" 2 5

# To "Account", into its page, and sign out from there.
key Down Down Down Down
wait_for "focus: shellEntry_Account" 5
key Return
wait_for "shell page: Account" 5
key Right
press_until Down signOutTile 8
check_focus_drawn signOutTile
mark
key Return
wait_for "auth gate: Login" 20

# The free viewer: no "X Movies", "Account" seventh, "Home" again.
mark
sign_in free@kivo.test KivoFree-2024
wait_for "auth gate: Shell" 40
wait_for "focus: shellEntry_Home" 10
[ "$(count "shell entries: Home, Search, Live, Movies, Series, Watch Later, Account$")" -eq 1 ] \
  || fail "the free viewer's entries"
[ "$(count "X Movies")" -eq 0 ] || fail "the free viewer saw X Movies"
echo "shell driven by keyboard: entries, pages, page area and back, sign-out, free plan"
