#!/usr/bin/env bash
# Builds the Debian package of Fernstroll from this tree into build/package/ and installs it
# system-wide with apt (root or sudo), which brings in the runtime libraries it names.
# `apt remove fernstroll` takes it away again.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --package
bash scripts/build.sh
cpack -G DEB --config build/CPackConfig.cmake -B build/package >/dev/null
version=$(sed -n 's/^project(fernstroll VERSION \([^ ]*\).*/\1/p' CMakeLists.txt)
deb="$PWD/build/package/fernstroll_${version}_$(dpkg --print-architecture).deb"
sudo_cmd=""
[ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
$sudo_cmd apt-get -o DPkg::Lock::Timeout=600 install -y "$deb"
