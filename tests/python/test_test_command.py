"""The steps of the test command (scripts/test-steps.sh), in a stub run: a
step that fails ends the run at once with a non-zero status and says which
step it was, a suite that leaves a file in its temporary folder fails its
step, naming the file, and so does one whose process ignored an exception."""
import subprocess

import pytest

from conftest import REPO_ROOT

STUB = """
set -euo pipefail
logs=$1
mkdir -p "$logs"
. "{steps}"
step "first" first.log true
{failing}
step "last" last.log true
echo "test.sh: all passed"
"""

# The failing second step, and what its shown output must say.
FAILING = {
    "a command that fails": ("""step "second" second.log sh -c 'echo the reason; exit 3'""", "the reason"),
    "a file left behind": ("""step "second" second.log in_own_tmp "$logs/tmp" sh -c 'echo > "$TMPDIR/left.txt"'""",
                           "/tmp/left.txt"),
    # As the interpreter reports a ResourceWarning made an error at its end.
    "an exception ignored, status 0": (
        """step "second" second.log nothing_ignored sh -c 'echo "Exception ignored in: <file>" >&2'""",
        "Exception ignored in: <file>"),
}


def run_stub(tmp_path, failing):
    script = tmp_path / "stub.sh"
    script.write_text(STUB.format(steps=REPO_ROOT / "scripts" / "test-steps.sh", failing=failing))
    return subprocess.run(["bash", str(script), str(tmp_path / "logs")], capture_output=True, text=True,
                          timeout=60)


@pytest.mark.parametrize("failing, shown", FAILING.values(), ids=FAILING.keys())
def test_a_failing_step_ends_the_run_and_names_the_step(tmp_path, failing, shown):
    ran = run_stub(tmp_path, failing)
    assert ran.returncode != 0, ran.stdout
    assert "test.sh: FAILED at: second" in ran.stderr
    # The failing step's output is shown; nothing after it runs.
    assert shown in ran.stdout, ran.stdout
    assert "last" not in ran.stdout and "all passed" not in ran.stdout, ran.stdout


def test_steps_that_pass_run_to_the_end_and_leave_their_folder_clean(tmp_path):
    passing = """step "second" second.log in_own_tmp "$logs/tmp" sh -c 'mkdir "$TMPDIR/pytest-of-me"; echo fine'"""
    ran = run_stub(tmp_path, passing)
    assert ran.returncode == 0, ran.stdout + ran.stderr
    assert [line.split()[-1] for line in ran.stdout.splitlines()[:3]] == ["ok"] * 3
    assert ran.stdout.splitlines()[-1] == "test.sh: all passed"
