#!/usr/bin/env bash
# The native unit tests and the corpus replays, built into build-asan/ with AddressSanitizer and
# UndefinedBehaviorSanitizer; any report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DFERN_SANITIZE=ON -DFERN_TESTS=ON >/dev/null
targets=(fern_native_tests fern_platform_tests fern_desktop_entries_tests fern_update_tests fern_replays)
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
jobs=$(nproc); [ "$jobs" -le 4 ] || jobs=4  # a shared machine: at most four compilers at once
cmake --build build-asan -j"$jobs" --target "${targets[@]}"
ctest --test-dir build-asan --output-on-failure -j"$jobs"
