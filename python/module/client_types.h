// The client types that the module wraps, as the binding knows them: by
// pointer only, each with the index of its record in the module's table.
#pragma once

#include <cstddef>

#include "runtime/pointer_types.h"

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

#define MIVO_POINTER_TYPE(Type, Index)                   \
    template <>                                          \
    struct PointerType<Type> {                           \
        static constexpr FixedString name = #Type;       \
        static constexpr std::size_t index = Index;      \
    }

MIVO_POINTER_TYPE(QORConnection, kConnectionRecord);
MIVO_POINTER_TYPE(QORConnectionEventWatcher, kConnectionEventWatcherRecord);
MIVO_POINTER_TYPE(QORDataBuffer, kDataBufferRecord);
MIVO_POINTER_TYPE(QORError, kErrorRecord);
MIVO_POINTER_TYPE(QORFormatter, kFormatterRecord);
MIVO_POINTER_TYPE(QORMessage, kMessageRecord);
MIVO_POINTER_TYPE(QORRequest, kRequestRecord);
MIVO_POINTER_TYPE(QORResponse, kResponseRecord);
MIVO_POINTER_TYPE(QORTable, kTableRecord);
MIVO_POINTER_TYPE(QORValue, kValueRecord);
MIVO_POINTER_TYPE(QORValueList, kValueListRecord);
// Opaque addresses: the kernel handle and the data pointers Python only carries.
MIVO_POINTER_TYPE(void, kVoidRecord);

#undef MIVO_POINTER_TYPE

}  // namespace binding
