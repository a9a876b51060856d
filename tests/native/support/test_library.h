// A test library opened by the test itself, so that its state stays
// readable whatever the code under test loads and unloads.
#pragma once

#include <string>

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
