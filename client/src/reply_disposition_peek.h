// Whether a received message is the last reply of its action, told from its
// bytes without decoding it.  Receive needs to know at once, whether or not
// the caller ever decodes the message: once the last reply is read nothing
// more of the action will come, and a read for more would wait for ever.
#pragma once

#include "kernel/zr_abi.h"

// True for a response message (type 0 or 3) whose encoded qor.Response
// carries a disposition (field 1).  Only the top level of the message is
// walked, each field stepped over by its length; bytes that are no
// well-formed message at that level, which the transport could not decode
// either, count as no disposition.
bool responseCarriesDisposition(const ZRPobMessage* message);
