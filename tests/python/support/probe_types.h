// The pointer types the test module knows, with their record indexes.
#pragma once

#include <cstddef>

#include "probe_client.h"
#include "runtime/pointer_types.h"

namespace binding {

// The record table, sorted by mangled name.  "_p_QORRequest" has no Python
// type here: it is the main module's record, shared through the registry.
enum ProbeIndex : std::size_t {
    kProbeRecordIndex,        // "_p_Probe"
    kProbePartRecordIndex,    // "_p_ProbePart"
    kProbeHeapRecordIndex,    // "_p_ProbeRecord"
    kRequestRecordIndex,      // "_p_QORRequest"
    kPointerObjectRecordIndex,// "_p_SwigPyObject"
    kCharRecordIndex,         // "_p_char"
    kVoidRecordIndex,         // "_p_void"
    kProbeRecordCount,
};

BINDING_POINTER_TYPE(Probe, kProbeRecordIndex);
BINDING_POINTER_TYPE(ProbePart, kProbePartRecordIndex);
BINDING_POINTER_TYPE(ProbeRecord, kProbeHeapRecordIndex);
BINDING_POINTER_TYPE(QORRequest, kRequestRecordIndex);
BINDING_POINTER_TYPE(void, kVoidRecordIndex);

}  // namespace binding
