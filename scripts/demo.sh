#!/usr/bin/env bash
# The demo: builds the project when needed, then shows what it can do.
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p build
log=build/demo-setup.log
# On a fresh machine the set-up installs packages and builds everything: it
# takes minutes, so say so before it starts.  Later runs build what changed.
if [ ! -x .venv/bin/python ] || [ ! -f build/CMakeCache.txt ]; then
  echo "demo.sh: first set-up (system packages, a Python 3.13 environment, the build); this takes a few minutes; its output goes to $log"
fi
if ! bash scripts/setup.sh >"$log" 2>&1; then
  cat "$log" >&2
  echo "demo.sh: the set-up failed (its output is above and in $log)" >&2
  exit 1
fi
exec .venv/bin/python demo/demo.py
