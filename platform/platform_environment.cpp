/*
 * Reads and sets the process environment through getenv, setenv and unsetenv, converting between
 * the environment's UTF-8 bytes and UTF-16. Both getters treat an empty value as unset, unlike
 * environmentVariableExists, and a null value to either setter removes the variable.
 */
#include "platform_environment.h"

#include <cstdlib>
#include <cstring>

#include "platform_codepage.h"

namespace platform {

uint64_t getEnvironmentVariable(const char* name, char16_t* buffer, uint64_t capacity) {
    if (capacity > 0) {
        buffer[0] = u'\0';
    }
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] == '\0') {
        return 0;
    }
    const std::u16string wide = narrowToWide(value);
    // A 5-unit value needs capacity 6; with capacity 5 the call gives 0 and the empty text written
    // first stays.
    if (wide.size() + 1 > capacity) {
        return 0;
    }
    std::memcpy(buffer, wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
    return wide.size();
}

bool getEnvironmentVariable(const char* name, std::string& value) {
    const char* found = std::getenv(name);
    if (found == nullptr || found[0] == '\0') {
        return false;
    }
    value = found;
    return true;
}

bool environmentVariableExists(const char* name) { return std::getenv(name) != nullptr; }

void setEnvironmentVariable(const char* name, const char* value) {
    if (value == nullptr) {
        unsetenv(name);
    } else {
        setenv(name, value, 1);
    }
}

void setEnvironmentVariable(const char* name, const char16_t* value) {
    if (value == nullptr) {
        unsetenv(name);
    } else {
        setenv(name, wideToNarrow(value).c_str(), 1);
    }
}

}  // namespace platform
