// The parts of MV_QORConnectionEventWatcher written by hand.  The client
// watcher keeps bare connection addresses, so the Python watcher holds a
// reference to every connection it has given a slot, on its own instance,
// from addConnection until its client watcher is gone (destroy() or the last
// reference).  Every wait marks them as used, as any call marks the objects
// it uses, and before the wait it empties the slot of a connection that was
// destroyed meanwhile, which the client watcher must not read any more.
#pragma once

#include <Python.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/objects_in_use.h"
#include "runtime/wrapper_object.h"

struct QORConnection;
struct QORConnectionEventWatcher;

// The connections one client watcher has been given, each with the object
// that holds it; a reference to every such object goes with the list.
class WatchedConnections {
  public:
    WatchedConnections() = default;
    WatchedConnections(const WatchedConnections&) = delete;
    WatchedConnections& operator=(const WatchedConnections&) = delete;
    ~WatchedConnections();

    // Room for one more, so that add() cannot fail; false without memory.
    bool makeRoom();
    // `holder` holds `connection`, which the client watcher took as `slotId`.
    void add(PyObject* holder, QORConnection* connection, int32_t slotId);

    // A connection whose holder no longer holds it was destroyed: its slot
    // is emptied, and its entry moves to `released`.  May throw bad_alloc
    // before anything has changed.
    void forgetDestroyed(QORConnectionEventWatcher* watcher, WatchedConnections& released);
    // Marks every connection as used, by one mark each in `marks`.  May
    // throw bad_alloc before anything is marked.
    void markInUse(std::vector<binding::InUse>& marks) const;

  private:
    struct Entry {
        PyObject* holder;           // the object of the argument's chain, not a weak proxy to it
        QORConnection* connection;  // the address the client watcher was given
        int32_t slotId;
    };
    std::vector<Entry> entries_;
};

// The instance of MV_QORConnectionEventWatcher.  Its memory is zero-filled
// by the allocator and never constructed, so the list is kept by address.
struct WatcherObject {
    binding::WrapperObject wrapper;
    // What the client watcher points into; null until a connection is added.
    WatchedConnections* watched;
};

PyObject* addWatchedConnection(PyObject* self, PyObject* connection);
PyObject* waitForWatchedConnections(PyObject* self, PyObject* unused);

// Takes the connections out of self's keeping: they are let go of when the
// result goes, which the caller lets happen only once the client watcher is
// gone (the last reference to a connection runs its deallocator, whose
// Python code may do anything).
std::unique_ptr<WatchedConnections> takeWatchedConnections(PyObject* self);
