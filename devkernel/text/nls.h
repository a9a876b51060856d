// The national-language service (data slot 27): character classes, case
// mappings and character information over the Unicode data of
// unicode_data.cpp, locales by name, and transcoders.
#pragma once

#include "kernel/zr_abi.h"

namespace zrdev {

ZRNls* nlsService();

}  // namespace zrdev
