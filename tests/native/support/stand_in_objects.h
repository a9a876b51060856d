// The objects a stand-in kernel hands out, each a frame of the kernel's
// shape whose entries record how they were called and answer as the test
// sets them up.  A locale and a wait service also serve on their own.
#pragma once

#include <cstdint>
#include <map>

#include "zr_abi.h"

class StandInKernel;

// A locale whose parse and format entries record their arguments and give
// the status and values the test puts in.
struct StandInLocale : ZRLocale {
    StandInLocale();
    StandInLocale(const StandInLocale&) = delete;
    StandInLocale& operator=(const StandInLocale&) = delete;

    ZRLocaleInfo infoBlock{};    // slot 3 points here; its kernel is the kernel's table, or null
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

// The wait-for-any service: records the wait and gives `status`.
struct StandInWaitService : ZRWaitService {
    StandInWaitService();

    ZRStatus status = ZR_OK;
    int calls = 0;
    int32_t count = 0;
    ZREvent** handles = nullptr;
    int32_t reserved = -1;
    uint8_t flags = 0xFF;
    int32_t timeoutMs = 0;
};

// A UTF-16-to-UTF-8 transcoder that honours its capacity: what does not fit
// is left out, whole characters only, and reported as ZR_OUTPUT_FULL.
struct StandInTranscoder : ZRTranscoder {
    explicit StandInTranscoder(int32_t encoding);
    int32_t encoding;
    bool failing = false;   // every conversion fails
    // A narrow encoding of one byte per character instead: what lies above
    // U+00FF becomes '?' and the conversion reports ZR_CONVERSION_LOSS.
    bool latin1 = false;
    int releases = 0;
    int conversions = 0;
};

// A journal that formats from its kernel's message table and prints through
// its device, as a kernel journal does.
struct StandInJournal : ZRJournal {
    explicit StandInJournal(StandInKernel* owner, ZRIODevice* device = nullptr);
    StandInKernel* owner;
    ZRIODevice* device;
    ZRLocale* locale = nullptr;
    int releases = 0;
};

// The national-language service: character classes, case mapping and case
// partners answered from maps, transcoders and the default locale from its
// kernel.
struct StandInNls : ZRNls {
    explicit StandInNls(StandInKernel* owner);
    StandInKernel* owner;

    std::map<uint32_t, uint32_t> classes;   // class bits by unit; absent: 0
    std::map<uint32_t, uint32_t> lower;     // lower-case form; absent: unchanged
    std::map<uint32_t, uint32_t> partners;  // case partner; absent: 0
    int classifyCalls = 0;
    int mapCaseCalls = 0;
    int charInfoCalls = 0;
};
