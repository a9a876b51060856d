// An in-process kernel for the tests of the output device and the message
// formatting: pools that track their blocks, a UTF-16-to-UTF-8 transcoder
// that honours its capacity, journals that format from a message table and
// print through their device, a default locale and the wide formatter.
// Making a BridgeKernel installs its table; destroying it puts the previous
// one back.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kernel_table.h"
#include "zr_abi.h"

class BridgeKernel;

class TrackedPool {
public:
    explicit TrackedPool(std::string name);
    ~TrackedPool();
    TrackedPool(const TrackedPool&) = delete;
    TrackedPool& operator=(const TrackedPool&) = delete;

    ZRPool* pool() { return &frame_; }
    const std::string& name() const { return name_; }
    size_t liveBlocks() const { return live_.size(); }
    bool destroyed() const { return destroyed_; }
    std::vector<uint64_t> sizes;      // every allocation asked for
    std::vector<uint32_t> flags;
    bool failAllocations = false;

private:
    struct Frame : ZRPool {
        TrackedPool* owner;
    };
    static void* allocate(ZRPool* pool, uint64_t size, uint32_t flags);
    static void freeBlock(ZRPool* pool, void* block);
    static void destroy(ZRPool* pool);

    Frame frame_{};
    std::string name_;
    std::set<void*> live_;
    bool destroyed_ = false;
};

struct FakeTranscoder : ZRTranscoder {
    explicit FakeTranscoder(int32_t encoding);
    int32_t encoding;
    bool failing = false;   // every conversion fails
    int releases = 0;
    int conversions = 0;
};

struct FakeJournal : ZRJournal {
    BridgeKernel* owner = nullptr;
    ZRIODevice* device = nullptr;
    ZRLocale* locale = nullptr;
    int releases = 0;
};

struct FakeLocaleObject : ZRLocale {
    ZRLocaleInfo infoBlock{};
    int releases = 0;
};

class BridgeKernel {
public:
    BridgeKernel();
    ~BridgeKernel();
    BridgeKernel(const BridgeKernel&) = delete;
    BridgeKernel& operator=(const BridgeKernel&) = delete;

    ZRHndl table{};

    // Pools made through createPool, in order.
    std::vector<std::unique_ptr<TrackedPool>> pools;
    bool failPoolCreation = false;
    bool failNewPoolAllocations = false;   // pools made from now on hand out nothing
    TrackedPool* poolNamed(const std::string& name);

    TrackedPool scratch{"scratch"};
    bool noScratchPool = false;
    int scratchTakes = 0;
    int scratchReleases = 0;

    // Transcoders made through createTranscoder, and the kernel's own pair.
    std::vector<std::unique_ptr<FakeTranscoder>> transcoders;
    FakeTranscoder narrow{ZR_ENCODING_UTF8};
    FakeTranscoder wide{0};

    FakeLocaleObject defaultLocale;
    bool noDefaultLocale = false;

    // Journals made through createJournal.
    std::vector<std::unique_ptr<FakeJournal>> journals;
    bool failJournalCreation = false;
    FakeJournal* newJournal(ZRIODevice* device = nullptr);

    // The message texts by code; "%s" takes a narrow text argument.
    std::map<uint32_t, std::u16string> messages;
    // Every journal formatMessage call's capacity, in order.
    std::vector<uint64_t> messageCapacities;
    // Asks for "more" room equal to what it has, every time.
    bool stubborn = false;
    // Status of a code that has no text.
    static constexpr ZRStatus kUnknownCode = 0x803fc0aa;

    // Every formatWide call's capacity and context locale.
    std::vector<uint64_t> wideCapacities;
    std::vector<ZRLocale*> wideLocales;

private:
    struct NlsFrame : ZRNls {
        BridgeKernel* owner;
    };
    NlsFrame nls_{};
    ZRTranscoderService service_{};
    ZRTranscoder* pair_[2]{};
    ZRHndl* previous_;
};

// The kernel whose table is installed (the one the entries act for).
BridgeKernel* installedBridgeKernel();
