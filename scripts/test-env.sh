#!/usr/bin/env bash
# Runs a command inside a private test environment: its own home and
# configuration folders, a session bus with an unlocked Secret Service
# (gnome-keyring) and a virtual X display (Xvfb).
#
#   scripts/test-env.sh ctest --preset dev
set -euo pipefail

if [ -z "${KIVO_TEST_ENV_INNER:-}" ]; then
  tmp=$(mktemp -d /tmp/kivo-test-env.XXXXXX)
  trap 'rm -rf "$tmp"' EXIT
  mkdir -p "$tmp/home" "$tmp/config" "$tmp/data" "$tmp/cache" "$tmp/runtime"
  chmod 700 "$tmp/runtime"
  export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data" \
         XDG_CACHE_HOME="$tmp/cache" XDG_RUNTIME_DIR="$tmp/runtime"
  export KIVO_TEST_ENV_INNER=1
  exec dbus-run-session -- "$0" "$@"
fi

# Inside the session bus: an unlocked login keyring serves the Secret Service.
eval "$(printf 'kivo-test-keyring' | gnome-keyring-daemon --unlock --components=secrets)" >/dev/null
export GNOME_KEYRING_CONTROL SSH_AUTH_SOCK 2>/dev/null || true
# Wait until the Secret Service answers on the bus.
for _ in $(seq 1 50); do
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
       org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q true; then
    break
  fi
  sleep 0.1
done

export QT_QPA_PLATFORM=xcb
export QT_QUICK_BACKEND=
export LIBGL_ALWAYS_SOFTWARE=1
# KIVO_TEST_SCREEN sets the virtual screen (WIDTHxHEIGHTxDEPTH), for
# pictures of a window larger than the usual 1920 x 1080.
exec xvfb-run -a -s "-screen 0 ${KIVO_TEST_SCREEN:-1920x1080x24} -nolisten tcp" "$@"
