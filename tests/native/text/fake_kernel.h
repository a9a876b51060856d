// A small stand-in for the kernel: a table whose only filled entries are the
// ones the text routines use, a national-language service answering from
// maps, a locale, a wait service and a pool that hands out exact-size heap
// blocks.  Installing a FakeKernel sets `kernelTable`; destroying it puts
// the previous value back.
#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "kernel_table.h"
#include "zr_abi.h"

class TestPool {
public:
    TestPool();
    ~TestPool();
    TestPool(const TestPool&) = delete;
    TestPool& operator=(const TestPool&) = delete;

    ZRPool* pool() { return &frame_; }
    size_t liveBlocks() const { return live_.size(); }
    uint64_t lastRequest() const { return lastRequest_; }
    void failAllocations() { failing_ = true; }
    // Gives back a block that a routine handed to the caller.
    void release(void* block);

private:
    struct Frame : ZRPool {
        TestPool* owner;
    };
    static void* allocate(ZRPool* pool, uint64_t size, uint32_t flags);
    static void freeBlock(ZRPool* pool, void* block);

    Frame frame_{};
    std::set<void*> live_;
    uint64_t lastRequest_ = 0;
    bool failing_ = false;
};

struct FakeNls : ZRNls {
    FakeNls();

    std::map<uint32_t, uint32_t> classes;   // class bits by unit; absent: 0
    std::map<uint32_t, uint32_t> lower;     // lower-case form; absent: unchanged
    std::map<uint32_t, uint32_t> partners;  // case partner; absent: 0
    ZRLocale* defaultLocale = nullptr;
    int classifyCalls = 0;
    int mapCaseCalls = 0;
    int charInfoCalls = 0;
};

struct FakeLocale : ZRLocale {
    FakeLocale();

    ZRStatus status = ZR_OK;     // what each entry gives back
    int32_t parsedValue = 0;     // what the parse entries store
    uint64_t parsedUnits = 0;
    int strictCalls = 0;         // entry 49
    int lenientCalls = 0;        // entry 50
    int releases = 0;
    // The arguments of the last call, as the locale saw them.
    const void* text = nullptr;
    uint64_t length = 0;
    uint32_t flags = 0;
    const void* valueOut = nullptr;
    const void* countOut = nullptr;
    int64_t number = 0;
    int32_t minDigits = 0;
    int32_t leftAlign = 0;
    char* buffer = nullptr;
    uint64_t capacity = 0;
};

struct FakeWaitService : ZRWaitService {
    FakeWaitService();

    ZRStatus status = ZR_OK;
    int calls = 0;
    int32_t count = 0;
    ZREvent** handles = nullptr;
    int32_t reserved = -1;
    uint8_t flags = 0xFF;
    int32_t timeoutMs = 0;
};

class FakeKernel {
public:
    // withNls false leaves data slot 27 empty: a kernel without the service.
    explicit FakeKernel(bool withNls = true);
    ~FakeKernel();
    FakeKernel(const FakeKernel&) = delete;
    FakeKernel& operator=(const FakeKernel&) = delete;

    ZRHndl table{};
    FakeNls nls;
    // What getService (entry 11) gives, and the arguments it was asked with.
    ZRWaitService* serviceLookup = nullptr;
    int lookups = 0;
    int32_t lookupCount = 0;
    ZREvent** lookupHandles = nullptr;
    int32_t lookupReserved = -1;

private:
    ZRHndl* previous_;
};
