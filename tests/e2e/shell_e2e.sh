#!/usr/bin/env bash
# End to end on the virtual display, keyboard only: the premium viewer moves
# along the sidebar, opens "Live", enters the page area and comes back to
# the same entry, signs out from "Account"; the free viewer sees no
# "X Movies" and "Account" seventh. Focus and pages are read from the app's
# log categories, not from pixels.
set -euo pipefail
app=$1
service=$2
work=$(mktemp -d)
app_pid=""; service_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$service" --no-media --data-dir "$work/data" --media-dir "$work/media" >"$work/service.out" 2>"$work/service.log" &
service_pid=$!
for _ in $(seq 1 100); do grep -q ready "$work/service.out" 2>/dev/null && break; sleep 0.1; done
grep -q ready "$work/service.out" || { echo "demo service did not start (is port 47443 taken?)"; cat "$work/service.log"; exit 1; }

export XDG_CONFIG_HOME="$work/config"
export QT_LOGGING_RULES="kivo.gates.info=true;kivo.ui.debug=true;kivo.app.info=true"

"$app" >"$work/app.out" 2>"$work/app.log" &
app_pid=$!

fail() { echo "FAILED: $*"; echo "--- app log"; cat "$work/app.log"; exit 1; }
# Lines are counted from the last mark on.
since=1
mark() { since=$(( $(wc -l <"$work/app.log") + 1 )); }
count() { tail -n +"$since" "$work/app.log" | grep -c -- "$1" || true; }
# Waits until the log holds at least n lines matching the pattern.
wait_count() { # pattern, n, seconds
  for _ in $(seq 1 $(( $3 * 10 ))); do
    [ "$(count "$1")" -ge "$2" ] && return 0
    kill -0 "$app_pid" 2>/dev/null || fail "kivo-tv exited"
    sleep 0.1
  done
  fail "timed out waiting for $2 x: $1"
}
wait_for() { wait_count "$1" 1 "$2"; }
key() { xdotool key --delay 80 "$@"; sleep 0.3; }
sign_in() { # email, password
  sleep 1 # the e-mail field takes focus after the first frame
  win=$(xdotool search --sync --name "^Kivo TV$" | head -1)
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  key ctrl+a; xdotool type --delay 20 "$1"
  key Tab
  key ctrl+a; xdotool type --delay 20 "$2"
  key Return
}

# A session kept in the keychain by an earlier run is signed out first.
wait_for "auth gate: \(Login\|Shell\)" 30
if grep -q "auth gate: Shell" "$work/app.log"; then
  wait_for "focus: shellEntry_Home" 10
  mark
  key Down Down Down Down Down Down Return
  wait_for "shell page: Account" 5
  key Right Return
  wait_for "auth gate: Login" 20
fi

mark
sign_in premium@kivo.test KivoPremium-2024
wait_for "auth gate: Shell" 40
wait_for "focus: shellEntry_Home" 10

# Down moves along the entries without switching pages.
key Down
wait_for "focus: shellEntry_Search" 5
key Down
wait_for "focus: shellEntry_Live" 5
[ "$(count "shell page:")" -eq 0 ] || fail "focusing an entry switched the page"

# Enter on "Live" switches the page.
key Return
wait_for "shell page: Live" 5

# Right enters the page area; Left comes back to the same entry.
key Right
wait_for "focus: pageHeading" 5
key Left
wait_count "focus: shellEntry_Live" 2 5

# To "Account", into its page, and sign out from there.
key Down Down Down Down
wait_for "focus: shellEntry_Account" 5
key Return
wait_for "shell page: Account" 5
key Right
wait_for "focus: signOutTile" 5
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
