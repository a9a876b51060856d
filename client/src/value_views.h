// The pieces that value lists and values share: item storage, and the value
// and list objects that live in another object's pool and show its records.
#pragma once

#include <cstdint>

#include "qor/object.h"

struct QORValue;
struct QORValueList;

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
