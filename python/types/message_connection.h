// What a response or request decoded from a message keeps alive: the Python
// connection the message keeps, not the message itself.  Keeping the message
// would not do: destroying it lets go of its connection, while the decoded
// object still uses that connection's journal and transport.
#pragma once

#include <Python.h>

#include "runtime/result_kinds.h"
#include "runtime/wrapper_object.h"

struct KeepMessageConnection {
    static PyObject* parent(const binding::CallContext& context) {
        return context.instance != nullptr ? binding::asWrapper(context.instance)->parent : nullptr;
    }
};
