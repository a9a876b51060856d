// The environment variables of the boot: "-set" arguments that set them,
// and the variables that every library search starts by emptying.
#pragma once

#include <cstdint>
#include <span>

// One row of the "-set" table: the name after "-set", and the variable set
// to the argument after the name.
struct SetOptionName {
    const char* name;
    const char* variable;
};

// The rows the image-server route applies.
extern const std::span<const SetOptionName> imageServerSetOptions;

// The variables emptied at the start of every library search.
extern const std::span<const char* const> bootClearedVariables;

// Walks the arguments: "-set NAME VALUE" sets the row's variable when NAME
// is in the table, "-rtrace VALUE" sets "ZR_RTRACE_ON".  A missing name or
// value ends the walk; other arguments are skipped.
void applySetOptions(int32_t argumentCount, const char** arguments, std::span<const SetOptionName> table);

// Empties each variable that is present.
void clearBootEnvironment(std::span<const char* const> names);
void clearEnvironmentVariable(const char* name);

void setEnvironmentVariable(const char* name, const char* value);
void freeKernelLibrary(void* handle);
