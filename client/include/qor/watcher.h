// QORConnectionEventWatcher: one thread waits for traffic on several
// connections that each have an action running.
#pragma once

#include <cstdint>

#include "qor/object.h"

struct QORConnection;
struct QORConnectionEventWatcher;

// The tie between a filled slot and its connection.  The connection lists
// the ties of every slot it sits in, so that ending it ends those slots in
// every watcher at once: a watcher never keeps the address of a connection
// that is gone, which the next object made may already have.  A watcher
// has one tie per slot, in its pool; ending the watcher unties them all.
struct QORWatcherSlotTie {
    QORConnectionEventWatcher* watcher;
    QORConnection* connection;            // null while the tie is free
    QORWatcherSlotTie* nextOfConnection;  // for a free tie: the next free one
    QORWatcherSlotTie* previousOfConnection;
};

struct QORConnectionEventWatcher : QORObjectHeader {
    QORError* ownError;           // made by the constructor because none was given
    QORConnection** connections;  // one per slot; null marks a free slot
    ZREvent** events;             // entry i: the response event of connections[i]
    int32_t* slotIds;             // entry i: the id addConnection gave connections[i]
    int32_t count;                // slots in use; lowered as wait drops them
    int32_t timeout;              // handed unchanged to the kernel's wait
    QORWatcherSlotTie* freeTies;  // one per slot the constructor made, less those in use
    QORWatcherSlotTie** slotTies; // entry i: the tie of connections[i]; null for a free or ended slot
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

const char* QORConnectionEventWatcher_getLastErrorMessage(QORConnectionEventWatcher* watcher);
