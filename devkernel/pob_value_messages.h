// From the client's value records to the qor.Value messages of a request or
// response about to be packed.  The messages point at the records' keys,
// texts and bytes instead of copying them, so they live no longer than one
// packing, and this object owns everything else they are made of.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "kernel/zr_abi.h"
#include "qor.pb-c.h"

namespace zrdev {

class ValueMessages {
public:
    ValueMessages() = default;
    ~ValueMessages();
    ValueMessages(const ValueMessages&) = delete;
    ValueMessages& operator=(const ValueMessages&) = delete;

    // The messages for `count` records; ZR_BAD_INPUT for a record array
    // that does not hold what its counts say, or lists nested too deep.
    ZRStatus build(QORValueRecord* const* records, int64_t count, size_t* messageCount, Qor__Value*** messages);

private:
    ZRStatus buildLevel(QORValueRecord* const* records, int64_t count, int depth, size_t* messageCount,
                        Qor__Value*** messages);
    ZRStatus fill(const QORValueRecord& record, int depth, Qor__Value& message);
    ProtobufCMessage* unpackEmbedded(uint64_t value, uint64_t magic, const ProtobufCMessageDescriptor* descriptor);

    std::deque<Qor__Value> values_;
    std::deque<std::vector<Qor__Value*>> arrays_;
    std::vector<ProtobufCMessage*> embedded_;
};

}  // namespace zrdev
