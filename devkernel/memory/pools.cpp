#include "devkernel/memory/pools.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <thread>

#include "devkernel/memory/checked_memory.h"
#include "devkernel/misuse/misuse.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define DEVKERNEL_ASAN 1
#endif

namespace zrdev {
namespace {

struct PoolOwner {
    static constexpr const char* name = "pool";
};

constexpr uint32_t liveBlockMagic = 0x6b6c4272u;           // "rBlk"
constexpr uint64_t livePoolMagic = 0x6c6f6f50767a72ull;     // "rzvPool"

// Small blocks are cut from chunks that the pool owns, one after the other;
// a block over this size, and every block in checking mode, has an
// allocation of its own.
constexpr uint64_t largestArenaBlock = 1024;
constexpr size_t inlineArenaBytes = 2048;   // inside the pool object: a pool of a few blocks needs no chunk
constexpr size_t firstChunkBytes = 4096;
constexpr size_t largestChunkBytes = 64 * 1024;
constexpr size_t sizeClasses = largestArenaBlock / 16 + 1;   // 0, 16, ..., 1024

#if DEVKERNEL_ASAN
// Under AddressSanitizer every arena block is followed by poisoned bytes, as
// the sanitizer's own blocks are, so that a write past its end is caught;
// a freed block stays poisoned and is never handed out again, so that a use
// after free is caught too.
constexpr size_t redZone = 16;
void markUsable(void* memory, size_t bytes) { ASAN_UNPOISON_MEMORY_REGION(memory, bytes); }
void markUnusable(void* memory, size_t bytes) { ASAN_POISON_MEMORY_REGION(memory, bytes); }
constexpr bool reusesFreedBlocks = false;
#else
constexpr size_t redZone = 0;
void markUsable(void*, size_t) {}
void markUnusable(void*, size_t) {}
constexpr bool reusesFreedBlocks = true;
#endif

struct PoolObject;

// Right before every block, so that a block can be given back on its own.
struct BlockHeader {
    PoolObject* pool;     // null for a loose block; the next free block while on a free list
    uint32_t size;        // the rounded size of an arena block, or ownAllocation
    uint32_t magic;       // liveBlockMagic while the block is live
};
static_assert(sizeof(BlockHeader) == 16);   // keeps the caller's block 16-byte aligned

constexpr uint32_t ownAllocation = UINT32_MAX;

// A block with an allocation of its own starts with the links of its pool's
// list of such blocks.
struct OwnBlock {
    OwnBlock* previous;
    OwnBlock* next;
    uint64_t size;        // the caller's size
    uint64_t reserved;
    BlockHeader header;
};
static_assert(sizeof(OwnBlock) % 16 == 0);

struct Chunk {
    Chunk* next;
    uint64_t bytes;       // after this record
};
static_assert(sizeof(Chunk) % 16 == 0);

// Guards one pool's lists.  Every hold is a few instructions (a chunk's
// malloc at most), so a waiter only yields.
class PoolLock {
public:
    void lock() {
        while (held_.exchange(true, std::memory_order_acquire)) {
            while (held_.load(std::memory_order_relaxed)) std::this_thread::yield();
        }
    }
    void unlock() { held_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> held_{false};
};

class Held {
public:
    explicit Held(PoolLock& lock) : lock_(lock) { lock_.lock(); }
    ~Held() { lock_.unlock(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

private:
    PoolLock& lock_;
};

struct PoolObject {
    ZRPool table;         // first, so that the ZRPool* is the object
    uint64_t magic = livePoolMagic;
    PoolLock lock;
    OwnBlock* ownBlocks = nullptr;
    Chunk* chunks = nullptr;                      // newest first
    uint8_t* next = nullptr;                      // where the next arena block starts
    uint8_t* end = nullptr;
    size_t nextChunkBytes = firstChunkBytes;
    // Freed arena blocks by rounded size / 16, for the next blocks of that
    // size; made when the pool's first block is freed, as most pools are
    // only ever reset or destroyed.
    BlockHeader** freeBlocks = nullptr;
    alignas(16) uint8_t inlineArena[inlineArenaBytes];
};

PoolObject* asPool(ZRPool* pool) { return reinterpret_cast<PoolObject*>(pool); }

BlockHeader* headerOf(void* block) { return static_cast<BlockHeader*>(block) - 1; }

OwnBlock* ownBlockOf(BlockHeader* header) {
    return reinterpret_cast<OwnBlock*>(reinterpret_cast<uint8_t*>(header) - offsetof(OwnBlock, header));
}

size_t arenaStride(uint32_t rounded) { return sizeof(BlockHeader) + rounded + redZone; }

void startArena(PoolObject* pool, uint8_t* begin, size_t bytes) {
    pool->next = begin;
    pool->end = begin + bytes;
    markUnusable(begin, bytes);
}

// --- blocks with an allocation of their own --------------------------------

OwnBlock* newOwnBlock(uint64_t size, uint32_t flags) {
    if (size > SIZE_MAX - sizeof(OwnBlock)) return nullptr;
    size_t bytes = sizeof(OwnBlock) + size;
    void* memory = (flags & ZR_ALLOC_ZERO) != 0 ? std::calloc(1, bytes) : std::malloc(bytes);
    if (memory == nullptr) return nullptr;
    auto* block = static_cast<OwnBlock*>(memory);
    *block = OwnBlock{nullptr, nullptr, size, 0, BlockHeader{nullptr, ownAllocation, liveBlockMagic}};
    return block;
}

void releaseOwnBlock(OwnBlock* block) {
    block->header.magic = 0;
    releaseMemory(block, sizeof(OwnBlock) + block->size);
}

void linkOwnBlock(PoolObject* pool, OwnBlock* block) {
    block->header.pool = pool;
    block->previous = nullptr;
    block->next = pool->ownBlocks;
    if (pool->ownBlocks != nullptr) pool->ownBlocks->previous = block;
    pool->ownBlocks = block;
}

void unlinkOwnBlock(PoolObject* pool, OwnBlock* block) {
    if (block->previous != nullptr) block->previous->next = block->next;
    else pool->ownBlocks = block->next;
    if (block->next != nullptr) block->next->previous = block->previous;
}

// --- arena blocks -----------------------------------------------------------

// A new chunk for at least `stride` bytes; false when there is no memory.
bool growArena(PoolObject* pool, size_t stride) {
    size_t bytes = pool->nextChunkBytes;
    while (bytes < stride) bytes *= 2;
    auto* chunk = static_cast<Chunk*>(std::malloc(sizeof(Chunk) + bytes));
    if (chunk == nullptr) return false;
    *chunk = Chunk{pool->chunks, bytes};
    pool->chunks = chunk;
    if (pool->nextChunkBytes < largestChunkBytes) pool->nextChunkBytes *= 2;
    startArena(pool, reinterpret_cast<uint8_t*>(chunk + 1), bytes);
    return true;
}

// Called with the pool held.
BlockHeader* takeArenaBlock(PoolObject* pool, uint32_t rounded) {
    if (pool->freeBlocks != nullptr && pool->freeBlocks[rounded / 16] != nullptr) {
        BlockHeader*& freed = pool->freeBlocks[rounded / 16];
        BlockHeader* header = freed;
        freed = reinterpret_cast<BlockHeader*>(header->pool);
        return header;
    }
    size_t stride = arenaStride(rounded);
    if (static_cast<size_t>(pool->end - pool->next) < stride && !growArena(pool, stride)) return nullptr;
    auto* header = reinterpret_cast<BlockHeader*>(pool->next);
    pool->next += stride;
    markUsable(header, sizeof(BlockHeader) + rounded);
    return header;
}

void* arenaAlloc(PoolObject* pool, uint64_t size, uint32_t flags) {
    auto rounded = static_cast<uint32_t>((size + 15) & ~uint64_t{15});
    BlockHeader* header;
    {
        Held held(pool->lock);
        header = takeArenaBlock(pool, rounded);
    }
    if (header == nullptr) return nullptr;
    *header = BlockHeader{pool, rounded, liveBlockMagic};
    markUnusable(reinterpret_cast<uint8_t*>(header + 1) + size, rounded - size);
    if ((flags & ZR_ALLOC_ZERO) != 0) std::memset(header + 1, 0, size);
    return header + 1;
}

void freeArenaBlock(PoolObject* pool, BlockHeader* header) {
    header->magic = 0;
    // In checking mode the block is poisoned and never handed out again;
    // its chunk goes when the pool is reset or destroyed.
    if (checkedMode()) std::memset(header + 1, poisonByte, header->size);
    bool reuse = reusesFreedBlocks && !checkedMode();
    markUnusable(header, sizeof(BlockHeader) + header->size);
    if (!reuse) return;
    Held held(pool->lock);
    if (pool->freeBlocks == nullptr) {
        pool->freeBlocks = static_cast<BlockHeader**>(std::calloc(sizeClasses, sizeof(BlockHeader*)));
        // Without the table the block waits for the pool's reset.
        if (pool->freeBlocks == nullptr) return;
    }
    BlockHeader*& freed = pool->freeBlocks[header->size / 16];
    header->pool = reinterpret_cast<PoolObject*>(freed);
    freed = header;
}

// Gives back every block and chunk; the pool's own arena starts afresh.
void freeAllBlocks(PoolObject* pool) {
    OwnBlock* own;
    Chunk* chunk;
    {
        Held held(pool->lock);
        own = pool->ownBlocks;
        chunk = pool->chunks;
        pool->ownBlocks = nullptr;
        pool->chunks = nullptr;
        pool->nextChunkBytes = firstChunkBytes;
        if (pool->freeBlocks != nullptr) std::memset(pool->freeBlocks, 0, sizeClasses * sizeof(BlockHeader*));
        markUsable(pool->inlineArena, inlineArenaBytes);
        if (checkedMode()) std::memset(pool->inlineArena, poisonByte, inlineArenaBytes);
        startArena(pool, pool->inlineArena, inlineArenaBytes);
    }
    while (own != nullptr) {
        OwnBlock* next = own->next;
        releaseOwnBlock(own);
        own = next;
    }
    while (chunk != nullptr) {
        Chunk* next = chunk->next;
        markUsable(chunk, sizeof(Chunk) + chunk->bytes);
        releaseMemory(chunk, sizeof(Chunk) + chunk->bytes);
        chunk = next;
    }
}

bool isLivePool(ZRPool* pool) { return pool != nullptr && asPool(pool)->magic == livePoolMagic; }

// Released pool objects kept for the next pools, since most pools live for
// one call.  Not in checking mode, which holds released pools out of reuse,
// nor under AddressSanitizer, which is to see a released pool as freed.
class SparePools {
public:
    void* take() {
        if (!reusesFreedBlocks || checkedMode()) return nullptr;
        Held held(lock_);
        return count_ > 0 ? spare_[--count_] : nullptr;
    }
    bool keep(void* memory) {
        if (!reusesFreedBlocks || checkedMode()) return false;
        Held held(lock_);
        if (count_ == std::size(spare_)) return false;
        spare_[count_++] = memory;
        return true;
    }

private:
    PoolLock lock_;
    void* spare_[8] = {};
    size_t count_ = 0;
};

SparePools sparePools;

void poolDestroy(ZRPool* table) {
    if (!isLivePool(table)) {
        reportMisuse("destroy called on a pool that was already released");
        return;
    }
    PoolObject* pool = asPool(table);
    freeAllBlocks(pool);
    pool->magic = 0;
    std::free(pool->freeBlocks);
    markUsable(pool->inlineArena, inlineArenaBytes);
    pool->~PoolObject();
    if (!sparePools.keep(pool)) releaseMemory(pool, sizeof(PoolObject));
}

void* poolAlloc(ZRPool* table, uint64_t size, uint32_t flags) {
    PoolObject* pool = asPool(table);
    if (size <= largestArenaBlock && !checkedMode()) return arenaAlloc(pool, size, flags);
    OwnBlock* block = newOwnBlock(size, flags);
    if (block == nullptr) return nullptr;
    Held held(pool->lock);
    linkOwnBlock(pool, block);
    return &block->header + 1;
}

void poolFree(ZRPool* table, void* block) { freeMemory(block); }

void poolReset(ZRPool* table) { freeAllBlocks(asPool(table)); }

}  // namespace

ZRPool* createPool(ZRHndl* kernel, const ZRPoolDescriptor* descriptor, ZRJournal* parent,
                   const char* name) {
    void* memory = sparePools.take();
    if (memory == nullptr) memory = std::malloc(sizeof(PoolObject));
    if (memory == nullptr) return nullptr;
    auto* pool = new (memory) PoolObject;
    fillUnusedSlots<PoolOwner>(pool->table);
    pool->table.destroy = poolDestroy;
    pool->table.alloc = poolAlloc;
    pool->table.free = poolFree;
    pool->table.reset = poolReset;
    startArena(pool, pool->inlineArena, inlineArenaBytes);
    return &pool->table;
}

void freeMemory(void* block) {
    if (block == nullptr) return;
    BlockHeader* header = headerOf(block);
    if (header->magic != liveBlockMagic) {
        reportMisuse("freeMemory given a block that is not a live kernel block");
        return;
    }
    PoolObject* pool = header->pool;
    if (header->size != ownAllocation) return freeArenaBlock(pool, header);
    OwnBlock* own = ownBlockOf(header);
    if (pool != nullptr) {
        Held held(pool->lock);
        unlinkOwnBlock(pool, own);
    }
    releaseOwnBlock(own);
}

// Scratch pools are plain pools made on demand: each call gets a pool of its
// own, so a caller that takes a scratch pool while it holds one (formatting a
// message inside a worker that has its own) never shares blocks with it.
ZRPool* getScratchPool(ZRHndl* kernel) { return createPool(kernel, nullptr, nullptr, "scratch"); }

void releaseScratchPool(ZRHndl* kernel, ZRPool* pool) {
    if (pool == nullptr) return;
    if (!isLivePool(pool)) {
        reportMisuse("releaseScratchPool given a pool that was already released");
        return;
    }
    poolDestroy(pool);
}

void* allocateLooseBlock(uint64_t size, uint32_t flags) {
    OwnBlock* block = newOwnBlock(size, flags);
    return block == nullptr ? nullptr : &block->header + 1;
}

}  // namespace zrdev
