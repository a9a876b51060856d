/*
 * Keeps the last error code and loader message per thread, so one thread's failure does not
 * overwrite another's, and turns a code into one-line text.
 */
#include "platform_error.h"

#include <cstring>

namespace platform {

namespace {

thread_local uint32_t lastErrorCode = 0;
thread_local std::string lastLoaderMessage;

}  // namespace

uint32_t lastError() { return lastErrorCode; }

void setLastError(uint32_t code) { lastErrorCode = code; }

void setLoaderError(const char* message) {
    lastLoaderMessage = message != nullptr ? message : "the dynamic loader gave no reason";
    lastErrorCode = kLoaderErrorCode;
}

std::string systemErrorText(uint32_t code) {
    std::string text;
    // The loader's code reads the message kept by this thread's last setLoaderError instead of
    // asking strerror_r.
    if (code == kLoaderErrorCode) {
        text = lastLoaderMessage;
    } else {
        char buffer[256];
        // The GNU strerror_r gives a pointer that need not be the buffer.
        text = strerror_r(static_cast<int>(code), buffer, sizeof buffer);
    }
    for (char& c : text) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return text;
}

}  // namespace platform
