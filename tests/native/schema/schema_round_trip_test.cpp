// Every sample decodes with protobuf-c into fields it knows and packs again
// to the same bytes.
#include <gtest/gtest.h>

#include "qor_samples.h"
#include "qor_text_dump.h"

TEST(SchemaRoundTrip, SamplesDecodeAndPackToTheSameBytes) {
    for (const auto& sample : qorSamples()) {
        SCOPED_TRACE(sample.name);
        const std::vector<uint8_t> wire = sample.pack();
        ASSERT_FALSE(wire.empty());
        ProtobufCMessage* message = protobuf_c_message_unpack(sample.descriptor, nullptr, wire.size(), wire.data());
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(dumpQorMessage(*message).find('?'), std::string::npos);
        EXPECT_EQ(packQorMessage(*message), wire);
        protobuf_c_message_free_unpacked(message, nullptr);
    }
}
