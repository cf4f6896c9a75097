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
python3 - "$XDG_CONFIG_HOME/Kivo/kivo-tv/preferences.ini" <<'PY'
import json, sys, time
path = sys.argv[1]
entry = {
    "contentId": "the-glass-orchard-s1e3", "title": "The Glass Orchard", "contentKind": "series",
    "slug": "the-glass-orchard",
    "posterUrl": "http://127.0.0.1:47080/images/poster/the-glass-orchard.jpg",
    "backdropUrl": "http://127.0.0.1:47080/images/backdrop/the-glass-orchard.jpg",
    "isAdult": False, "isPremium": True, "positionMs": 1107000, "durationMs": 2700000,
    "updatedAtMs": int(time.time() * 1000), "episodeId": "the-glass-orchard-s1e3",
    "episodeTitle": "Frost on the Branches", "episodeNumber": 3, "videoSource": None,
}
text = json.dumps(entry, separators=(",", ":")).replace("\\", "\\\\").replace('"', '\\"')
line = 'kivo_last_watched="%s"\n' % text
lines = open(path).read().splitlines(True)
if "[General]\n" in lines:
    lines.insert(lines.index("[General]\n") + 1, line)
else:
    lines = ["[General]\n", line, "\n"] + lines
open(path, "w").write("".join(lines))
PY

: >"$work/app.log"
start_app
wait_log "auth gate: Shell" 40
wait_log "home resume card: shown The Glass Orchard 41%" 30
wait_log "focus: shellEntry_Home" 10
# Right from the sidebar enters the page at the card.
key Right
wait_log "focus: resumeCard" 5
shot home 4
