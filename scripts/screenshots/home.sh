#!/usr/bin/env bash
# Retakes the home page's screenshot as the premium viewer: "Resume
# Watching" with an episode two fifths in (the entry is put into the
# preference store between two runs, as the player leaves it), then the
# rows; the card focused.
#   scripts/test-env.sh scripts/screenshots/home.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
export XDG_CONFIG_HOME="$work/config"

start_service --no-media
start_app
sign_in premium@kivo.test KivoPremium-2024
wait_log "home shows: List" 30
stop_app

# The entry the player keeps for an episode closed at 41 %.
"$here/tests/e2e/seed_resume.py" "$XDG_CONFIG_HOME/Kivo/kivo-tv/preferences.ini"

: >"$work/app.log"
start_app
wait_log "auth gate: Shell" 40
wait_log "home resume card: shown The Glass Orchard 41%" 30
wait_log "focus: shellEntry_Home" 10
# Right from the sidebar enters the page at the card.
key Right
wait_log "focus: resumeCard" 5
shot home 4
