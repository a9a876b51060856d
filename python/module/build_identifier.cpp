// The build identifier that ZRVersion() reports.  The client layer's own
// definition, when it is linked into the module, takes the place of this one.
#include "module/native_entries.h"

#ifndef MIVO_BUILD_IDENTIFIER
#define MIVO_BUILD_IDENTIFIER "py313mivo-dev"
#endif

__attribute__((weak)) char* QORClient_getZRVersion() {
    static char identifier[] = MIVO_BUILD_IDENTIFIER;
    return identifier;
}
