// The two functions of the lower layers that the module functions call.
#pragma once

#include "kernel/zr_abi.h"

// Gives the kernel table, booting the kernel first when this process has
// not; the path, when given and not empty, comes before the environment's.
ZRHndl* getZRHandleWithPath(const char* path);

// The build identifier of the module.
char* QORClient_getZRVersion();
