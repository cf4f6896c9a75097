#!/usr/bin/env bash
# End to end on the virtual display: kivo-tv against the demo service on the
# build's own address, sign in with the premium demo account by keyboard
# only, reach the shell, quit on SIGTERM, start again and land signed in,
# quit on SIGINT. Each quit is clean: the app says so and exits with 0.
set -euo pipefail
app=$1
service=$2
source "$(dirname "${BASH_SOURCE[0]}")/journey.sh"

start_service
export QT_LOGGING_RULES="kivo.gates.info=true;kivo.ui.debug=true"

start_app
wait_for "auth gate: Login" 30
sign_in "premium@kivo.test" "KivoPremium-2024"
wait_for "auth gate: Preparing" 10
wait_for "auth gate: Shell" 40
stop_app TERM

start_app
wait_for "auth gate: Shell" 30
[ "$(count "auth gate: Login")" -eq 0 ] || fail "the second start showed the login screen"
stop_app INT
echo "signed in, quit on SIGTERM, started again signed in, quit on SIGINT"
