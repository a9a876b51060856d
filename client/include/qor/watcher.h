// QORConnectionEventWatcher: one thread waits for traffic on several
// connections that each have an action running.
#pragma once

#include <cstdint>

#include "qor/object.h"

struct QORConnection;

struct QORConnectionEventWatcher : QORObjectHeader {
    QORError* ownError;           // made by the constructor because none was given
    QORConnection** connections;  // one per slot; null marks a free slot
    ZREvent** events;             // entry i: the response event of connections[i]
    int32_t* slotIds;             // entry i: the id addConnection gave connections[i]
    int32_t count;                // slots in use; lowered as wait drops them
    int32_t timeout;              // handed unchanged to the kernel's wait
};

QORConnectionEventWatcher* QORConnectionEventWatcher_new(int32_t nconnections, int32_t timeout,
                                                         const char* soptions, QORError* error);
QORConnectionEventWatcher* QORConnectionEventWatcher_newNoError(int32_t nconnections, int32_t timeout,
                                                                const char* soptions);
void QORConnectionEventWatcher_destroy(QORConnectionEventWatcher* watcher);

// The slot id of the connection, or -1.
int32_t QORConnectionEventWatcher_addConnection(QORConnectionEventWatcher* watcher, QORConnection* connection);

// The slot id of a connection with a message ready, -1 when none became
// ready within the time-out, -2 when no connection is left.
int32_t QORConnectionEventWatcher_wait(QORConnectionEventWatcher* watcher);

// Empties the slot that carries `slotId` without reading its connection, so
// that the next wait drops it: for a connection destroyed while it sat in
// the watcher.  An id no slot carries changes nothing.
void QORConnectionEventWatcher_forgetSlot(QORConnectionEventWatcher* watcher, int32_t slotId);

const char* QORConnectionEventWatcher_getLastErrorMessage(QORConnectionEventWatcher* watcher);
