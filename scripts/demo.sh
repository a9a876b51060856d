#!/usr/bin/env bash
# The demo: builds the project when needed, then shows what it can do.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh >/dev/null
exec .venv/bin/python demo/demo.py
