// The statuses of the client transport "zrpob" beyond the kernel's own
// (ZR_BAD_INPUT for a wrong call, ZR_NO_MEMORY, ZR_LOCALE_REFUSED for a
// login the server refused for its locale).  Every one but ZRPOB_TOO_LARGE
// and ZRPOB_ACTION_ENDED leaves the transport disconnected.
#pragma once

#include "kernel/zr_abi.h"

namespace zrdev {

enum : ZRStatus {
    ZRPOB_NOT_CONNECTED = 0x80dfe801,   // never connected, disconnected, or the link was lost
    ZRPOB_NO_SERVER = 0x80dfe802,       // no address of any host took the connection
    ZRPOB_LOGIN_REFUSED = 0x80dfe803,   // the server refused the user, the password or the login type
    ZRPOB_BAD_FRAME = 0x80dfe804,       // bad magic, over the length limit, truncated, or out of place
    ZRPOB_PEER_CLOSED = 0x80dfe805,     // the server closed the connection
    ZRPOB_TIMED_OUT = 0x80dfe806,       // the server did not answer or read in time
    ZRPOB_UNDECODABLE = 0x80dfe807,     // a payload that is no message of the schema, or nested too deep
    ZRPOB_SOCKET_FAILED = 0x80dfe808,   // the socket itself failed
    ZRPOB_TOO_LARGE = 0x80dfe809,       // an outgoing message longer than a frame may be
    ZRPOB_ACTION_ENDED = 0x80dfe80a,    // the final response of the action came instead of a request
};

}  // namespace zrdev
