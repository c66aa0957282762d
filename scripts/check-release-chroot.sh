#!/usr/bin/env bash
# Tries the README's two commands as a newcomer would on a fresh Debian of the given release: a
# minimal system (debootstrap --variant=minbase, then git, ca-certificates and sudo, made once in
# build-release/<release>/base and copied afresh for every try), a clone of this repository's
# committed HEAD in it, `bash scripts/run.sh` on an Xvfb display until the pill and the dashboard
# show (a screenshot, build-release/<release>/run.png, and the seedling's colour checked), then
# `bash scripts/test.sh` start to end (its output in build-release/<release>/test.log), and the
# counts of each of its stages. Root; needs the Debian mirror, the npm registry and the host's Xvfb,
# xdotool and ImageMagick. Not part of the test command: one try takes half an hour or more.
# Usage: scripts/check-release-chroot.sh bookworm|trixie|12|13 [--run-only]
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" -eq 0 ] || { echo "run as root: it makes a chroot" >&2; exit 2; }
case "${1:-}" in
  bookworm | 12) release=bookworm ;;
  trixie | 13) release=trixie ;;
  *) echo "usage: $0 bookworm|trixie|12|13 [--run-only]" >&2; exit 2 ;;
esac
run_only=no
[ "${2:-}" = --run-only ] && run_only=yes
for tool in debootstrap Xvfb xdotool import convert; do
  command -v "$tool" >/dev/null || { echo "$tool is needed on this machine" >&2; exit 2; }
done

here=$PWD/build-release/$release
base=$here/base
root=$here/root
mkdir -p "$here"
if [ ! -x "$base/usr/bin/apt-get" ]; then
  rm -rf "$base"
  debootstrap --variant=minbase "$release" "$base" http://deb.debian.org/debian >"$here/debootstrap.log"
fi
if [ ! -x "$base/usr/bin/git" ]; then
  # As an installed system has them: the release's updates and its security archive.
  cat >"$base/etc/apt/sources.list.d/debian.sources" <<SOURCES
Types: deb
URIs: http://deb.debian.org/debian
Suites: $release $release-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://deb.debian.org/debian-security
Suites: $release-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
  rm -f "$base/etc/apt/sources.list"
  cp /etc/resolv.conf "$base/etc/resolv.conf"
  chroot "$base" apt-get -q update >/dev/null
  DEBIAN_FRONTEND=noninteractive chroot "$base" apt-get -q install -y --no-install-recommends \
    git ca-certificates sudo >"$here/base-apt.log"
  chroot "$base" apt-get -q upgrade -y >>"$here/base-apt.log"
  # A network that signs with an authority of its own (this machine's) is trusted there as here.
  if compgen -G "/usr/local/share/ca-certificates/*.crt" >/dev/null; then
    cp /usr/local/share/ca-certificates/*.crt "$base/usr/local/share/ca-certificates/"
    chroot "$base" update-ca-certificates >/dev/null
  fi
  chroot "$base" apt-get clean
fi

mounts=()
xvfb=""
cleanup() {
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  # Whatever still runs in the chroot ends with it.
  for link in /proc/[0-9]*/root; do
    [ "$(readlink "$link" 2>/dev/null)" = "$root" ] || continue
    pid=${link#/proc/}
    kill -9 "${pid%/root}" 2>/dev/null || true
  done
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do umount -l "${mounts[i]}" 2>/dev/null || true; done
}
trap cleanup EXIT

# A fresh system for every try: what an earlier try installed does not count.
rm -rf "$root"
cp -a "$base" "$root"
mount -t proc proc "$root/proc" && mounts+=("$root/proc")
mount -t sysfs sysfs "$root/sys" && mounts+=("$root/sys")
for dir in /dev /dev/pts /dev/shm; do
  mkdir -p "$root$dir"
  mount --bind "$dir" "$root$dir" && mounts+=("$root$dir")
done
git clone -q "$PWD" "$root/root/fernstroll"
echo "Debian $(cat "$root/etc/debian_version") in $root, Fernstroll $(git -C "$root/root/fernstroll" log -1 --format=%h)"

in_chroot() {
  chroot "$root" env -i HOME=/root TERM=dumb PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    "$@"
}

# The run command, on a display of this machine (the chroot reaches its socket through the shared
# abstract namespace), until both windows show.
display_number=$((90 + RANDOM % 100))
Xvfb ":$display_number" -screen 0 1400x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=":$display_number"
setsid chroot "$root" env -i HOME=/root TERM=dumb DISPLAY="$DISPLAY" \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  bash -c 'cd /root/fernstroll && exec bash scripts/run.sh' >"$here/run.log" 2>&1 &
run=$!
started=$(date +%s)
shown=no
while kill -0 "$run" 2>/dev/null; do
  if [ "$(xdotool search --onlyvisible --name '^Fernstroll$' 2>/dev/null | wc -l)" -ge 2 ]; then
    shown=yes
    break
  fi
  [ $(($(date +%s) - started)) -lt 3600 ] || break
  sleep 1
done
if [ "$shown" = no ]; then
  tail -n 20 "$here/run.log"
  echo "FAILED: the run command ended or timed out before the program showed its windows ($here/run.log)"
  exit 1
fi
echo "run command: the program showed its windows after $(($(date +%s) - started)) s"
sleep 4  # the entrance animations end
import -window root "$here/run.png"
pill=$(sh scripts/pill-window.sh)
kill -- -"$run" 2>/dev/null || true
wait "$run" 2>/dev/null || true
kill "$xvfb" 2>/dev/null || true
xvfb=""
read -r px py pw ph <<<"$pill"
convert "$here/run.png" -crop "${pw}x${ph}+${px}+${py}" +repage "$here/run-pill.png"
status=0
/usr/bin/python3 scripts/seedling_colour.py "$here/run-pill.png" || status=1
[ "$run_only" = no ] || exit "$status"

# The test command, as written, start to end.
started=$(date +%s)
tested=0
in_chroot bash -c 'cd /root/fernstroll && bash scripts/test.sh' >"$here/test.log" 2>&1 || tested=$?
echo "test command: exit $tested after $(($(date +%s) - started)) s ($here/test.log)"
[ "$tested" -eq 0 ] || status=$tested
echo "what its stages counted:"
grep -E '^[0-9]+% tests passed|^# (pass|fail|skipped) |^[0-9]+ (passed|failed)|^=+ .*(passed|failed).* =+$|^SKIPPED|^FAILED|^ERROR|survived' \
  "$here/test.log" || true
exit "$status"
