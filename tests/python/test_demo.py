"""demo/demo.py, run as scripts/demo.sh runs it: it starts its own test
server, and every part of its session shows what it should.  And
scripts/demo.sh itself, with a stub set-up that fails: it says so."""
import os
import shutil
import subprocess
import sys

from conftest import REPO_ROOT


def test_the_demo_runs_its_whole_session(build_dir):
    result = subprocess.run([sys.executable, str(REPO_ROOT / "demo" / "demo.py")], capture_output=True, text=True,
                            timeout=120, env=dict(os.environ, MIVO_BUILD_DIR=str(build_dir)))
    assert result.returncode == 0, result.stdout + result.stderr
    out = result.stdout
    for expected in ("user:      demo", "result: greeting='hello from Python' (string)", "a note from the server",
                     "table 'sample': 3 rows", "row: (7, 1099511627781, 2.5, 'abc', 'hello'",
                     "300000 bytes in 5 pieces arrived; checksum matches", "connected: False"):
        assert expected in out, out
    # The connection that sleeps less answers first.
    assert out.index("connection 1 answered") < out.index("connection 0 answered"), out


def test_a_set_up_that_fails_ends_the_demo_and_shows_its_output(tmp_path):
    # The demo script in a tree of its own, where the set-up stops as a
    # failing package install would, and where the demo, if it were run
    # all the same, would say so and succeed.
    (tmp_path / "scripts").mkdir()
    shutil.copy(REPO_ROOT / "scripts" / "demo.sh", tmp_path / "scripts" / "demo.sh")
    (tmp_path / "scripts" / "setup.sh").write_text(
        "echo 'installing the packages'\necho 'E: Unable to locate package cmake' >&2\nexit 100\n")
    python = tmp_path / ".venv" / "bin" / "python"
    python.parent.mkdir(parents=True)
    python.write_text("#!/bin/sh\necho 'the demo ran'\n")
    python.chmod(0o755)
    ran = subprocess.run(["bash", str(tmp_path / "scripts" / "demo.sh")], capture_output=True, text=True, timeout=60)
    assert ran.returncode != 0 and "the demo ran" not in ran.stdout, ran.stdout + ran.stderr
    # The set-up's output went to its log, and is shown: it says why.
    assert "E: Unable to locate package cmake" in ran.stderr, ran.stderr
    assert "the set-up failed" in ran.stderr, ran.stderr
    assert "E: Unable to locate package cmake" in (tmp_path / "build" / "demo-setup.log").read_text()
