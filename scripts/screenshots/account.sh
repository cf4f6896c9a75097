#!/usr/bin/env bash
# Retakes the account page's screenshots: the premium viewer's page with the
# adult-mode tile focused, and the PIN dialog with two digits entered and a
# key of its digit pad focused.
#   scripts/test-env.sh scripts/screenshots/account.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
export XDG_CONFIG_HOME="$work/config"

start_service --no-media
start_app
sign_in premium@kivo.test KivoPremium-2024
wait_log "focus: shellEntry_Home" 10
key_until Down shellEntry_Account 8
key Return
wait_log "shell page: Account" 5
key Right
key_until Up adultModeTile 4
shot account 2

key Return
wait_log "focus: pinField" 5
key 1 2
key Down
wait_log "focus: pinKey" 5
shot account-pin
