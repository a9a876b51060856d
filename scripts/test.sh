#!/usr/bin/env bash
# Builds everything and runs every test: the native unit tests, on the plain
# build and on one with AddressSanitizer and UndefinedBehaviorSanitizer, the
# fuzz targets (scripts/fuzz.sh: the saved inputs and a short run of each),
# then the Python tests against the built module, the development kernel and
# the test server, on each of the two builds (on the plain one also with
# Python's debug allocator and development mode), and the benchmarks once at
# a tiny size.
# A suite that finds no test fails, as does any test that fails.
#
# Each step writes its output to a log of its own in build/test-logs and
# prints one line; a step that fails prints its output (without the build's
# progress lines) and ends the run (scripts/test-steps.sh).  The Python steps
# run with a temporary folder of their own and fail when something is left
# in it.  The last two lines say what ran: in words, and as a count.
set -euo pipefail
cd "$(dirname "$0")/.."
logs=build/test-logs
mkdir -p "$logs"

. scripts/test-steps.sh

step "set-up and build" setup.log bash scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
python=$(bash scripts/find-python.sh)

# Undefined behaviour stops the process with its stack, whatever the build's flags.
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

step "native tests" native.log ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs"

build_sanitized() {
  cmake -S . -B build-asan -DMIVO_SANITIZE=ON -DPython3_EXECUTABLE="$python" &&
    cmake --build build-asan -j "$jobs"
}
step "build with sanitizers" build-asan.log build_sanitized

step "native tests under sanitizers" native-asan.log \
  env ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build-asan --output-on-failure --no-tests=error -j "$jobs"

step "fuzz targets" fuzz.log bash scripts/fuzz.sh
sed -n 's/^fuzz /  /p' "$logs/fuzz.log"

step "python tests" python.log in_own_tmp build/test-tmp/python .venv/bin/python -m pytest -q tests/python

# Once more with Python's debug allocator and its development mode, where
# an unclosed file is an error, also one found only at the process's end.
# The plain run stays as users run the module: the debug allocator
# overwrites what is freed, which would hide a secret left in freed memory.
step "python tests, debug allocator" python-debug.log in_own_tmp build/test-tmp/python-debug \
  nothing_ignored env PYTHONMALLOC=debug .venv/bin/python -X dev -W error::ResourceWarning -m pytest -q tests/python

# The interpreter is not built with the sanitizer, so its runtime has to be
# loaded first: the one the sanitized module itself was linked against.  The
# interpreter keeps objects for the whole process, so leaks are not looked for.
asan_runtime=$(ldd build-asan/python/_py313mivo*.so | awk '$1 ~ /^libasan/ { print $3 }')
[ -n "$asan_runtime" ] || { echo "the sanitized module links no AddressSanitizer runtime" >&2; exit 1; }
step "python tests under sanitizers" python-asan.log in_own_tmp build/test-tmp/python-asan \
  env MIVO_BUILD_DIR=build-asan LD_PRELOAD="$asan_runtime" ASAN_OPTIONS=detect_leaks=0 \
  .venv/bin/python -m pytest -q tests/python

# Only so that they keep working: the figures of a tiny run mean nothing.
step "benchmarks, once at a tiny size" bench.log in_own_tmp build/test-tmp/bench .venv/bin/python bench/run.py --tiny

echo "test.sh: all passed: native tests $(ctest_count native.log) plain, $(ctest_count native-asan.log) sanitized;" \
  "fuzz targets $(grep -c 'saved inputs replayed' "$logs/fuzz.log");" \
  "python tests $(pytest_summary python.log) plain, $(pytest_summary python-debug.log) with the debug allocator," \
  "$(pytest_summary python-asan.log) sanitized;" \
  "benchmarks once at a tiny size (logs: $logs)"

# The same once more as a count, in the plain form that readers of test
# results know ("N passed, N failed, N skipped").
passed=$(( $(ctest_count native.log) + $(ctest_count native-asan.log) +
           $(pytest_count python.log passed) + $(pytest_count python-debug.log passed) +
           $(pytest_count python-asan.log passed) ))
skipped=$(( $(pytest_count python.log skipped) + $(pytest_count python-debug.log skipped) +
            $(pytest_count python-asan.log skipped) ))
echo "test.sh: $passed passed, 0 failed, $skipped skipped"
