// The parts of MV_QORConnectionEventWatcher written by hand.  The client
// watcher keeps connection addresses, and a connection that ends leaves its
// slots itself (qor/watcher.h).  The Python watcher holds a reference to
// every connection it has given a slot, on the instance that holds the
// client watcher, so that a connection added and then let go of by the
// program is still watched; it keeps it until its client watcher is gone
// (destroy() or the last reference), or until the instance was emptied by a
// destroy().  Every wait marks them as used, as any call marks the objects
// it uses.
#pragma once

#include <Python.h>

#include <memory>
#include <vector>

#include "runtime/objects_in_use.h"
#include "runtime/wrapper_object.h"

// The objects holding the connections one client watcher has been given; a
// reference to each goes with the list.
class WatchedConnections {
  public:
    WatchedConnections() = default;
    WatchedConnections(const WatchedConnections&) = delete;
    WatchedConnections& operator=(const WatchedConnections&) = delete;
    ~WatchedConnections();

    // Room for one more, so that add() cannot fail; false without memory.
    bool makeRoom();
    // `holder` holds a connection that the client watcher took.
    void add(PyObject* holder);

    // The holders emptied by a destroy() move to `released`, to be let go
    // of when that goes.  May throw bad_alloc before anything has changed.
    void releaseEmptied(WatchedConnections& released);
    // Marks every connection as used, by one mark each in `marks`.  May
    // throw bad_alloc before anything is marked.
    void markInUse(std::vector<binding::InUse>& marks) const;

  private:
    std::vector<PyObject*> holders_;  // each the object of the argument's chain, not a weak proxy to it
};

// The instance of MV_QORConnectionEventWatcher.  Its memory is zero-filled
// by the allocator and never constructed, so the list is kept by address.
// The list is kept by the instance that holds the client watcher, which for
// a subclass's instance chained to another may not be self.
struct WatcherObject {
    binding::WrapperObject wrapper;
    // What the client watcher points into; null until a connection is added.
    WatchedConnections* watched;
};

PyObject* addWatchedConnection(PyObject* self, PyObject* connection);
PyObject* waitForWatchedConnections(PyObject* self, PyObject* unused);

// Takes the connections out of the keeping of `instance`, the instance that
// holds a client watcher: they are let go of when the result goes, which
// the caller lets happen only once the client watcher is gone (the last
// reference to a connection runs its deallocator, whose Python code may do
// anything).
std::unique_ptr<WatchedConnections> takeWatchedConnections(PyObject* instance);
