// Sample messages built and packed with protobuf-c. Between them they use
// every message of the schema, nested and repeated messages, negative and
// extreme integers, doubles whose bits matter (-0.0, a NaN with a payload),
// bytes with NUL, present-but-zero fields and the field numbers above 1000.
//
// tests/python/test_schema_interop.py builds the same messages with Google's
// protobuf for Python: a change here needs the same change there.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include <protobuf-c/protobuf-c.h>

struct QorSample {
    const char* name;
    const ProtobufCMessageDescriptor* descriptor;
    std::vector<uint8_t> (*pack)();
};

// All samples, in a fixed order.
const std::vector<QorSample>& qorSamples();

// The sample called `name`, or null.
const QorSample* findQorSample(std::string_view name);

// `message` in its wire form.
std::vector<uint8_t> packQorMessage(const ProtobufCMessage& message);
