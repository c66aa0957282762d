#!/usr/bin/env bash
# Builds into build/ (pages are bundled and compiled into the executable): the given targets, else
# everything configured. `--tests` builds the tests too. The folder is configured only when it is
# new or was configured otherwise; a change to the CMake files reconfigures it as it builds.
# Usage: scripts/build.sh [--tests] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
# Checked every time, so a build folder configured otherwise before cannot keep taking the update
# server and key from the environment.
settings=(CMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" FERN_UPDATE_ENV_OVERRIDE=OFF)
if [ "${1:-}" = --tests ]; then
  settings+=(FERN_TESTS=ON)
  shift
fi
configured=yes
[ -f build/CMakeCache.txt ] && { [ -f build/Makefile ] || [ -f build/build.ninja ]; } || configured=no
for setting in "${settings[@]}"; do
  [ "$configured" = yes ] || break
  grep -qx "${setting%%=*}:[A-Z]*=${setting#*=}" build/CMakeCache.txt || configured=no
done
[ "$configured" = yes ] || cmake -S . -B build "${settings[@]/#/-D}" >/dev/null
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build build -j"$(nproc)" "${targets[@]}"
