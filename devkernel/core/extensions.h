// Extensions by name (ZRHndl.loadExtension).  Each extension lives in a file
// of its own that defines its factory; extension_list.h names them all.
// Every load makes a separate object, which its holder releases with slot 2.
#pragma once

#include <cstdint>

#include "kernel/zr_abi.h"

namespace zrdev {

using ExtensionFactory = ZRExtension* (*)(ZRHndl* kernel, ZRJournal* journal);

// The object of the named extension (UTF-16 name), or null for a name no
// extension has.
ZRExtension* loadExtension(ZRHndl* kernel, const char16_t* name, uint64_t units, ZRJournal* journal);

}  // namespace zrdev
