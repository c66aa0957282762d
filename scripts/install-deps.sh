#!/usr/bin/env bash
# Installs the Debian packages and the page tooling Fernstroll needs: by default only what building
# and running the program take; `--package` adds what building its Debian package takes, `--test`
# everything the tests take besides (window managers, compositors, WebDriver, the Python test
# modules, perf, the validators).
# Safe to run again: apt and npm skip what is already there.
# Usage: scripts/install-deps.sh [--package | --test]
set -euo pipefail
cd "$(dirname "$0")/.."

run_packages=(
  build-essential cmake pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libglib2.0-dev-bin
  nlohmann-json3-dev libsimdjson-dev libcurl4-openssl-dev libsodium-dev libarchive-dev
  libxss-dev libxres-dev libx11-dev libpng-dev libgdk-pixbuf-2.0-dev libdbusmenu-glib-dev
  libwayland-dev wayland-protocols libwayland-bin plasma-wayland-protocols librust-wayland-protocols-dev
  fonts-noto-color-emoji
)
package_packages=(dpkg-dev)
test_packages=(
  libgtest-dev libgmock-dev minisign openssl
  webkit2gtk-driver python3-gi python3-selenium python3-pytest
  xvfb xauth openbox xcompmgr xdotool x11-utils x11-apps x11-xserver-utils imagemagick xclip
  dbus dbus-x11 at-spi2-core
  xfwm4 fluxbox icewm libfaketime
  xserver-xorg-core xserver-xorg-video-dummy
  mutter xwayland sway foot
  pipewire wireplumber gstreamer1.0-pipewire gstreamer1.0-tools gstreamer1.0-plugins-good
  linux-perf strace
  desktop-file-utils appstream lintian
)

packages=("${run_packages[@]}")
case "${1:-}" in
  "") ;;
  --package) packages+=("${package_packages[@]}") ;;
  --test) packages+=("${package_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 [--package | --test]" >&2; exit 2 ;;
esac

missing=()
# Node comes with npm on these machines; Debian's npm would fight it, so only add both when absent.
command -v node >/dev/null 2>&1 || missing+=(nodejs npm)
# One query for all: the installed ones are named, the others missing.
installed=$(dpkg-query -W -f='${db:Status-Status} ${Package}\n' "${packages[@]}" 2>/dev/null | sed -n 's/^installed //p' || true)
for p in "${packages[@]}"; do
  grep -qxF "$p" <<<"$installed" || missing+=("$p")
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
