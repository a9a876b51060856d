// A real Python 3.13 interpreter for the tests of the Python bridge: it is
// started once by the test program's main, and these helpers capture what
// reaches sys.stdout and sys.stderr and take the pending exception.
#pragma once

#include <optional>
#include <string>
#include <vector>

// Replaces sys.stdout and sys.stderr by recorders (io.StringIO that also
// keep every write) for its lifetime, and puts the real streams back after.
class CapturedStreams {
public:
    CapturedStreams();
    ~CapturedStreams();
    CapturedStreams(const CapturedStreams&) = delete;
    CapturedStreams& operator=(const CapturedStreams&) = delete;

    // Each write call's text, in order, as UTF-8.
    std::vector<std::string> stdoutWrites() const;
    std::vector<std::string> stderrWrites() const;
    // Everything written, joined.
    std::string stdoutText() const;
    std::string stderrText() const;
};

struct RaisedError {
    std::string type;   // the exception class's name
    std::string text;   // str() of the exception
};

// Takes (and clears) the pending exception.
std::optional<RaisedError> takePythonError();
