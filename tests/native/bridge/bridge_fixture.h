// What every boot test shares: a clean, restored environment, kernel
// globals that start empty and are put back, no Python exception left
// behind, and access to the test libraries.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "environment_guard.h"
#include "kernel_table.h"
#include "python_harness.h"

class KernelGlobals {
public:
    KernelGlobals();
    ~KernelGlobals();
    KernelGlobals(const KernelGlobals&) = delete;
    KernelGlobals& operator=(const KernelGlobals&) = delete;

private:
    ZRHndl* table_;
    ZRHndl* saved_;
    int32_t depth_;
};

class BootTest : public testing::Test {
protected:
    void TearDown() override { takePythonError(); }

    EnvironmentGuard environment_{BOOT_ENVIRONMENT};
    KernelGlobals globals_;
};

// A test library opened by the test itself, so that its state stays
// readable whatever the code under test loads and unloads.
class TestLibrary {
public:
    explicit TestLibrary(const std::string& path);
    ~TestLibrary();
    TestLibrary(const TestLibrary&) = delete;
    TestLibrary& operator=(const TestLibrary&) = delete;

    template <typename Entry>
    Entry entry(const char* name) const {
        return reinterpret_cast<Entry>(symbol(name));
    }

private:
    void* symbol(const char* name) const;
    void* handle_;
};

// True while the library at the path is loaded in the process.
bool libraryIsLoaded(const std::string& path);

// UTF-16 literals and texts compared as UTF-8 in test messages.
std::string narrow(const std::u16string& text);
