"""demo/demo.py, run as scripts/demo.sh runs it: it starts its own test
server, and every part of its session shows what it should."""
import os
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
