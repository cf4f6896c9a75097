#!/usr/bin/env bash
# Starts kivo-tv on the current display, finds its main window and checks its
# state: mapped, centred on the screen, at least 800 x 600, not full screen.
set -euo pipefail
exe=$1
home=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$home"' EXIT
# A previous run that quit maximised must not change how the window opens.
HOME="$home" XDG_CONFIG_HOME="$home/config" "$exe" &
pid=$!

id=""
for _ in $(seq 1 100); do
  # The tree can change while it is listed (a window going away fails the
  # listing): that is one more try, not the end of the test.
  id=$(xwininfo -root -tree 2>/dev/null | awk '/"Kivo TV": \("kivo-tv"/ {print $1; exit}' || true)
  [ -n "$id" ] && xwininfo -id "$id" 2>/dev/null | grep -q "IsViewable" && break
  kill -0 "$pid" 2>/dev/null || { echo "kivo-tv exited early"; exit 1; }
  sleep 0.2
done
[ -n "$id" ] || { echo "no Kivo TV window"; exit 1; }

info=$(xwininfo -id "$id")
w=$(awk '/^  Width:/ {print $2}' <<<"$info")
h=$(awk '/^  Height:/ {print $2}' <<<"$info")
x=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$info")
y=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$info")
root=$(xwininfo -root)
sw=$(awk '/^  Width:/ {print $2}' <<<"$root")
sh=$(awk '/^  Height:/ {print $2}' <<<"$root")
echo "window ${w}x${h}+${x}+${y} on ${sw}x${sh}"

fail=0
grep -q "IsViewable" <<<"$info" || { echo "window not shown"; fail=1; }
[ "$w" -ge 800 ] && [ "$h" -ge 600 ] || { echo "window smaller than 800x600"; fail=1; }
[ "$w" -lt "$sw" ] || [ "$h" -lt "$sh" ] || { echo "window covers the screen"; fail=1; }
dx=$(( (x + w / 2) - sw / 2 )); dy=$(( (y + h / 2) - sh / 2 ))
[ "${dx#-}" -le 2 ] && [ "${dy#-}" -le 2 ] || { echo "window not centred ($dx,$dy)"; fail=1; }
xprop -id "$id" _NET_WM_STATE 2>/dev/null | grep -q FULLSCREEN && { echo "window is full screen"; fail=1; }
kill -0 "$pid" || { echo "kivo-tv died"; fail=1; }
exit $fail
