// What the `value` of a decoded table value (type 7) and item-store value
// (type 9) points to: a small record, in the pool of the decoded response or
// request, that holds the value's qor.Table (or qor.Items) message in its
// packed wire form.  The table reader "zrwyl" opens tables from it; the
// transport packs the message back into a request or response when such a
// value is sent again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>

#include "kernel/zr_abi.h"

namespace zrdev {

constexpr uint64_t pobTableMagic = 0x656c626154626f50ull;   // "PobTable"
constexpr uint64_t pobItemsMagic = 0x736d657449626f50ull;   // "PobItems"

struct PobEmbeddedMessage {
    uint64_t magic;          // 0: pobTableMagic or pobItemsMagic
    const uint8_t* bytes;    // 8: the packed message, never null
    uint64_t length;         // 16: its length in bytes
    uint64_t reserved;       // 24: 0
};
static_assert(sizeof(PobEmbeddedMessage) == 32);
static_assert(offsetof(PobEmbeddedMessage, bytes) == 8);
static_assert(offsetof(PobEmbeddedMessage, length) == 16);
constexpr std::tuple PobEmbeddedMessageMembers{
    ZR_MEMBER(PobEmbeddedMessage, magic),
    ZR_COUNTED_MEMBER(PobEmbeddedMessage, bytes, length),
    ZR_MEMBER(PobEmbeddedMessage, length),
    ZR_MEMBER(PobEmbeddedMessage, reserved),
};
static_assert(zrMembersCoverRecord<PobEmbeddedMessage>(PobEmbeddedMessageMembers));

}  // namespace zrdev
