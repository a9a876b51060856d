#!/usr/bin/env bash
# Builds everything and runs every test: the native unit tests, on the plain
# build and on one with AddressSanitizer and UndefinedBehaviorSanitizer, the
# fuzz targets (scripts/fuzz.sh: the saved inputs and a short run of each),
# then the Python tests against the built module, the development kernel and
# the test server, on each of the two builds.
# A suite that finds no test fails, as does any test that fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
python=$(bash scripts/find-python.sh)

# Undefined behaviour stops the process with its stack, whatever the build's flags.
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

echo "== native tests"
ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs"

echo "== build with sanitizers"
cmake -S . -B build-asan -DMIVO_SANITIZE=ON -DPython3_EXECUTABLE="$python" >/dev/null
cmake --build build-asan -j "$jobs"

echo "== native tests under sanitizers"
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build-asan --output-on-failure --no-tests=error -j "$jobs"

echo "== fuzz targets"
bash scripts/fuzz.sh

echo "== python tests"
.venv/bin/python -m pytest -q tests/python

echo "== python tests under sanitizers"
# The interpreter is not built with the sanitizer, so its runtime has to be
# loaded first: the one the sanitized module itself was linked against.  The
# interpreter keeps objects for the whole process, so leaks are not looked for.
asan_runtime=$(ldd build-asan/python/_py313mivo*.so | awk '$1 ~ /^libasan/ { print $3 }')
[ -n "$asan_runtime" ] || { echo "the sanitized module links no AddressSanitizer runtime" >&2; exit 1; }
MIVO_BUILD_DIR=build-asan LD_PRELOAD="$asan_runtime" ASAN_OPTIONS=detect_leaks=0 \
  .venv/bin/python -m pytest -q tests/python

echo "== benchmarks, once at a tiny size"
# Only so that they keep working: the figures of a tiny run mean nothing.
.venv/bin/python bench/run.py --tiny
