/*
 * Takes the three kernel globals into the guard, clears them to null and zero for the test, and
 * writes the saved values back on destruction.
 */
#include "kernel_globals_guard.h"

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
