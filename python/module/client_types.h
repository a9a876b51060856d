// The client types that the module wraps, as the binding knows them: by
// pointer only, each with the index of its record in the module's table.
#pragma once

#include <cstddef>

#include "runtime/pointer_types.h"
#include "runtime/secret_keeping.h"

struct QORConnection;
struct QORConnectionEventWatcher;
struct QORDataBuffer;
struct QORError;
struct QORFormatter;
struct QORMessage;
struct QORRequest;
struct QORResponse;
struct QORTable;
struct QORValue;
struct QORValueList;

namespace binding {

// Indexes into the module's record table, which is sorted by mangled name.
enum TypeIndex : std::size_t {
    kConnectionRecord,
    kConnectionEventWatcherRecord,
    kDataBufferRecord,
    kErrorRecord,
    kFormatterRecord,
    kMessageRecord,
    kRequestRecord,
    kResponseRecord,
    kTableRecord,
    kValueRecord,
    kValueListRecord,
    kPointerObjectRecord,
    kCharRecord,
    kIntRecord,
    kLongLongRecord,
    kVoidRecord,
    kRecordCount,
};

BINDING_POINTER_TYPE(QORConnection, kConnectionRecord);
BINDING_POINTER_TYPE(QORConnectionEventWatcher, kConnectionEventWatcherRecord);
BINDING_POINTER_TYPE(QORDataBuffer, kDataBufferRecord);
BINDING_POINTER_TYPE(QORError, kErrorRecord);
BINDING_POINTER_TYPE(QORFormatter, kFormatterRecord);
BINDING_POINTER_TYPE(QORMessage, kMessageRecord);
BINDING_POINTER_TYPE(QORRequest, kRequestRecord);
BINDING_POINTER_TYPE(QORResponse, kResponseRecord);
BINDING_POINTER_TYPE(QORTable, kTableRecord);
BINDING_POINTER_TYPE(QORValue, kValueRecord);
BINDING_POINTER_TYPE(QORValueList, kValueListRecord);
// Opaque addresses: the kernel handle and the data pointers Python only carries.
BINDING_POINTER_TYPE(void, kVoidRecord);

// A connection keeps its password: making, copying and ending one clear the
// vector registers before the call returns to Python.
BINDING_KEEPS_SECRET(QORConnection);

}  // namespace binding
