#!/usr/bin/env bash
# End to end on the virtual display, keyboard only, as with a remote: "/"
# on Home opens the search page with focus in the field; the select key
# opens the on-screen keyboard, whose keys the arrows walk to type a title
# (letters and the space key, each searched after the same pause); Done
# closes it with focus back in the field, Down reaches the results and
# Enter opens the title's detail page. The search key on the search page
# brings focus back to the field, where "/" is a character; Escape closes
# the keyboard. Focus, keys and pages are read from the app's log and the
# focused key is looked for on the screen.
set -euo pipefail
app=$1
service=$2
source "$(dirname "${BASH_SOURCE[0]}")/journey.sh"

# The virtual display's keyboard has no select key (a remote's): one is
# put on a free key code before the app starts. A client holds the display
# meanwhile (the server resets its map once its last client leaves).
xev -root -event property >/dev/null 2>&1 &
holder=$!
disown
teardown() { kill "$holder" 2>/dev/null || true; }
sleep 0.3
xkbcomp -xkb "$DISPLAY" "$work/keys.xkb" 2>/dev/null || fail "could not read the display's keyboard map"
sed -i 's/^\(\s*key <I225> .*\)$/\1\n    key <I120> { [ XF86Select ] };/' "$work/keys.xkb"
grep -q "key <I120> { \[ XF86Select \] }" "$work/keys.xkb" || fail "no place for the select key in the keyboard map"
xkbcomp "$work/keys.xkb" "$DISPLAY" 2>/dev/null || fail "could not load the keyboard map"

start_service
export QT_LOGGING_RULES="kivo.gates.info=true;kivo.ui.debug=true;kivo.app.info=true;kivo.screens.debug=true"
start_app
sign_in_fresh premium@kivo.test KivoPremium-2024


# The keyboard's grid: four rows of ten characters, then space (columns
# 0-3), delete (4-5), clear (6-7) and done (8-9).
rows=("abcdefghij" "klmnopqrst" "uvwxyz-'.&" "1234567890")
# "ROW COLUMN" of a key's object name (its first column for a wide key).
key_place() { # oskKey_NAME
  local name=${1#oskKey_} r
  case "$name" in
    space) echo "4 0"; return ;; delete) echo "4 4"; return ;;
    clear) echo "4 6"; return ;; done) echo "4 8"; return ;;
  esac
  for r in 0 1 2 3; do
    local at=${rows[$r]%%"$name"*}
    [ "$at" != "${rows[$r]}" ] && { echo "$r ${#at}"; return; }
  done
  fail "no key $1 on the keyboard"
}
# One arrow towards the key, then waits for the focus to move.
step_towards() { # oskKey_NAME
  local now target r c tr tc before
  now=$(last_focus)
  case "$now" in oskKey_*) ;; *) fail "the focus left the keyboard for $now" ;; esac
  read -r r c <<<"$(key_place "$now")"
  read -r tr tc <<<"$(key_place "$1")"
  before=$(grep -c 'focus: ' "$work/app.log" || true)
  if [ "$r" -lt "$tr" ]; then key Down
  elif [ "$r" -gt "$tr" ]; then key Up
  elif [ "$c" -lt "$tc" ]; then key Right
  else key Left; fi
  for _ in $(seq 1 50); do
    [ "$(grep -c 'focus: ' "$work/app.log" || true)" -gt "$before" ] && return 0
    sleep 0.1
  done
  fail "an arrow from $now towards $1 moved nothing"
}
# Walks to the key and selects it with the select key.
osk_press() { # oskKey_NAME
  for _ in $(seq 1 20); do
    [ "$(last_focus)" = "$1" ] && break
    step_towards "$1"
  done
  [ "$(last_focus)" = "$1" ] || fail "the arrows did not reach $1"
  mark
  key XF86Select
  wait_for "on-screen key: ${1#oskKey_}$" 5
}
osk_type() { # text: the keyboard's characters and spaces
  local text=$1 i ch
  for ((i = 0; i < ${#text}; ++i)); do
    ch=${text:i:1}
    [ "$ch" = " " ] && osk_press oskKey_space || osk_press "oskKey_$ch"
  done
}

# "/" from Home's sidebar: the search page, focus in its field.
mark
key slash
wait_for "shell: search key" 5
wait_for "shell page: Search" 5
wait_for "focus: searchField" 5

# The select key opens the keyboard at its first key, drawn focused.
mark
key XF86Select
wait_for "on-screen keyboard: open" 5
wait_for "focus: oskKey_a$" 5
check_focus_drawn oskKey_a

mark
typed_from=$since
words="quiet pre"
osk_type "$words"
check_focus_drawn oskKey_e
osk_press oskKey_done
wait_for "on-screen keyboard: closed" 5
wait_for "focus: searchField" 5
# Every character went into the field, searched after each pause (or on
# Done at the latest): the last search is of all of them.
since=$typed_from
wait_for "search: [0-9]* results for \"$words\"" 20
[ "$(count "search sent: $words$")" -ge 1 ] || fail "no search of \"$words\""
[ "$(count "search sent: ")" -ge 2 ] || fail "the typing was searched only once, at the end"
# The first title of the last results (logged just before their count).
first=$(tail -n +"$since" "$work/app.log" | awk -v done="results for \"$words\"" '
  /search title: / { if (!open) { first = $0; open = 1 } next }
  index($0, done) { shown = first }
  { open = 0 }
  END { sub(/.*search title: /, "", shown); print shown }')
[ -n "$first" ] || fail "no title found for \"$words\""
echo "$first" | grep -qi "quiet" || fail "the first result \"$first\" is not the title typed"

# Down to the first result, and Enter opens its detail page.
key Down
wait_for "focus: searchCard_0" 5
check_focus_drawn searchCard_0
mark
key Return
wait_for "search opens: " 5
slug=$(tail -n +"$since" "$work/app.log" | grep -o "search opens: .*" | head -1 | cut -d' ' -f3)
wait_for "page: detail $slug" 5
wait_for "detail $slug shows: Ready" 20
grep -q "detail $slug: \"$first\"" "$work/app.log" || fail "the detail page of \"$first\""
mark
key Escape
wait_for "focus: searchCard_0" 10

# The search key on the search page: focus back to the field, where "/"
# is a character and opens nothing.
mark
key XF86Search
wait_for "shell: search key" 5
wait_for "focus: searchField" 5
mark
key End slash
wait_for "search sent: $words/$" 5
[ "$(count "shell: search key")" -eq 0 ] || fail "\"/\" in the field opened search"
[ "$(last_focus)" = searchField ] || fail "focus left the field for $(last_focus)"

# Opened again, the keyboard starts at the key last used; Delete takes the
# "/" back, and Escape closes it with focus in the field.
mark
key XF86Select
wait_for "on-screen keyboard: open" 5
wait_for "focus: oskKey_done$" 5
osk_press oskKey_delete
wait_for "search sent: $words$" 5
mark
key Escape
wait_for "on-screen keyboard: closed" 5
wait_for "focus: searchField" 5
stop_app
echo "search with the on-screen keyboard: \"/\" opened search, keys typed \"$words\", Done searched, \"$first\" opened"
