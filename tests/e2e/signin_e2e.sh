#!/usr/bin/env bash
# End to end on the virtual display: kivo-tv against the demo service on the
# build's own address, sign in with the premium demo account by keyboard
# only, reach the shell, quit, start again and land signed in.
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
export QT_LOGGING_RULES="kivo.gates.info=true"

start_app() {
  : >"$work/app.log"
  "$app" >"$work/app.out" 2>"$work/app.log" &
  app_pid=$!
}
wait_for() { # pattern, seconds
  for _ in $(seq 1 $(( $2 * 10 ))); do
    grep -q "$1" "$work/app.log" && return 0
    kill -0 "$app_pid" 2>/dev/null || { echo "kivo-tv exited"; cat "$work/app.log"; return 1; }
    sleep 0.1
  done
  echo "timed out waiting for: $1"; cat "$work/app.log"; return 1
}
# The app quits cleanly on SIGTERM and SIGINT: it says so and exits with 0.
stop_app() { # signal
  local status=0
  kill -"$1" "$app_pid"
  wait "$app_pid" || status=$?
  app_pid=""
  [ "$status" -eq 0 ] || { echo "kivo-tv exited with $status on SIG$1"; cat "$work/app.log"; exit 1; }
  grep -q "kivo-tv: quitting on SIG$1" "$work/app.log" || { echo "no quit line for SIG$1"; cat "$work/app.log"; exit 1; }
}

start_app
wait_for "auth gate: Login" 30
sleep 1 # the e-mail field takes focus after the first frame
win=$(xdotool search --sync --name "^Kivo TV$" | head -1)
xdotool windowfocus --sync "$win" 2>/dev/null || true
xdotool type --delay 20 "premium@kivo.test"
xdotool key Tab
xdotool type --delay 20 "KivoPremium-2024"
xdotool key Return
wait_for "auth gate: Preparing" 10
wait_for "auth gate: Shell" 40
stop_app TERM

start_app
wait_for "auth gate: Shell" 30
if grep -q "auth gate: Login" "$work/app.log"; then
  echo "the second start showed the login screen"; exit 1
fi
stop_app INT
echo "signed in, quit on SIGTERM, started again signed in, quit on SIGINT"
