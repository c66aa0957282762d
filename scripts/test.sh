#!/usr/bin/env bash
# Installs what is missing of what building, running and testing need, builds everything, and runs
# every test: native unit tests (with the fuzzers' corpora replayed), the same again built with
# AddressSanitizer and UndefinedBehaviorSanitizer, page unit tests and the end-to-end tests of the
# real program (each starts its own Xvfb, window manager and session bus).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${FERN_SURVIVOR_WATCH:-}" ]; then
  bash scripts/install-deps.sh --test
  # The rest runs watched: what it leaves running (a bus, a helper, a server) is named at its end,
  # ended, and fails the run.
  FERN_SURVIVOR_WATCH=1 exec /usr/bin/python3 scripts/no-survivors.py bash "$0" "$@"
fi
# Some tests run as another user, who must be able to enter the test's folders: where /tmp is
# closed to other users, they go under /var/tmp, which every user may enter as /tmp usually is.
if [ -z "${TMPDIR:-}" ] && [ "$(stat -c %a /tmp)" != 1777 ] && [ "$(stat -c %a /var/tmp)" = 1777 ]; then
  export TMPDIR=/var/tmp
fi
. scripts/node-env.sh
bash scripts/build.sh --tests
# The update tests' own program, which takes the update server and key from the environment
# (tests/e2e/test_update.py); the one in build/ never does.
cmake -S . -B build-update-test -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" -DFERN_UPDATE_ENV_OVERRIDE=ON \
  -DFERN_TESTS=OFF >/dev/null
cmake --build build-update-test -j"$(nproc)" --target fernstroll
status=0
ctest --test-dir build --output-on-failure -j"$(nproc)" || status=1
bash scripts/sanitize.sh || status=1
# Each page test file by name: Node 21 and later read a folder argument as a pattern that matches no
# file, and Node 20 expands no patterns of its own.
shopt -s globstar
node --test pages/**/*.test.js || status=1
/usr/bin/python3 -m pytest -q -rfEs -p no:cacheprovider tests/e2e || status=1
exit $status
