// The blocks behind the varying data of a data buffer, over the
// development kernel: each is sized for its own chunk, so that many chunks
// cost their data and no more.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "qor/data_buffer.h"

namespace {

constexpr uint64_t kGranule = 65536;
constexpr uint64_t kHeader = sizeof(QORVaryingChunk);

uint64_t blockFor(uint64_t room) { return (room + kHeader + kGranule - 1) / kGranule * kGranule; }

std::vector<uint64_t> blockSizes(const QORDataBuffer* buffer) {
    std::vector<uint64_t> sizes;
    for (const QORVaryingChunk* chunk = buffer->firstChunk; chunk != nullptr; chunk = chunk->next) {
        sizes.push_back(chunk->size);
    }
    return sizes;
}

TEST(DataBufferChunks, EveryBlockIsSizedForItsOwnChunk) {
    setenv("ZRPATH", DEVKERNEL_DIR, 1);
    QORDataBuffer* buffer = QORDataBuffer_new(16, 4, nullptr, nullptr);
    ASSERT_NE(buffer, nullptr);
    const std::string longValue(2'000'000, 'b');
    const std::string fullChunk(1048576, 'c');
    ASSERT_EQ(QORDataBuffer_setString(buffer, 0, 0, "a"), 0u);
    ASSERT_EQ(QORDataBuffer_setString(buffer, 1, 0, longValue.c_str()), 0u);
    ASSERT_EQ(QORDataBuffer_setString(buffer, 2, 0, fullChunk.c_str()), 0u);
    ASSERT_EQ(QORDataBuffer_setString(buffer, 3, 0, "d"), 0u);
    EXPECT_EQ(buffer->chunkCount, 4);
    EXPECT_EQ(blockSizes(buffer),
              (std::vector<uint64_t>{blockFor(1048576), blockFor(2'000'000), blockFor(1048576), blockFor(1048576)}));
    QORDataBuffer_destroy(buffer);
}

}  // namespace
