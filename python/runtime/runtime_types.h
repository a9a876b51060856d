// The two further runtime types: the metatype of the wrapped types and the
// type for packed data.
#pragma once

#include <Python.h>

namespace binding {

// "SwigPyObjectType": derived from `type`; assigning an attribute on a
// wrapped type may only go through an existing descriptor.
PyTypeObject* metatype();
int readyMetatype();

// "SwigPyPacked": readied with the runtime; no wrapper of this binding makes one.
int readyPackedType();

}  // namespace binding
