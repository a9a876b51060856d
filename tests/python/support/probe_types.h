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

template <>
struct PointerType<Probe> {
    static constexpr FixedString name = "Probe";
    static constexpr std::size_t index = kProbeRecordIndex;
};
template <>
struct PointerType<ProbePart> {
    static constexpr FixedString name = "ProbePart";
    static constexpr std::size_t index = kProbePartRecordIndex;
};
template <>
struct PointerType<ProbeRecord> {
    static constexpr FixedString name = "ProbeRecord";
    static constexpr std::size_t index = kProbeHeapRecordIndex;
};
template <>
struct PointerType<QORRequest> {
    static constexpr FixedString name = "QORRequest";
    static constexpr std::size_t index = kRequestRecordIndex;
};
template <>
struct PointerType<void> {
    static constexpr FixedString name = "void";
    static constexpr std::size_t index = kVoidRecordIndex;
};

}  // namespace binding
