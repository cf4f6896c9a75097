#!/usr/bin/env bash
# Retakes the home page at every screen size: 1280 x 720, 1920 x 1080,
# 3840 x 2160 and 1280 x 720 at a device pixel ratio of 2 (a 2560 x 1440
# window), the first card focused. At each size it checks that nothing is
# cut off: the sidebar's last entry and the first card lie inside the
# window (their "focus rect" lines, in screen pixels). Needs a screen of
# 3840 x 2160 at least:
#   KIVO_TEST_SCREEN=3840x2160x24 scripts/test-env.sh scripts/screenshots/sizes.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
export XDG_CONFIG_HOME="$work/config"

read -r sw sh < <(xdpyinfo | awk '/dimensions:/ {split($2, d, "x"); print d[1], d[2]}')
[ "$sw" -ge 3840 ] && [ "$sh" -ge 2160 ] || { echo "the screen is ${sw}x${sh}; set KIVO_TEST_SCREEN=3840x2160x24"; exit 1; }

app_window() { xdotool search --name "^Kivo TV$" | head -1; }

rect_count() { grep -a -c "focus rect: $1 " "$work/app.log" || true; }

# The next "focus rect" of the named stop (after `seen` of them) lies inside
# the window.
check_inside() { # objectName, seen
  local line x y w h
  wait_log "focus rect: $1 " 5 $(($2 + 1))
  line=$(grep -a -o "focus rect: $1 .*" "$work/app.log" | tail -1)
  read -r x y w h <<<"$(cut -d' ' -f4- <<<"$line")"
  eval "$(xdotool getwindowgeometry --shell "$(app_window)")"
  if [ "$x" -lt "$X" ] || [ "$y" -lt "$Y" ] || [ $((x + w)) -gt $((X + WIDTH)) ] || [ $((y + h)) -gt $((Y + HEIGHT)) ]; then
    echo "$1 at ${w}x${h}+${x}+${y} is cut off by the ${WIDTH}x${HEIGHT}+${X}+${Y} window"; exit 1
  fi
  echo "$1 inside the ${WIDTH}x${HEIGHT} window: ${w}x${h}+${x}+${y}"
}

# From the sidebar's first entry: down to its last, back, into the page
# (at the first card of the first row: this viewer has nothing to resume).
look_around() { # name of the picture
  local seen
  seen=$(rect_count shellEntry_Account)
  key_until Down shellEntry_Account 10
  check_inside shellEntry_Account "$seen"
  key_until Up shellEntry_Home 10
  seen=$(rect_count homeCard0_0)
  key Right
  check_inside homeCard0_0 "$seen"
  shot "$1" 3
  key_until Left shellEntry_Home 3
}

resize_to() { # width height
  local win
  win=$(app_window)
  xdotool windowsize --sync "$win" "$1" "$2"
  xdotool windowmove --sync "$win" 0 0
  sleep 2
}

start_service --no-media
start_app
sign_in premium@kivo.test KivoPremium-2024
wait_log "home shows: List" 30
wait_log "focus: shellEntry_Home" 10
resize_to 1280 720
look_around home-720p
resize_to 1920 1080
look_around home-1080p
resize_to 3840 2160
look_around home-4k
stop_app

# The same layout on a display that doubles every pixel.
: >"$work/app.log"
export QT_SCALE_FACTOR=2
start_app
wait_log "auth gate: Shell" 40
wait_log "home shows: List" 30
wait_log "focus: shellEntry_Home" 10
resize_to 2560 1440
look_around home-dpr2
