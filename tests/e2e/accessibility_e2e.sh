#!/usr/bin/env bash
# End to end on the virtual display, keyboard only, against the demo
# service: a screen reader's view of the app, read from outside over the
# accessibility bus (AT-SPI: tests/e2e/atspi_read.py on Debian's Python with
# python3-pyatspi). After signing in, the focused sidebar entry is the page
# tab "Home"; Right into Home and along its first row, each card that takes
# the focus is announced, and the focused object is a button named by the
# card's title, year, rating and badges; Enter opens the detail page of the
# title that name begins with.
set -euo pipefail
app=$1
service=$2
source "$(dirname "${BASH_SOURCE[0]}")/journey.sh"
reader="$(dirname "${BASH_SOURCE[0]}")/atspi_read.py"

# The accessibility bus, started on demand as a desktop session starts it,
# and Qt told to serve it whether or not a screen reader said it runs.
gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus --method org.a11y.Bus.GetAddress \
  >/dev/null || { echo "FAILED: no accessibility bus (at-spi2-core)"; exit 1; }
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

# What the accessibility bus says is focused, once it matches the pattern
# (the bridge may lag the focus log a little), in `read`: "ROLE<TAB>NAME".
read=""
focused_matching() { # extended regex, seconds
  local out=""
  for _ in $(seq 1 $(( $2 * 4 ))); do
    out=$(/usr/bin/python3 "$reader" focused "$app_pid" 2>>"$work/reader.log") || true
    if [[ "$out" =~ $1 ]]; then read=$out; return 0; fi
    sleep 0.25
  done
  fail "the accessible focus is not /$1/ but \"$out\" ($(cat "$work/reader.log" 2>/dev/null | tail -1))"
}
slugify() { tr '[:upper:]' '[:lower:]' | sed -E 's/[^a-z0-9]+/-/g; s/^-+//; s/-+$//'; }

start_service
export QT_LOGGING_RULES="kivo.gates.info=true;kivo.ui.debug=true;kivo.app.info=true;kivo.screens.debug=true"
start_app
sign_in_fresh premium@kivo.test KivoPremium-2024

# The sidebar's first entry, from outside.
focused_matching $'^page tab\tHome$' 20
echo "a11y: sidebar focus read from outside: ${read/$'\t'/: }"

wait_for "page: home" 10
wait_for "home rows: Trending Now, " 30

# Focus announcements, heard from outside while the keys move along the row.
/usr/bin/python3 "$reader" watch "$app_pid" 12 >"$work/watch.out" 2>"$work/watch.err" &
watcher=$!
for _ in $(seq 1 100); do grep -q watching "$work/watch.err" && break; sleep 0.1; done
grep -q watching "$work/watch.err" || fail "the focus watcher did not start: $(cat "$work/watch.err")"
# The bridge learns of the new listener from the registry.
sleep 1
mark
key Right
wait_for "focus: homeCard0_0$" 5
key Right
wait_for "focus: homeCard0_1$" 5

# A card's name: its title, the year, the rating, then its badges.
card_pattern=$'^push button\t([^,]+), (19|20)[0-9]{2}, Rated [0-9.]+(, [^,]+)*$'
focused_matching "$card_pattern" 10
card=$read
name=${card#*$'\t'}
title=${name%%,*}
echo "a11y: focused card read from outside: $name"

wait "$watcher" || fail "the focus watcher failed: $(cat "$work/watch.err")"
echo "a11y: announced: $(paste -sd '|' "$work/watch.out")"
[ "$(grep -cE "$card_pattern" "$work/watch.out")" -ge 2 ] || fail "two card focus announcements expected, got: $(cat "$work/watch.out")"
[ "$(tail -1 "$work/watch.out")" = "$card" ] || fail "the last announcement is not the focused card: $(tail -1 "$work/watch.out")"

# The name is the focused card's own: Enter opens that title.
mark
key Return
wait_for "home opens: detail " 5
slug=$(tail -n +"$since" "$work/app.log" | grep -o "home opens: detail .*" | head -1 | cut -d' ' -f4)
[ "$slug" = "$(printf '%s' "$title" | slugify)" ] || fail "the card named \"$title\" opened $slug"
echo "a11y: Enter on \"$title\" opened detail $slug"
wait_for "detail .* shows: Ready" 20
key Escape
wait_for "focus: homeCard0_1$" 10

stop_app
echo "accessibility journey passed"
