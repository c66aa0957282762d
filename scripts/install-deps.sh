#!/usr/bin/env bash
# Installs the Debian packages and the page tooling Fernstroll needs: by default only what building
# and running the program take; `--package` adds what building its Debian package takes, `--test`
# everything the tests take besides (window managers, compositors, WebDriver, the Python test
# modules, perf, the validators). A Node older than the page tooling takes gets a newer one beside it,
# in build-node/.
# Safe to run again: apt and npm skip what is already there.
# Usage: scripts/install-deps.sh [--package | --test]
set -euo pipefail
cd "$(dirname "$0")/.."

run_packages=(
  build-essential cmake pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libglib2.0-dev-bin
  nlohmann-json3-dev libsimdjson-dev libcurl4-openssl-dev libsodium-dev libarchive-dev
  libxss-dev libxres-dev libx11-dev libpng-dev libgdk-pixbuf-2.0-dev libdbusmenu-glib-dev
  libwayland-dev wayland-protocols libwayland-bin plasma-wayland-protocols
  fonts-noto-color-emoji
)
# The wlroots protocol files come inside a Rust crate's source, which Debian 12 and later releases
# package under different names.
if [ "$(. /etc/os-release && echo "${VERSION_ID:-}")" = 12 ]; then
  run_packages+=(librust-wayland-protocols-dev)
else
  run_packages+=(librust-wayland-protocols-wlr-dev)
fi
package_packages=(dpkg-dev)
test_packages=(
  libgtest-dev libgmock-dev minisign openssl
  webkit2gtk-driver python3-gi python3-selenium python3-pytest python3-pytest-timeout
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

# The page tooling (jsdom above all) takes Node 20.19 or later on the 20 line, 22.13 or later on the 22
# line, or 24 and later. Where the system's is older (Debian 12's is 18.20.4), the npm registry's build
# of Node goes into build-node/, which the scripts that run the tooling put first on PATH.
fetched_node=24.24.0
node_fits() {
  node -e 'const [a, b] = process.versions.node.split(".").map(Number);
    process.exit(a >= 24 || (a === 22 && b >= 13) || (a === 20 && b >= 19) ? 0 : 1)' 2>/dev/null
}
. scripts/node-env.sh
if ! node_fits; then
  case "$(uname -m)" in
    x86_64) arch=x64 integrity=sha512-xYN4A7XAcYxmqIBttSk7fqc+bJzsZoID7vOkRt0Q15P21Sjc9NdoOQWk94YYs8LQNaCUhN7P0Kz0quC7Q6+/TA== ;;
    aarch64) arch=arm64 integrity=sha512-pxQg6NSyNSbDkc/kp1M+AiVWL5piml+GwA7qVlho/cwdJ/7EHbxWGlyM4rnaDtsSN6opRIRQb3mt0tzoslDotQ== ;;
    *) echo "The npm registry has no Node for $(uname -m): install Node 20.19 or later." >&2; exit 1 ;;
  esac
  echo "Node $(node --version) is older than the page tooling takes: fetching Node $fetched_node into build-node/"
  packed=$(mktemp -d)
  npm pack --loglevel=error --pack-destination "$packed" "node-linux-$arch@$fetched_node" >/dev/null
  # Checked against the digest written here, not only the registry's own, before anything of it runs.
  got=$(node -e 'const data = require("fs").readFileSync(process.argv[1]);
    process.stdout.write("sha512-" + require("crypto").createHash("sha512").update(data).digest("base64"))' \
    "$packed"/node-linux-*.tgz)
  if [ "$got" != "$integrity" ]; then
    echo "The fetched Node $fetched_node is not the one expected (its digest is $got): nothing installed." >&2
    rm -rf "$packed"
    exit 1
  fi
  rm -rf build-node
  mkdir build-node
  tar -xzf "$packed"/node-linux-*.tgz -C build-node --strip-components=1
  rm -rf "$packed"
  . scripts/node-env.sh
fi

if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund
fi
