// The parts of MV_QORConnectionEventWatcher written by hand.  The client
// watcher keeps bare connection addresses, so the Python watcher holds a
// reference to every connection it has given a slot, from addConnection
// until its client watcher is gone (destroy() or the last reference); and
// before each wait it empties the slot of a connection that was destroyed
// meanwhile, which the client watcher must not read any more.
#pragma once

#include <Python.h>

#include <vector>

PyObject* addWatchedConnection(PyObject* self, PyObject* connection);
PyObject* waitForWatchedConnections(PyObject* self, PyObject* unused);

// Takes the references `self` holds out of its keeping; the caller lets
// them go with releaseConnections once the client watcher is gone.
std::vector<PyObject*> takeWatchedConnections(PyObject* self);
void releaseConnections(const std::vector<PyObject*>& connections);
