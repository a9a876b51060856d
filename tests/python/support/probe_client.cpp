/*
 * Implements the client functions of probe_client.h so the binding tests can drive each wrapper
 * shape from Python. Probe_new makes probes on the heap and Probe_destroy frees them. A file-local
 * counter records each destroy that runs, and a one-shot flag set by probeFailNextDestroy makes
 * the next Probe_destroy raise RuntimeError instead of freeing. Text arguments are copied into
 * fixed 256-byte fields by copyText. A callable stored by probeSetHook runs at the start of the
 * AfterHook functions, so Python code runs inside a call before the objects are read.
 */
#include "probe_client.h"

#include <Python.h>

#include <cstring>
#include <new>

namespace {

int64_t destroyCount = 0;
bool failNextDestroy = false;

// Clamps to 255 bytes so the terminator always fits; a 300-byte text keeps its first 255 bytes,
// with the terminator at index 255.
void copyText(char (&target)[256], const char* text, std::size_t length) {
    if (length >= sizeof target) length = sizeof target - 1;
    std::memcpy(target, text, length);
    target[length] = '\0';
}

}  // namespace

Probe* Probe_new(int32_t id, const char* label) {
    // A negative id is refused before any allocation.
    if (id < 0) return nullptr;
    auto* probe = new (std::nothrow) Probe{};
    if (probe == nullptr) return nullptr;
    probe->id = id;
    // The part's id is ten times the probe's, so 7 gives 70 and a test can tell which probe a part
    // came from.
    probe->part.id = id * 10;
    // A null label leaves text empty because Probe{} zero-initialises the fields.
    if (label != nullptr) copyText(probe->text, label, std::strlen(label));
    return probe;
}

void Probe_destroy(Probe* probe) {
    if (probe == nullptr) return;
    // The flag is cleared first so only one destroy fails. The probe is neither freed nor counted,
    // and the exception is left set.
    if (failNextDestroy) {
        failNextDestroy = false;
        PyErr_SetString(PyExc_RuntimeError, "Morphing of ZR thread failed");
        return;
    }
    ++destroyCount;
    delete probe;
}

// Only id and text carry over; raw starts empty and part.id is recomputed by Probe_new.
Probe* Probe_copy(Probe* probe) { return probe != nullptr ? Probe_new(probe->id, probe->text) : nullptr; }

// Hands back an owned copy while an OSError is pending, so the wrapper must deal with both at
// once.
Probe* Probe_copyAndRaise(Probe* probe) {
    Probe* copy = Probe_copy(probe);
    PyErr_SetString(PyExc_OSError, "Could not load file in QOR_CLIENT_LOG_CONFIG");
    return copy;
}

int32_t Probe_echoInt32(Probe*, int32_t value) { return value; }

int64_t Probe_echoInt64(Probe*, int64_t value) { return value; }

double Probe_echoDouble(Probe*, double value) { return value; }

// The returned pointer is the probe's own text field, which the next echo or a destroy overwrites.
const char* Probe_echoText(Probe* probe, const char* text) {
    if (probe == nullptr || text == nullptr) return nullptr;
    copyText(probe->text, text, std::strlen(text));
    return probe->text;
}

// Returns the full input size even when copyText kept only 255 bytes.
int32_t Probe_setRaw(Probe* probe, binding::BytesView bytes) {
    if (probe == nullptr) return -1;
    copyText(probe->raw, static_cast<const char*>(bytes.data), static_cast<std::size_t>(bytes.size));
    return static_cast<int32_t>(bytes.size);
}

const char* Probe_getRaw(Probe* probe) { return probe != nullptr ? probe->raw : nullptr; }

double Probe_combine(Probe*, int32_t a, int64_t b, double c) { return static_cast<double>(a) + static_cast<double>(b) + c; }

uint32_t Probe_failStatus(Probe*) { return 0x89fff83f; }

int32_t Probe_peerId(Probe*, Probe* other) { return other != nullptr ? other->id : -1; }

ProbePart* Probe_getPart(Probe* probe) { return probe != nullptr ? &probe->part : nullptr; }

void* Probe_getOpaque(Probe* probe) { return probe; }

void Probe_raise(Probe*) { PyErr_SetString(PyExc_RuntimeError, "Morphing of ZR thread failed"); }

int32_t Probe_getId(Probe* probe) { return probe != nullptr ? probe->id : -1; }

int32_t ProbePart_getId(ProbePart* part) { return part != nullptr ? part->id : -1; }

namespace {

PyObject* hook = nullptr;

// Returns false when the call raised, leaving that exception set; a successful result is
// discarded.
bool runHook() {
    if (hook == nullptr) return true;
    PyObject* result = PyObject_CallNoArgs(hook);
    Py_XDECREF(result);
    return result != nullptr;
}

}  // namespace

PyObject* probeSetHook(PyObject*, PyObject* callable) {
    // None clears the hook; any other object is kept with a new reference, and Py_XSETREF releases
    // the previous hook after the slot is updated.
    Py_XSETREF(hook, callable == Py_None ? nullptr : Py_NewRef(callable));
    Py_RETURN_NONE;
}

int32_t Probe_idsAfterHook(Probe* probe, Probe* other) {
    // The hook runs before the null checks, so a raising hook gives -1 with its exception pending.
    if (!runHook() || probe == nullptr || other == nullptr) return -1;
    return probe->id * 1000 + other->id;
}

int32_t ProbePart_idAfterHook(ProbePart* part) {
    if (!runHook() || part == nullptr) return -1;
    return part->id;
}

void ProbeRecord_destroy(ProbeRecord* record) {
    // A heap record owns nothing else; its memory is the binding's to give back.
    if (record == nullptr) return;
    // Marks the record and counts the destroy but frees nothing.
    record->destroyed = 1;
    ++destroyCount;
}

int32_t ProbeRecord_getId(ProbeRecord* record) { return record != nullptr ? record->id : -1; }

int64_t probeDestroyCount() { return destroyCount; }

void probeFailNextDestroy() { failNextDestroy = true; }

// Every call writes into the same static buffer, so each result holds only until the next call.
const char* probeEchoText(const char* text) {
    static char kept[256];
    if (text == nullptr) return nullptr;
    copyText(kept, text, std::strlen(text));
    return kept;
}

// Returns the address of a static int typed as QORRequest*, the same address on every call.
QORRequest* probeRequestPointer() {
    static int32_t stand_in = 0;
    return reinterpret_cast<QORRequest*>(&stand_in);
}
