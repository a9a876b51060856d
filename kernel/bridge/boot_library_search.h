// Finding the kernel library on disk, loading it and looking up its boot
// entry.  Everything comes from the boot arguments and the environment.
#pragma once

#include <cstdint>

#include "kernel/zr_abi.h"

// Fills the block's boot entry and library handle and gives true when a
// library with the entry zrBoot6 is loaded; otherwise the block's error
// text describes the last attempt.
bool locateKernelLibrary(int32_t argumentCount, const char** arguments, ZRBootBlock* block);

// Tries each directory of a ';'-separated UTF-16 list in turn (an empty
// list is one attempt with an empty directory), telling the image server,
// when there is one, about every path.
bool loadKernelFromPathList(ZRImageServer* server, const char16_t* list, ZRBootBlock* block);

// The zero-filled buffer of ZR_INSTALL_PATH_UNITS units that the library's
// setinstallpath is handed.
char16_t* getInstallPathBuffer();
