# Shared steps of the screenshot scripts: the demo service and the app
# under the test environment's virtual display, keys by xdotool, pictures
# of the app's window by ffmpeg. Source it from a script that runs inside
# scripts/test-env.sh.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${KIVO_BUILD:-$here/build/dev}
out=${KIVO_SCREENSHOTS:-$here/docs/screenshots}
work=$(mktemp -d)
app_pid=""; service_pid=""
mkdir -p "$out"
shots_cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap shots_cleanup EXIT

start_service() { # extra service arguments
  # Another run on this machine may hold the service's fixed port a while.
  for _ in $(seq 1 600); do ss -ltn | grep -q ':47443 ' || break; sleep 1; done
  "$build/service/kivo-demo-service" --data-dir "$work/data" --media-dir "$work/media" "$@" \
    >"$work/service.out" 2>"$work/service.log" &
  service_pid=$!
  for _ in $(seq 1 600); do grep -q ready "$work/service.out" 2>/dev/null && return 0; sleep 0.1; done
  echo "demo service did not start"; cat "$work/service.log"; exit 1
}

# A script may add log categories it waits on in `more_log_rules`.
start_app() {
  export QT_LOGGING_RULES="kivo.gates.info=true;kivo.ui.debug=true;kivo.app.info=true${more_log_rules:-}"
  : >"$work/app.log"
  "$build/src/kivo-tv" >"$work/app.out" 2>"$work/app.log" &
  app_pid=$!
}

stop_app() { kill "$app_pid" 2>/dev/null || true; wait "$app_pid" 2>/dev/null || true; app_pid=""; }

wait_log() { # pattern, seconds, [how many times, 1]
  for _ in $(seq 1 $(( $2 * 10 ))); do
    [ "$(grep -c -- "$1" "$work/app.log" || true)" -ge "${3:-1}" ] && return 0
    sleep 0.1
  done
  echo "timed out waiting for: $1"; cat "$work/app.log"; exit 1
}

key() { xdotool key --delay 80 "$@"; sleep 0.3; }

sign_in() { # email, password, [nth sign-in of this run, 1]
  local nth=${3:-1}
  wait_log "auth gate: Login" 30 "$nth"
  sleep 1
  local win
  win=$(xdotool search --sync --name "^Kivo TV$" | head -1)
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  key ctrl+a; xdotool type --delay 20 "$1"
  key Tab
  key ctrl+a; xdotool type --delay 20 "$2"
  key Return
  wait_log "auth gate: Shell" 40 "$nth"
}

# The item the app's log names as focused last.
last_focus() { grep -o "focus: .*" "$work/app.log" | tail -n 1 | cut -d' ' -f2; }
# Presses the key until the focused item is the named one (at most n presses).
key_until() { # key, objectName, n
  for _ in $(seq 1 "$3"); do
    [ "$(last_focus)" = "$2" ] && return 0
    key "$1"
  done
  [ "$(last_focus)" = "$2" ] || { echo "$1 did not reach $2"; cat "$work/app.log"; exit 1; }
}
# From the sidebar with "Account" shown: into the page, down to "Sign Out"
# and select it.
sign_out_here() {
  key Right
  key_until Down signOutTile 6
  key Return
}

# A picture of the app's window: shot NAME (written to docs/screenshots/NAME.png).
shot() {
  sleep "${2:-1}"
  local win x y w h
  win=$(xdotool search --name "^Kivo TV$" | head -1)
  eval "$(xdotool getwindowgeometry --shell "$win")"
  x=$X; y=$Y; w=$WIDTH; h=$HEIGHT
  ffmpeg -loglevel error -y -f x11grab -draw_mouse 0 -video_size "${w}x${h}" -i "${DISPLAY}+${x},${y}" -frames:v 1 "$out/$1.png"
  echo "wrote $out/$1.png"
}
