# Shared steps of the keyboard journeys: the demo service and kivo-tv on the
# virtual display, keys by xdotool, and waits on the app's log. Source it
# after setting `app` and `service`.
work=$(mktemp -d)
app_pid=""; service_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# With KIVO_E2E_MEDIA set, the service plays the media made in that folder.
# The service's ports are fixed (the app's build names them): another
# journey on this machine holds them until it ends and may take them again
# between two of ours, so the start waits and tries again.
start_service() { # extra service arguments
  local media=(--no-media --media-dir "$work/media")
  [ -n "${KIVO_E2E_MEDIA:-}" ] && media=(--media-dir "$KIVO_E2E_MEDIA")
  for _ in $(seq 1 20); do
    for _ in $(seq 1 600); do ss -ltn | grep -q ':47443 ' || break; sleep 1; done
    "$service" "${media[@]}" --data-dir "$work/data" "$@" \
      >"$work/service.out" 2>"$work/service.log" &
    service_pid=$!
    for _ in $(seq 1 100); do grep -q ready "$work/service.out" 2>/dev/null && return 0; sleep 0.1; done
    kill "$service_pid" 2>/dev/null || true; wait "$service_pid" 2>/dev/null || true; service_pid=""
    sleep $((RANDOM % 5 + 1))
  done
  echo "demo service did not start"; cat "$work/service.log"; exit 1
}

start_app() {
  export XDG_CONFIG_HOME="$work/config"
  "$app" >"$work/app.out" 2>"$work/app.log" &
  app_pid=$!
}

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
# Presses the key until the focus log names the item (at most n presses).
press_until() { # key, objectName, n
  for _ in $(seq 1 "$3"); do
    [ "$(count "focus: $2$")" -ge 1 ] && return 0
    key "$1"
  done
  [ "$(count "focus: $2$")" -ge 1 ] || fail "$1 did not reach $2"
}
# From the sidebar with "Account" shown: into the page, down to "Sign Out"
# and select it.
sign_out_here() {
  key Right
  press_until Down signOutTile 6
  key Return
}
sign_in() { # email, password
  sleep 1 # the e-mail field takes focus after the first frame
  win=$(xdotool search --sync --name "^Kivo TV$" | head -1)
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  key ctrl+a; xdotool type --delay 20 "$1"
  key Tab
  key ctrl+a; xdotool type --delay 20 "$2"
  key Return
}
# Signs out a session kept in the keychain by an earlier run, signs in and
# waits for the shell with "Home" focused.
sign_in_fresh() { # email, password
  wait_for "auth gate: \(Login\|Shell\)" 30
  if grep -q "auth gate: Shell" "$work/app.log"; then
    wait_for "focus: shellEntry_Home" 10
    mark
    press_until Down shellEntry_Account 8
    key Return
    wait_for "shell page: Account" 5
    sign_out_here
    wait_for "auth gate: Login" 20
  fi
  mark
  sign_in "$1" "$2"
  wait_for "auth gate: Shell" 40
  wait_for "focus: shellEntry_Home" 10
}
