"""Finding the generated Python classes of the "qor" schema.

The build writes them to <build dir>/schema/python/qor_pb2.py. The server is
told where with --schema-dir (either that folder or a build tree), else it
takes $MIVO_BUILD_DIR, else the repository's build/ folder.
"""

import importlib
import os
import pathlib
import sys

_REPO_ROOT = pathlib.Path(__file__).resolve().parent.parent
_MODULE_FILE = "qor_pb2.py"


def _candidates(schema_dir: str | None) -> list[pathlib.Path]:
    if schema_dir:
        given = pathlib.Path(schema_dir)
        return [given, given / "schema" / "python"]
    build = pathlib.Path(os.environ.get("MIVO_BUILD_DIR", _REPO_ROOT / "build"))
    return [build / "schema" / "python"]


def load_schema(schema_dir: str | None = None):
    """Import qor_pb2 from the first candidate folder that holds it."""
    tried = _candidates(schema_dir)
    for folder in tried:
        if (folder / _MODULE_FILE).is_file():
            path = str(folder.resolve())
            if path not in sys.path:
                sys.path.insert(0, path)
            return importlib.import_module("qor_pb2")
    names = ", ".join(str(folder) for folder in tried)
    raise SystemExit(f"qor_pb2.py not found in {names}: build the project first")
