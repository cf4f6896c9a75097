#!/usr/bin/env bash
# Retakes the detail and actor pages' screenshots as the free viewer: a
# movie with three servers (two locked), a series with two seasons and the
# free cut, and the page of an actor from the series' cast.
#   scripts/test-env.sh scripts/screenshots/detail.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
export XDG_CONFIG_HOME="$work/config"

start_service --no-media
start_app() {
  export QT_LOGGING_RULES="kivo.gates.info=true;kivo.ui.debug=true;kivo.app.info=true;kivo.screens.debug=true"
  "$build/src/kivo-tv" >"$work/app.out" 2>"$work/app.log" &
  app_pid=$!
}
start_app
sign_in free@kivo.test KivoFree-2024
wait_log "focus: shellEntry_Home" 10
key Down Down Down Return
wait_log "library Movies shows: Grid" 20
# The second card: a movie of three servers.
key Right Up Right
wait_log "focus: libraryCard_1" 5
key Return
wait_log "detail .* shows: Ready" 20
shot detail-movie 3

key Escape
wait_log "focus: libraryCard_1" 5 2
key Left Left
key Down Return
wait_log "library Series shows: Grid" 20
key Right Up
wait_log "focus: libraryCard_0" 5 2
# The second series: two seasons.
key Right
wait_log "focus: libraryCard_1" 5 2
key Return
wait_log "season 1 shows: Grid" 20
shot detail-series 3

for _ in $(seq 1 12); do
  grep -q "focus: castTile0" "$work/app.log" && break
  key Down
done
key Return
wait_log "actor .* shows: Ready" 20
shot actor-page 3
