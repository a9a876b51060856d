// A pool of the kernel's shape for tests: every block is a heap block of
// exactly the bytes asked for, so that the sanitizer build reports a read or
// write past its end, and every allocation is recorded.  A block that is not
// filled with zeros on request holds 0xA5 bytes, so that a caller relying on
// zeros shows.  Giving back a block the pool did not hand out stops the
// test program.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "zr_abi.h"

class RecordingPool {
public:
    explicit RecordingPool(std::string name = {});
    ~RecordingPool();
    RecordingPool(const RecordingPool&) = delete;
    RecordingPool& operator=(const RecordingPool&) = delete;

    ZRPool* pool() { return &frame_; }
    const std::string& name() const { return name_; }
    size_t liveBlocks() const { return live_.size(); }
    // Whether the pool's own destroy entry was called.
    bool destroyed() const { return destroyed_; }
    // The size of the last allocation asked for; 0 before the first.
    uint64_t lastRequest() const { return sizes.empty() ? 0 : sizes.back(); }
    // Gives back a block that a routine handed to the caller.
    void release(void* block);

    std::vector<uint64_t> sizes;   // every allocation asked for, in order
    std::vector<uint32_t> flags;   // and its flags
    bool failAllocations = false;  // every allocation from now on gives null

private:
    struct Frame : ZRPool {
        RecordingPool* owner;
    };
    static void* allocate(ZRPool* pool, uint64_t size, uint32_t flags);
    static void freeBlock(ZRPool* pool, void* block);
    static void destroy(ZRPool* pool);
    void freeAll();

    Frame frame_{};
    std::string name_;
    std::set<void*> live_;
    bool destroyed_ = false;
};
