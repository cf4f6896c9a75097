#!/usr/bin/env bash
# End to end on the virtual display: links into the running app. Signed in,
# a second start with a title link exits at once with 0, the first shows the
# title's detail page with focus on its first stop, and one app process
# remains; a live link opens the event's feed chooser, first feed focused,
# and a title link then closes it for its page; a refused link changes
# nothing; a link handed over while signed out waits
# for the sign-in and then opens. Pages and focus are read from the app's log.
set -euo pipefail
app=$1
service=$2
source "$(dirname "${BASH_SOURCE[0]}")/journey.sh"

start_service
export QT_LOGGING_RULES="kivo.gates.info=true;kivo.ui.debug=true;kivo.app.info=true;kivo.screens.info=true;kivo.playback.info=true"
start_app
sign_in_fresh premium@kivo.test KivoPremium-2024

# The processes of this very program.
instances() {
  local exe p n=0
  exe=$(readlink -f "$app")
  for p in $(pgrep -x kivo-tv || true); do
    [ "$(readlink -f "/proc/$p/exe" 2>/dev/null)" = "$exe" ] && n=$((n + 1))
  done
  echo "$n"
}
# A second start with the link: it hands it over and exits with 0 within
# 20 seconds (a sanitizer build takes a while to load).
second_start() { # link
  local status=0 began ended
  began=$(date +%s%N)
  timeout 20 "$app" "$1" >"$work/second.out" 2>"$work/second.log" || status=$?
  ended=$(date +%s%N)
  [ "$status" -eq 0 ] || { cat "$work/second.log"; fail "the second start with $1 exited with $status"; }
  echo "second start with $1: exited 0 after $(( (ended - began) / 1000000 )) ms"
  [ "$(instances)" -eq 1 ] || fail "$(instances) app processes run after the second start"
}

slug=prism
mark
second_start "kivo://title/movie/$slug"
wait_for "link opens: title movie/$slug" 10
wait_for "page: detail $slug" 10
wait_for "detail $slug shows: Ready" 20
# The first stop: the first server of several, else "Play".
wait_for "focus: \(detailServer0\|playButton\)$" 10
first_stop=$(last_focus)
check_focus_drawn "$first_stop"
echo "title link: the detail page of $slug, focus on $first_stop"

# A live link opens the event's feed chooser over the shell, the detail
# page closed first.
mark
second_start "kivo://live/$(printf 'live:kivo-news-live' | sha256sum | cut -c1-24)"
wait_for "link opens: live" 10
wait_for "routes: all 1 popped" 5
wait_for "feeds: [0-9]* for Kivo News Live" 20
wait_for "focus: feedOption0$" 10
check_focus_drawn feedOption0
echo "live link: the feed chooser of Kivo News Live, first feed focused"

# A title link while the chooser is open: the chooser closes, the page opens.
mark
second_start "kivo://title/movie/voices-in-the-static"
wait_for "page: detail voices-in-the-static" 10
wait_for "focus: \(detailServer0\|playButton\)$" 20
sleep 0.5
case "$(last_focus)" in detailServer0|playButton) ;; *) fail "the focus left the detail page: $(last_focus)" ;; esac
key Escape
wait_for "route popped" 5
echo "title link over the chooser: the chooser closed, the detail page of voices-in-the-static"

# A link the app refuses: the second start still exits, nothing opens.
mark
second_start "kivo://title/movie/..%2Fadmin"
wait_for "link refused: an escaped character" 10
sleep 1
[ "$(count "link opens:")" -eq 0 ] || fail "a refused link opened a page"
echo "refused link: nothing opened"

# Signed out, a link waits for the sign-in.
to_sidebar
sign_out
mark
second_start "kivo://title/movie/$slug"
wait_for "link received: title movie/$slug (waits for sign-in)" 10
sleep 1
[ "$(count "page: detail")" -eq 0 ] || fail "the link opened before the sign-in"
mark
sign_in premium@kivo.test KivoPremium-2024
wait_for "auth gate: Shell" 40
wait_for "page: detail $slug" 10
wait_for "focus: \(detailServer0\|playButton\)$" 30
echo "signed out: the link waited and opened after the sign-in"

stop_app
echo "PASS links"
