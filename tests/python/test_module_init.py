"""Module initialisation of _py313mivo: its contents, the eleven types, the
shared registry, the module functions, and the kernel-extension exports."""
import ctypes
import os
import pathlib
import subprocess
import sys
import textwrap

import pytest

import _py313mivo
import _binding_probe

MODULE_FILE = pathlib.Path(_py313mivo.__file__)

TYPE_NAMES = [
    "MV_QORConnection",
    "MV_QORRequest",
    "MV_QORMessage",
    "MV_QORResponse",
    "MV_QORValue",
    "MV_QORValueList",
    "MV_QORTable",
    "MV_QORFormatter",
    "MV_QORConnectionEventWatcher",
    "MV_QORDataBuffer",
    "MV_QORError",
]


def run_python(code, build_dir, **environment):
    """Runs code in a fresh interpreter that imports from build/python; the
    kernel is booted at most once per process, so each boot needs its own."""
    env = {k: v for k, v in os.environ.items() if k not in ("ZRPATH", "ZR_PATHLIST", "URVOPT")}
    env.update(environment)
    env["PYTHONPATH"] = str(build_dir / "python")
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], env=env, capture_output=True, text=True,
                          timeout=120)


@pytest.fixture(scope="module")
def kernel_dir(build_dir):
    return build_dir / "zr"


# --- contents ----------------------------------------------------------------


def test_all_lists_functions_then_types_in_order():
    assert _py313mivo.__all__ == ["SWIG_PyInstanceMethod_New", "InitializeZR", "ZRVersion", *TYPE_NAMES]
    for name in _py313mivo.__all__:
        assert hasattr(_py313mivo, name)


@pytest.mark.parametrize("name", TYPE_NAMES)
def test_wrapped_type(name):
    wrapped = getattr(_py313mivo, name)
    assert wrapped.__name__ == name
    assert wrapped.__module__ == "py313mivo"
    assert wrapped.__doc__ == "::" + name.removeprefix("MV_")
    assert type(wrapped).__name__ == "SwigPyObjectType"
    (base,) = wrapped.__bases__
    assert base.__name__ == "SwigPyObject"
    # The two properties are shared by every wrapped type.
    assert wrapped.__dict__["this"] is _py313mivo.MV_QORRequest.__dict__["this"]
    assert wrapped.__dict__["thisown"] is _py313mivo.MV_QORRequest.__dict__["thisown"]
    assert "__dict__" in wrapped.__dict__


def test_runtime_types():
    metatype = type(_py313mivo.MV_QORRequest)
    assert metatype.__bases__ == (type,)
    assert metatype.__doc__ == "Metaclass for SWIG wrapped types"
    base = _py313mivo.MV_QORRequest.__base__
    docs = {name: getattr(base, name).__doc__ for name in ("disown", "acquire", "own", "append", "next")}
    assert docs == {
        "disown": "releases ownership of the pointer",
        "acquire": "acquires ownership of the pointer",
        "own": "returns/sets ownership of the pointer",
        "append": "appends another 'this' object",
        "next": "returns the next 'this' object",
    }
    assert base.__doc__


def test_python_subclasses_inherit_the_metatype():
    class Sub(_py313mivo.MV_QORRequest):
        pass

    assert type(Sub).__name__ == "SwigPyObjectType"


# --- the shared registry -----------------------------------------------------


def test_registry_capsule():
    holder = sys.modules["swig_runtime_data4"]
    capsule = holder.type_pointer_capsule
    is_valid = ctypes.pythonapi.PyCapsule_IsValid
    is_valid.argtypes = [ctypes.py_object, ctypes.c_char_p]
    assert is_valid(capsule, b"swig_runtime_data4.type_pointer_capsule") == 1


def test_second_module_shares_the_records():
    # The probe module has a "_p_QORRequest" record of its own without a Python
    # type; joining the registry gave it this module's record, which names
    # MV_QORRequest.
    request = _binding_probe.request_pointer()
    assert type(request) is _py313mivo.MV_QORRequest
    assert repr(request).startswith("<Swig Object of type 'QORRequest *' at ")
    # Both modules' wrapped types stand on the same runtime base.
    assert _binding_probe.Probe.__base__ is _py313mivo.MV_QORRequest.__base__


def test_second_initialisation_is_refused():
    library = ctypes.PyDLL(str(MODULE_FILE))
    init = library.PyInit__py313mivo
    init.restype = ctypes.py_object
    with pytest.raises(ImportError, match="already initialised"):
        init()
    # The module set up first is left as it was.
    assert _py313mivo.MV_QORRequest.__dict__["thisown"] is _py313mivo.MV_QORError.__dict__["thisown"]
    assert type(_binding_probe.request_pointer()) is _py313mivo.MV_QORRequest


# --- module functions --------------------------------------------------------


def test_instance_method_new():
    method = _py313mivo.SWIG_PyInstanceMethod_New(len)
    assert method.__func__ is len

    class Holder:
        size = _py313mivo.SWIG_PyInstanceMethod_New(lambda self: 42)

    assert Holder().size() == 42


def test_import_and_version_leave_the_kernel_alone(build_dir):
    result = run_python(
        """
        import ctypes, _py313mivo
        version = _py313mivo.ZRVersion()
        libc = ctypes.CDLL(None)
        libc.getenv.restype = ctypes.c_char_p
        print(repr(version), libc.getenv(b"ZRPATH"), libc.getenv(b"URVOPT"))
        """,
        build_dir,
    )
    assert result.returncode == 0, result.stderr
    version, zrpath, urvopt = result.stdout.split()
    assert eval(version) and isinstance(eval(version), str)
    assert (zrpath, urvopt) == ("None", "None")


@pytest.mark.parametrize("argument", [b"/tmp", 5, 1.5])
def test_initialize_zr_refuses_non_text_paths(argument):
    with pytest.raises(TypeError) as raised:
        _py313mivo.InitializeZR(argument)
    assert str(raised.value) == "in method 'InitializeZR', argument 1 of type 'char *'"


@pytest.mark.parametrize("argument", ["None", "kernel_dir"])
def test_initialize_zr_boots_once_and_returns_the_handle(build_dir, kernel_dir, argument):
    # None takes the kernel path from the environment, a str is used first.
    environment = {"ZRPATH": str(kernel_dir)} if argument == "None" else {}
    result = run_python(
        f"""
        import _py313mivo
        kernel_dir = {str(kernel_dir)!r}
        first = _py313mivo.InitializeZR({argument})
        second = _py313mivo.InitializeZR(None)
        print(repr(first).split(" at ")[0], first.own(), first == second)
        del first, second  # freeing the handles leaves the kernel running
        print(_py313mivo.InitializeZR(kernel_dir) is not None)
        """,
        build_dir,
        **environment,
    )
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines() == ["<Swig Object of type 'void *' False True", "True"]


def test_initialize_zr_with_a_bad_path_reports_the_boot_failure(build_dir, kernel_dir, tmp_path):
    result = run_python(
        f"""
        import _py313mivo
        try:
            _py313mivo.InitializeZR({str(tmp_path)!r})
        except RuntimeError as error:
            print(error)
        """,
        build_dir,
    )
    assert result.returncode == 0, result.stderr
    assert result.stdout.startswith("Booting the ZR subsystem failed: ")


# --- exports and installation ------------------------------------------------


def test_only_the_entry_points_are_exported():
    # Python's entry point and the kernel-extension entry points; the client
    # layer, the text routines and the kernel table stay inside the module.
    exported = subprocess.run(["nm", "-D", "--defined-only", str(MODULE_FILE)], capture_output=True, text=True,
                              check=True).stdout
    names = {line.split()[-1] for line in exported.splitlines() if line.strip()}
    assert names == {"zrextent", "zrextver", "zrvercn1", "_py313mivo", "PyInit__py313mivo"}


def test_installed_module_imports(build_dir, tmp_path):
    subprocess.run(["cmake", "--install", str(build_dir), "--component", "python_module", "--prefix", str(tmp_path)],
                   check=True, capture_output=True)
    installed = list(tmp_path.rglob("_py313mivo*.so"))
    assert len(installed) == 1
    result = subprocess.run(
        [sys.executable, "-c", "import _py313mivo; print(_py313mivo.__file__, _py313mivo.ZRVersion())"],
        env={**os.environ, "PYTHONPATH": str(installed[0].parent)}, capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, result.stderr
    assert result.stdout.startswith(str(installed[0]))
