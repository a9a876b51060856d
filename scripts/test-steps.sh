# The steps of scripts/test.sh, apart so that a stub run can check them
# (tests/python/test_test_command.py).  Sourced; `logs` names the folder of
# the steps' logs.

# step NAME LOG COMMAND...: runs the command with its output in $logs/LOG and
# prints one line; a command that fails prints its output (without the
# build's progress lines) and ends the whole run with a non-zero status.
step() {
  local name=$1 log=$logs/$2
  shift 2
  printf '%-34s ' "$name"
  if "$@" >"$log" 2>&1; then
    echo "ok"
    return 0
  fi
  echo "FAILED (whole output: $log)"
  grep -Ev '^\[ *[0-9]+%\] (Building|Linking|Built target|Generating)|^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed' "$log" || true
  echo "test.sh: FAILED at: $name" >&2
  exit 1
}

# in_own_tmp FOLDER COMMAND...: runs the command with TMPDIR set to FOLDER,
# made afresh, and fails, naming them, when the command leaves anything
# there but pytest's own temporary tree (which pytest prunes itself): every
# test removes what it writes.
in_own_tmp() {
  local folder=$1
  shift
  rm -rf "$folder" && mkdir -p "$folder" || return
  TMPDIR=$(cd "$folder" && pwd) "$@" || return
  local left
  left=$(find "$folder" -mindepth 1 -maxdepth 1 ! -name 'pytest-of-*')
  [ -z "$left" ] && return 0
  echo "left behind in the temporary folder:"
  find "$folder" -mindepth 1 ! -path "$folder/pytest-of-*"
  return 1
}

# nothing_ignored COMMAND...: runs the command and fails when its output
# says that an exception was ignored (as the interpreter says of one raised
# in a finalizer, a ResourceWarning made an error among them): one at the end
# of the process is out of pytest's sight and leaves its status 0.
nothing_ignored() {
  local out status=0
  out=$("$@" 2>&1) || status=$?
  printf '%s\n' "$out"
  [ "$status" -eq 0 ] || return "$status"
  if grep -q '^Exception ignored' <<<"$out"; then
    echo "an exception was ignored (above)"
    return 1
  fi
}

# What a suite's log says it ran, for the last lines.
ctest_count() { sed -n 's/^100% tests passed.* out of \([0-9]*\).*/\1/p' "$logs/$1" | tail -n 1; }
pytest_summary() { grep -E '^[0-9]+ passed' "$logs/$1" | tail -n 1 | sed 's/ in [0-9.]*s.*//'; }
pytest_count() { grep -oE "[0-9]+ $2" <<<"$(pytest_summary "$1")" | grep -oE '^[0-9]+' || echo 0; }
