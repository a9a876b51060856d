"""MV_QORConnection.wraptext: a text broken into lines of at most `width`
bytes of UTF-8 by the connection's string service, returned as pieces."""
import pytest


@pytest.fixture(scope="module")
def connection(qor_server):
    from _py313mivo import MV_QORConnection
    return MV_QORConnection(qor_server.host, qor_server.port, qor_server.user, qor_server.password, None, None)


@pytest.mark.parametrize("arguments, pieces", [
    # The text fits the first line's room: one piece, blanks and line feeds as they stand.
    (("one two three", 20, "> ", "  "), ["> ", "one two three"]),
    (("a\nb c", 5, "", ""), ["", "a\nb c"]),
    (("aaa bbb ccc", 7, "", ".."), ["", "aaa", " ", "bbb", "\n", "..", "ccc"]),
    # A word longer than a line stands alone on its line, never cut.
    (("aa wwwwwwwwww cc", 6, "", ""), ["", "aa", "\n", "", "wwwwwwwwww", "\n", "", "cc"]),
    (("xxxxx ab cd", 4, "", ""), ["", "xxxxx", "\n", "", "ab", "\n", "", "cd"]),
    # A line feed separates words as a blank does.
    (("a\nb c", 3, "", ""), ["", "a", " ", "b", "\n", "", "c"]),
    # The first line's room is width - len(firstPrefix), later ones width - len(nextPrefix).
    (("aa bb cc dd", 7, ">>>>", "-"), [">>>>", "aa", "\n", "-", "bb", " ", "cc", "\n", "-", "dd"]),
    # A width below the first prefix's length leaves the text as it is.
    (("a b c d", 1, ">>", ""), [">>", "a b c d"]),
    (("a b c d", -5, "", ""), ["", "a b c d"]),
    ((None, 10, "p", "q"), ["p", ""]),
    ((None, 0, "pp", "q"), ["pp", ""]),
    (("fits", 10, None, None), ["", "fits"]),
    (("aa bb", 3, None, None), ["", "aa", "\n", "", "bb"]),
    # Only the text up to a NUL character counts.
    (("ab\0cd efgh ijkl", 3, "", ""), ["", "ab"]),
])
def test_wraptext(connection, arguments, pieces):
    assert connection.wraptext(*arguments) == pieces


@pytest.mark.parametrize("arguments, pieces", [
    # "é" is two bytes: "éé éé" is nine bytes and does not fit a width of 5.
    (("éé éé", 5, "", ""), ["", "éé", "\n", "", "éé"]),
    (("aa aa", 5, "", ""), ["", "aa aa"]),
    (("ab cd", 5, "»", ""), ["»", "ab", "\n", "", "cd"]),      # "»" takes two bytes of the first line
    (("日本 語", 7, "", "→"), ["", "日本", "\n", "→", "語"]),
    (("z 😀 z", 6, "", ""), ["", "z", " ", "😀", "\n", "", "z"]),
])
def test_wraptext_counts_utf8_bytes(connection, arguments, pieces):
    assert connection.wraptext(*arguments) == pieces


def test_wrapped_lines_keep_within_the_width(connection):
    text = " ".join(f"w{i}" * (i % 4 + 1) for i in range(40))
    lines = "".join(connection.wraptext(text, 17, "# ", "  ")).split("\n")
    assert len(lines) > 1
    assert all(len(line.encode()) <= 17 for line in lines)
    assert lines[0].startswith("# ") and all(line.startswith("  ") for line in lines[1:])
    assert " ".join(line[2:] for line in lines) == text


@pytest.mark.parametrize("arguments, exception, text", [
    ((b"text", 5, "", ""), TypeError, "in method 'MV_QORConnection_wraptext', argument 2 of type 'char *'"),
    (("te\udcffxt", 5, "", ""), TypeError, "in method 'MV_QORConnection_wraptext', argument 2 of type 'char *'"),
    (("text", 2**31, "", ""), OverflowError, "in method 'MV_QORConnection_wraptext', argument 3 of type 'int'"),
    (("text", -2**31 - 1, "", ""), OverflowError, "in method 'MV_QORConnection_wraptext', argument 3 of type 'int'"),
    (("text", "5", "", ""), TypeError, "in method 'MV_QORConnection_wraptext', argument 3 of type 'int'"),
    (("text", 5.0, "", ""), TypeError, "in method 'MV_QORConnection_wraptext', argument 3 of type 'int'"),
    (("text", 5, 1, ""), TypeError, "in method 'MV_QORConnection_wraptext', argument 4 of type 'char *'"),
    (("text", 5, "", b""), TypeError, "in method 'MV_QORConnection_wraptext', argument 5 of type 'char *'"),
    (("text", 5, ""), TypeError, "MV_QORConnection_wraptext expected 4 arguments, got 3"),
    (("text", 5, "", "", ""), TypeError, "MV_QORConnection_wraptext expected 4 arguments, got 5"),
])
def test_wraptext_argument_errors(connection, arguments, exception, text):
    with pytest.raises(exception) as raised:
        connection.wraptext(*arguments)
    assert str(raised.value) == text


def test_wraptext_width_true_is_one(connection):
    assert connection.wraptext("a b", True, "", "") == connection.wraptext("a b", 1, "", "")
