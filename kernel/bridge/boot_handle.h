// The kernel table for the client layer: booted on first need, kept for the
// life of the process.
#pragma once

#include "kernel/zr_abi.h"

// Sets "URVOPT" (when unset) and "ZRPATH" on every call, then gives the
// installed table, booting the kernel when there is none.  Null after a
// failure, with a Python exception set; the caller raises "Could not get ZR
// handle" itself when none is.
ZRHndl* getZRHandle();

// As getZRHandle, with a kernel path that, when given and not empty, comes
// before the environment's.
ZRHndl* getZRHandleWithPath(const char* path);
