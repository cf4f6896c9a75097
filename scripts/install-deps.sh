#!/usr/bin/env bash
# Installs the Debian 12 packages Kivo TV needs to build, run and test.
# Safe to run again: only missing packages are installed.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config git ccache clang-format
  # fuzz targets: clang, its libFuzzer and sanitizer runtimes, llvm-symbolizer
  clang libclang-rt-14-dev llvm-14
  # Qt 6.4
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qt6-httpserver-dev qt6-websockets-dev libqt6opengl6-dev qt6-qpa-plugins
  libgl-dev libegl-dev libgl1-mesa-dri
  # QML runtime modules the app and its tests import
  qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtquick-shapes
  qml6-module-qttest qml6-module-qt5compat-graphicaleffects
  # the icon font embedded in the shared controls; the rating star of cards
  fonts-material-design-icons-iconfont fonts-noto-color-emoji
  # libraries
  qcoro-qt6-dev qtkeychain-qt6-dev libssl-dev nlohmann-json3-dev
  libmpv-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-qt6
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-libav
  gstreamer1.0-gl
  # command-line players the first-frame benchmark compares against
  mpv gstreamer1.0-tools gstreamer1.0-plugins-base-apps
  # local demo service
  openssl ffmpeg fonts-dejavu-core
  # test and benchmark environment: X server, session bus, Secret Service
  xvfb xauth x11-utils x11-xkb-utils xdotool dbus dbus-user-session gnome-keyring libsecret-tools time
  # the accessibility bus and a reader of it from outside (the accessibility journey)
  at-spi2-core python3-pyatspi
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
