#!/usr/bin/env bash
# End to end on the virtual display, keyboard only, against the demo service
# with its media: the premium viewer opens "Account", switches adult mode on
# with the PIN (its first digit typed, the rest on the dialog's digit pad)
# and "X Movies" joins the sidebar; chooses the other engine for the default
# player (the built-in one, the mpv-based one being stored), and the next
# title plays on it; then signs out from "Account" and
# the login screen shows the remembered e-mail. Read from the app's log.
set -euo pipefail
app=$1
service=$2
media=$3
pin=$4
export KIVO_E2E_MEDIA=$media
source "$(dirname "${BASH_SOURCE[0]}")/journey.sh"

# The last pad key that had the focus.
pad_key() { grep -o "focus: pinKey[0-9]$" "$work/app.log" | tail -1 | sed 's/.*pinKey//'; }
# Row and column of a digit on the pad: 1 2 3 / 4 5 6 / 7 8 9 / . 0 .
pad_row() { [ "$1" = 0 ] && echo 3 || echo $(( ($1 - 1) / 3 )); }
pad_col() { [ "$1" = 0 ] && echo 1 || echo $(( ($1 - 1) % 3 )); }
pad_steps() { # key, count
  for _ in $(seq 1 "$2"); do key "$1"; done
}
# Moves over the pad from the focused key to the digit's and selects it. Off
# the bottom row's middle the columns are left first; up out of it, the
# rows are.
pad_press() { # digit
  local from; from=$(pad_key)
  local dr=$(( $(pad_row "$1") - $(pad_row "$from") )) dc=$(( $(pad_col "$1") - $(pad_col "$from") ))
  local vertical=Down horizontal=Right
  [ "$dr" -lt 0 ] && { vertical=Up; dr=$(( -dr )); }
  [ "$dc" -lt 0 ] && { horizontal=Left; dc=$(( -dc )); }
  if [ "$from" = 0 ]; then
    pad_steps "$vertical" "$dr"; pad_steps "$horizontal" "$dc"
  else
    pad_steps "$horizontal" "$dc"; pad_steps "$vertical" "$dr"
  fi
  [ "$(pad_key)" = "$1" ] || fail "the pad's focus is on $(pad_key), not $1"
  key Return
}


start_service
# The first run makes the media with ffmpeg.
for _ in $(seq 1 3000); do grep -qs "media ready" "$work"/service.* && break; sleep 0.1; done
grep -qs "media ready" "$work"/service.* || { echo "no media"; cat "$work/service.log"; exit 1; }
export QT_LOGGING_RULES="kivo.gates.info=true;kivo.ui.debug=true;kivo.app.info=true;kivo.screens.debug=true;kivo.playback.info=true;kivo.account.info=true"
# The mpv-based engine is the stored choice, so the built-in one is "the
# other engine".
mkdir -p "$work/config/Kivo/kivo-tv"
printf '[General]\nkivo_preferred_player=mpv\n' >"$work/config/Kivo/kivo-tv/preferences.ini"
start_app
sign_in_fresh premium@kivo.test KivoPremium-2024
[ "$(count "shell entries: .*X Movies")" -eq 0 ] || fail "X Movies before adult mode"

# "Account", into the page, up to the adult-mode tile.
press_until Down shellEntry_Account 8
key Return
wait_for "shell page: Account" 5
wait_for "page: account" 5
mark
key Right
press_until Up adultModeTile 4
check_focus_drawn adultModeTile
key Return
wait_for "focus: pinField" 5
# The first digit on the keyboard, then down to the pad for the other three.
key "${pin:0:1}"
key Down
wait_for "focus: pinKey[0-9]$" 5
check_focus_drawn
for i in 1 2 3; do pad_press "${pin:$i:1}"; done
wait_for "account: adult mode on" 10
wait_for "focus: adultModeTile" 5
wait_for "shell entries: .*X Movies" 10
echo "adult mode: PIN by keyboard and digit pad, X Movies in the sidebar"

# The default player: the other engine.
mark
key Down
wait_for "focus: playerTile" 5
key Return
wait_for "focus: engineOption1" 5
key Up
wait_for "focus: engineOption0" 5
key Return
wait_for "account: default player builtin saved" 10
wait_for "focus: playerTile" 5
check_focus_drawn playerTile
echo "default player: the built-in engine chosen over the stored mpv-based one"

# The next title plays on it: Movies, the third title (the first two are an
# audio drama and a DASH title; this one has a picture), its first server.
mark
to_sidebar
press_until Up shellEntry_Movies 8
key Return
wait_for "library Movies shows: Grid" 20
key Right
press_until Up libraryCard_0 4
press_until Right libraryCard_2 3
key Return
wait_for "detail .* shows: Ready" 20
# The first stop plays: the first of several servers, else "Play".
wait_for "focus: \(detailServer0\|playButton\)" 5
first=$(last_focus)
mark
key Return
wait_for "player engine: " 30
[ "$(count "player engine: builtin")" -ge 1 ] || fail "the title did not start on the built-in engine"
wait_for "player: playing" 60
check_picture_changes
key Escape
wait_for "focus: $first" 10
key Escape
wait_for "focus: libraryCard_2" 10
echo "the next title played on the built-in engine"

# Sign out from "Account": the login screen with the remembered e-mail.
mark
to_sidebar
sign_out
wait_for "login form: remembered e-mail filled" 10
echo "signed out: the login screen with the remembered e-mail"
