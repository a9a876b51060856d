// Saves environment variables and puts them back, so that a test that
// changes the process environment leaves it as it found it.
#pragma once

#include <initializer_list>
#include <map>
#include <optional>
#include <string>

class EnvironmentGuard {
public:
    // Saves the variables and unsets them, so that the test starts from none.
    explicit EnvironmentGuard(std::initializer_list<const char*> names);
    ~EnvironmentGuard();
    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

// Sets a variable for the test (the guard restores it).
void setVariable(const char* name, const std::string& value);
// The variable's value, or nullopt when it is unset.
std::optional<std::string> variable(const char* name);
