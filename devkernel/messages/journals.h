// Journals (ZRHndl.createJournal): each prints through the output device of
// its descriptor, one write per line with the line's level, and formats
// texts and message codes with the kernel's formatter.  A journal never
// closes its device (the device's maker does) and does not own its locale;
// one made without a device prints to the process's stderr.
#pragma once

#include "kernel/zr_abi.h"

namespace zrdev {

ZRJournal* createJournal(ZRHndl* kernel, const ZRJournalDescriptor* descriptor, ZRJournal* parent,
                         const char* name);

// Prints a line the kernel composes itself through a caller's journal (or
// stderr when there is none).
void journalPrintf(ZRJournal* journal, int32_t level, const char16_t* format, ...);

}  // namespace zrdev
