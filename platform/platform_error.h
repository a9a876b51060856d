// The calling thread's last system error, and the system's text for an
// error code, in place of GetLastError and FormatMessageA.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The code of a failure that the dynamic loader reported: its text is the
// loader's own message, kept for the thread until the next failure.
constexpr uint32_t kLoaderErrorCode = 0xE0000001u;

// The code the last failed platform call of this thread left (an errno value
// or kLoaderErrorCode); 0 when none failed.
uint32_t lastError();
void setLastError(uint32_t code);
// Records a loader failure with the loader's message.
void setLoaderError(const char* message);

// The system's text for a code, on one line (line breaks become blanks).
std::string systemErrorText(uint32_t code);

}  // namespace platform
