import os
import pathlib
import sys

import pytest

REPO_ROOT = pathlib.Path(__file__).resolve().parents[2]


@pytest.fixture(scope="session")
def build_dir() -> pathlib.Path:
    """The CMake build tree the tests run against: $MIVO_BUILD_DIR, else build/."""
    return pathlib.Path(os.environ.get("MIVO_BUILD_DIR", REPO_ROOT / "build")).resolve()


# The extension modules are built into build/python; the tests import them by name.
_MODULE_DIR = pathlib.Path(os.environ.get("MIVO_BUILD_DIR", REPO_ROOT / "build")).resolve() / "python"
if str(_MODULE_DIR) not in sys.path:
    sys.path.insert(0, str(_MODULE_DIR))
