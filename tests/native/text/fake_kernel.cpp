/*
 * Implements the fake kernel's entries as free functions that count calls, record their arguments
 * in the fake they receive and answer from its maps or preset fields. Each fake's constructor
 * fills its own function slots. FakeKernel installs its table in the global kernelTable and saves
 * the previous pointer, which its destructor restores. TestPool hands out blocks through a ZRPool
 * frame carrying a back pointer to its owner, and frees only blocks it still tracks.
 */
#include "fake_kernel.h"

namespace {

// The fake whose table is installed; entry 11 finds its state through it.
FakeKernel* installedKernel = nullptr;

// Each fake derives from its interface struct, so the pointer the routines pass in is the fake
// itself and a static_cast recovers it.
FakeNls* asFake(ZRNls* nls) { return static_cast<FakeNls*>(nls); }
FakeLocale* asFake(ZRLocale* locale) { return static_cast<FakeLocale*>(locale); }

// Answers with the class bits stored for unit, or 0 when there are none; mask and unitAgain play
// no part.
uint32_t fakeClassify(ZRNls* nls, uint32_t unit, uint32_t mask, uint32_t unitAgain) {
    FakeNls* fake = asFake(nls);
    ++fake->classifyCalls;
    auto found = fake->classes.find(unit);
    return found == fake->classes.end() ? 0 : found->second;
}

// Gives the mapped lower-case form, or the code point itself when it is unmapped; mode plays no
// part.
uint32_t fakeMapCase(ZRNls* nls, uint32_t codePoint, int32_t mode) {
    FakeNls* fake = asFake(nls);
    ++fake->mapCaseCalls;
    auto found = fake->lower.find(codePoint);
    return found == fake->lower.end() ? codePoint : found->second;
}

// Clears the whole record first, so every field but codePoint and casePartner reads zero.
ZRStatus fakeCharInfo(ZRNls* nls, uint32_t codePoint, ZRCharInfo* info) {
    FakeNls* fake = asFake(nls);
    ++fake->charInfoCalls;
    *info = ZRCharInfo{};
    info->codePoint = codePoint;
    auto found = fake->partners.find(codePoint);
    info->casePartner = found == fake->partners.end() ? 0 : found->second;
    return ZR_OK;
}

ZRLocale* fakeDefaultLocale(ZRNls* nls) { return asFake(nls)->defaultLocale; }

// Shared by the parse entries, so one set of fields always holds the last call's arguments.
void recordParse(FakeLocale* fake, const void* text, uint64_t length, uint32_t flags,
                 const void* valueOut, const void* countOut) {
    fake->text = text;
    fake->length = length;
    fake->flags = flags;
    fake->valueOut = valueOut;
    fake->countOut = countOut;
}

ZRStatus fakeParseInt32Strict(ZRLocale* locale, const char16_t* text, uint64_t units, uint32_t flags,
                          int32_t* value, uint64_t* consumed) {
    FakeLocale* fake = asFake(locale);
    ++fake->strictCalls;
    recordParse(fake, text, units, flags, value, consumed);
    *value = fake->parsedValue;
    *consumed = fake->parsedUnits;
    return fake->status;
}

ZRStatus fakeParseInt32(ZRLocale* locale, const char16_t* text, uint64_t units, uint32_t flags,
                    int32_t* value, uint64_t* consumed) {
    FakeLocale* fake = asFake(locale);
    ++fake->lenientCalls;
    recordParse(fake, text, units, flags, value, consumed);
    *value = fake->parsedValue;
    *consumed = fake->parsedUnits;
    return fake->status;
}

// Unlike the int32 entries, this one and fakeParseNumber only record and return the status; value
// and the end or count are never written.
ZRStatus fakeParseInt64(ZRLocale* locale, const char* text, uint64_t length, uint32_t flags,
                    int64_t* value, const char** end) {
    FakeLocale* fake = asFake(locale);
    recordParse(fake, text, length, flags, value, end);
    return fake->status;
}

ZRStatus fakeParseNumber(ZRLocale* locale, const char* text, uint64_t length, uint32_t flags,
                     int64_t* value, uint64_t* consumed) {
    FakeLocale* fake = asFake(locale);
    recordParse(fake, text, length, flags, value, consumed);
    return fake->status;
}

// Records the arguments only: nothing goes into buffer or written, and the written pointer is kept
// in countOut.
ZRStatus fakeFormatNumber(ZRLocale* locale, int64_t value, int32_t minDigits, int32_t leftAlign,
                      uint32_t flags, char* buffer, uint64_t capacity, uint64_t* written) {
    FakeLocale* fake = asFake(locale);
    fake->number = value;
    fake->minDigits = minDigits;
    fake->leftAlign = leftAlign;
    fake->flags = flags;
    fake->buffer = buffer;
    fake->capacity = capacity;
    fake->countOut = written;
    return fake->status;
}

void fakeReleaseLocale(ZRLocale* locale) { ++asFake(locale)->releases; }

ZRStatus fakeWait(ZRWaitService* service, int32_t count, ZREvent** handles, int32_t reserved,
              uint8_t flags, int32_t timeoutMs) {
    auto* fake = static_cast<FakeWaitService*>(service);
    ++fake->calls;
    fake->count = count;
    fake->handles = handles;
    fake->reserved = reserved;
    fake->flags = flags;
    fake->timeoutMs = timeoutMs;
    return fake->status;
}

// getService receives only the table, so it reaches the fake through installedKernel and needs a
// live FakeKernel.
ZRWaitService* fakeGetService(ZRHndl* kernel, int32_t count, ZREvent** handles, int32_t reserved) {
    FakeKernel* fake = installedKernel;
    ++fake->lookups;
    fake->lookupCount = count;
    fake->lookupHandles = handles;
    fake->lookupReserved = reserved;
    return fake->serviceLookup;
}

}  // namespace

TestPool::TestPool() {
    frame_.alloc = allocate;
    frame_.free = freeBlock;
    frame_.owner = this;
}

// Deletes every block the code under test did not give back, so none outlives the pool.
TestPool::~TestPool() {
    for (void* block : live_) {
        delete[] static_cast<uint8_t*>(block);
    }
}

void TestPool::release(void* block) { freeBlock(&frame_, block); }

void* TestPool::allocate(ZRPool* pool, uint64_t size, uint32_t flags) {
    // frame_ is the ZRPool the routines receive, so casting it back to Frame reaches the owner.
    TestPool* self = static_cast<Frame*>(pool)->owner;
    // The size is recorded even when the allocation is then refused.
    self->lastRequest_ = size;
    if (self->failing_) {
        return nullptr;
    }
    // Exactly the bytes asked for, so that the sanitizer sees an overrun.
    void* block = new uint8_t[size];
    self->live_.insert(block);
    return block;
}

void TestPool::freeBlock(ZRPool* pool, void* block) {
    TestPool* self = static_cast<Frame*>(pool)->owner;
    // Only a block still in live_ is deleted; a pointer it never handed out or a second release is
    // ignored.
    if (self->live_.erase(block) == 1) {
        delete[] static_cast<uint8_t*>(block);
    }
}

FakeNls::FakeNls() : ZRNls{} {
    this->classify = fakeClassify;
    this->mapCase = fakeMapCase;
    this->charInfo = fakeCharInfo;
    this->getDefaultLocale = fakeDefaultLocale;
}

FakeLocale::FakeLocale() : ZRLocale{} {
    this->release = fakeReleaseLocale;
    this->parseInt32Strict = fakeParseInt32Strict;
    this->parseInt32 = fakeParseInt32;
    this->parseInt64 = fakeParseInt64;
    this->parseNumber = fakeParseNumber;
    this->formatNumber = fakeFormatNumber;
}

FakeWaitService::FakeWaitService() : ZRWaitService{} { this->wait = fakeWait; }

// The previous table is saved before this one is installed, so that the destructor can put it
// back.
FakeKernel::FakeKernel(bool withNls) : previous_(kernelTable) {
    // Without the service the nls slot stays null.
    table.nls = withNls ? &nls : nullptr;
    table.getService = fakeGetService;
    installedKernel = this;
    kernelTable = &table;
}

FakeKernel::~FakeKernel() {
    kernelTable = previous_;
    installedKernel = nullptr;
}
