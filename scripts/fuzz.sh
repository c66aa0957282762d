#!/usr/bin/env bash
# Builds the fuzzers with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) into
# build-fuzz/ and runs each for the given seconds (default 60), two at a time; new inputs collect in
# build-fuzz/work/, a crashing input is saved beside the seeds in native/fuzz/corpus/<name>/.
# Usage: scripts/fuzz.sh [seconds] [name...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
# Every fuzzer has a corpus folder of its own name.
names=("$@")
[ $# -gt 0 ] || mapfile -t names < <(ls native/fuzz/corpus)

cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DFERN_FUZZ=ON >/dev/null
cmake --build build-fuzz -j4 --target fern_fuzzers >/dev/null

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
mkdir -p build-fuzz/logs
run_one() {
  local name=$1 work=build-fuzz/work/$1 seeds=native/fuzz/corpus/$1
  mkdir -p "$work"
  local status=0
  build-fuzz/native/fuzz/fern_fuzz_"$name" -max_total_time="$seconds" -print_final_stats=1 -timeout=25 \
    -rss_limit_mb=2048 -artifact_prefix="$seeds/crash-" "$work" "$seeds" >"build-fuzz/logs/$name.log" 2>&1 || status=$?
  local runs cov ft added
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "build-fuzz/logs/$name.log" | tail -1)
  added=$(sed -n 's/^stat::new_units_added: *//p' "build-fuzz/logs/$name.log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "build-fuzz/logs/$name.log" | tail -1 | cut -d' ' -f2)
  ft=$(grep -o 'ft: [0-9]*' "build-fuzz/logs/$name.log" | tail -1 | cut -d' ' -f2)
  local verdict=clean
  [ "$status" -eq 0 ] || verdict="FAILED (exit $status, see build-fuzz/logs/$name.log)"
  printf '%-16s %4ss  executions %-10s coverage %-6s features %-6s new inputs %-6s %s\n' \
    "$name" "$seconds" "${runs:-?}" "${cov:-?}" "${ft:-?}" "${added:-?}" "$verdict"
  [ "$status" -eq 0 ]
}

failed=0
pids=()
for name in "${names[@]}"; do
  run_one "$name" &
  pids+=($!)
  if [ ${#pids[@]} -ge "${FUZZ_JOBS:-2}" ]; then
    wait "${pids[0]}" || failed=1
    pids=("${pids[@]:1}")
  fi
done
for p in "${pids[@]}"; do wait "$p" || failed=1; done
exit $failed
