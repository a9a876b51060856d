/*
 * Keeps pool and loose memory blocks behind a header that records a magic value, the owning pool,
 * list links and the size. A pool links its blocks into a doubly linked list under its mutex, so
 * freeMemory can unlink any block from whichever pool it names, and destroy or reset frees the
 * whole list. Magic values set while live and cleared on release let a second release of a pool or
 * block be reported through reportMisuse instead of acted on.
 */
#include "devkernel/pools.h"

#include <cstdlib>
#include <mutex>
#include <new>

#include "devkernel/checked_memory.h"
#include "devkernel/misuse.h"

namespace zrdev {
namespace {

struct PoolOwner {
    static constexpr const char* name = "pool";
};

constexpr uint64_t liveBlockMagic = 0x6b636f6c42767a72ull;  // "rzvBlock"
constexpr uint64_t livePoolMagic = 0x6c6f6f50767a72ull;     // "rzvPool"

struct PoolObject;

struct BlockHeader {
    uint64_t magic;
    PoolObject* pool;     // null for a loose block
    BlockHeader* previous;
    BlockHeader* next;
    uint64_t size;
    uint64_t reserved;    // keeps the caller's block 16-byte aligned
};
// Six 8-byte fields make 48 bytes, so the caller's block, just after the header, keeps the 16-byte
// alignment of the malloc result.
static_assert(sizeof(BlockHeader) % 16 == 0);

struct PoolObject {
    ZRPool table;         // first, so that the ZRPool* is the object
    uint64_t magic = livePoolMagic;
    std::mutex mutex;
    BlockHeader* first = nullptr;
};

// Valid because table is PoolObject's first member.
PoolObject* asPool(ZRPool* pool) { return reinterpret_cast<PoolObject*>(pool); }

BlockHeader* headerOf(void* block) { return static_cast<BlockHeader*>(block) - 1; }

void releaseBlock(BlockHeader* header) {
    // Cleared before the memory goes, so the header no longer reads as live.
    header->magic = 0;
    releaseMemory(header, sizeof(BlockHeader) + header->size);
}

void unlink(PoolObject* pool, BlockHeader* header) {
    if (header->previous != nullptr) header->previous->next = header->next;
    else pool->first = header->next;
    if (header->next != nullptr) header->next->previous = header->previous;
}

BlockHeader* newBlock(uint64_t size, uint32_t flags) {
    // Guards the addition below: a size within 48 bytes of SIZE_MAX would wrap.
    if (size > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
    size_t bytes = sizeof(BlockHeader) + size;
    void* memory = (flags & ZR_ALLOC_ZERO) != 0 ? std::calloc(1, bytes) : std::malloc(bytes);
    if (memory == nullptr) return nullptr;
    auto* header = static_cast<BlockHeader*>(memory);
    *header = BlockHeader{liveBlockMagic, nullptr, nullptr, nullptr, size, 0};
    return header;
}

void freeAllBlocks(PoolObject* pool) {
    std::lock_guard<std::mutex> lock(pool->mutex);
    BlockHeader* header = pool->first;
    // The list is detached first, and each next pointer is read before its header is released.
    pool->first = nullptr;
    while (header != nullptr) {
        BlockHeader* next = header->next;
        releaseBlock(header);
        header = next;
    }
}

bool isLivePool(ZRPool* pool) { return pool != nullptr && asPool(pool)->magic == livePoolMagic; }

void poolDestroy(ZRPool* table) {
    if (!isLivePool(table)) {
        reportMisuse("destroy called on a pool that was already released");
        return;
    }
    PoolObject* pool = asPool(table);
    freeAllBlocks(pool);
    // The magic is zeroed so that a later destroy or releaseScratchPool reports misuse; the
    // explicit destructor call matches the placement new in createPool.
    pool->magic = 0;
    pool->~PoolObject();
    releaseMemory(pool, sizeof(PoolObject));
}

void* poolAlloc(ZRPool* table, uint64_t size, uint32_t flags) {
    PoolObject* pool = asPool(table);
    // The block is allocated outside the lock; only the insertion at the head of the list holds
    // it.
    BlockHeader* header = newBlock(size, flags);
    if (header == nullptr) return nullptr;
    header->pool = pool;
    std::lock_guard<std::mutex> lock(pool->mutex);
    header->next = pool->first;
    if (pool->first != nullptr) pool->first->previous = header;
    pool->first = header;
    return header + 1;
}

// The block's own header names its pool, so table is not needed.
void poolFree(ZRPool* table, void* block) { freeMemory(block); }

// Frees every block but leaves the pool live and usable.
void poolReset(ZRPool* table) { freeAllBlocks(asPool(table)); }

}  // namespace

ZRPool* createPool(ZRHndl* kernel, const ZRPoolDescriptor* descriptor, ZRJournal* parent,
                   const char* name) {
    void* memory = std::malloc(sizeof(PoolObject));
    if (memory == nullptr) return nullptr;
    auto* pool = new (memory) PoolObject;
    fillUnusedSlots<PoolOwner>(pool->table);
    pool->table.destroy = poolDestroy;
    pool->table.alloc = poolAlloc;
    pool->table.free = poolFree;
    pool->table.reset = poolReset;
    return &pool->table;
}

void freeMemory(void* block) {
    if (block == nullptr) return;
    BlockHeader* header = headerOf(block);
    if (header->magic != liveBlockMagic) {
        reportMisuse("freeMemory given a block that is not a live kernel block");
        return;
    }
    // Loose blocks have no pool and skip the unlink.
    if (PoolObject* pool = header->pool) {
        std::lock_guard<std::mutex> lock(pool->mutex);
        unlink(pool, header);
    }
    releaseBlock(header);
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
    BlockHeader* header = newBlock(size, flags);
    return header == nullptr ? nullptr : header + 1;
}

}  // namespace zrdev
