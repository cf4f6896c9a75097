#!/usr/bin/env bash
# Retakes the Watch Later page's screenshot: the premium viewer's saved
# films with two adult ones hidden (adult mode is off) and the note saying
# so, a card focused.
#   scripts/test-env.sh scripts/screenshots/watchlater.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
export XDG_CONFIG_HOME="$work/config"

"$build/tests/e2e/e2e-seed-watch-later" "$work/data" premium@kivo.test 14 2 >/dev/null
start_service --no-media
start_app
sign_in premium@kivo.test KivoPremium-2024
wait_log "focus: shellEntry_Home" 10
key Down Down Down Down Down Return
wait_log "shell page: WatchLater" 5
key Right
wait_log "focus: watchLaterCard_\|focus: refreshButton" 5
key Down Down
shot watchlater 3
