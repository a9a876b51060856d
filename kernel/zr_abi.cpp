// Compiles the interface header on its own, so that a layout mistake fails
// the build of the kernel library itself and not only its users.
#include "zr_abi.h"
