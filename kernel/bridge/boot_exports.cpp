/*
 * Entry points that install the table handed over into kernelTable, report the two interface
 * numbers and copy the module's version record; each always returns 0 or ZR_OK.
 */
#include "boot_exports.h"

#include <cstring>

#include "boot_version_record.h"
#include "kernel/kernel_table.h"

extern "C" {

int32_t zrextent(ZRHndl* table) {
    kernelTable = table;
    return 0;
}

int32_t zrextver(ZRHndl* table, uint64_t* first, uint64_t* second) {
    kernelTable = table;
    if (first != nullptr) {
        *first = 9;
    }
    if (second != nullptr) {
        *second = 1;
    }
    return 0;
}

int32_t zrvercn1(ZRVersionRecord* record) {
    // Fails the build if the record sizes ever differ, so the copy length stays exact.
    static_assert(sizeof versionRecord == sizeof *record);
    std::memcpy(record, &versionRecord, sizeof *record);
    return 0;
}

ZRStatus _py313mivo() { return ZR_OK; }

}  // extern "C"
