// The module's kernel globals (the installed table, the table saved by the
// first of nested installs and their depth) emptied for a test and put back
// after it.
#pragma once

#include <cstdint>

#include "kernel_table.h"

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
