// Explanations that the output device adds after an error line that reports
// a failed secure-connection negotiation.
#pragma once

#include <cstdint>

#include "kernel/zr_abi.h"

// The client's message codes that the hints print: a message for each cause
// and the note after the first.  The client gives its own codes the same
// numbers (QOR_E_SSL_*) and checks that they stay so.
inline constexpr uint32_t kSecureHint807ff013 = 0x89fff83b;
inline constexpr uint32_t kSecureHint807ff008 = 0x89fff83c;
inline constexpr uint32_t kSecureHint803fd068 = 0x89fff83d;
inline constexpr uint32_t kSecureHintNote = 0x89fff83e;

// For an error line holding "negClientSSL" and one of the known causes,
// prints the client's message for that cause (and a note for the first
// cause) to standard error.  Anything missing on the way leaves them out.
void printSecureNegotiationHints(ZRIODevice* device, const char16_t* text, uint64_t units);
