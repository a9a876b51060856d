/*
 * Returns the build identifier, set at compile time or left at its default.
 */
#include "qor/version.h"

#ifndef MIVO_BUILD_IDENTIFIER
#define MIVO_BUILD_IDENTIFIER "py313mivo-dev"
#endif

char* QORClient_getZRVersion() {
    static char identifier[] = MIVO_BUILD_IDENTIFIER;
    return identifier;
}
