#include "bridge_fixture.h"

#include <dlfcn.h>

#include <stdexcept>

#include "platform_codepage.h"

KernelGlobals::KernelGlobals()
    : table_(kernelTable), saved_(savedKernelTable), depth_(kernelInstallDepth) {
    kernelTable = nullptr;
    savedKernelTable = nullptr;
    kernelInstallDepth = 0;
}

KernelGlobals::~KernelGlobals() {
    kernelTable = table_;
    savedKernelTable = saved_;
    kernelInstallDepth = depth_;
}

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
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) {
        return false;
    }
    dlclose(handle);
    return true;
}

std::string narrow(const std::u16string& text) { return platform::wideToNarrow(text.data(), text.size()); }
