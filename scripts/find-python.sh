#!/usr/bin/env bash
# Prints the path of a Python 3.13 interpreter: python3.13 from PATH when it
# runs, else one under pyenv, else Debian's (installed on demand by setup.sh).
set -u
for candidate in "$(command -v python3.13 2>/dev/null)" /root/.pyenv/versions/3.13.*/bin/python3.13 /usr/bin/python3.13; do
  [ -n "$candidate" ] && [ -x "$candidate" ] || continue
  if "$candidate" -c 'import sys; assert sys.version_info[:2] == (3, 13)' >/dev/null 2>&1; then
    echo "$candidate"
    exit 0
  fi
done
exit 1
