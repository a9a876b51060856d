// The entry points through which the ZR kernel treats the module as one of
// its extensions.  They are looked up by name, so they keep C linkage and
// default visibility, and the module links this library whole.
#pragma once

#include <cstdint>

#include "kernel/zr_abi.h"

#define MIVO_KERNEL_EXPORT __attribute__((visibility("default")))

extern "C" {

// The kernel hands over its table: it is installed as it is, and the module
// then never boots a kernel of its own.
MIVO_KERNEL_EXPORT int32_t zrextent(ZRHndl* table);
// As zrextent, and reports the interface numbers 9 and 1.
MIVO_KERNEL_EXPORT int32_t zrextver(ZRHndl* table, uint64_t* first, uint64_t* second);
// Copies the module's version record (208 bytes).
MIVO_KERNEL_EXPORT int32_t zrvercn1(ZRVersionRecord* record);
// Does nothing; also the output device's idle entry.
MIVO_KERNEL_EXPORT ZRStatus _py313mivo();

}  // extern "C"
