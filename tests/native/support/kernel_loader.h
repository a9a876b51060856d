// Loads the development kernel the way the module does (dlopen of the file
// named zrvu.dll, then its export zrBoot6) and boots it with a callback that
// records every table it is given.
#pragma once

#include <string>
#include <vector>

#include "kernel/zr_abi.h"

namespace devkernel_test {

void* libraryHandle();        // the dlopen handle, loaded once per process
ZRBootEntry bootEntry();

// Boots (again) and gives the table; every boot re-reads ZRDEV_CHECKED.
ZRHndl* bootKernel();

// The tables the install callback has been given, null for an uninstall.
std::vector<ZRHndl*>& installedTables();
int32_t recordInstall(ZRHndl* table);

// Calls slot `index` of a table or object as a function of no arguments, the
// way a caller that picked the wrong slot would.
uint64_t callSlot(const void* object, size_t index);

// Runs `body` with stderr captured and gives what it wrote.
template <typename Body>
std::string capturedStderr(Body body);

}  // namespace devkernel_test

#include <gtest/gtest.h>

template <typename Body>
std::string devkernel_test::capturedStderr(Body body) {
    testing::internal::CaptureStderr();
    body();
    return testing::internal::GetCapturedStderr();
}
