/*
 * Opens a shared library for the test's own use with dlopen, and turns a library or symbol that
 * cannot be found into a std::runtime_error.
 */
#include "test_library.h"

#include <dlfcn.h>

#include <stdexcept>

TestLibrary::TestLibrary(const std::string& path) : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (handle_ == nullptr) {
        throw std::runtime_error("cannot open test library " + path + ": " + dlerror());
    }
}

TestLibrary::~TestLibrary() { dlclose(handle_); }

void* TestLibrary::symbol(const char* name) const {
    void* found = dlsym(handle_, name);
    if (found == nullptr) {
        throw std::runtime_error(std::string("test library has no ") + name);
    }
    return found;
}

bool libraryIsLoaded(const std::string& path) {
    // RTLD_NOLOAD loads nothing; a hit only raises the reference count, which the dlclose below
    // drops again.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) {
        return false;
    }
    dlclose(handle);
    return true;
}
