// Locales: a small fixed set of names, each locale a separate object that its
// holder releases with slot 2.  All of them read and write numbers the same
// plain way (ASCII digits, no grouping); the name is what tells them apart.
#pragma once

#include <cstdint>

#include "kernel/zr_abi.h"

namespace zrdev {

// A new locale for a known name (UTF-16), else null.
ZRLocale* createLocale(const char16_t* name, uint64_t units);
// A new locale of the default name.
ZRLocale* createDefaultLocale();

}  // namespace zrdev
