// QORValueList: a fixed number of typed, keyed items, filled by index and
// nested through createListAt.  The items are the records the transport
// reads when it encodes a request.
#pragma once

#include <cstdint>

#include "qor/object.h"

struct QORValue;

struct QORValueList : QORObjectHeader {
    QORError* ownError;            // made because the caller gave none; ends with the list
    QORValueRecord** itemPointers; // entry i designates item i
    QORValueRecord* items;         // the records this list allocated; null for a list over a list value
    int32_t count;                 // fixed at creation
    // A child list, or a list over a list value: everything it uses belongs to
    // the object whose pool it lives in, so its destroy releases none of it.
    uint32_t sharesParentPool;
};

QORValueList* QORValueList_new(int32_t n, const char* soptions, QORError* error);
QORValueList* QORValueList_newNoError(int32_t n, const char* soptions);
void QORValueList_destroy(QORValueList* list);
int32_t QORValueList_getNItems(QORValueList* list);
const char* QORValueList_getLastErrorMessage(QORValueList* list);

ZRStatus QORValueList_setNil(QORValueList* list, int32_t index, const char* key);
ZRStatus QORValueList_setInt32(QORValueList* list, int32_t index, const char* key, int32_t value);
ZRStatus QORValueList_setInt64(QORValueList* list, int32_t index, const char* key, int64_t value);
ZRStatus QORValueList_setInt64FromString(QORValueList* list, int32_t index, const char* key, const char* text);
ZRStatus QORValueList_setDouble(QORValueList* list, int32_t index, const char* key, double value);
ZRStatus QORValueList_setString(QORValueList* list, int32_t index, const char* key, const char* text);
ZRStatus QORValueList_setBoolean(QORValueList* list, int32_t index, const char* key, int32_t value);
ZRStatus QORValueList_setDate(QORValueList* list, int32_t index, const char* key, int32_t value);
ZRStatus QORValueList_setTime(QORValueList* list, int32_t index, const char* key, int64_t value);
ZRStatus QORValueList_setDateTime(QORValueList* list, int32_t index, const char* key, int64_t value);
ZRStatus QORValueList_setBlob(QORValueList* list, int32_t index, const char* key, const void* data, uint64_t n);
ZRStatus QORValueList_setBlobFromBase64(QORValueList* list, int32_t index, const char* key, const char* text);

// Turns item `index` into a nested list of n nil items and gives that list,
// which lives in this list's pool and ends with it.
QORValueList* QORValueList_createListAt(QORValueList* list, int32_t index, const char* key, int32_t n);

// A value that views item `index` in place; it lives in the list's pool.
QORValue* QORValueList_getItem(QORValueList* list, int32_t index);
