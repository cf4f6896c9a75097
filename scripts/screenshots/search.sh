#!/usr/bin/env bash
# Retakes the search page's screenshot: the premium viewer's results for part
# of a title, a card of the first row focused.
#   scripts/test-env.sh scripts/screenshots/search.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
export XDG_CONFIG_HOME="$work/config"

start_service --no-media
start_app
sign_in premium@kivo.test KivoPremium-2024
wait_log "focus: shellEntry_Home" 10
key Down Return
wait_log "focus: searchField" 5
xdotool type --delay 60 "harbor"
wait_log "search shows: Grid" 20
key Down Right
wait_log "focus: searchCard_1" 5
shot search-results 3
