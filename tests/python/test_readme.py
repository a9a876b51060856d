"""The README's first session, run as it says: the server command as it
stands, then its marked code blocks, in order, as one script with the port
in QOR_PORT and the paths that the README's run command names."""
import os
import re
import select
import subprocess
import sys

from conftest import REPO_ROOT

README = (REPO_ROOT / "README.md").read_text()
MARKED_BLOCK = re.compile(r"<!-- session example -->\n```python\n(.*?)```", re.DOTALL)
SERVER_COMMAND = 'QORSERVER_USERS="me:secret" .venv/bin/python testserver/server.py --schema-dir build'
RUN_COMMAND = ("QOR_PORT=<n> ZRPATH=build/zr PYTHONPATH=build/python:tests/python/support "
               ".venv/bin/python session.py")


def test_the_readme_session_runs(build_dir, tmp_path):
    assert f"    {SERVER_COMMAND}\n" in README and f"    {RUN_COMMAND}\n" in README
    blocks = MARKED_BLOCK.findall(README)
    assert len(blocks) >= 8, "the README's session example blocks are marked '<!-- session example -->'"
    script = tmp_path / "session.py"
    script.write_text("\n".join(blocks))

    server = subprocess.Popen(["bash", "-c", SERVER_COMMAND], cwd=REPO_ROOT, stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        ready, _, _ = select.select([server.stdout], [], [], 30)
        line = server.stdout.readline().decode() if ready else ""
        assert line.startswith("PORT "), line
        # The run command's paths, in the build tree under test.
        environment = dict(os.environ, QOR_PORT=line.split()[1], ZRPATH=str(build_dir / "zr"),
                           PYTHONPATH=os.pathsep.join([str(build_dir / "python"),
                                                       str(REPO_ROOT / "tests" / "python" / "support")]))
        result = subprocess.run([sys.executable, str(script)], capture_output=True, text=True, timeout=120,
                                env=environment, cwd=tmp_path)
    finally:
        # Closing its standard input is the server's clean stop.
        server.stdin.close()
        try:
            assert server.wait(timeout=10) == 0
        finally:
            server.stdout.close()
    assert result.returncode == 0, result.stdout + result.stderr
    # What the comments in the blocks say it prints.
    assert "greeting string hello" in result.stdout
    assert "-1979713513 No parameter list was given." in result.stdout
    assert "2 Action failed" in result.stdout
