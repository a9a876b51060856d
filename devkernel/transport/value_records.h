// From decoded qor messages to the records the client reads, all in the
// caller's pool: value records with nested lists as pointer arrays, texts
// as NUL-terminated copies, blobs as copies followed by a NUL byte, tables
// and item stores as PobEmbeddedMessage records.  A long text or blob is
// not copied but kept in the pool block it was unpacked into.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/zr_abi.h"
#include "qor.pb-c.h"

namespace zrdev {

class UnpackMemory;

class RecordWriter {
public:
    // Texts and blobs in large blocks of `unpacked` are kept instead of
    // copied; without it every one is copied.
    RecordWriter(ZRPool* pool, UnpackMemory* unpacked) : pool_(pool), unpacked_(unpacked) {}

    // Null once the pool has refused a block; the writer then makes nothing
    // more and `failed` tells so.
    void* block(uint64_t size);
    const char* text(const char* source);            // null for null
    const char* textOrEmpty(const char* source);     // "" for null
    bool failed() const { return failed_; }

    // The records of `count` messages, each behind its own pointer.
    QORValueRecord** values(size_t count, Qor__Value* const* messages);

private:
    void fill(const Qor__Value& message, QORValueRecord& record);
    const void* embedded(const ProtobufCMessage* message, uint64_t magic);

    ZRPool* pool_;
    UnpackMemory* unpacked_;
    bool failed_ = false;
};

}  // namespace zrdev
