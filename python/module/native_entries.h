// The two functions of the lower layers that the module functions call.
#pragma once

#include "kernel/bridge/boot_handle.h"
#include "qor/object.h"
