// From the client's value records to the qor.Value messages of a request or
// response about to be packed.  The messages point at the records' keys,
// texts and bytes instead of copying them, so they live no longer than one
// packing, and this object owns everything else they are made of.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "devkernel/memory/bump_arena.h"
#include "kernel/zr_abi.h"
#include "qor.pb-c.h"

namespace zrdev {

// A text or byte string this long is a long value: a packing leaves it where
// it is instead of copying it (packed_message.h).
constexpr size_t longValueBytes = 16 * 1024;

class ValueMessages {
public:
    ValueMessages() = default;
    ~ValueMessages();
    ValueMessages(const ValueMessages&) = delete;
    ValueMessages& operator=(const ValueMessages&) = delete;

    // The messages for `count` records; ZR_BAD_INPUT for a record array
    // that does not hold what its counts say, or lists nested too deep,
    // ZR_NO_MEMORY when the messages cannot be had.
    ZRStatus build(QORValueRecord* const* records, int64_t count, size_t* messageCount, Qor__Value*** messages);

    // Whether a text or byte string of the messages built is a long value.
    bool holdLongData() const { return longData_; }

private:
    ZRStatus buildLevel(QORValueRecord* const* records, int64_t count, int depth, size_t* messageCount,
                        Qor__Value*** messages);
    ZRStatus fill(const QORValueRecord& record, int depth, Qor__Value& message);
    ProtobufCMessage* unpackEmbedded(uint64_t value, uint64_t magic, const ProtobufCMessageDescriptor* descriptor);

    BumpArena<2048> memory_;   // the messages and their pointer arrays
    std::vector<ProtobufCMessage*> embedded_;
    bool longData_ = false;
};

}  // namespace zrdev
