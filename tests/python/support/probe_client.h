// A small stand-in client layer for the binding tests: plain functions of
// the shapes the real client layer has, so that every argument conversion,
// result kind, constructor shape and destroy path can be driven from Python.
#pragma once

#include <Python.h>

#include <cstdint>

#include "runtime/argument_converters.h"

// An object made by a client constructor; it carries a part that lives in
// its own memory, as values live in a response's pool.
struct ProbePart {
    int32_t id;
};

struct Probe {
    int32_t id;
    char text[256];
    char raw[256];
    ProbePart part;
};

// A record that a plain constructor makes from the heap.
struct ProbeRecord {
    int32_t id;
    int32_t destroyed;
};

Probe* Probe_new(int32_t id, const char* label);  // null for a negative id
void Probe_destroy(Probe* probe);
Probe* Probe_copy(Probe* probe);
Probe* Probe_copyAndRaise(Probe* probe);  // an owned result left with an exception pending
int32_t Probe_echoInt32(Probe* probe, int32_t value);
int64_t Probe_echoInt64(Probe* probe, int64_t value);
double Probe_echoDouble(Probe* probe, double value);
const char* Probe_echoText(Probe* probe, const char* text);  // null for a null text
int32_t Probe_setRaw(Probe* probe, binding::BytesView bytes);
const char* Probe_getRaw(Probe* probe);
double Probe_combine(Probe* probe, int32_t a, int64_t b, double c);
uint32_t Probe_failStatus(Probe* probe);
int32_t Probe_peerId(Probe* probe, Probe* other);  // -1 for no peer
ProbePart* Probe_getPart(Probe* probe);
void* Probe_getOpaque(Probe* probe);
void Probe_raise(Probe* probe);
int32_t Probe_getId(Probe* probe);

int32_t ProbePart_getId(ProbePart* part);

// Run the hook set with set_hook (Python code inside a call), then read the
// objects of the call: probe->id * 1000 + other->id, and the part's id.
int32_t Probe_idsAfterHook(Probe* probe, Probe* other);
int32_t ProbePart_idAfterHook(ProbePart* part);

void ProbeRecord_destroy(ProbeRecord* record);
int32_t ProbeRecord_getId(ProbeRecord* record);

// Module functions of the test module.
int64_t probeDestroyCount();  // destroys that ran on a live object
void probeFailNextDestroy();  // the next Probe_destroy raises and destroys nothing
const char* probeEchoText(const char* text);
PyObject* probeSetHook(PyObject* module, PyObject* hook);  // None: no hook
struct QORRequest;
QORRequest* probeRequestPointer();  // an address typed as the main module's request
