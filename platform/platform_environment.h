// The process environment, in place of GetEnvironmentVariableW and
// SetEnvironmentVariableA/W.  Values are UTF-8 bytes in the environment and
// UTF-16 for the callers that work in UTF-16.
//
// As on Windows, a variable whose value is empty reads as unset: emptying a
// variable is how the boot loader clears it.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Reads the value into a buffer of `capacity` UTF-16 units and gives its
// length in units, without the NUL.  Gives 0, and leaves an empty text when
// capacity allows, when the variable is unset or empty or when the value
// and its NUL do not fit.
uint64_t getEnvironmentVariable(const char* name, char16_t* buffer, uint64_t capacity);

// The value in the environment's own bytes; false when unset or empty.
bool getEnvironmentVariable(const char* name, std::string& value);

// True when the variable exists, also with an empty value.
bool environmentVariableExists(const char* name);

void setEnvironmentVariable(const char* name, const char* value);
void setEnvironmentVariable(const char* name, const char16_t* value);

}  // namespace platform
