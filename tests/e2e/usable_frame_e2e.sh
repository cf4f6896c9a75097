#!/usr/bin/env bash
# The start-up benchmark's hook (KIVO_BENCH_USABLE_FRAME) on the virtual
# display against the demo service: signed in, kivo-tv reports Home with its
# rows drawn and quits by itself; signed out, the login screen taking keys;
# without the hook it keeps running.
set -euo pipefail
app=$1
service=$2
source "$(dirname "${BASH_SOURCE[0]}")/journey.sh"

# One start with the hook: the screen it reports, after quitting with 0.
usable() {
  local out status=0
  : >"$work/hook.log"
  out=$(KIVO_BENCH_USABLE_FRAME=1 timeout 90 "$app" 2>"$work/hook.log") || status=$?
  cat "$work/hook.log" >>"$work/app.log"
  ! grep -q -E "ERROR: AddressSanitizer|runtime error: " "$work/hook.log" || fail "a sanitizer reported on the run with the hook"
  leaks_judged "$work/hook.log" >&2 || fail "$quit_problem"
  [ "$status" -ne 23 ] || [ -z "$leaks_forgiven" ] || status=0
  [ "$status" -eq 0 ] || fail "kivo-tv with the hook exited with $status"
  awk '/^usable-frame [0-9]+ / {print $3; exit}' <<<"$out"
}

start_service
export XDG_CONFIG_HOME="$work/config"
export QT_LOGGING_RULES="kivo.gates.info=true;kivo.ui.debug=true;kivo.app.info=true"

# Signed in (a session an earlier run kept is signed out first).
start_app
sign_in_fresh premium@kivo.test KivoPremium-2024
sleep 2
kill -0 "$app_pid" 2>/dev/null || fail "kivo-tv quit by itself without the hook"
grep -q "^usable-frame" "$work/app.out" && fail "kivo-tv reported a usable frame without the hook"
stop_app
[ "$(usable)" = home ] || fail "no usable Home reported with the session stored"

# Signed out: the login screen.
start_app
wait_for "focus: shellEntry_Home" 30
sign_out
stop_app
[ "$(usable)" = login ] || fail "no usable login screen reported without a session"
echo "the hook reports Home with a stored session, the login screen without, and is off unless set"
