#!/usr/bin/env bash
# End to end on the virtual display: the home request fails in each of the
# demo service's ways (an error status, malformed JSON, invalid UTF-8, a
# dropped connection, an answer slower than the client's time-out). Each
# start of the app shows the shell with "Home" focused and the home page's
# error view with the failure's text; the sidebar still works. Read from the
# app's log.
set -euo pipefail
app=$1
service=$2
source "$(dirname "${BASH_SOURCE[0]}")/journey.sh"


start_service
export QT_LOGGING_RULES="kivo.gates.info=true;kivo.ui.debug=true;kivo.app.info=true;kivo.screens.debug=true"
start_app
sign_in_fresh premium@kivo.test KivoPremium-2024
wait_for "home shows: List" 30
stop_app

# The session is kept: each start goes straight to the shell.
for mode in status:503 malformed-json invalid-utf8 drop slow:30000; do
  clear_fault_rules
  fault_rule "/api/v1/home=$mode"
  start_app
  wait_for "auth gate: Shell" 40
  wait_for "focus: shellEntry_Home" 10
  wait_for "home shows: Failed" 40
  text=$(grep -o "home: the feed failed: .*" "$work/app.log" | head -1 | cut -d: -f3- | sed 's/^ //')
  [ -n "$text" ] || fail "$mode: no failure text"
  [ "$(count "home shows: List")" -eq 0 ] || fail "$mode: rows shown"
  # The sidebar still leads on.
  key Down
  wait_for "focus: shellEntry_Search" 5
  wait_for "focus rect: shellEntry_Search " 5
  check_focus_drawn shellEntry_Search
  echo "home with $mode: \"$text\""
  stop_app
done
clear_fault_rules
