#!/usr/bin/env bash
# Installs the Debian package into a minimal Debian 12 (debootstrap --variant=minbase, in
# build-chroot/, made once) with nothing but the package and what it depends on, starts it there
# on an Xvfb display of this machine, takes a screenshot (build-chroot/screenshot.png) and checks
# that the pill's seedling is drawn in colour, not as an empty box; a second screenshot shows the
# dashboard's Insights tab and a third its Settings (build-chroot/screenshot-*.png). Root; needs
# the Debian mirror and debootstrap.
# Not part of the test command: the first run takes minutes and the network.
# Usage: scripts/check-package-chroot.sh
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" -eq 0 ] || { echo "run as root: it makes a chroot" >&2; exit 2; }

deb=$(bash scripts/install-package.sh --build-only 2>/dev/null | tail -n 1)
here=$PWD/build-chroot
root=$here/root
if [ ! -x "$root/usr/bin/apt-get" ]; then
  mkdir -p "$here"
  debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian >"$here/debootstrap.log"
fi

display_number=77
mounts=()
xvfb=""
cleanup() {
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do umount -l "${mounts[i]}" 2>/dev/null || true; done
}
trap cleanup EXIT
bind() {
  mkdir -p "$root$1"
  mount --bind "$1" "$root$1"
  mounts+=("$root$1")
}
mount -t proc proc "$root/proc" && mounts+=("$root/proc")
bind /dev
bind /dev/shm
mkdir -p /tmp/.X11-unix
bind /tmp/.X11-unix
cp /etc/resolv.conf "$root/etc/resolv.conf"

cp "$deb" "$root/tmp/fernstroll.deb"
chroot "$root" apt-get -q update >/dev/null
# Only the package and what it names: no recommended packages.
DEBIAN_FRONTEND=noninteractive chroot "$root" apt-get -q install -y --no-install-recommends /tmp/fernstroll.deb \
  >"$here/apt.log"
echo "installed in the chroot: $(chroot "$root" dpkg-query -W -f='${Package} ${Version}' fernstroll)," \
  "$(chroot "$root" dpkg-query -W -f='${Package}\n' | wc -l) packages in all"
echo "emoji font in the chroot: $(chroot "$root" dpkg-query -W -f='${Package} ${Version}' fonts-noto-color-emoji)"
chroot "$root" fernstroll --version
chroot "$root" id fern >/dev/null 2>&1 || chroot "$root" useradd -m fern
chroot "$root" sh -c 'rm -rf /home/fern/.local /home/fern/.config'

Xvfb ":$display_number" -screen 0 1400x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -S "/tmp/.X11-unix/X$display_number" ] && break; sleep 0.1; done
export DISPLAY=":$display_number"
chroot --userspec=fern:fern "$root" env -i HOME=/home/fern PATH=/usr/bin:/bin DISPLAY="$DISPLAY" \
  /usr/bin/fernstroll >"$here/program.log" 2>&1 &
program=$!
# The dashboard shows itself at the first start, the pill at the end of its page's boot.
for _ in $(seq 100); do
  [ "$(xdotool search --onlyvisible --name '^Fernstroll$' 2>/dev/null | wc -l)" -ge 2 ] && break
  sleep 0.2
done
sleep 3  # the entrance animations end
import -window root "$here/screenshot.png"
pill=$(sh scripts/pill-window.sh)
# The dashboard's Insights tab, whose facts start with emoji ("🌙 No late-night screen time").
dashboard=$(xdotool search --onlyvisible --name '^Fernstroll$' | while read -r w; do
  eval "$(xdotool getwindowgeometry --shell "$w")"; [ "$WIDTH" -ge 600 ] && echo "$X $Y"; done | head -n 1)
if [ -n "$dashboard" ]; then
  read -r dx dy <<<"$dashboard"
  xdotool mousemove $((dx + 80)) $((dy + 143)) click 1
  sleep 3
  import -window root "$here/screenshot-insights.png"
  # Settings: the packaged copy's update row.
  xdotool mousemove $((dx + 80)) $((dy + 413)) click 1
  sleep 3
  import -window root "$here/screenshot-settings.png"
fi
kill "$program" 2>/dev/null || true
wait "$program" 2>/dev/null || true
[ -n "$pill" ] || { echo "FAILED: the pill never showed (build-chroot/program.log)"; exit 1; }
read -r px py pw ph <<<"$pill"
echo "pill window at ${px},${py}, ${pw}x${ph}; screenshot: $here/screenshot.png"
convert "$here/screenshot.png" -crop "${pw}x${ph}+${px}+${py}" +repage "$here/pill.png"
/usr/bin/python3 scripts/seedling_colour.py "$here/pill.png"
