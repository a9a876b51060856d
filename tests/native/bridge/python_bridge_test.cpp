// Text and exceptions handed to a real Python interpreter.
#include <string>

#include <Python.h>

#include "bridge_fixture.h"
#include "kernel/bridge/bridge_python.h"

namespace {

// Taking any pending Python error after each test keeps an exception from reaching the next one.
class PythonBridgeTest : public testing::Test {
protected:
    void TearDown() override { takePythonError(); }
};

// PYTHON_STDERR goes to standard error; PYTHON_STDOUT and an unlisted number such as 7 go to
// standard output, and every write, an empty one included, ends with a newline.
TEST_F(PythonBridgeTest, StreamOneIsStandardErrorAndEveryOtherStandardOutput) {
    CapturedStreams streams;
    writePythonStream(PYTHON_STDERR, "to stderr");
    writePythonStream(PYTHON_STDOUT, "to stdout");
    writePythonStream(7, "also stdout");
    writePythonStream(PYTHON_STDOUT, "");
    EXPECT_EQ(streams.stderrText(), "to stderr\n");
    EXPECT_EQ(streams.stdoutText(), "to stdout\nalso stdout\n\n");
}

TEST_F(PythonBridgeTest, LongTextsArriveInPiecesOfWholeCharacters) {
    CapturedStreams streams;
    // Two-byte characters put the 1000-byte limit on a boundary; three-byte
    // ones do not, so the pieces end one byte short.
    const std::string euro = "\xE2\x82\xAC";
    // 700 three-byte characters make 2100 bytes.
    std::string text;
    for (int i = 0; i < 700; ++i) {
        text += euro;
    }
    // 999 bytes hold 333 whole characters, so the pieces are 999, 999 and 2100 − 1998 = 102 bytes,
    // with the newline written on its own.
    writePythonStream(PYTHON_STDOUT, text.c_str());
    const auto writes = streams.stdoutWrites();
    ASSERT_EQ(writes.size(), 4u);
    EXPECT_EQ(writes[0].size(), 999u);
    EXPECT_EQ(writes[1].size(), 999u);
    EXPECT_EQ(writes[2].size(), 102u);
    EXPECT_EQ(writes[3], "\n");
    // Joined, the pieces give back the text exactly, so no byte was dropped or repeated.
    EXPECT_EQ(writes[0] + writes[1] + writes[2], text);
}

// A kind number and the Python type name its exception should have.
struct KindCase {
    int32_t kind;
    const char* type;
};

class ExceptionKindTest : public PythonBridgeTest, public testing::WithParamInterface<KindCase> {};

// A length of -1 takes the text up to its terminator.
TEST_P(ExceptionKindTest, RaisesTheKindsException) {
    raisePythonError("went wrong", -1, GetParam().kind);
    const auto error = takePythonError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->type, GetParam().type);
    EXPECT_EQ(error->text, "went wrong");
}

// The unlisted kind 9 falls back to RuntimeError, and PYTHON_IO_ERROR surfaces as OSError.
INSTANTIATE_TEST_SUITE_P(Kinds, ExceptionKindTest,
                         testing::Values(KindCase{PYTHON_RUNTIME_ERROR, "RuntimeError"},
                                         KindCase{PYTHON_IMPORT_ERROR, "ImportError"},
                                         KindCase{PYTHON_IO_ERROR, "OSError"},
                                         KindCase{9, "RuntimeError"}));

// An exception already pending is kept: neither raisePythonError nor setPythonError replaces its
// type or text.
TEST_F(PythonBridgeTest, APendingExceptionKeepsItsText) {
    PyErr_SetString(PyExc_ValueError, "first");
    raisePythonError("second", -1, PYTHON_RUNTIME_ERROR);
    setPythonError(PYTHON_IO_ERROR, "third");
    const auto error = takePythonError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->type, "ValueError");
    EXPECT_EQ(error->text, "first");
}

// Only the first three bytes are used, although the text goes on.
TEST_F(PythonBridgeTest, AGivenLengthTakesThatManyBytes) {
    raisePythonError("abcdef", 3, PYTHON_RUNTIME_ERROR);
    EXPECT_EQ(takePythonError()->text, "abc");
}

struct CutCase {
    const char* name;
    std::string text;
    std::string message;
};

class MessageCutTest : public PythonBridgeTest, public testing::WithParamInterface<CutCase> {};

// The message is cut at 1000 bytes and then back to the start of any character that would cross
// that limit.
TEST_P(MessageCutTest, MessagesKeepTheirFirstThousandBytesOfWholeCharacters) {
    raisePythonError(GetParam().text.c_str(), -1, PYTHON_RUNTIME_ERROR);
    const auto error = takePythonError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->type, "RuntimeError");
    EXPECT_EQ(error->text, GetParam().message);
}

// In two_bytes_across the two-byte character would occupy bytes 999 and 1000, so it is dropped; in
// four_bytes_ending_at_1000, 996 + 4 is exactly 1000, so it stays.
INSTANTIATE_TEST_SUITE_P(
    Cuts, MessageCutTest,
    testing::Values(CutCase{"ascii", std::string(1500, 'a'), std::string(1000, 'a')},
                    CutCase{"exactly_1000", std::string(1000, 'b'), std::string(1000, 'b')},
                    CutCase{"two_bytes_across", std::string(999, 'a') + "\xC3\xA9" + "z", std::string(999, 'a')},
                    CutCase{"three_bytes_across", std::string(998, 'a') + "\xE2\x82\xAC" + "z",
                            std::string(998, 'a')},
                    CutCase{"four_bytes_ending_at_1000", std::string(996, 'a') + "\xF0\x9F\x98\x80" + "z",
                            std::string(996, 'a') + "\xF0\x9F\x98\x80"}),
    [](const testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

}  // namespace
