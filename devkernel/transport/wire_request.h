// A request packed straight from the client's records into the bytes
// protobuf-c would make of the qor.Request that ValueMessages builds, with
// each text measured once and long values left in place.  A request with a
// table or item store, or records the general path would refuse, is left
// to the general path.
#pragma once

#include "devkernel/transport/packed_message.h"
#include "kernel/zr_abi.h"

namespace zrdev {

enum class WritePack {
    done,
    general,
    noMemory,
};

WritePack packRequestRecords(const QORRequestBlock& request, PackedMessage* packed);

}  // namespace zrdev
