#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang in build-fuzz, replays
# every saved input of tests/fuzz/corpus and tests/fuzz/regressions (any
# crash fails), then fuzzes each target for a bounded time.
#
#   FUZZ_SECONDS   seconds of fuzzing per target (default 10; 0 replays only)
#   FUZZ_TARGETS   the targets to run (default: all of them)
#
# New inputs go to build-fuzz/fuzz-corpus/<target>, crashes to
# build-fuzz/fuzz-crashes/<target>; a crash found here belongs in
# tests/fuzz/regressions/<target> once it is understood.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-10}
read -r -a targets <<<"${FUZZ_TARGETS:-frame payload login table_reader direct_read}"
jobs=$(nproc 2>/dev/null || echo 2)
build=build-fuzz

cmake -S . -B "$build" -DMIVO_FUZZ=ON -DMIVO_PYTHON=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" --target fuzz_targets -j "$jobs"

export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
shopt -s nullglob
status=0
for target in "${targets[@]}"; do
  program=$build/tests/fuzz/fuzz_$target
  inputs=(tests/fuzz/corpus/"$target"/* tests/fuzz/regressions/"$target"/*)
  if [ ${#inputs[@]} -eq 0 ]; then
    echo "fuzz $target: no saved inputs" >&2
    status=1
    continue
  fi
  log=$build/fuzz-$target-replay.log
  if ! "$program" -timeout=10 "${inputs[@]}" >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "fuzz $target: a saved input crashes (the last one named 'Running:' in $log)" >&2
    status=1
    continue
  fi
  echo "fuzz $target: ${#inputs[@]} saved inputs replayed"
  [ "$seconds" -gt 0 ] || continue

  work=$build/fuzz-corpus/$target
  crashes=$build/fuzz-crashes/$target
  mkdir -p "$work" "$crashes"
  log=$build/fuzz-$target.log
  # New inputs go to the first folder; the seeds are only read.
  if ! "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -dict=tests/fuzz/qor.dict -artifact_prefix="$crashes/" "$work" tests/fuzz/corpus/"$target" >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "fuzz $target: crashed; the input is in $crashes" >&2
    status=1
    continue
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  echo "fuzz $target: ${runs:-?} runs in ${seconds}s (${rate:-?}/s), no crash"
done
exit $status
