#!/usr/bin/env bash
# End to end on the virtual display, keyboard only. The premium viewer has
# 45 films and 2 adult films saved (adult mode off: the adult ones are hidden
# and the page says so). The first page fails: "Try Again" brings the grid.
# Each fault of the list's path on "Refresh" (a 5xx, a dropped connection,
# invalid UTF-8, malformed JSON, a slow answer) leaves the page, and the next
# "Refresh" recovers. A further page that fails keeps the titles and the
# focus and offers "Retry" in the grid. Focus and pages are read from the
# app's log categories.
set -euo pipefail
app=$1
service=$2
seed=$3
source "$(dirname "${BASH_SOURCE[0]}")/journey.sh"
list=/api/v1/user/watch-later

"$seed" "$work/data" premium@kivo.test 45 2 >"$work/saved" || { echo "seeding the list failed"; exit 1; }
# The first page of the list fails once.
start_service --fault "$list=status:503,times=1"
export QT_LOGGING_RULES="kivo.gates.info=true;kivo.ui.debug=true;kivo.app.info=true;kivo.screens.debug=true"
start_app
sign_in_fresh premium@kivo.test KivoPremium-2024

fault() { # mode for the list's path, [times; "all" until clear_faults]
  local times=",times=${2:-1}"
  [ "${2:-}" = all ] && times=""
  curl -sk -X POST "https://127.0.0.1:47443/admin/faults" -d "{\"rule\": \"$list=$1$times\"}" \
    >/dev/null || fail "could not add the fault rule $1"
}
clear_faults() { curl -sk -X DELETE "https://127.0.0.1:47443/admin/faults" >/dev/null || fail "could not clear the faults"; }
last_focus() { tail -n +"$since" "$work/app.log" | grep -o "focus: .*" | tail -1; }

key Down Down Down Down Down
wait_for "focus: shellEntry_Watch Later" 5
key Return
wait_for "shell page: WatchLater" 5
wait_for "watch later shows: Failed" 20
key Right
wait_for "focus: retryButton" 5
mark
key Return
wait_for "watch later shows: Grid" 20
wait_for "focus: watchLaterCard_0" 5
check_focus_drawn watchLaterCard_0
wait_for "watch later adult note: shown" 5
# Page 1 shows 18 titles; the grid's end is in reach, so page 2 follows.
wait_for "watch later: 38 titles" 20
# The newest film first; the adult films (saved last) are not shown.
newest=$(sed -n 45p "$work/saved")
[ "$(grep "watch later title: " "$work/app.log" | head -1)" = "kivo.screens: watch later title: $newest" ] ||
  fail "the newest film is not first"
[ "$(count "watch later title: $(sed -n 46p "$work/saved")")" -eq 0 ] || fail "an adult film is shown"

# "Refresh" in the header.
press_until Up refreshButton 30

# Each fault leaves the page with its titles and the failure in the header
# (an answer that is not JSON too); the next Refresh recovers.
# The network layer sends a GET again when a kept-alive connection closes
# without an answer: the drop lasts until the failure shows.
for rule in "status:500" "drop all" "invalid-utf8" "malformed-json"; do
  mark
  fault $rule
  key Return
  wait_for "watch later error (header): " 30
  clear_faults
  [ "$(count "watch later shows:")" -eq 0 ] || fail "$rule changed the page"
  [ "$(count "watch later: [0-9]* titles")" -eq 0 ] || fail "$rule changed the titles"
  [ "$(last_focus)" = "" ] || fail "focus moved after $rule: $(last_focus)"
  mark
  key Return
  wait_for "watch later error: none" 20
  wait_for "watch later refresh: enabled" 20
  wait_for "watch later: 38 titles" 20
done
grep -q "watch later error (header): Network error" "$work/app.log" || fail "the dropped connection's message"
grep -q "watch later error (header): Something went wrong. Please try again." "$work/app.log" ||
  fail "the undecodable answer's message"

# A slow answer: Refresh is disabled meanwhile and a second press sends nothing.
mark
fault slow:3000
gets=$(grep -c "GET $list" "$work/service.log" || true)
key Return
wait_for "watch later refresh: disabled" 5
key Return
wait_for "watch later refresh: enabled" 20
wait_for "watch later: 38 titles" 20
[ "$(grep -c "GET $list" "$work/service.log")" -eq $((gets + 2)) ] || fail "Refresh while loading sent a request"
[ "$(count "watch later error")" -eq 0 ] || fail "the slow answer failed"

# A further page that fails: down the grid until the list's end asks for
# page 3, which fails; the titles and the focus stay.
fault status:500
mark
for _ in $(seq 1 12); do
  [ "$(count "watch later tail: LoadMoreFailed")" -ge 1 ] && break
  key Down
done
wait_for "watch later tail: LoadMoreFailed" 20
held=$(last_focus)
case "$held" in "focus: watchLaterCard_"*) ;; *) fail "focus is on $held" ;; esac
sleep 1
[ "$(last_focus)" = "$held" ] || fail "the failed page moved the focus to $(last_focus)"
[ "$(count "watch later: [0-9]* titles")" -eq 0 ] || fail "the failed page changed the titles"
wait_for "watch later error (header): " 5

# "Retry" sits after the last title.
mark
for _ in $(seq 1 20); do
  [ "$(count "focus: retryMoreButton$")" -ge 1 ] && break
  if [ "$(count "focus: watchLaterCard_3[6-7]$")" -ge 1 ]; then key Right; else key Down; fi
done
wait_for "focus: retryMoreButton" 5
mark
key Return
wait_for "focus: watchLaterCard_37" 5
wait_for "watch later: 45 titles" 20
wait_for "watch later tail: None" 5
[ "$(count "focus: ")" -eq 1 ] || fail "focus moved after Retry: $(last_focus)"
[ "$(count "watch later adult note: none")" -eq 0 ] || fail "the adult note went"
echo "watch later driven by keyboard: failed first page and Try Again, faults on Refresh, failed further page and Retry"
