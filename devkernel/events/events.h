// Events (ZRHndl.createEvent): each owns an eventfd, so that the wait
// service can wait for events and sockets together with poll(2).
#pragma once

#include "kernel/zr_abi.h"

namespace zrdev {

ZREvent* createEvent(ZRHndl* kernel, const ZREventDescriptor* descriptor, ZRJournal* journal,
                     const char* name);

// What the wait service polls for one event.
struct EventWatch {
    int signalFd;
    int socketFd;        // -1 when the event is tied to no socket
    bool buffered;       // a message is waiting in the transport already
};

// False when `event` is not a live event of this kernel.
bool readEventWatch(ZREvent* event, EventWatch* watch);

}  // namespace zrdev
