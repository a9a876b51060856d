// The output device through which the kernel's journals print: journal text
// goes to Python's sys.stdout, error lines to sys.stderr.
#pragma once

#include <cstdint>

#include "kernel/zr_abi.h"

// The name of the device when its owner gives none.
#define MIVO_DEFAULT_IO_DEVICE_NAME "io_mivostd"

// Makes a device in a pool of its own, through the installed kernel table
// (the first argument is not used); null without a kernel or on failure.
ZRIODevice* createIODevice(ZRHndl* table, const char* name);

// Entry 2: releases the transcoder and the pool, and with it the device.
ZRStatus ioDeviceClose(ZRIODevice* device);

// Entry 7: prints one line of `units` UTF-16 units; level ZR_LEVEL_ERROR, or
// a text that begins "ERROR:" and goes on, marks an error line.  Never fails.
ZRStatus ioDeviceWrite(ZRIODevice* device, const char16_t* text, int64_t units, int32_t level);
