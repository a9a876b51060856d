// QORValue: the read-only view of one QORValueRecord that lives in its
// parent's memory (a response's results, a list's items, a list value's
// items).  The value object itself is a block of the parent's pool.
#pragma once

#include <cstdint>

#include "qor/object.h"

struct QORValueList;

// The 20 digits and sign of the smallest 64-bit integer, and the NUL.
constexpr uint64_t QOR_NUMBER_TEXT_BYTES = 21;

struct QORValue : QORObjectHeader {
    QORValueRecord* record;            // null for a value made without one
    char* base64Text;                  // the buffer of getBlobBase64, from the value's pool
    uint64_t base64Capacity;
    char numberText[QOR_NUMBER_TEXT_BYTES];  // the buffer of the AsString getters
};

// The name of a value type code ("unknown" for retired and foreign codes).
const char* QORValueType_name(int32_t code);

const char* QORValue_getType(QORValue* value);
const char* QORValue_getKey(QORValue* value);
int32_t QORValue_getInt32(QORValue* value);
int32_t QORValue_getDate(QORValue* value);
int64_t QORValue_getInt64(QORValue* value);
int64_t QORValue_getTime(QORValue* value);
int64_t QORValue_getDateTime(QORValue* value);
double QORValue_getDouble(QORValue* value);
const char* QORValue_getString(QORValue* value);
const void* QORValue_getBlob(QORValue* value);
int64_t QORValue_blobNBytes(QORValue* value);
int32_t QORValue_getBoolean(QORValue* value);

const char* QORValue_getInt64AsString(QORValue* value);
const char* QORValue_getTimeAsString(QORValue* value);
const char* QORValue_getDateTimeAsString(QORValue* value);
const char* QORValue_getBlobBase64(QORValue* value);

int64_t QORValue_getListNItems(QORValue* value);
int32_t QORValue_hasKeys(QORValue* value);
QORValueList* QORValue_getList(QORValue* value);
QORValue* QORValue_getListItem(QORValue* value, int32_t index);

// The items of a list value read in place, for a conversion of a whole value
// that makes no value object per item: what QORValue_getListNItems and
// QORValue_hasKeys answer for a value over `record`, and the item records
// (null for a record of another type; an entry may be null).  They need no
// attached thread.
int64_t QORValueRecord_listNItems(const QORValueRecord* record);
int32_t QORValueRecord_hasKeys(const QORValueRecord* record);
QORValueRecord* const* QORValueRecord_listItems(const QORValueRecord* record);

// A value over `record`, a record somewhere under `value`'s lists, made as
// QORValue_getListItem makes the value of an item: in value's pool, sharing
// its frame.  Null when the thread cannot attach (RuntimeError raised) or
// the pool has no room; nothing is reported into value's error text.
QORValue* QORValue_viewRecord(QORValue* value, QORValueRecord* record);

void QORValue_destroy(QORValue* value);
const char* QORValue_getLastErrorMessage(QORValue* value);
