// Pools, freeMemory, scratch pools and the checking mode.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "kernel_loader.h"

using namespace devkernel_test;

namespace {

bool allBytes(const void* block, size_t size, unsigned char value) {
    auto* bytes = static_cast<const unsigned char*>(block);
    for (size_t i = 0; i < size; ++i) {
        if (bytes[i] != value) return false;
    }
    return true;
}

class DevkernelPool : public testing::Test {
protected:
    void SetUp() override {
        table = bootKernel();
        ASSERT_NE(table, nullptr);
    }
    ZRPool* newPool() { return table->createPool(table, &descriptor, nullptr, "test pool"); }

    ZRHndl* table = nullptr;
    ZRPoolDescriptor descriptor{};
};

}  // namespace

TEST_F(DevkernelPool, ZeroFlagGivesZeroFilledBlocks) {
    ZRPool* pool = newPool();
    ASSERT_NE(pool, nullptr);
    // Dirty the heap first, so that a block that is not cleared shows it.
    for (int i = 0; i < 8; ++i) {
        auto* block = static_cast<unsigned char*>(pool->alloc(pool, 4096, 0));
        ASSERT_NE(block, nullptr);
        std::memset(block, 0xAB, 4096);
        pool->free(pool, block);
    }
    void* zeroed = pool->alloc(pool, 4096, ZR_ALLOC_ZERO);
    ASSERT_NE(zeroed, nullptr);
    EXPECT_TRUE(allBytes(zeroed, 4096, 0));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(zeroed) % 16, 0u);
    pool->destroy(pool);
}

TEST_F(DevkernelPool, ZeroSizeAllocationsGiveDistinctBlocks) {
    ZRPool* pool = newPool();
    void* first = pool->alloc(pool, 0, 0);
    void* second = pool->alloc(pool, 0, ZR_ALLOC_ZERO);
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
    EXPECT_NE(first, second);
    table->freeMemory(first);
    pool->destroy(pool);
}

TEST_F(DevkernelPool, HugeAllocationFailsWithNull) {
    ZRPool* pool = newPool();
    EXPECT_EQ(pool->alloc(pool, UINT64_MAX - 8, 0), nullptr);
    pool->destroy(pool);
}

// Under AddressSanitizer a block freed twice (once alone, once with its pool)
// aborts the test; without it the checking-mode test below shows the same.
TEST_F(DevkernelPool, BlocksFreedAloneAreNotFreedAgainWithThePool) {
    ZRPool* pool = newPool();
    void* viaKernel = pool->alloc(pool, 64, 0);
    void* viaPool = pool->alloc(pool, 64, 0);
    void* kept = pool->alloc(pool, 64, 0);
    ASSERT_TRUE(viaKernel && viaPool && kept);
    table->freeMemory(viaKernel);
    pool->free(pool, viaPool);
    table->freeMemory(nullptr);
    pool->free(pool, nullptr);
    pool->reset(pool);
    void* afterReset = pool->alloc(pool, 64, 0);
    table->freeMemory(afterReset);
    pool->destroy(pool);
}

TEST_F(DevkernelPool, FreeMemoryAcceptsBlocksOfAnyPool) {
    ZRPool* first = newPool();
    ZRPool* second = newPool();
    void* a = first->alloc(first, 10, 0);
    void* b = second->alloc(second, 10, 0);
    table->freeMemory(b);
    table->freeMemory(a);
    first->destroy(first);
    second->destroy(second);
}

// Small blocks are cut from the pool's own chunks and large ones have an
// allocation each: blocks of every size, across chunks, never overlap, and
// a freed block that comes back is cleared when asked.
TEST_F(DevkernelPool, BlocksOfEverySizeStayApartThroughFreeAndReset) {
    ZRPool* pool = newPool();
    struct Block {
        unsigned char* bytes;
        size_t size;
        unsigned char fill;
    };
    std::vector<Block> blocks;
    auto take = [&](size_t size, uint32_t flags) {
        auto* bytes = static_cast<unsigned char*>(pool->alloc(pool, size, flags));
        EXPECT_NE(bytes, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(bytes) % 16, 0u) << size;
        if ((flags & ZR_ALLOC_ZERO) != 0) {
            EXPECT_TRUE(allBytes(bytes, size, 0)) << size;
        }
        auto fill = static_cast<unsigned char>(blocks.size() * 7 + 1);
        std::memset(bytes, fill, size);
        blocks.push_back({bytes, size, fill});
    };
    auto intact = [&] {
        for (const Block& block : blocks) {
            if (block.bytes != nullptr && !allBytes(block.bytes, block.size, block.fill)) return false;
        }
        return true;
    };
    for (int round = 0; round < 2; ++round) {
        blocks.clear();
        for (size_t size = 0; size <= 1100; size += 9) take(size, 0);
        for (int i = 0; i < 3000; ++i) take(24, 0);   // well past the first chunks
        take(70000, 0);
        EXPECT_TRUE(intact());
        for (size_t i = 0; i < blocks.size(); i += 2) {
            if (i % 4 == 0) table->freeMemory(blocks[i].bytes);
            else pool->free(pool, blocks[i].bytes);
            blocks[i].bytes = nullptr;
        }
        EXPECT_TRUE(intact());
        size_t kept = blocks.size();
        for (size_t i = 0; i < kept; i += 2) take(blocks[i].size, ZR_ALLOC_ZERO);
        EXPECT_TRUE(intact());
        pool->reset(pool);
    }
    pool->destroy(pool);
}

#if !defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer the second free reads a poisoned header and aborts.
TEST_F(DevkernelPool, ASmallBlockFreedTwiceIsReported) {
    ZRPool* pool = newPool();
    void* block = pool->alloc(pool, 40, 0);
    table->freeMemory(block);
    std::string written = capturedStderr([&] { table->freeMemory(block); });
    EXPECT_NE(written.find("not a live kernel block"), std::string::npos);
    pool->destroy(pool);
}
#else
// The pool's chunks are one allocation each for the sanitizer, so the pool
// tells it which bytes of them are blocks.
TEST_F(DevkernelPool, TheSanitizerSeesUseAfterFreeAndOverrunsOfSmallBlocks) {
    ZRPool* pool = newPool();
    auto* freed = static_cast<volatile char*>(pool->alloc(pool, 40, 0));
    table->freeMemory(const_cast<char*>(freed));
    EXPECT_DEATH(freed[0] = 1, "use-after-poison");
    auto* live = static_cast<volatile char*>(pool->alloc(pool, 40, 0));
    live[39] = 1;
    EXPECT_DEATH(live[40] = 1, "use-after-poison");
    pool->destroy(pool);
}
#endif

TEST_F(DevkernelPool, ScratchPoolsNest) {
    ZRPool* outer = table->getScratchPool(table);
    auto* outerBlock = static_cast<char*>(outer->alloc(outer, 32, 0));
    std::strcpy(outerBlock, "outer");
    ZRPool* inner = table->getScratchPool(table);
    ASSERT_NE(inner, nullptr);
    EXPECT_NE(inner, outer);
    auto* innerBlock = static_cast<char*>(inner->alloc(inner, 32, 0));
    std::strcpy(innerBlock, "inner");
    table->releaseScratchPool(table, inner);
    EXPECT_STREQ(outerBlock, "outer");
    void* more = outer->alloc(outer, 32, 0);
    EXPECT_NE(more, nullptr);
    table->releaseScratchPool(table, outer);
}

// An ordinary pool given to releaseScratchPool is destroyed; the leak check
// of the sanitizer build sees it if it is not.
TEST_F(DevkernelPool, ReleaseScratchPoolDestroysAnOrdinaryPool) {
    ZRPool* pool = newPool();
    pool->alloc(pool, 100, 0);
    table->releaseScratchPool(table, pool);
    table->releaseScratchPool(table, nullptr);
}

TEST_F(DevkernelPool, FreeMemoryOfAForeignPointerIsReported) {
    struct {
        uint64_t words[8] = {};
    } notABlock;
    std::string written = capturedStderr([&] { table->freeMemory(&notABlock.words[6]); });
    EXPECT_NE(written.find("zrvu: freeMemory given a block that is not a live kernel block"),
              std::string::npos);
}

TEST(DevkernelCheckedPool, FreedBlocksAndReleasedPoolsArePoisoned) {
    setenv("ZRDEV_CHECKED", "1", 1);
    ZRHndl* table = bootKernel();
    unsetenv("ZRDEV_CHECKED");
    ZRPool* pool = table->createPool(table, nullptr, nullptr, "checked pool");
    auto* freedAlone = static_cast<unsigned char*>(pool->alloc(pool, 48, 0));
    auto* freedWithReset = static_cast<unsigned char*>(pool->alloc(pool, 48, 0));
    auto* freedWithPool = static_cast<unsigned char*>(pool->alloc(pool, 48, 0));
    std::memset(freedAlone, 1, 48);
    std::memset(freedWithReset, 2, 48);
    std::memset(freedWithPool, 3, 48);
    table->freeMemory(freedAlone);
    EXPECT_TRUE(allBytes(freedAlone, 48, 0xDD));

    // Give the first block back a second time: its poisoned header no longer
    // names a live block, so the kernel reports it instead of freeing again.
    std::string written = capturedStderr([&] { table->freeMemory(freedAlone); });
    EXPECT_NE(written.find("not a live kernel block"), std::string::npos);

    pool->reset(pool);
    EXPECT_TRUE(allBytes(freedWithReset, 48, 0xDD));
    freedWithPool = static_cast<unsigned char*>(pool->alloc(pool, 48, 0));
    std::memset(freedWithPool, 3, 48);
    void* poolMemory = pool;
    pool->destroy(pool);
    EXPECT_TRUE(allBytes(freedWithPool, 48, 0xDD));
    EXPECT_TRUE(allBytes(poolMemory, sizeof(ZRPool), 0xDD));

    // Released memory stays out of reuse: new blocks never land on it.
    ZRPool* next = table->createPool(table, nullptr, nullptr, "next pool");
    for (int i = 0; i < 64; ++i) {
        void* block = next->alloc(next, 48, 0);
        EXPECT_NE(block, freedAlone);
        EXPECT_NE(block, freedWithPool);
        EXPECT_NE(static_cast<void*>(block), poolMemory);
    }
    next->destroy(next);
    bootKernel();  // back to the plain mode for the tests that follow in this process
}
