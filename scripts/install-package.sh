#!/usr/bin/env bash
# Builds the Debian package of Fernstroll from this tree into build-package/ and installs it
# system-wide with apt (root or sudo), which brings in the runtime libraries it names.
# `apt remove fernstroll` takes it away again.
# The package's own build: Debian's hardening flags (dpkg-buildflags), and updates left to the
# package manager (FERN_SYSTEM_PACKAGE). FERN_PACKAGE_MAINTAINER in the environment names the
# package's Maintainer ("Name <address>").
# Usage: scripts/install-package.sh [--build-only]
#   --build-only: build the package, install nothing; the last line printed is the .deb's path.
set -euo pipefail
cd "$(dirname "$0")/.."

build_only=false
case "${1:-}" in
  "") ;;
  --build-only) build_only=true ;;
  *) echo "usage: $0 [--build-only]" >&2; exit 2 ;;
esac

bash scripts/install-deps.sh --package >&2
# CMake takes no CPPFLAGS of its own: the preprocessor's flags (fortify) go with the compilers'.
export DEB_BUILD_MAINT_OPTIONS="hardening=+all"
CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
export CFLAGS CXXFLAGS LDFLAGS
maintainer=()
[ -z "${FERN_PACKAGE_MAINTAINER:-}" ] || maintainer=(-DFERN_PACKAGE_MAINTAINER="$FERN_PACKAGE_MAINTAINER")
# Build type None: the flags are dpkg-buildflags' alone, as in a Debian build.
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=None -DFERN_SYSTEM_PACKAGE=ON -DFERN_TESTS=OFF \
  -DFERN_UPDATE_ENV_OVERRIDE=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
  -DCMAKE_STRIP="$PWD/packaging/strip" "${maintainer[@]}" >&2
# Only what the package holds: the tests are the other builds' to run.
cmake --build build-package -j"$(nproc)" --target fern_installed >&2
rm -rf build-package/deb
cpack -G DEB --config build-package/CPackConfig.cmake -B build-package/deb >&2
debs=(build-package/deb/fernstroll_*.deb)
deb="$PWD/${debs[0]}"
if ! $build_only; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get -o DPkg::Lock::Timeout=600 install -y "$deb" >&2
fi
echo "$deb"
