// A connection that ends while it sits in event watchers ends its slots
// there: no later wait reads it, its slot is never filled again, and the
// slots of the other connections keep their ids.  The connections are made
// by hand over the development kernel, with a transport and a response
// event standing in for a live link, so that each test decides which
// connection has a message ready and counts what the watcher reads of it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "client/src/object_internal.h"
#include "kernel/bridge/boot_handle.h"
#include "qor/connection.h"
#include "qor/watcher.h"

namespace {

// One connection's link: its transport and response event, what they say,
// and how often the watcher asked.  The two records come first, so that
// the callbacks find the link from either.
struct StandInLink {
    ZRPobConnection transport{};
    ZREvent event{};
    bool connected = true;
    bool ready = false;
    int reads = 0;

    StandInLink() {
        transport.isConnected = [](ZRPobConnection* t) -> int32_t {
            StandInLink* link = of(t);
            ++link->reads;
            return link->connected ? 1 : 0;
        };
        transport.clearPending = [](ZRPobConnection*) {};
        transport.waitEvent = [](ZRPobConnection*, ZREvent*) -> ZRStatus { return 0; };
        transport.release = [](ZRPobConnection*) {};
        event.poll = [](ZREvent* e, uint32_t*) -> int32_t {
            StandInLink* link = of(e);
            ++link->reads;
            return link->ready ? 1 : 0;
        };
        event.reset = [](ZREvent* e) -> ZRStatus {
            of(e)->ready = false;
            return 0;
        };
        event.release = [](ZREvent*) {};
    }
    static StandInLink* of(ZRPobConnection* t) { return reinterpret_cast<StandInLink*>(t); }
    static StandInLink* of(ZREvent* e) {
        return reinterpret_cast<StandInLink*>(reinterpret_cast<char*>(e) - offsetof(StandInLink, event));
    }
};

class WatcherSlots : public testing::Test {
protected:
    void SetUp() override {
        setenv("ZRPATH", DEVKERNEL_DIR, 1);
        kernel_ = getZRHandle();
        ASSERT_NE(kernel_, nullptr);
    }

    // A connection over `link` with an action running, in a pool of its
    // own as a connected one has; its destroy gives the pool back.
    QORConnection* connect(StandInLink& link) {
        ZRPool* pool = qorclient::createClassPool(kernel_, nullptr, "QORConnection pool");
        auto* connection = static_cast<QORConnection*>(qorclient::poolAllocZeroed(pool, sizeof(QORConnection)));
        connection->pool = pool;
        connection->kernel = kernel_;
        connection->typeTag = "connection";
        connection->transport = &link.transport;
        connection->responseEvent = &link.event;
        connection->hasPendingResponses = 1;
        return connection;
    }

    // The destroy a program calls; the link is let go of first, as a
    // disconnect leaves it.
    static void destroy(QORConnection* connection, StandInLink& link) {
        link.connected = false;
        QORConnection_destroy(connection);
        link.reads = 0;
    }

    static QORConnectionEventWatcher* watcher(int32_t slots) {
        return QORConnectionEventWatcher_new(slots, 0, nullptr, nullptr);
    }

    ZRHndl* kernel_ = nullptr;
};

TEST_F(WatcherSlots, AnEndedConnectionIsNeverReadAndTheOthersKeepTheirIds) {
    StandInLink gone, kept;
    QORConnection* first = connect(gone);
    QORConnection* second = connect(kept);
    QORConnectionEventWatcher* w = watcher(3);
    ASSERT_EQ(QORConnectionEventWatcher_addConnection(w, first), 0);
    ASSERT_EQ(QORConnectionEventWatcher_addConnection(w, second), 1);
    ASSERT_EQ(QORConnectionEventWatcher_addConnection(w, first), 2);  // the same connection twice: two slots
    destroy(first, gone);
    // Both of its slots ended; the ended one in front is not free again.
    StandInLink other;
    QORConnection* third = connect(other);
    EXPECT_EQ(QORConnectionEventWatcher_addConnection(w, third), -1);
    kept.ready = true;
    EXPECT_EQ(QORConnectionEventWatcher_wait(w), 1);
    EXPECT_EQ(gone.reads, 0);
    EXPECT_EQ(w->count, 1);
    kept.ready = true;
    EXPECT_EQ(QORConnectionEventWatcher_wait(w), 1);
    destroy(second, kept);
    EXPECT_EQ(QORConnectionEventWatcher_wait(w), -2);
    EXPECT_EQ(kept.reads, 0);
    QORConnectionEventWatcher_destroy(w);
    destroy(third, other);
}

TEST_F(WatcherSlots, AConnectionInSeveralWatchersLeavesEachAndAnEndedWatcherLeavesItsConnections) {
    StandInLink link, otherLink;
    QORConnection* connection = connect(link);
    QORConnection* other = connect(otherLink);
    QORConnectionEventWatcher* one = watcher(1);
    QORConnectionEventWatcher* two = watcher(2);
    QORConnectionEventWatcher* three = watcher(1);
    ASSERT_EQ(QORConnectionEventWatcher_addConnection(one, connection), 0);
    ASSERT_EQ(QORConnectionEventWatcher_addConnection(two, other), 0);
    ASSERT_EQ(QORConnectionEventWatcher_addConnection(two, connection), 1);
    ASSERT_EQ(QORConnectionEventWatcher_addConnection(three, connection), 0);
    // A watcher that ends first takes its slots out of the connection's
    // list, so that the connection's end writes nothing into freed memory.
    QORConnectionEventWatcher_destroy(three);
    destroy(connection, link);
    EXPECT_EQ(QORConnectionEventWatcher_wait(one), -2);
    otherLink.ready = true;
    EXPECT_EQ(QORConnectionEventWatcher_wait(two), 0);
    EXPECT_EQ(link.reads, 0);
    QORConnectionEventWatcher_destroy(one);
    QORConnectionEventWatcher_destroy(two);
    EXPECT_EQ(other->watcherSlots, nullptr);
    destroy(other, otherLink);
}

}  // namespace
