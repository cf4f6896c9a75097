#!/usr/bin/env bash
# The fault matrix, end to end on the virtual display, keyboard only: one
# app session walks the faults in turn, each on the screens it touches,
# setting and lifting it through the demo service. For every fault the
# screen shows its message (the app logs where the text is drawn; the
# screenshot must show text there on a page that is not blank), a key
# press is answered in the next frame, the screen recovers once the
# fault is lifted, and the stored session, the remembered e-mail, the
# resume entry and the watch-later list are as they were.
#
# Faults: answers slower than the 25 s time-out, 5xx, malformed JSON,
# invalid UTF-8, dropped connections, a media redirect to another host, a
# wrong certificate (the service restarted with another one), a broken and
# a stalled live channel, the keychain unavailable at start (a session bus
# without the Secret Service) and the disk full while saving preferences
# (the configuration folder on a small tmpfs, filled; without the right to
# mount, a folder the app may not write, which only holds for a user other
# than root).
#
# With KIVO_FAULT_SHOTS set, each fault's picture of the window is kept
# there as fault-NAME.png (scripts/screenshots/faults.sh).
# Arguments: kivo-tv, kivo-demo-service, the media folder,
# e2e-seed-watch-later.
set -euo pipefail
# The small configuration filesystem lives in a mount namespace of its own.
if [ -z "${KIVO_FAULTS_INNER:-}" ] && unshare -m true 2>/dev/null; then
  KIVO_FAULTS_INNER=1 exec unshare -m "$0" "$@"
fi
app=$1
service=$2
export KIVO_E2E_MEDIA=$3
seed=$4
source "$(dirname "${BASH_SOURCE[0]}")/journey.sh"
# A key press is answered in the next frame the app draws (the app's log
# measures to the first frame made after it handled the key), and the key
# waits for the UI thread no longer than this: a frame at 60 Hz and what a
# busy shared machine's scheduling adds. How long that frame takes to draw
# (software GL on the virtual display) is reported, not judged.
budget_ms=${KIVO_KEY_BUDGET_MS:-50}
account=premium@kivo.test
prefs=$work/config/Kivo/kivo-tv/preferences.ini

# The configuration folder: a 1 MiB tmpfs (root in its own namespace), else a
# plain folder whose write permission is taken away.
mkdir -p "$work/config"
# (Let go once the app has stopped, before the work folder goes.)
teardown() { umount "$work/config" 2>/dev/null || true; }
config_fs=folder
if [ -n "${KIVO_FAULTS_INNER:-}" ] && mount -t tmpfs -o size=1m,mode=700 kivo-config "$work/config" 2>/dev/null; then
  config_fs=tmpfs
fi
disk_full() {
  mkdir -p "$(dirname "$prefs")"
  if [ "$config_fs" = tmpfs ]; then
    dd if=/dev/zero of="$work/config/filler" bs=4k 2>/dev/null || true
  else
    chmod a-w "$(dirname "$prefs")" "$prefs"
  fi
}
disk_freed() {
  if [ "$config_fs" = tmpfs ]; then rm -f "$work/config/filler"; else chmod u+w "$(dirname "$prefs")" "$prefs"; fi
}

# What must outlast every fault: the stored session (keychain and mirror),
# the remembered e-mail, the resume entry and the watch-later list, as one
# digest (nothing of it is printed).
kept() {
  {
    grep -E '^kivo_(token|refresh_token|user|last_email|last_watched)=' "$prefs" | sort
    for entry in kivo_token kivo_refresh_token kivo_user kivo_last_password; do
      secret-tool lookup server tv.kivo.app user "$entry" 2>/dev/null | sha256sum
    done
    python3 -c 'import json, sys; print(json.dumps(json.load(open(sys.argv[1])).get("watchLater"), sort_keys=True))' \
      "$work/data/state.json"
  } | sha256sum | cut -c1-16
}
check_kept() { # fault
  local now
  now=$(kept)
  [ "$now" = "$kept_digest" ] || fail "$1 changed the session, e-mail, resume entry or watch-later list"
}

# The message whose "text shown" line (since the mark) matches the pattern
# is drawn: text at its place, on a page that is not blank (or, "alone", a
# page that shows nothing else).
message_drawn() { # fault name, text pattern (grep), [seconds, alone]
  wait_for "text shown: [^ ]* -\?[0-9]* -\?[0-9]* [0-9]* [0-9]* $2" "${3:-40}"
  local line name x y w h text
  line=$(tail -n +"$since" "$work/app.log" | grep -o "text shown: .*" | grep -- " $2" | tail -1)
  read -r _ _ name x y w h text <<<"$line"
  shot "$work/fault.png"
  checker shows "$work/fault.png" "$x" "$y" "$w" "$h" ${4:+"$4"} >"$work/shows.txt" || {
    cp "$work/fault.png" "${TMPDIR:-/tmp}/kivo-e2e-fault-$1-$$.png"
    fail "$1: \"$text\" is not drawn at $x $y $w $h ($(cat "$work/shows.txt"); shot: ${TMPDIR:-/tmp}/kivo-e2e-fault-$1-$$.png)"
  }
  keep_shot "$1"
  echo "$1: $name shows \"$text\""
}
# The window's part of the last shot, for the documentation.
keep_shot() { # name
  [ -n "${KIVO_FAULT_SHOTS:-}" ] || return 0
  local win geometry
  win=$(xdotool search --name "^Kivo TV$" | head -1)
  geometry=$(xdotool getwindowgeometry --shell "$win")
  local X Y WIDTH HEIGHT
  eval "$(echo "$geometry" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
  mkdir -p "$KIVO_FAULT_SHOTS"
  ffmpeg -loglevel error -y -i "$work/fault.png" -vf "crop=$WIDTH:$HEIGHT:$X:$Y" "$KIVO_FAULT_SHOTS/fault-$1.png"
}
# A key press while the fault shows is answered without waiting for the UI
# thread; the focus lands on the named stop when one is given.
key_answered() { # key, [objectName]
  mark
  key "$1"
  wait_for "key answered: $1 " 5
  local line drawn waited
  line=$(tail -n +"$since" "$work/app.log" | grep -o "key answered: $1 .*" | tail -1)
  drawn=$(echo "$line" | sed -n 's/.* drawn \([0-9]*\) ms.*/\1/p')
  waited=$(echo "$line" | sed -n 's/.*(\(-\?[0-9]*\) ms waiting.*/\1/p')
  [ "$waited" -le "$budget_ms" ] || fail "$1 waited $waited ms for the UI thread (budget $budget_ms ms)"
  [ -z "${2:-}" ] || wait_for "focus: $2$" 5
  echo "  $1: drawn in the next frame, $drawn ms after the key ($waited ms waiting for the UI thread)"
}

"$seed" "$work/data" "$account" 3 0 >/dev/null || fail "seeding the watch-later list failed"
start_service
wait_media_ready
export QT_LOGGING_RULES="kivo.gates.info=true;kivo.ui.debug=true;kivo.app.info=true;kivo.screens.debug=true;kivo.playback.info=true;kivo.account.info=true"
start_app
sign_in_fresh "$account" KivoPremium-2024
stop_app
"$(dirname "${BASH_SOURCE[0]}")/seed_resume.py" "$prefs"
kept_digest=$(kept)

# The keychain unavailable at start: a session bus without the Secret
# Service. The restore fails without erasing anything; the login screen
# says so.
# (A bus of its own with no services to start: the session bus's
# configuration would start a keyring daemon on the first call.)
cat >"$work/bus.conf" <<'XML'
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
XML
mark
bus=$(dbus-daemon --config-file="$work/bus.conf" --fork --print-address=1 --print-pid=1)
bus_address=$(echo "$bus" | head -1); bus_pid=$(echo "$bus" | sed -n 2p)
DBUS_SESSION_BUS_ADDRESS=$bus_address start_app
wait_for "auth gate: Login" 40
message_drawn keychain "Unable to restore session\." 20
key_answered Tab
stop_app
kill "$bus_pid" 2>/dev/null || true
check_kept "the keychain fault"
# Lifted: the next start restores the session, with the resume card.
mark
start_app
wait_for "auth gate: Shell" 40
wait_for "home resume card: shown The Glass Orchard" 30
wait_for "focus: shellEntry_Home" 10
echo "keychain: recovered"

# From the failure's "Retry": a key answered, the fault lifted, and Retry
# brings the page back.
retry_lifted() { # command that lifts the fault, pattern of the page ready
  wait_for "focus: retryButton" 5
  key_answered Up
  $1
  press_until_last Down retryButton 2
  mark
  key Return
  wait_for "$2" 30
}

# Request faults on the detail page, each on the next title of the first
# row of Movies (a page once loaded is kept).
open_page Movies stay
wait_for "library Movies shows: Grid" 30
key Right
press_until_last Up libraryCard_0 4
card=0
next_title() {
  press_until_last Right "libraryCard_$card" 2
  card=$((card + 1))
}
detail_fault() { # fault name, rule, text pattern, [seconds, Failed or NotFound]
  next_title
  mark
  fault_rule "$2"
  key Return
  wait_for "detail .* shows: ${5:-Failed}" "${4:-40}"
  # "Not found" is the page's only text.
  message_drawn "$1" "$3" 20 $([ "${5:-Failed}" = NotFound ] && echo alone)
  if [ "${5:-Failed}" = Failed ]; then
    retry_lifted clear_fault_rules "detail .* shows: Ready"
  else
    # Nothing to retry: the page again, once the fault is lifted.
    key_answered Up
    clear_fault_rules
    key Escape
    wait_for "focus: libraryCard_$((card - 1))" 10
    mark
    key Return
    wait_for "detail .* shows: Ready" 30
  fi
  check_kept "$1"
  key Escape
  wait_for "focus: libraryCard_$((card - 1))" 10
  echo "$1: recovered"
}
detail=/api/v1/content/*
generic="Something went wrong\. Please try again\."
detail_fault 5xx "$detail=status:503" "Injected fault: status 503\."
detail_fault invalid-utf8 "$detail=invalid-utf8" "$generic"
# The network layer sends a request again once when its connection drops.
detail_fault dropped "$detail=drop" "Network error: "
detail_fault slow "$detail=slow:30000" "Request timed out" 60

# A media redirect to another host: the title's playlist has moved to
# another origin of the media host (localhost for 127.0.0.1). The title
# plays from there, and its Referer header reaches only the origin it was
# given for.
next_title
mark
key Return
wait_for "detail .* shows: Ready" 30
wait_for "focus: \(detailServer0\|playButton\)" 10
elsewhere="localhost:47080"
curl -skf -X DELETE "$admin/requests" >/dev/null || fail "could not clear the service's request list"
# (Whichever guard and form the title's first server has: its playlist,
# manifest or file; each rule once, so the moved copy answers.)
for guard in open ref ua both; do
  for file in vod/index.m3u8 vod/movie.mp4 dash/manifest.mpd; do
    fault_rule "/media/$guard/$file=redirect:http://$elsewhere/media/open/$file,times=1"
  done
done
key Return
wait_for "player: picture" 60
check_picture_changes
shot "$work/fault.png"
keep_shot media-redirect
curl -skf "$admin/requests" >"$work/requests.json" || fail "could not read the service's request list"
python3 - "$work/requests.json" "$elsewhere" <<'PY' || fail "media-redirect: headers crossed to another origin"
import json, sys
requests = json.load(open(sys.argv[1]))["requests"]
moved = [r for r in requests if r["host"] == sys.argv[2]]
if not any(r["path"].endswith((".ts", ".m4s", ".mp4")) for r in moved):
    sys.exit("no media came from the other origin")
for r in moved:
    if "referer" in {k.lower() for k in r["headers"]}:
        sys.exit("the Referer header was sent to " + sys.argv[2] + r["path"])
kept = sum(1 for r in requests if r["host"] != sys.argv[2] and "referer" in {k.lower() for k in r["headers"]})
print("media-redirect: %d requests on the other origin, none with the Referer (%d with it on its own)" % (len(moved), kept))
PY
clear_fault_rules
key Escape
wait_for "focus: \(detailServer0\|playButton\)" 15
check_kept media-redirect
key Escape
wait_for "focus: libraryCard_$((card - 1))" 10
echo "media-redirect: recovered"

# A wrong certificate (on the search page, below): the service comes back
# with another one, which the app's pins do not know; then with its own.
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost \
  -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" -keyout "$work/other-key.pem" -out "$work/other-cert.pem" \
  2>/dev/null || fail "could not make the other certificate"
restart_service() { # service arguments
  kill "$service_pid"; wait "$service_pid" 2>/dev/null || true; service_pid=""
  start_service "$@"
}
wrong_certificate() { restart_service --cert "$work/other-cert.pem" --key "$work/other-key.pem"; }

# Search: a failed first search shows its text; the next one brings results.
open_page Search
wait_for "focus: searchField" 5
search_fault() { # fault name, text pattern, command that sets the fault, command that lifts it, query
  mark
  eval "$3"
  xdotool type --delay 60 "$5"
  wait_for "search shows: Error" 40
  message_drawn "$1" "$2"
  # The cursor moves in the field and back.
  key_answered Left
  key End
  eval "$4"
  mark
  key BackSpace
  wait_for "search shows: Grid" 30
  key ctrl+a BackSpace
  wait_for "search cleared" 5
  check_kept "$1"
  echo "$1: recovered"
}
# (A new text each time: the next one is the text less its last letter.)
search_fault search-5xx "Injected fault: status 502\." 'fault_rule "/api/v1/search*=status:502"' clear_fault_rules harb
search_fault search-invalid-utf8 "Search failed\. Please try again\." 'fault_rule "/api/v1/search*=invalid-utf8"' \
  clear_fault_rules glass
search_fault certificate "Search failed\. Please try again\." wrong_certificate restart_service orch

# The live centre's listing: its connection drops.
open_page Live stay
wait_for "live centre shows: List" 30
key Right
press_until_last Up liveRefresh 12
mark
fault_rule "/api/v1/live=drop"
key Return
wait_for "live centre shows: Failed" 40
message_drawn live-dropped "Network error: "
retry_lifted clear_fault_rules "live centre shows: List"
check_kept live-dropped
echo "live-dropped: recovered"
# A body that is no JSON document is an answer of another shape: no live
# streams, and the empty view's "Refresh" brings them.
press_until_last Up liveRefresh 12
mark
fault_rule "/api/v1/live=malformed-json"
key Return
wait_for "live centre shows: Empty" 40
message_drawn malformed-json "No live streams are currently active\."
wait_for "focus: liveEmptyRefresh" 5
key_answered Up
clear_fault_rules
press_until_last Down liveEmptyRefresh 2
mark
key Return
wait_for "live centre shows: List" 30
check_kept malformed-json
echo "malformed-json: recovered"

# A live channel breaks (503 for 25 s), then stalls (its playlist stops for
# 40 s): the player shows its numbered retries and the picture comes back.
channel=kivo-sports-24-7
press_until_last Down liveChannel0 12
mark
key Return
wait_for "focus: feedOption0$" 20
key Return
wait_for "live: picture" 60
live_trouble() { # fault name, live rule
  mark
  live_fault "$channel=$2"
  message_drawn "$1" "Connection issue\. Retrying\.\.\. ([1-5]/5)" 60
  key_answered Up
  wait_for "live: starting (retry)" 90
  wait_for "live: picture" 90
  [ "$(count "live: gave up")" -eq 0 ] || fail "$1: the player gave up"
  check_picture_changes
  check_kept "$1"
  echo "$1: recovered"
}
live_trouble live-broken break:25
live_trouble live-stalled stall:40
mark
key Escape
wait_for "live: closed" 15

# The disk full while the default player is saved: the choice is rolled
# back and the page says so; with room again it is saved.
open_page Account
for _ in 1 2 3; do [ "$(last_focus)" = playerTile ] || key Up; done
press_until_last Down playerTile 3
choose_other_engine() {
  mark
  key Return
  wait_for "focus: engineOption[01]$" 5
  if [ "$(last_focus)" = engineOption0 ]; then key Down; else key Up; fi
  key Return
}
disk_full
choose_other_engine
wait_for "account: default player .* not saved" 20
message_drawn disk-full "Couldn't save the default player\. .* is still in use\."
key_answered Up
disk_freed
press_until_last Down playerTile 3
choose_other_engine
wait_for "account: default player .* saved$" 20
check_kept disk-full
echo "disk-full: recovered"

stop_app
echo "fault matrix passed (configuration on a $config_fs)"
