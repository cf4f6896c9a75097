#!/usr/bin/env bash
# Retakes the on-screen keyboard's screenshot: "/" opens the search page,
# Enter on the empty field opens the keyboard, and its keys, walked by the
# arrows, type "harbor"; the results show beneath it.
#   scripts/test-env.sh scripts/screenshots/search-keyboard.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
export XDG_CONFIG_HOME="$work/config"

start_service --no-media
start_app
sign_in premium@kivo.test KivoPremium-2024
wait_log "focus: shellEntry_Home" 10
key slash
wait_log "focus: searchField" 5
key Return
wait_log "focus: oskKey_a" 5
# h, a, r, b, o, r from "a" at the top left.
key Right Right Right Right Right Right Right Return
key Left Left Left Left Left Left Left Return
key Down Right Right Right Right Right Right Right Return
key Up Left Left Left Left Left Left Return
key Down Right Right Right Return
key Right Right Right Return
wait_log "search sent: harbor" 5
wait_log "search shows: Grid" 20
wait_log "focus rect: oskKey_r" 5 2
shot search-keyboard 2
