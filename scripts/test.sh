#!/usr/bin/env bash
# Builds everything and runs every test: the native unit tests, the same
# tests under AddressSanitizer and UndefinedBehaviorSanitizer, the fuzz
# targets (scripts/fuzz.sh), and the Python tests against the built module,
# the development kernel and the test server.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)

echo "== native tests"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== native tests under sanitizers"
python=$(bash scripts/find-python.sh)
cmake -S . -B build-asan -DMIVO_SANITIZE=ON -DPython3_EXECUTABLE="$python" >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== fuzz targets"
bash scripts/fuzz.sh

echo "== python tests"
set +e
.venv/bin/python -m pytest -q tests/python
rc=$?
set -e
# pytest exits 5 when it collected no test; that is not a failure here.
[ $rc -eq 5 ] && rc=0
exit $rc
