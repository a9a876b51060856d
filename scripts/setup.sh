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
export DEBIAN_FRONTEND=noninteractive
lists_updated=0
update_package_lists() {
  [ "$lists_updated" = 1 ] || apt-get update -qq
  lists_updated=1
}
# Whether apt can install the package here (Debian 12, for one, has no Python 3.13).
apt_offers() {
  local candidate
  candidate=$(apt-cache policy "$1" 2>/dev/null | awk '$1 == "Candidate:" { print $2 }')
  [ -n "$candidate" ] && [ "$candidate" != "(none)" ]
}
is_root() { [ "$(id -u)" = 0 ]; }

python=$(bash scripts/find-python.sh || true)
if [ -z "$python" ]; then
  python_packages=(python3.13-dev python3.13-venv)
  offered() { apt_offers "${python_packages[0]}" && apt_offers "${python_packages[1]}"; }
  # Lists that were never fetched know no package at all.
  if ! offered && is_root; then
    update_package_lists
  fi
  if ! offered; then
    cat >&2 <<'END'
setup.sh: no Python 3.13 was found, and apt offers no python3.13-dev and
python3.13-venv on this system.
The build needs a Python 3.13 interpreter with its development headers (and
its venv module). scripts/find-python.sh takes the first of these that runs
as Python 3.13:
  - python3.13 on PATH
  - /root/.pyenv/versions/3.13.*/bin/python3.13 (pyenv: pyenv install 3.13)
  - /usr/bin/python3.13 (the python3.13-dev package, where apt has one)
Install one of them, then run this again.
END
    exit 1
  fi
  missing+=("${python_packages[@]}")
fi
if [ ${#missing[@]} -gt 0 ]; then
  if ! is_root; then
    echo "setup.sh: these system packages are missing, and installing them needs root: ${missing[*]}" >&2
    exit 1
  fi
  update_package_lists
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
