"""The module carries the "qor" schema as protobuf-c descriptors with one
initialiser per message, kept inside it: none of them leaves the module, and
the part of libprotobuf-c they need is linked in, so the module needs no
libprotobuf-c at run time."""
import pathlib
import shutil
import subprocess

import _py313mivo

MODULE_FILE = pathlib.Path(_py313mivo.__file__)

MESSAGES = [
    "request", "response", "value", "table", "column", "cell", "items", "log_message", "disposition",
    "debug_info", "debug_info__traceback_element", "debug_info__traceback_element__source_location",
    "performance", "metric", "ident_exchange",
]
ENUMERATIONS = [
    "ident_prov_type", "value__type", "metric__unit", "column__type", "log_level", "disposition__severity",
    "disposition__reason",
]


def binutils(tool, *arguments):
    path = shutil.which(tool)
    assert path is not None, f"{tool} (binutils) is needed to read the module"
    return subprocess.run([path, *arguments, str(MODULE_FILE)], capture_output=True, text=True, check=True).stdout


def symbols(*options):
    """Name to nm's type letter."""
    found = {}
    for line in binutils("nm", *options).splitlines():
        fields = line.split()
        if len(fields) == 3:
            found[fields[2]] = fields[1]
    return found


def test_the_module_carries_every_descriptor_and_initialiser_as_its_own():
    carried = symbols()
    wanted = ([f"qor__{name}__descriptor" for name in MESSAGES + ENUMERATIONS]
              + [f"qor__{name}__init" for name in MESSAGES])
    missing = [name for name in wanted if name not in carried]
    assert not missing
    # Lower-case letters: defined in the module and local to it.
    assert {name: carried[name] for name in wanted if not carried[name].islower()} == {}
    # What the descriptors need of libprotobuf-c is in the module too.
    assert carried.get("protobuf_c_message_check", "U").islower()


def test_no_schema_symbol_leaves_the_module_and_no_libprotobuf_c_is_needed():
    exported = symbols("-D", "--defined-only")
    assert [name for name in exported if name.startswith(("qor__", "protobuf_c"))] == []
    needed = [line for line in binutils("readelf", "-d").splitlines() if "(NEEDED)" in line]
    assert needed and not [line for line in needed if "protobuf-c" in line]
