// The value's private parts: the frame every value getter runs in, and the
// pieces that value lists and values share, the item storage and the value
// and list objects that live in another object's pool and show its records.
#pragma once

#include <cstdint>

#include "kernel/kernel_table.h"
#include "object_internal.h"
#include "qor/object.h"
#include "qor/value.h"
#include "status.h"

struct QORValueList;

namespace qorclient {

// The frame every value getter runs in.

// A zero-filled value that no parent made (the binding's plain constructor):
// it has no record, and no journal to format a status through, so its
// getters need nothing of the kernel.
inline bool isBareValue(const QORValue* value) { return hasNoJournal(value); }

// Runs `read(value, record)` with the thread attached and the error text
// cleared.  The fallback for a null or bare value, a failed attach and a
// value without record (reported as 0x89fff815).
template <class R, class Read>
R readValueRecord(QORValue* value, R fallback, Read&& read) {
    return readObjectRecord<GetterStart{.plain = PlainCheck::noJournal}>(
        value, &QORValue::record, fallback, [&](QORValue* v, QORValueRecord* record) { return read(v, *record); });
}

// The value lists' item getters attach the thread before anything else, and
// know no list that no client function made.
constexpr GetterStart kListGetter{.attach = GetterAttach::beforeTheChecks, .plain = PlainCheck::none};

// The pieces that value lists and values share: item storage, and the value
// and list objects that live in another object's pool and show its records.

// n zero-filled records and n pointers, pointer i designating record i.  A
// list of no items still gets one-entry blocks, so that "no items array"
// keeps meaning a list without storage.  False when either block could not
// be had; what was taken is given back.
bool allocateItemStorage(ZRPool* pool, int32_t n, QORValueRecord** records, QORValueRecord*** pointers);

// Gives one block of a pool back to the kernel.
void giveBackBlock(void* block);

// A record whose value slot is an array of `count` pointers to item records.
bool holdsItemList(const QORValueRecord& record);

// A value over `record` in the pool of `parent`, sharing its journal, option
// string and locale; null when the pool has no room (nothing reported).
QORValue* newValueView(QORObjectHeader* parent, QORValueRecord* record);

// A list over `count` item pointers in the pool of `parent`, sharing what the
// value does; null when the pool has no room (nothing reported).
QORValueList* newSharedList(QORObjectHeader* parent, QORValueRecord** itemPointers, int32_t count);

}  // namespace qorclient
