// "SwigPyPacked": the runtime's type for data copied into the object itself
// rather than pointed to.  The binding readies it with the rest of the
// runtime so that modules sharing the registry find the same set of types.
#include <cstdlib>

#include "runtime/runtime_types.h"
#include "runtime/static_type.h"
#include "runtime/type_record.h"

namespace binding {
namespace {

struct PackedObject {
    PyObject_HEAD
    void* data;
    TypeRecord* type;
    std::size_t size;
};

PyObject* reprPacked(PyObject* self) {
    auto* packed = reinterpret_cast<PackedObject*>(self);
    return PyUnicode_FromFormat("<Swig Packed of type '%s' (%zu bytes)>", shortTypeName(packed->type), packed->size);
}

void deallocPacked(PyObject* self) {
    std::free(reinterpret_cast<PackedObject*>(self)->data);
    Py_TYPE(self)->tp_free(self);
}

PyTypeObject packedType = [] {
    PyTypeObject type = blankStaticType();
    type.tp_name = "SwigPyPacked";
    type.tp_basicsize = sizeof(PackedObject);
    type.tp_dealloc = deallocPacked;
    type.tp_repr = reprPacked;
    type.tp_str = reprPacked;
    type.tp_getattro = PyObject_GenericGetAttr;
    type.tp_flags = Py_TPFLAGS_DEFAULT;
    type.tp_doc = "Object that carries packed native data";
    return type;
}();

}  // namespace

int readyPackedType() {
    static bool ready = false;
    if (ready) return 0;
    if (PyType_Ready(&packedType) < 0) return -1;
    ready = true;
    return 0;
}

}  // namespace binding
