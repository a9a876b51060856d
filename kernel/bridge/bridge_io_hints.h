// Explanations that the output device adds after an error line that reports
// a failed secure-connection negotiation.
#pragma once

#include <cstdint>

#include "kernel/zr_abi.h"

// For an error line holding "negClientSSL" and one of the known causes,
// prints the client's message for that cause (and a note for the first
// cause) to standard error.  Anything missing on the way leaves them out.
void printSecureNegotiationHints(ZRIODevice* device, const char16_t* text, uint64_t units);
