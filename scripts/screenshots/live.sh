#!/usr/bin/env bash
# Retakes the live pictures: the live centre, the feed chooser of the first
# channel, the player windowed, and its retry notice while the service breaks that
# channel. Plays the media made in build/dev/demo-media (made on first use).
#   scripts/test-env.sh scripts/screenshots/live.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
export XDG_CONFIG_HOME="$work/config"

# The service's ports are fixed: wait while another run holds them.
for _ in $(seq 1 600); do ss -ltn | grep -q ':47443 ' || break; sleep 1; done
start_service --media-dir "$build/demo-media"
for _ in $(seq 1 3000); do grep -q "media ready" "$work/service.log" && break; sleep 0.1; done
export QT_LOGGING_RULES="kivo.gates.info=true;kivo.ui.debug=true;kivo.app.info=true;kivo.playback.info=true;kivo.screens.info=true"
start_app
sign_in premium@kivo.test KivoPremium-2024
wait_log "focus: shellEntry_Home" 10
key Down Down Return
wait_log "live centre shows: List" 20
key Right
grep -q "focus: liveMatch0" "$work/app.log" || key Down
wait_log "focus: liveMatch0" 5
shot live-centre 3
for _ in $(seq 1 12); do
  grep -q "focus: liveChannel0" "$work/app.log" && break
  key Down
done
wait_log "focus: liveChannel0" 5
key Return
wait_log "focus: feedOption0" 20
shot feed-chooser 1
key Return
wait_log "live: picture" 40
# Windowed, the picture fits inside its box.
shot live-player 2
curl -sk -X POST "https://127.0.0.1:47443/admin/live-faults" -d '{"rule": "kivo-sports-24-7=break:40"}' >/dev/null
wait_log "live: retry 2/5" 90
shot live-retry 0.5
