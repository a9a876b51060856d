// The client transport object of "zrpob": one TCP connection to a Qor
// server, its login, and the frames read from it but not yet handed out.
//
// Bit 0x4000 of the public flag word is kept equal to "a complete message
// is in the buffer" each time the transport reads, hands out or is asked
// (clearPending, waitEvent); the client may clear it in between.  A tied
// event counts as signalled while the socket is readable or a complete
// message is buffered, so that a wait answers at once for a message that no
// longer shows on the socket.  The tie ends when the transport disconnects
// (the event must live until then); a transport released while still
// connected leaves the event alone, since its holder may have released it
// first.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "devkernel/transport/frames.h"
#include "devkernel/transport/socket.h"
#include "kernel/zr_abi.h"

namespace zrdev {

struct PobTransport {
    ZRPobConnection table;       // first, so that the ZRPobConnection* is the object
    uint64_t magic;
    uint64_t id;                 // how a tied event's predicate finds the transport
    int socketFd = -1;
    FrameBuffer incoming;
    std::atomic<bool> messageReady{false};
    ZREvent* tiedEvent = nullptr;
    std::string session;
    std::string username;
};

ZRPobConnection* createPobTransport(ZRJournal* journal);

// Null when `transport` is not a live transport of this kernel.
PobTransport* asPobTransport(ZRPobConnection* transport);

bool isLinked(const PobTransport& transport);

// Reads until a complete frame leads the buffer (it stays there), with its
// header; any failure disconnects.
ZRStatus awaitFrame(PobTransport& transport, const Deadline& deadline, FrameHeader* header);

// Hands out the leading frame: drops it and brings the ready bit up to date.
void takeFrame(PobTransport& transport);

// Reads until the leading frame's header is buffered, with the header; its
// payload may still be on the socket.  Any failure disconnects.
ZRStatus awaitFrameHeader(PobTransport& transport, const Deadline& deadline, FrameHeader* header);

// Hands out the leading frame, whose header `awaitFrameHeader` gave, by
// moving its payload into `into` (header.length bytes): what is buffered is
// copied, the rest read from the socket straight into place, so that a long
// payload is not copied twice.  Any failure disconnects.
ZRStatus takeFrameInto(PobTransport& transport, const FrameHeader& header, uint8_t* into);

// Sends one frame; a failure of the socket disconnects.
ZRStatus sendPobFrame(PobTransport& transport, const FrameHeader& header, const void* payload);
ZRStatus sendPobFrame(PobTransport& transport, const FrameHeader& header, const iovec* pieces, size_t pieceCount);

// Closes the connection, unties the event and forgets what was buffered.
void disconnectPob(PobTransport& transport);

// The message operations (messages.cpp) that createPobTransport stores.
void installPobMessageOperations(ZRPobConnection& table);

}  // namespace zrdev
