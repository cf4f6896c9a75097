#!/usr/bin/env bash
# Retakes the library grid's screenshot: the premium viewer's movies, with
# the second row focused.
#   scripts/test-env.sh scripts/screenshots/library.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
export XDG_CONFIG_HOME="$work/config"

start_service --no-media
start_app
sign_in premium@kivo.test KivoPremium-2024
wait_log "focus: shellEntry_Home" 10
key Down Down Down Return
wait_log "shell page: Movies" 5
key Right Down Right
shot library-movies 3
