// Memory for many small objects that all go at once: each is cut from the
// current chunk, the first of which is inside the arena itself, so that a
// short-lived arena on the stack with a few objects makes no allocation.
// Nothing is given back before the arena goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace zrdev {

template <size_t InlineBytes>
class BumpArena {
public:
    BumpArena() = default;
    ~BumpArena() {
        for (void* chunk : chunks_) std::free(chunk);
    }
    BumpArena(const BumpArena&) = delete;
    BumpArena& operator=(const BumpArena&) = delete;

    // 16-byte aligned, not cleared; null when there is no memory.  Never
    // throws, so that it may serve protobuf-c.
    void* take(size_t size) {
        if (size > SIZE_MAX - 15) return nullptr;
        size_t rounded = (size + 15) & ~size_t{15};
        if (static_cast<size_t>(end_ - next_) < rounded && !grow(rounded)) return nullptr;
        void* block = next_;
        next_ += rounded;
        return block;
    }

private:
    static constexpr size_t firstChunkBytes = 16 * 1024;
    static constexpr size_t largestChunkBytes = 1024 * 1024;

    bool grow(size_t rounded) {
        size_t bytes = nextChunkBytes_ > rounded ? nextChunkBytes_ : rounded;
        auto* chunk = static_cast<uint8_t*>(std::malloc(bytes));
        if (chunk == nullptr) return false;
        try {
            chunks_.push_back(chunk);
        } catch (...) {
            std::free(chunk);
            return false;
        }
        next_ = chunk;
        end_ = chunk + bytes;
        if (nextChunkBytes_ < largestChunkBytes) nextChunkBytes_ *= 2;
        return true;
    }

    alignas(16) uint8_t inline_[InlineBytes];
    uint8_t* next_ = inline_;
    uint8_t* end_ = inline_ + InlineBytes;
    size_t nextChunkBytes_ = firstChunkBytes;
    std::vector<void*> chunks_;
};

}  // namespace zrdev
