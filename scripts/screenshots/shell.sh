#!/usr/bin/env bash
# Retakes the shell's screenshots: the premium and the free viewer's shell.
#   scripts/test-env.sh scripts/screenshots/shell.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
export XDG_CONFIG_HOME="$work/config"

start_service --no-media
start_app
sign_in premium@kivo.test KivoPremium-2024
wait_log "focus: shellEntry_Home" 10
key Down Down
shot shell-premium

# Sign out from "Account" (seventh for a viewer without adult content).
key Down Down Down Down Return
wait_log "shell page: Account" 5
sign_out_here
sign_in free@kivo.test KivoFree-2024 2
wait_log "focus: shellEntry_Home" 10 2
shot shell-free
