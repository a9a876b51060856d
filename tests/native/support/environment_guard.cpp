/*
 * Saves and unsets the named environment variables on construction, and on destruction sets each
 * saved value back or unsets a variable that had none. Between the two, setVariable and variable
 * change and read the process environment directly.
 */
#include "environment_guard.h"

#include <cstdlib>

EnvironmentGuard::EnvironmentGuard(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        saved_[name] = variable(name);
        unsetenv(name);
    }
}

EnvironmentGuard::~EnvironmentGuard() {
    for (const auto& [name, value] : saved_) {
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
}

void setVariable(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }

std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}
