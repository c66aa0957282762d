#!/usr/bin/env bash
# Installs the Debian packages and the page tooling Fernstroll builds, runs and tests with.
# Safe to run again: apt and npm skip what is already there.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver libglib2.0-dev-bin
  nlohmann-json3-dev libsimdjson-dev libcurl4-openssl-dev libsodium-dev minisign libarchive-dev
  libxss-dev libxres-dev libx11-dev libpng-dev libgdk-pixbuf-2.0-dev libdbusmenu-glib-dev
  libgtest-dev libgmock-dev
  xvfb xauth openbox xcompmgr xdotool x11-utils x11-apps imagemagick
  dbus dbus-x11 at-spi2-core fonts-noto-color-emoji xclip
  python3-gi python3-selenium python3-pytest openssl
  xfwm4 fluxbox icewm libfaketime
  xserver-xorg-core xserver-xorg-video-dummy
  mutter xwayland sway libwayland-dev wayland-protocols libwayland-bin plasma-wayland-protocols x11-xserver-utils
  librust-wayland-protocols-dev foot
  pipewire wireplumber gstreamer1.0-pipewire gstreamer1.0-tools gstreamer1.0-plugins-good
  linux-perf
  desktop-file-utils appstream dpkg-dev lintian
)

missing=()
# Node comes with npm on these machines; Debian's npm would fight it, so only add both when absent.
command -v node >/dev/null 2>&1 || missing+=(nodejs npm)
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get -o DPkg::Lock::Timeout=600 update -q
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
fi

if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund
fi
