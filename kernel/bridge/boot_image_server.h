// The optional image-server library, which proposes kernel directories and
// is told about every path the search tries.
#pragma once

#include <cstdint>

#include "kernel/zr_abi.h"

// Reads the five environment texts of the option block into heap copies,
// points the cursor at the result buffer, asks the image-server library for
// its object, terminates the result at the cursor and gives the copies
// back.  The result buffer holds options->capacity units and one more for
// the terminator.  Null when there is no library or it makes no object.
ZRImageServer* loadImageServerOptions(int32_t argumentCount, const char** arguments, int32_t reserved,
                                      ZRImageServerOptions* options, int32_t flags);

// Loads "wfeln.dll" (flags bit 0) or "feln.dll" from the standard search
// path and gives what its felninit makes of the flags; null when the
// library or its entry is missing.
ZRImageServerLibrary* loadFelnLibrary(int32_t flags);

// Hands a path to the image server, and a second time ending in "pdb" when
// the server asks for that.
void tellImageServer(ZRImageServer* server, const char16_t* path);
