// A guard in front of protobuf-c's unpacking, which descends into nested
// messages by recursion without any limit: a peer could otherwise nest
// values a few million levels deep within one frame and overflow the stack.
// The check walks the wire format with an explicit stack instead.
#pragma once

#include <cstddef>
#include <cstdint>

#include <protobuf-c/protobuf-c.h>

namespace zrdev {

// The deepest nesting of messages accepted, the outer message counting 1;
// also the limit for the value lists the transport encodes.
constexpr int maxMessageNesting = 64;

// False when `data` nests messages deeper than maxMessageNesting, or is not
// well-formed enough to tell (unpacking would refuse it as well).
bool nestingIsWithinLimit(const ProtobufCMessageDescriptor* descriptor, const uint8_t* data, size_t length);

}  // namespace zrdev
