// What a transport inside the development kernel may do with a ZREvent
// beyond the public slots: signal it, and tie it to a socket.
//
// A tied event counts as signalled while the socket is readable (or hung up)
// or while `buffered(context)` reports a message that the transport has
// already read into its own buffer, so that ZREvent.poll and the wait
// service answer at once for data that no longer shows on the socket.
#pragma once

#include "kernel/zr_abi.h"

namespace zrdev {

using BufferedPredicate = bool (*)(void* context);

void signalEvent(ZREvent* event);

// socketFd -1 watches no socket and a null `buffered` no buffer; both
// together untie the event.
void watchSocket(ZREvent* event, int socketFd, BufferedPredicate buffered, void* context);

}  // namespace zrdev
