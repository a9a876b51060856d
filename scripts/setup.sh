#!/usr/bin/env bash
# Everything a fresh machine needs before the build: system packages, a
# Python 3.13 virtual environment with the test tools, and the build itself.
# Safe to run again; it only does what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

# clang and its run-time libraries (libFuzzer among them) build the fuzz targets.
apt_packages=(build-essential cmake pkg-config libgtest-dev protobuf-c-compiler libprotobuf-c-dev protobuf-compiler
              clang libclang-rt-dev)
missing=()
for p in "${apt_packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
python=$(bash scripts/find-python.sh || true)
if [ -z "$python" ]; then
  missing+=(python3.13-dev python3.13-venv)
fi
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
  python=$(bash scripts/find-python.sh)
fi

if [ ! -x .venv/bin/python ]; then
  "$python" -m venv .venv
fi
if ! cmp -s requirements-dev.txt .venv/.requirements 2>/dev/null; then
  .venv/bin/python -m pip install -q --disable-pip-version-check -r requirements-dev.txt
  cp requirements-dev.txt .venv/.requirements
fi

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DPython3_EXECUTABLE="$python" >/dev/null
cmake --build build -j "$jobs"
