// The message's private parts: the steps that decoding a message into a
// response and into a request share.
#pragma once

#include <cstdint>

#include "kernel/kernel_table.h"
#include "object_internal.h"
#include "qor/message.h"
#include "status.h"

namespace qorclient {

// Reports `code` with its arguments into the message's error text and gives
// the code.
template <class... Args>
ZRStatus failDecode(QORMessage* message, StatusCode<Args...> code, StatusArgumentOf<Args>... args) {
    reportStatus(message, code, args...);
    return code;
}

}  // namespace qorclient

// What the decode workers (response and request) get inside the kernel's
// protected call; they leave the new object in `result`.
struct QORDecodeWorkerBlock {
    QORMessage* message;
    QORConnection* connection;
    void* result;
};

// The decode workers; each takes a QORDecodeWorkerBlock.
ZRStatus QORMessage_toResponseWorker(void* argumentBlock);
ZRStatus QORMessage_toRequestWorker(void* argumentBlock);

namespace qorclient {

// Runs a decode worker on the message inside the kernel's protected call and
// gives the object it made, or null.
void* runDecodeWorker(QORMessage* message, QORConnection* connection, ZRProtectedFunction worker);

// A decoded object lives in its own pool and shares the message's journal,
// transport, locale and option string.
template <class Decoded>
void shareMessageFrame(Decoded* object, const QORMessage* message, ZRPool* pool) {
    object->pool = pool;
    object->journal = message->journal;
    object->transport = message->transport;
    object->locale = message->locale;
    object->soptions = message->soptions;
}

// What one kind of decoding checks and reports.
struct DecodeSteps {
    bool typeFits;            // the message is of the kind to decode
    StatusCode<> wrongTypeCode;
    const char* className;    // for a pool or object that cannot be had
    const char* poolName;
    StatusCode<> decodeFailureCode;
};

template <class Record>
using TransportDecode = ZRStatus (*)(ZRPobConnection*, ZRPool*, const void*, uint64_t, Record**);

// Checks the message, makes the decoded object's pool in `made` and has the
// transport decode the message's data into it: 0 with the record, or the
// code, reported into the message; the pool stays with `made`, which gives it
// back unless the decoded object takes it over.
template <class Record>
ZRStatus decodeMessage(QORMessage* message, const DecodeSteps& steps, TransportDecode<Record> ZRPobConnection::*decode,
                       FrameAndPool& made, Record** decoded) {
    if (!steps.typeFits) return failDecode(message, steps.wrongTypeCode);
    const ZRPobMessage* info = message->info;
    if (info->data == nullptr || info->length == 0) return failDecode(message, QOR_E_NO_DATA);
    ZRPool* pool = made.makePool(message->kernel, nullptr, steps.poolName);
    if (pool == nullptr) return failDecode(message, QOR_E_POOL, steps.className);
    *decoded = nullptr;
    ZRPobConnection* transport = message->transport;
    if ((transport->*decode)(transport, pool, info->data, info->length, decoded) != 0 || *decoded == nullptr) {
        return failDecode(message, steps.decodeFailureCode);
    }
    return 0;
}

// Makes the decoded object in the pool that `made` holds, which it takes over
// with the record, and leaves it in the block's result.  The class name
// reports an object that cannot be had.
template <class Decoded, class Record>
ZRStatus makeDecodedObject(QORDecodeWorkerBlock* block, FrameAndPool& made, Record* decoded, const char* className,
                           const char* typeTag) {
    QORMessage* message = block->message;
    auto* object = static_cast<Decoded*>(poolAllocZeroed(made.pool(), sizeof(Decoded)));
    if (object == nullptr) return failDecode(message, QOR_E_ALLOC_NAMED, className);
    shareMessageFrame(object, message, made.handOverPool());
    object->decoded = decoded;
    object->typeTag = typeTag;
    block->result = object;
    return 0;
}

// The destroy of a decoded object: its pool holds the record and every value
// handed out; the journal, locale and option string belong to the
// connection.
template <class Decoded>
void destroyDecodedObject(Decoded* object) {
    if (object == nullptr) return;
    if (isPlainRecord(object)) return wipePlainRecord(object, sizeof(Decoded));
    ThreadAttachment thread(kernelTable);
    if (!thread.attached()) return;
    wipeAndReleasePool(object, sizeof(Decoded));
}

}  // namespace qorclient
