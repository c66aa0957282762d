#!/usr/bin/env bash
# Configures and builds into build/ (pages are bundled and compiled into the executable).
set -euo pipefail
cd "$(dirname "$0")/.."
# Said every time, so a build folder configured otherwise before cannot keep taking the update
# server and key from the environment.
cmake -S . -B build -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" -DFERN_UPDATE_ENV_OVERRIDE=OFF >/dev/null
cmake --build build -j"$(nproc)"
