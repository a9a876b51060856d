"""MV_QORError: the error object that client constructors write their failure into."""
import os
import subprocess
import sys
import textwrap

import pytest

import _py313mivo
from _py313mivo import MV_QORError


def test_new_error_object_without_options():
    error = MV_QORError(None)
    assert error.getTypeName() == "error"
    assert error.getSOptions() == ""
    assert error.getLastErrorMessage() == ""
    assert error.isNULL() == 0
    assert error.thisown


@pytest.mark.parametrize("soptions, stored", [
    ("locale=de_DE", "locale=de_DE"),
    ("a=1   b=2   ", "a=1   b=2"),       # trailing blanks are not kept
    ("    ", ""),                          # blanks only: an empty string
    ("", ""),
])
def test_option_string_is_kept_without_trailing_blanks(soptions, stored):
    assert MV_QORError(soptions).getSOptions() == stored


def test_emptied_error_object_answers_with_null_values():
    error = MV_QORError("x=1")
    error.destroy()
    assert error.getTypeName() == "none"
    assert error.getSOptions() == ""
    assert error.isNULL() == 1
    assert error.getLastErrorMessage() == "Object has already been destroyed"
    assert not error.thisown
    error.destroy()  # a second destroy does nothing
    del error        # and freeing it destroys nothing more


@pytest.mark.parametrize("args, exception, text", [
    ((), TypeError, "new_MV_QORError expected 1 arguments, got 0"),
    (("a", "b"), TypeError, "new_MV_QORError expected 1 arguments, got 2"),
    ((b"bytes",), TypeError, "in method 'new_MV_QORError', argument 1 of type 'char *'"),
    ((5,), TypeError, "in method 'new_MV_QORError', argument 1 of type 'char *'"),
])
def test_constructor_argument_errors(args, exception, text):
    with pytest.raises(exception) as raised:
        MV_QORError(*args)
    assert str(raised.value) == text


def test_keyword_arguments_are_ignored():
    assert MV_QORError("a=1", unused=2).getSOptions() == "a=1"


def run_isolated(code, **environment):
    """A fresh interpreter: the thread-attach switch is the kernel's, read per attach."""
    env = dict(os.environ)
    env.update(environment)
    env["PYTHONPATH"] = os.pathsep.join(p for p in sys.path if p)
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], env=env,
                          capture_output=True, text=True, timeout=120)


def test_failed_thread_attach_raises_and_makes_nothing():
    result = run_isolated("""
        import os, _py313mivo
        kept = _py313mivo.MV_QORError("a=1")      # boots the kernel
        os.environ["ZRDEV_FAIL_ATTACH"] = "1"
        try:
            _py313mivo.MV_QORError(None)
        except RuntimeError as error:
            print("new:", error)
        try:
            kept.destroy()
        except RuntimeError as error:
            print("destroy:", error)
        del os.environ["ZRDEV_FAIL_ATTACH"]
        print("after:", kept.getTypeName())
    """)
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines() == [
        "new: Morphing of ZR thread failed",
        "destroy: Morphing of ZR thread failed",
        "after: error",
    ]
