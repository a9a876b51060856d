// The test module `_binding_probe`: built by the same rules as _py313mivo,
// it joins the same registry and wraps the stand-in client of
// probe_client.h through the same templates.
#include <Python.h>

#include "probe_types.h"
#include "runtime/module_setup.h"
#include "runtime/record_table.h"
#include "runtime/wrapper_type.h"
#include "runtime/wrappers.h"

namespace {

using namespace binding;

using ProbeWrappers = WrapperSet<"Probe", Probe>;
using PartWrappers = WrapperSet<"ProbePart", ProbePart>;
using RecordWrappers = WrapperSet<"ProbeRecord", ProbeRecord>;

// Each entry is made by a WrapperSet template from a client function and a result kind. getPart
// and getUnkeptPart wrap the same function with BorrowedFromSelf and BorrowedObject<>, so tests
// can compare the two result kinds on one pointer. kEndOfMethods is the terminating entry Python
// needs.
PyMethodDef probeMethods[] = {
    ProbeWrappers::destroy<Probe_destroy>(),
    ProbeWrappers::noArgs<"getId", Probe_getId, Int32Result>(),
    ProbeWrappers::oneArg<"echoInt32", Probe_echoInt32, Int32Result>(),
    ProbeWrappers::oneArg<"echoInt64", Probe_echoInt64, Int64Result>(),
    ProbeWrappers::oneArg<"echoDouble", Probe_echoDouble, DoubleResult>(),
    ProbeWrappers::oneArg<"echoText", Probe_echoText, TextResult>(),
    ProbeWrappers::oneArg<"setRaw", Probe_setRaw, Int32Result>(),
    ProbeWrappers::noArgs<"getRaw", Probe_getRaw, TextResult>(),
    ProbeWrappers::tupleArgs<"combine", Probe_combine, DoubleResult>(),
    ProbeWrappers::noArgs<"failStatus", Probe_failStatus, StatusResult>(),
    ProbeWrappers::oneArg<"peerId", Probe_peerId, Int32Result>(),
    ProbeWrappers::noArgs<"copy", Probe_copy, OwnedObject<>>(),
    ProbeWrappers::noArgs<"copyAndRaise", Probe_copyAndRaise, OwnedObject<>>(),
    ProbeWrappers::noArgs<"getPart", Probe_getPart, BorrowedFromSelf>(),
    ProbeWrappers::noArgs<"getUnkeptPart", Probe_getPart, BorrowedObject<>>(),
    ProbeWrappers::noArgs<"getOpaque", Probe_getOpaque, OpaquePointer>(),
    ProbeWrappers::noArgs<"raiseInside", Probe_raise, NoResult>(),
    ProbeWrappers::oneArg<"idsAfterHook", Probe_idsAfterHook, Int32Result>(),
    kEndOfMethods,
};

PyMethodDef partMethods[] = {
    PartWrappers::noArgs<"getId", ProbePart_getId, Int32Result>(),
    PartWrappers::noArgs<"idAfterHook", ProbePart_idAfterHook, Int32Result>(),
    kEndOfMethods,
};

// The destroy entry here passes EmptyAfterDestroy::always, unlike the Probe destroy entry.
PyMethodDef recordMethods[] = {
    RecordWrappers::destroy<ProbeRecord_destroy, EmptyAfterDestroy::always>(),
    RecordWrappers::noArgs<"getId", ProbeRecord_getId, Int32Result>(),
    kEndOfMethods,
};

PyTypeObject probeType = makeWrapperType({
    .qualifiedName = "binding_probe.Probe",
    .doc = "::Probe",
    .methods = probeMethods,
    .init = ProbeWrappers::clientConstructor<Probe_new>,
    .dealloc = ProbeWrappers::deallocator<Probe_destroy>,
});

// No init or dealloc is given, so this type has no constructor of its own.
PyTypeObject partType = makeWrapperType({
    .qualifiedName = "binding_probe.ProbePart",
    .doc = "::ProbePart",
    .methods = partMethods,
});

// plainConstructor, rather than a client constructor, builds ProbeRecord instances.
PyTypeObject recordType = makeWrapperType({
    .qualifiedName = "binding_probe.ProbeRecord",
    .doc = "::ProbeRecord",
    .methods = recordMethods,
    .init = RecordWrappers::plainConstructor,
    .dealloc = RecordWrappers::deallocator<ProbeRecord_destroy>,
});

// set_hook is a raw METH_O entry that bypasses the templates and takes the callable as its single
// argument.
PyMethodDef functions[] = {
    moduleNoArgs<"destroy_count", probeDestroyCount, Int64Result>(),
    moduleNoArgs<"fail_next_destroy", probeFailNextDestroy, NoResult>(),
    moduleOneArg<"echo_text", probeEchoText, TextResult>(),
    moduleNoArgs<"request_pointer", probeRequestPointer, BorrowedObject<>>(),
    {"set_hook", probeSetHook, METH_O, nullptr},
    kEndOfMethods,
};

// Each ClientData ties a record of the table to the Python type that wraps its pointers.
ClientData probeData = wrappedBy(&probeType);
ClientData partData = wrappedBy(&partType);
ClientData recordData = wrappedBy(&recordType);

// Rows must follow the ProbeIndex order of probe_types.h, which is sorted by mangled name. Rows
// with null data have no Python type in this module.
RecordTable<kProbeRecordCount> recordTable({
    {"_p_Probe", "struct Probe *|Probe *", nullptr, nullptr, &probeData, 0},
    {"_p_ProbePart", "struct ProbePart *|ProbePart *", nullptr, nullptr, &partData, 0},
    {"_p_ProbeRecord", "struct ProbeRecord *|ProbeRecord *", nullptr, nullptr, &recordData, 0},
    {"_p_QORRequest", "struct QORRequest *|QORRequest *", nullptr, nullptr, nullptr, 0},
    {"_p_SwigPyObject", "SwigPyObject *", nullptr, nullptr, nullptr, 0},
    {"_p_char", "char *", nullptr, nullptr, nullptr, 0},
    {"_p_void", "ZRHndlp|void *", nullptr, nullptr, nullptr, 0},
});

// An m_size of -1 declares that the module keeps its state in globals and has no per-module state.
PyModuleDef moduleDefinition = {
    PyModuleDef_HEAD_INIT, "_binding_probe", nullptr, -1, functions, nullptr, nullptr, nullptr, nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit__binding_probe(void) {
    PyObject* all = nullptr;
    // The module is created with this table's registry module, and all receives the object that
    // registerWrapperType fills.
    PyObject* module = initialiseModule(&moduleDefinition, recordTable.module(), &all);
    if (module == nullptr) return nullptr;
    // The three types are registered in order; the first failure stops the rest.
    if (registerWrapperType(module, all, &probeType, "Probe") < 0 ||
        registerWrapperType(module, all, &partType, "ProbePart") < 0 ||
        registerWrapperType(module, all, &recordType, "ProbeRecord") < 0) {
        // Dropping the only reference to the half-built module before returning null makes the
        // import fail.
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}
