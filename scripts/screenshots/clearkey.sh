#!/usr/bin/env bash
# Retakes the ClearKey title's screenshot: "Prism Sealed", found by Search,
# playing from its detail page on the built-in engine (its DASH stream
# encrypted by the demo service, decrypted in the engine's pipeline), the
# controls still shown. Uses the build's demo media (made on first use).
#   scripts/test-env.sh scripts/screenshots/clearkey.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
export XDG_CONFIG_HOME="$work/config"

start_service --media-dir "$build/demo-media"
for _ in $(seq 1 3000); do grep -qs "media ready" "$work"/service.* && break; sleep 0.1; done
more_log_rules=";kivo.screens.debug=true;kivo.playback.info=true"
start_app
sign_in premium@kivo.test KivoPremium-2024
wait_log "focus: shellEntry_Home" 10
key Down Return
wait_log "focus: searchField" 5
xdotool type --delay 60 "prism sealed"
wait_log "search shows: Grid" 20
key Down
wait_log "focus: searchCard_0" 5
key Return
wait_log "detail prism-sealed shows: Ready" 20
key_until Down playButton 3
key Return
wait_log "clearkey: decrypting video" 30
wait_log "player: playing" 30
shot clearkey 2
