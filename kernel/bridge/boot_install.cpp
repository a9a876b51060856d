/*
 * Keeps the process-wide kernel table in step with nested installs: the first install saves the
 * table that was there, later installs stack over it, and as many null calls put the saved one
 * back. Shutdown hands the kernel this same callback and frees any library handle the kernel
 * passes back.
 */
#include "boot_install.h"

#include "boot_environment.h"
#include "kernel/kernel_table.h"

int32_t installKernelTable(ZRHndl* table) {
    if (table != nullptr) {
        // Only the outermost install saves the old table, so two installs and two undos end with
        // the original table, not the first kernel's.
        if (kernelInstallDepth == 0) {
            savedKernelTable = kernelTable;
        }
        kernelTable = table;
        ++kernelInstallDepth;
        return 0;
    }
    // An undo with nothing installed leaves the depth at zero and the table unchanged.
    if (kernelInstallDepth > 0 && --kernelInstallDepth == 0) {
        kernelTable = savedKernelTable;
    }
    return 0;
}

int32_t shutdownKernel(ZRHndl* table) {
    if (table == nullptr) {
        return 0;
    }
    void* library = nullptr;
    table->shutdown(table, installKernelTable, &library);
    if (library != nullptr) {
        freeKernelLibrary(library);
    }
    return 0;
}

ZRStatus callKernelControl() {
    ZRHndl* table = kernelTable;
    if (table == nullptr) {
        return ZR_NO_SERVICE;
    }
    return table->control(ZR_CONTROL_COMMAND, 0, ZR_CONTROL_FLAGS);
}
