// The parts of MV_QORConnectionEventWatcher written by hand: the client
// watcher keeps bare connection addresses, so the Python watcher holds a
// reference to every connection it has given a slot, from addConnection
// until its client watcher is gone (destroy() or the last reference).
#pragma once

#include <Python.h>

#include <vector>

PyObject* addWatchedConnection(PyObject* self, PyObject* connection);

// Takes the references `self` holds out of its keeping; the caller lets
// them go with releaseConnections once the client watcher is gone.
std::vector<PyObject*> takeWatchedConnections(PyObject* self);
void releaseConnections(const std::vector<PyObject*>& connections);
