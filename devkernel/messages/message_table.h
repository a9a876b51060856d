// The kernel's message texts: a format for each status code that takes the
// code's message arguments in the order the client passes them.  Kernel
// codes take none.  The texts are short, since callers keep at most 199
// bytes of them.
#pragma once

#include <cstdint>

#include "kernel/zr_abi.h"

namespace zrdev {

// The format of a code, or null for a code the table does not know.
const char16_t* messageFormat(uint32_t code);

// What a code without text shows; its one argument is the code.
inline constexpr char16_t unknownStatusFormat[] = u"Unknown status 0x%08x";

// The message source of the kernel table (ZRHndl entries 48 and 49): the
// texts unformatted, as the table keeps them.
ZRStatus messageTextEntry(ZRHndl* kernel, uint32_t code, const char** text, uint64_t* length);
ZRStatus messageTextWideEntry(ZRHndl* kernel, uint32_t code, const char16_t** text, uint64_t* units);

}  // namespace zrdev
