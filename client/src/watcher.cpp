// QORConnectionEventWatcher: construction and destroy, filling the watcher
// and waiting on it.
#include <cstring>

#include "kernel/bridge/boot_handle.h"
#include "kernel/bridge/bridge_python.h"
#include "kernel/kernel_table.h"
#include "kernel/text/text_wide.h"
#include "object_internal.h"
#include "qor/connection.h"
#include "qor/watcher.h"
#include "status.h"
#include "watcher_internal.h"

using namespace qorclient;

// Event watchers: construction and destroy, on the frame every client class
// shares.

namespace {

constexpr const char* kClassName = "QORConnectionEventWatcher";

// Builds the watcher under an attached thread; its failures go into `error`.
// Null after a failure, with everything made so far released.
QORConnectionEventWatcher* buildWatcher(ZRHndl* kernel, int32_t n, int32_t timeout, const char* soptions,
                                        QORError* error) {
    FrameAndPool made;
    if (!made.openFrame(kernel, kClassName, soptions, error->journal, "Could not create journal")) return nullptr;
    ZRPool* pool = made.makePool(kernel, "QORConnectionEventWatcher pool");
    if (pool == nullptr) return failConstruction(error, QOR_E_POOL, kClassName);
    if (n < 1) return failConstruction(error, QOR_E_WATCHER_SIZE);

    auto* watcher = static_cast<QORConnectionEventWatcher*>(poolAllocZeroed(pool, sizeof(QORConnectionEventWatcher)));
    if (watcher == nullptr) return failConstruction(error, QOR_E_ALLOC_NAMED, kClassName);
    char* options = nullptr;
    if (!copyOptionString(pool, soptions, &options)) return failConstruction(error, QOR_E_ALLOC_NAMED, "soptions");
    const auto slots = static_cast<uint64_t>(n);
    watcher->connections = static_cast<QORConnection**>(poolAllocZeroed(pool, slots * sizeof(QORConnection*)));
    watcher->events = static_cast<ZREvent**>(poolAllocZeroed(pool, slots * sizeof(ZREvent*)));
    watcher->slotIds = static_cast<int32_t*>(poolAllocZeroed(pool, slots * sizeof(int32_t)));
    auto* ties = static_cast<QORWatcherSlotTie*>(poolAllocZeroed(pool, slots * sizeof(QORWatcherSlotTie)));
    watcher->slotTies = static_cast<QORWatcherSlotTie**>(poolAllocZeroed(pool, slots * sizeof(QORWatcherSlotTie*)));
    if (watcher->connections == nullptr || watcher->events == nullptr || watcher->slotIds == nullptr ||
        ties == nullptr || watcher->slotTies == nullptr) {
        return failConstruction(error, QOR_E_ALLOC);
    }
    for (uint64_t i = slots; i-- > 0;) {
        ties[i] = QORWatcherSlotTie{watcher, nullptr, watcher->freeTies, nullptr};
        watcher->freeTies = &ties[i];
    }

    made.handOver(watcher);
    watcher->kernel = kernel;
    watcher->timeout = timeout;
    watcher->count = n;
    watcher->soptions = options;
    watcher->typeTag = "connectioneventwatcher";
    return watcher;
}

QORConnectionEventWatcher* makeWatcher(int32_t n, int32_t timeout, const char* soptions, QORError* given) {
    return constructWithErrorObject<QORConnectionEventWatcher>(given, soptions, [&](ZRHndl* kernel, QORError* error) {
        return buildWatcher(kernel, n, timeout, soptions, error);
    });
}

}  // namespace

QORConnectionEventWatcher* QORConnectionEventWatcher_new(int32_t nconnections, int32_t timeout,
                                                         const char* soptions, QORError* error) {
    return makeWatcher(nconnections, timeout, soptions, error);
}

QORConnectionEventWatcher* QORConnectionEventWatcher_newNoError(int32_t nconnections, int32_t timeout,
                                                                const char* soptions) {
    return makeWatcher(nconnections, timeout, soptions, nullptr);
}

namespace {

void untieSlot(QORConnectionEventWatcher* watcher, int32_t i);

}  // namespace

// The watched connections are not the watcher's: they only forget its slots.
void QORConnectionEventWatcher_destroy(QORConnectionEventWatcher* watcher) {
    if (watcher == nullptr) return;
    ThreadAttachment thread(kernelTable);
    if (!thread.attached()) return;
    for (int32_t i = 0; i < watcher->count; ++i) untieSlot(watcher, i);
    QORError_destroy(watcher->ownError);
    releaseFrame(watcher->locale, watcher->journal, watcher->ioDevice);
    wipeAndReleasePool(watcher, sizeof(QORConnectionEventWatcher));
}

const char* QORConnectionEventWatcher_getLastErrorMessage(QORConnectionEventWatcher* watcher) {
    return watcher == nullptr ? QOR_DESTROYED_TEXT : watcher->errorText;
}

// Filling an event watcher and waiting on it.  A slot stays only while its
// connection is linked and has an action running; the rest are dropped, so
// that the kernel's wait only ever sees events that can still fire.  A
// connection that ends while it has a slot leaves behind the stand-in below,
// which has no action running: the slot reads as finished, is dropped by the
// next wait like any finished connection, and is never taken as free, so no
// other connection gets its id.

namespace {

QORConnection endedConnection{};

QORConnection* endedSlot() { return &endedConnection; }

// The tie of slot i leaves its connection's list and becomes free.
void untieSlot(QORConnectionEventWatcher* watcher, int32_t i) {
    QORWatcherSlotTie* tie = watcher->slotTies[i];
    if (tie == nullptr) return;
    if (tie->previousOfConnection != nullptr) {
        tie->previousOfConnection->nextOfConnection = tie->nextOfConnection;
    } else {
        tie->connection->watcherSlots = tie->nextOfConnection;
    }
    if (tie->nextOfConnection != nullptr) tie->nextOfConnection->previousOfConnection = tie->previousOfConnection;
    *tie = QORWatcherSlotTie{watcher, nullptr, watcher->freeTies, nullptr};
    watcher->freeTies = tie;
    watcher->slotTies[i] = nullptr;
}

// Slot i takes `connection`, tied to it through a free tie; false when no
// tie is free, which cannot happen while there is one per slot.
bool tieSlot(QORConnectionEventWatcher* watcher, int32_t i, QORConnection* connection) {
    QORWatcherSlotTie* tie = watcher->freeTies;
    if (tie == nullptr) return false;
    watcher->freeTies = tie->nextOfConnection;
    *tie = QORWatcherSlotTie{watcher, connection, connection->watcherSlots, nullptr};
    if (connection->watcherSlots != nullptr) connection->watcherSlots->previousOfConnection = tie;
    connection->watcherSlots = tie;
    watcher->slotTies[i] = tie;
    return true;
}

constexpr int32_t kTimedOut = -1;
constexpr int32_t kNoneLeft = -2;

bool linked(const QORConnection* connection) {
    ZRPobConnection* transport = connection->transport;
    return transport != nullptr && transport->isConnected(transport) != 0;
}

bool stillWatched(const QORConnection* connection) {
    return connection != nullptr && connection->hasPendingResponses != 0 && linked(connection);
}

// Forgets the message the transport noted as ready, so that the event is
// quiet until it is tied to the socket again.
void disarm(QORConnection* connection) {
    ZRPobConnection* transport = connection->transport;
    transport->flags &= ~ZRPOB_FLAG_MESSAGE_READY;
    if (connection->responseEvent != nullptr) connection->responseEvent->reset(connection->responseEvent);
    transport->clearPending(transport);
}

void removeSlot(QORConnectionEventWatcher* watcher, int32_t i) {
    untieSlot(watcher, i);
    const auto behind = static_cast<size_t>(watcher->count - 1 - i);
    std::memmove(&watcher->connections[i], &watcher->connections[i + 1], behind * sizeof(QORConnection*));
    std::memmove(&watcher->events[i], &watcher->events[i + 1], behind * sizeof(ZREvent*));
    std::memmove(&watcher->slotIds[i], &watcher->slotIds[i + 1], behind * sizeof(int32_t));
    std::memmove(&watcher->slotTies[i], &watcher->slotTies[i + 1], behind * sizeof(QORWatcherSlotTie*));
    --watcher->count;
}

void dropFinished(QORConnectionEventWatcher* watcher) {
    for (int32_t i = 0; i < watcher->count;) {
        QORConnection* connection = watcher->connections[i];
        if (stillWatched(connection)) {
            ++i;
            continue;
        }
        if (connection != nullptr && connection->transport != nullptr) disarm(connection);
        removeSlot(watcher, i);
    }
}

// A message that arrived before the event was tied to the socket would not
// wake the kernel's wait: tie the event again so that it fires for it.
void rearmReady(QORConnectionEventWatcher* watcher) {
    for (int32_t i = 0; i < watcher->count; ++i) {
        QORConnection* connection = watcher->connections[i];
        ZRPobConnection* transport = connection->transport;
        if ((transport->flags & ZRPOB_FLAG_MESSAGE_READY) == 0) continue;
        disarm(connection);
        transport->waitEvent(transport, connection->responseEvent);
    }
}

// The id of the first slot whose event fired and could be tied again for
// the next message, or -1.
int32_t firstReady(QORConnectionEventWatcher* watcher) {
    for (int32_t i = 0; i < watcher->count; ++i) {
        QORConnection* connection = watcher->connections[i];
        ZREvent* event = watcher->events[i];
        uint32_t state = 0;
        if (event == nullptr || event->poll(event, &state) == 0 || event->reset(event) != 0) continue;
        connection->transport->clearPending(connection->transport);
        if (linked(connection) && connection->transport->waitEvent(connection->transport, event) == 0) {
            return watcher->slotIds[i];
        }
    }
    return kTimedOut;
}

}  // namespace

int32_t QORConnectionEventWatcher_addConnection(QORConnectionEventWatcher* watcher, QORConnection* connection) {
    if (watcher == nullptr) return -1;
    watcher->errorText[0] = '\0';
    ThreadAttachment thread(watcher->kernel);
    if (!thread.attached()) return -1;
    if (connection == nullptr) {
        reportStatus(watcher, QOR_E_NULL_CONNECTION);
        return -1;
    }
    // Nothing to wait for: refused without a text.
    if (!linked(connection) || connection->hasPendingResponses == 0) return -1;
    for (int32_t i = 0; i < watcher->count; ++i) {
        if (watcher->connections[i] != nullptr) continue;
        if (!tieSlot(watcher, i, connection)) break;
        watcher->connections[i] = connection;
        watcher->slotIds[i] = i;
        watcher->events[i] = connection->responseEvent;
        return i;
    }
    reportStatus(watcher, QOR_E_WATCHER_FULL);
    return -1;
}

int32_t QORConnectionEventWatcher_wait(QORConnectionEventWatcher* watcher) {
    if (watcher == nullptr) return kNoneLeft;
    watcher->errorText[0] = '\0';
    ThreadAttachment thread(watcher->kernel);
    if (!thread.attached()) return kNoneLeft;
    if (watcher->count < 1) return kNoneLeft;

    dropFinished(watcher);
    if (watcher->count < 1) return kNoneLeft;
    rearmReady(watcher);
    int32_t ready = firstReady(watcher);
    if (ready != kTimedOut) return ready;
    if (waitForAnyHandle(nullptr, watcher->count, watcher->events, 0, 0, watcher->timeout) != 0) return kTimedOut;
    return firstReady(watcher);
}

void qorclient::leaveWatchers(QORConnection* connection) {
    while (QORWatcherSlotTie* tie = connection->watcherSlots) {
        QORConnectionEventWatcher* watcher = tie->watcher;
        int32_t i = 0;
        while (watcher->slotTies[i] != tie) ++i;  // a tied slot is always below count
        untieSlot(watcher, i);
        watcher->connections[i] = endedSlot();
        watcher->events[i] = nullptr;
    }
}
