#!/usr/bin/env bash
# Installs what building and running Fernstroll need and is missing, builds the program alone (its
# pages bundled in), and starts it. The tests' packages and programs are the test command's.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh fernstroll
exec ./build/fernstroll "$@"
