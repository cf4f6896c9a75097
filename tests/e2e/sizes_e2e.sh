#!/usr/bin/env bash
# End to end on a virtual display of 3840 x 2160 (its own, when the suite's
# is smaller), keyboard only: the same session's window at 1280 x 720,
# 1920 x 1080 and 3840 x 2160, then a new start at a device pixel ratio of
# 2 in a 2560 x 1440 window. At each size the sidebar's last entry and
# Home's first card lie inside the window, the focused card is drawn where
# the app says (its outline on the screen) and the card's size follows the
# window's height: three times as large at 2160 lines as at 720, twice as
# large at DPR 2 as at 720 lines.
set -euo pipefail
if [ -z "${KIVO_SIZES_SCREEN:-}" ]; then
  read -r sw sh < <(xdpyinfo 2>/dev/null | awk '/dimensions:/ {split($2, d, "x"); print d[1], d[2]}') || true
  if [ "${sw:-0}" -lt 3840 ] || [ "${sh:-0}" -lt 2160 ]; then
    KIVO_SIZES_SCREEN=1 exec xvfb-run -a -s "-screen 0 3840x2160x24 -nolisten tcp" "$0" "$@"
  fi
fi
app=$1
service=$2
source "$(dirname "${BASH_SOURCE[0]}")/journey.sh"

app_window() { xdotool search --name "^Kivo TV$" | head -1; }

# The stop's "focus rect" since the last mark lies inside the window; its
# width is left in `rect_w`.
check_inside() { # objectName
  local line x y w h
  wait_for "focus rect: $1 " 10
  line=$(grep -a -o "focus rect: $1 .*" "$work/app.log" | tail -1)
  read -r x y w h <<<"$(cut -d' ' -f4- <<<"$line")"
  eval "$(xdotool getwindowgeometry --shell "$(app_window)")"
  if [ "$x" -lt "$X" ] || [ "$y" -lt "$Y" ] || [ $((x + w)) -gt $((X + WIDTH)) ] || [ $((y + h)) -gt $((Y + HEIGHT)) ]; then
    fail "$1 at ${w}x${h}+${x}+${y} is cut off by the ${WIDTH}x${HEIGHT}+${X}+${Y} window"
  fi
  rect_w=$w
}

resize_to() { # width height
  local win
  win=$(app_window)
  xdotool windowsize --sync "$win" "$1" "$2"
  xdotool windowmove --sync "$win" 0 0
  sleep 2
}

# From the sidebar's "Home": down to its last entry, back, into the page,
# where the first card of the first row takes the focus (this viewer has
# nothing to resume). Leaves the card's width in `card_w`.
look_around() {
  mark
  press_until Down shellEntry_Account 10
  check_inside shellEntry_Account
  press_until_last Up shellEntry_Home 10
  mark
  key Right
  check_inside homeCard0_0
  card_w=$rect_w
  check_focus_drawn homeCard0_0
  key Left
  press_until_last Left shellEntry_Home 3
}

# The card's width against the one at 720 lines: RATIO within 5 %.
check_scale() { # what, width, ratio
  awk -v w="$2" -v base="$base_w" -v r="$3" 'BEGIN { x = w / (base * r); exit !(x > 0.95 && x < 1.05) }' ||
    fail "$1: the first card is $2 pixels wide, not $3 times its $base_w at 720 lines"
}

start_service --no-media
export QT_LOGGING_RULES="kivo.gates.info=true;kivo.ui.debug=true;kivo.screens.info=true"
start_app
sign_in_fresh premium@kivo.test KivoPremium-2024
wait_for "home shows: List" 30

resize_to 1280 720
look_around
base_w=$card_w
resize_to 1920 1080
look_around
check_scale "1920 x 1080" "$card_w" 1.5
resize_to 3840 2160
look_around
check_scale "3840 x 2160" "$card_w" 3
stop_app

# The same layout on a display that doubles every pixel; the session kept
# in the keychain opens Home at once.
export QT_SCALE_FACTOR=2
start_app
wait_for "auth gate: Shell" 40
wait_for "home shows: List" 30
wait_for "focus: shellEntry_Home" 10
resize_to 2560 1440
look_around
check_scale "DPR 2" "$card_w" 2
# Signed out again, as the journeys leave the keychain.
resize_to 1280 720
sign_out
stop_app
echo "the layout holds at 720p, 1080p, 4K and DPR 2"
