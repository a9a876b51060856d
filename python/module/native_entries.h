// The two functions of the lower layers that the module functions call.
#pragma once

#include "qor/object.h"
#include "kernel/boot_handle.h"
