# Shared steps of the keyboard journeys: the demo service and kivo-tv on the
# virtual display, keys by xdotool, and waits on the app's log. Source it
# after setting `app` and `service`.
work=$(mktemp -d)
app_pid=""; service_pid=""; quit_problem=""
# A journey that got to its end quits the app as a session manager would
# (stop_app): in the sanitizer suite its leak check runs at that exit, and
# a finding fails the journey. A journey that failed just ends it.
cleanup() {
  local status=$?
  if [ "$status" -eq 0 ] && [ -n "$app_pid" ]; then
    if ! quit_app; then
      echo "FAILED: $quit_problem"; echo "--- app log"; cat "$work/app.log"
      status=1
    fi
  fi
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  # A journey's own last step (teardown), once the programs have stopped.
  if declare -F teardown >/dev/null; then teardown || true; fi
  rm -rf "$work"
  exit "$status"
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
    # Both of its ports (API and media); a service that is still exiting
    # may hold one of them a little longer.
    for _ in $(seq 1 600); do ss -ltn | grep -qE ':(47443|47080) ' || break; sleep 1; done
    "$service" "${media[@]}" --data-dir "$work/data" "$@" \
      >"$work/service.out" 2>"$work/service.log" &
    service_pid=$!
    for _ in $(seq 1 100); do
      grep -q ready "$work/service.out" 2>/dev/null && return 0
      # It could not listen (the port was taken meanwhile): try again.
      kill -0 "$service_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$service_pid" 2>/dev/null || true; wait "$service_pid" 2>/dev/null || true; service_pid=""
    sleep $((RANDOM % 5 + 1))
  done
  echo "demo service did not start"; cat "$work/service.log"; exit 1
}

# The service's fault rules (README, "fault"), set and cleared from loopback.
admin=https://127.0.0.1:47443/admin
fault_rule() { # PATH=MODE[,times=N]
  curl -skf -X POST "$admin/faults" -d "{\"rule\": \"$1\"}" >/dev/null || fail "the service took no fault rule $1"
}
clear_fault_rules() { curl -skf -X DELETE "$admin/faults" >/dev/null || fail "could not clear the fault rules"; }
live_fault() { # CHANNEL=stall|break:SECONDS[,after=SECONDS]
  curl -skf -X POST "$admin/live-faults" -d "{\"rule\": \"$1\"}" >/dev/null || fail "the service took no live fault $1"
}
clear_live_faults() { curl -skf -X DELETE "$admin/live-faults" >/dev/null || fail "could not clear the live faults"; }

# Waits until the service's media are ready (the first run makes them with
# ffmpeg, which takes minutes).
wait_media_ready() {
  for _ in $(seq 1 3000); do grep -qs "media ready" "$work"/service.* && return 0; sleep 0.1; done
  echo "no media"; cat "$work/service.log"; exit 1
}

start_app() {
  export XDG_CONFIG_HOME="$work/config"
  # The log begins anew (appended to, so that a long run may empty it while
  # the app writes).
  : >"$work/app.log"
  since=1
  "$app" >"$work/app.out" 2>>"$work/app.log" &
  app_pid=$!
}

fail() { echo "FAILED: $*"; echo "--- app log"; cat "$work/app.log"; exit 1; }
# Quits the app by signal (SIGTERM by default): it says so, exits with 0
# within two minutes (a sanitizer build's leak check takes a while) and
# no sanitizer reported anything. quit_app returns 1 with what went wrong
# in quit_problem (in this shell: only it can wait for the app); stop_app
# fails the journey then.
quit_app() { # [signal]
  local signal=${1:-TERM} status=0
  [ -n "$app_pid" ] || return 0
  kill -"$signal" "$app_pid" 2>/dev/null || { quit_problem="kivo-tv was no longer running"; return 1; }
  for _ in $(seq 1 1200); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$app_pid" 2>/dev/null; then
    kill -KILL "$app_pid" 2>/dev/null || true
    quit_problem="kivo-tv did not quit within two minutes of SIG$signal"; return 1
  fi
  wait "$app_pid" || status=$?
  app_pid=""
  if grep -q -E "ERROR: AddressSanitizer|runtime error: " "$work/app.log"; then
    quit_problem="a sanitizer reported at exit"; return 1
  fi
  leaks_judged "$work/app.log" || return 1
  [ "$status" -ne 23 ] || [ -z "$leaks_forgiven" ] || status=0
  [ "$status" -eq 0 ] || { quit_problem="kivo-tv exited with $status on SIG$signal"; return 1; }
  grep -q "kivo-tv: quitting on SIG$signal" "$work/app.log" || { quit_problem="no quit line for SIG$signal"; return 1; }
}
stop_app() { quit_app "$@" || fail "$quit_problem"; }
# Leaks at exit in a log: the fast unwinder's stacks are judged
# (tests/sanitizers/leak-judge): one with a frame of ours fails (returns 1,
# with quit_problem), one wholly inside system libraries passes and sets
# leaks_forgiven, so the leak check's exit status, 23, counts as clean.
leaks_judged() { # log
  leaks_forgiven=""
  grep -q "ERROR: LeakSanitizer" "$1" || return 0
  [ -x "${KIVO_LEAK_JUDGE:-}" ] || { quit_problem="a leak at exit, and no leak judge to read it"; return 1; }
  "$KIVO_LEAK_JUDGE" "$KIVO_LEAK_ROOT" "$1" >"$work/leaks.txt" 2>&1 ||
    { quit_problem="a leak of ours at exit: $(cat "$work/leaks.txt")"; return 1; }
  cat "$work/leaks.txt"
  leaks_forgiven=1
}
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
# The stop the log names as focused last.
last_focus() { grep -o 'focus: .*$' "$work/app.log" | tail -1 | cut -c8-; }
# Left until the sidebar has the focus.
to_sidebar() {
  for _ in 1 2 3 4 5; do
    case "$(last_focus)" in shellEntry_*) return 0 ;; esac
    key Left
  done
  case "$(last_focus)" in shellEntry_*) return 0 ;; esac
  fail "Left did not reach the sidebar"
}
# From anywhere in the shell: the sidebar entry with that label ("Watch
# Later" too) selected, its page shown and (unless told not to) entered.
open_page() { # label (as in shellEntry_LABEL), [stay]
  to_sidebar
  press_until_last Up shellEntry_Home 9
  press_until_last Down "shellEntry_$1" 9
  mark
  key Return
  wait_for "shell page: ${1// /}" 10
  [ -n "${2:-}" ] || key Right
}
# Presses the key until the focus is on the item (by the last focus line,
# whatever was marked).
press_until_last() { # key, objectName, n
  for _ in $(seq 1 "$3"); do
    [ "$(last_focus)" = "$2" ] && return 0
    key "$1"
  done
  [ "$(last_focus)" = "$2" ] || fail "$1 did not reach $2 (focus on $(last_focus))"
}
sign_in() { # email, password
  # The e-mail field takes the focus after the login screen's first frame,
  # which takes a while on a slow display (the asan suite draws with softpipe).
  # Without the focus log (kivo.ui debug), a second's wait has to do.
  if [[ "${QT_LOGGING_RULES:-}" == *kivo.ui.debug=true* ]]; then
    for _ in $(seq 1 600); do [ "$(last_focus)" = emailField ] && break; sleep 0.1; done
    [ "$(last_focus)" = emailField ] || fail "the e-mail field never took the focus"
  else
    sleep 1
  fi
  win=$(xdotool search --sync --name "^Kivo TV$" | head -1)
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  key ctrl+a; xdotool type --delay 20 "$1"
  key Tab
  key ctrl+a; xdotool type --delay 20 "$2"
  key Return
}
# From the focused sidebar entry: down to "Account", into its page, down to
# "Sign Out" and out, to the login screen.
sign_out() {
  mark
  press_until Down shellEntry_Account 9
  key Return
  wait_for "shell page: Account" 5
  key Right
  press_until Down signOutTile 8
  key Return
  wait_for "auth gate: Login" 20
}
# Signs out a session kept in the keychain by an earlier run, signs in and
# waits for the shell with "Home" focused.
sign_in_fresh() { # email, password
  wait_for "auth gate: \(Login\|Shell\)" 30
  if grep -q "auth gate: Shell" "$work/app.log"; then
    wait_for "focus: shellEntry_Home" 10
    sign_out
  fi
  mark
  sign_in "$1" "$2"
  wait_for "auth gate: Shell" 40
  wait_for "focus: shellEntry_Home" 10
}

# What the screen shows, beside what the log says. A shot of the whole
# display (ffmpeg's X11 grab), looked at by e2e-screen-check.
shot() { # file
  local size
  size=$(xdpyinfo 2>/dev/null | awk '/dimensions:/ {print $2}')
  ffmpeg -loglevel error -y -f x11grab -draw_mouse 0 -video_size "${size:-1920x1080}" -i "$DISPLAY" \
    -frames:v 1 "$1" || fail "no screenshot of the display"
}
checker() {
  [ -x "${KIVO_SCREEN_CHECK:-}" ] || fail "KIVO_SCREEN_CHECK does not name the screenshot checker"
  "$KIVO_SCREEN_CHECK" "$@"
}
# The focused stop (named, when given) is drawn where the app says it is:
# something inside it, and the accent outline around it. The app logs
# "focus rect: NAME X Y W H" once the focus has settled.
check_focus_drawn() { # [objectName]
  local focused="" line="" name="" area=""
  for _ in $(seq 1 50); do
    focused=$(grep -o 'focus: .*$' "$work/app.log" | tail -1 | cut -c8- || true)
    line=$(grep -o 'focus rect: .*$' "$work/app.log" | tail -1 | cut -c13- || true)
    # The name may hold spaces; the place is the last four numbers.
    area=$(echo "$line" | grep -o -- '-\?[0-9]\+ -\?[0-9]\+ [0-9]\+ [0-9]\+$' || true)
    name=${line% "$area"}
    [ -n "$focused" ] && [ "$name" = "$focused" ] && break
    sleep 0.1
  done
  [ -z "${1:-}" ] || [ "$focused" = "$1" ] || fail "focus is on $focused, not on $1"
  [ -n "$area" ] && [ "$name" = "$focused" ] || fail "no settled place for the focused $focused"
  shot "$work/focus.png"
  # shellcheck disable=SC2086
  checker drawn "$work/focus.png" $area || {
    cp "$work/focus.png" "${TMPDIR:-/tmp}/kivo-e2e-focus-$$.png"
    fail "the focused $focused is not drawn at $area (shot: ${TMPDIR:-/tmp}/kivo-e2e-focus-$$.png)"
  }
}
# The app's picture moves: two shots of its window a second and a half apart
# differ, within the given seconds (10 by default: a player may show its
# first frame a while before playback starts on a slow machine). A frozen
# or blank player fails.
check_picture_changes() { # [seconds]
  local win geometry x y w h deadline
  win=$(xdotool search --name "^Kivo TV$" | head -1)
  geometry=$(xdotool getwindowgeometry --shell "$win")
  x=$(echo "$geometry" | sed -n 's/^X=//p'); y=$(echo "$geometry" | sed -n 's/^Y=//p')
  w=$(echo "$geometry" | sed -n 's/^WIDTH=//p'); h=$(echo "$geometry" | sed -n 's/^HEIGHT=//p')
  deadline=$(( $(date +%s) + ${1:-10} ))
  while :; do
    shot "$work/picture-a.png"
    sleep 1.5
    shot "$work/picture-b.png"
    checker differs "$work/picture-a.png" "$work/picture-b.png" "$x" "$y" "$w" "$h" >/dev/null && return 0
    [ "$(date +%s)" -lt "$deadline" ] || break
  done
  local kept="${TMPDIR:-/tmp}/kivo-e2e-picture-$$"
  cp "$work/picture-a.png" "$kept-a.png"; cp "$work/picture-b.png" "$kept-b.png"
  fail "the picture did not change (shots: $kept-a.png, $kept-b.png)"
}
