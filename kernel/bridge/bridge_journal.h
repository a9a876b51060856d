// Journal output with printf-style arguments, forwarded to the journal's own
// entries as a va_list; each gives back the kernel's result unchanged.
#pragma once

#include <cstdint>

#include "kernel/zr_abi.h"

ZRStatus formatToWideV(ZRJournal* journal, const char16_t* format, uint64_t formatUnits,
                       char16_t* buffer, uint64_t capacityUnits, uint64_t* lengthUnits, ...);

// Levels in use: ZR_LEVEL_NOTE for traces, notes and server log text,
// ZR_LEVEL_ERROR for error texts.
ZRStatus journalPrint(ZRJournal* journal, int32_t level, const char16_t* format, uint64_t formatUnits,
                      ...);
ZRStatus journalMessage(ZRJournal* journal, int32_t level, uint32_t code, ...);
