/*
 * Runs an in-process kernel whose table entries are free functions acting on the one installed
 * BridgeKernel: they serve pools, scratch pools, transcoders, a default locale, journals and wide
 * formatting, and they record what they were asked. Constructing a BridgeKernel saves the current
 * kernelTable, makes itself the installed kernel, wires its table, NLS block, transcoder pair and
 * default locale, and only then publishes its table. Destruction puts the saved table back. Flags
 * on the kernel make single entries fail. Pools are TrackedPool objects that log every allocation
 * and free whatever is still live on destroy or destruction.
 */
#include "bridge_kernel.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform_codepage.h"

namespace {

// The kernel every callback acts on, set by the constructor and cleared by the destructor;
// callbacks dereference it unchecked, so they may run only while a kernel is alive.
BridgeKernel* installed = nullptr;

// --- pools -----------------------------------------------------------------

ZRPool* createPool(ZRHndl*, const ZRPoolDescriptor*, ZRJournal*, const char* name) {
    BridgeKernel* kernel = installed;
    // failPoolCreation returns null without adding a pool, so pools stays unchanged.
    if (kernel->failPoolCreation) {
        return nullptr;
    }
    // A null name is stored as the empty string, so poolNamed("") finds it; the kernel owns the
    // pool until it is itself destroyed.
    kernel->pools.push_back(std::make_unique<TrackedPool>(name != nullptr ? name : ""));
    // Copied at creation, so changing failNewPoolAllocations later affects only pools created
    // afterwards.
    kernel->pools.back()->failAllocations = kernel->failNewPoolAllocations;
    return kernel->pools.back()->pool();
}

ZRPool* getScratchPool(ZRHndl*) {
    BridgeKernel* kernel = installed;
    if (kernel->noScratchPool) {
        return nullptr;
    }
    // The same scratch pool comes back every time; takes and releases are counted apart so a test
    // can check that they balance.
    ++kernel->scratchTakes;
    return kernel->scratch.pool();
}

void releaseScratchPool(ZRHndl*, ZRPool*) { ++installed->scratchReleases; }

// --- transcoding -------------------------------------------------------------

// UTF-16 to UTF-8, whole characters only: what does not fit is left out and
// reported as ZR_OUTPUT_FULL.
ZRStatus convert(ZRTranscoder* transcoder, const void* source, uint64_t sourceBytes, void* destination,
                 uint64_t capacityBytes, uint64_t* writtenBytes, ZRConversionState*) {
    // Valid only for transcoders made by createTranscoder, which are FakeTranscoder objects.
    auto* fake = static_cast<FakeTranscoder*>(transcoder);
    ++fake->conversions;
    *writtenBytes = 0;
    // A failing transcoder still counts the call but writes nothing.
    if (fake->failing) {
        return ZR_BAD_INPUT;
    }
    const auto* units = static_cast<const char16_t*>(source);
    // An odd trailing byte is dropped by the integer division.
    const uint64_t count = sourceBytes / sizeof(char16_t);
    auto* out = static_cast<char*>(destination);
    uint64_t written = 0;
    for (uint64_t i = 0; i < count; ++i) {
        // A high surrogate with a unit after it is converted together with that unit as one
        // character; a high surrogate in the last position is converted alone.
        const uint64_t take = (units[i] >= 0xD800 && units[i] <= 0xDBFF && i + 1 < count) ? 2 : 1;
        const std::string bytes = platform::wideToNarrow(units + i, take);
        // Example: capacity 4 and text "aé€" give 1 byte (written 1), then 2 bytes (written 3),
        // then 3 more bytes would make 6, so it stops with writtenBytes 3 and ZR_OUTPUT_FULL.
        if (written + bytes.size() > capacityBytes) {
            *writtenBytes = written;
            return ZR_OUTPUT_FULL;
        }
        std::memcpy(out + written, bytes.data(), bytes.size());
        written += bytes.size();
        // Skips the second unit of a pair; the loop's ++i adds the first.
        i += take - 1;
    }
    *writtenBytes = written;
    return ZR_OK;
}

void releaseTranscoder(ZRTranscoder* transcoder) { ++static_cast<FakeTranscoder*>(transcoder)->releases; }

// Only the encoding is kept; the kernel owns the transcoder.
ZRTranscoder* createTranscoder(ZRNls*, int32_t encoding, int32_t, void*) {
    installed->transcoders.push_back(std::make_unique<FakeTranscoder>(encoding));
    return installed->transcoders.back().get();
}

// --- locale ------------------------------------------------------------------

ZRLocale* getDefaultLocale(ZRNls*) {
    // noDefaultLocale makes the lookup fail with null.
    return installed->noDefaultLocale ? nullptr : &installed->defaultLocale;
}

void releaseLocale(ZRLocale* locale) { ++static_cast<FakeLocaleObject*>(locale)->releases; }

// --- formatting ----------------------------------------------------------------

// Stores the text when it fits, else the units it needs.
ZRStatus deliver(const std::u16string& text, char16_t* buffer, uint64_t capacity, uint64_t* units) {
    // stubborn always asks for more while reporting the capacity it was given, so a caller that
    // grows only to the reported size never succeeds.
    if (installed->stubborn) {
        *units = capacity;
        return ZR_RETRY_LARGER;
    }
    // Example: a 10-unit text with capacity 8 reports 10 and asks for a retry; with capacity 10 it
    // is copied. No terminator is written, and units never counts one.
    if (text.size() > capacity) {
        *units = text.size();
        return ZR_RETRY_LARGER;
    }
    std::memcpy(buffer, text.data(), text.size() * sizeof(char16_t));
    *units = text.size();
    return ZR_OK;
}

// Only "%s" is expanded, each one taking a const char* argument and widening it; any other '%' is
// copied as it stands, including a trailing one.
std::u16string expandMessage(const std::u16string& message, va_list args) {
    std::u16string text;
    for (size_t i = 0; i < message.size(); ++i) {
        if (message[i] == u'%' && i + 1 < message.size() && message[i + 1] == u's') {
            text += platform::narrowToWide(va_arg(args, const char*));
            ++i;
        } else {
            text += message[i];
        }
    }
    return text;
}

std::u16string printfWide(const char16_t* format, uint64_t formatUnits, va_list args) {
    // formatUnits 0 means the format is null-terminated.
    const std::string narrowFormat =
        formatUnits != 0 ? platform::wideToNarrow(format, formatUnits) : platform::wideToNarrow(format);
    // The sizing pass consumes its own copy of the list, because the second vsnprintf still needs
    // args unread.
    va_list sizing;
    va_copy(sizing, args);
    const int size = std::vsnprintf(nullptr, 0, narrowFormat.c_str(), sizing);
    va_end(sizing);
    // A negative size from vsnprintf gives an empty text. The +1 lets vsnprintf write its
    // terminating null into the slot std::string keeps after the last character.
    std::string text(size > 0 ? size : 0, '\0');
    std::vsnprintf(text.data(), text.size() + 1, narrowFormat.c_str(), args);
    return platform::narrowToWide(text.data(), text.size());
}

ZRStatus formatMessage(ZRJournal*, uint32_t code, char16_t* buffer, uint64_t capacity, uint64_t* units,
                       va_list args) {
    // The capacity is logged before the lookup, so calls with unknown codes are logged too.
    installed->messageCapacities.push_back(capacity);
    const auto found = installed->messages.find(code);
    if (found == installed->messages.end()) {
        // An unknown code leaves units untouched.
        return BridgeKernel::kUnknownCode;
    }
    return deliver(expandMessage(found->second, args), buffer, capacity, units);
}

ZRStatus formatToWide(ZRJournal*, const char16_t* format, uint64_t formatUnits, char16_t* buffer,
                      uint64_t capacity, uint64_t* units, va_list args) {
    return deliver(printfWide(format, formatUnits, args), buffer, capacity, units);
}

// Prints through the journal's device, as a kernel journal does.
ZRStatus print(ZRJournal* journal, int32_t level, const char16_t* format, uint64_t formatUnits, va_list args) {
    // The journal's device does the writing, and its status is returned.
    auto* fake = static_cast<FakeJournal*>(journal);
    const std::u16string text = printfWide(format, formatUnits, args);
    return fake->device->write(fake->device, text.data(), static_cast<int64_t>(text.size()), level);
}

// Expands like formatMessage but has no buffer, so the text goes straight to the device whatever
// its length.
ZRStatus printMessage(ZRJournal* journal, int32_t level, uint32_t code, va_list args) {
    auto* fake = static_cast<FakeJournal*>(journal);
    const auto found = installed->messages.find(code);
    if (found == installed->messages.end()) {
        return BridgeKernel::kUnknownCode;
    }
    const std::u16string text = expandMessage(found->second, args);
    return fake->device->write(fake->device, text.data(), static_cast<int64_t>(text.size()), level);
}

void releaseJournal(ZRJournal* journal) { ++static_cast<FakeJournal*>(journal)->releases; }

// failJournalCreation returns null; otherwise only the descriptor's device and locale are used.
ZRJournal* createJournal(ZRHndl*, const ZRJournalDescriptor* descriptor, ZRJournal*, const char*) {
    if (installed->failJournalCreation) {
        return nullptr;
    }
    FakeJournal* journal = installed->newJournal(descriptor->device);
    journal->locale = descriptor->locale;
    return journal;
}

ZRStatus formatWide(ZRHndl*, ZRFormatContext* context, const char16_t* format, uint64_t formatUnits,
                    char16_t* buffer, uint64_t capacity, int64_t* needed, int32_t, va_list args) {
    // Each call logs its capacity and its context's locale, in call order.
    installed->wideCapacities.push_back(capacity);
    installed->wideLocales.push_back(context->locale);
    uint64_t units = 0;
    const ZRStatus status = deliver(printfWide(format, formatUnits, args), buffer, capacity, &units);
    *needed = static_cast<int64_t>(units);
    return status;
}

}  // namespace

// frame_ carries a pointer back to this object; the static callbacks cast the ZRPool they are
// given to Frame to find it.
TrackedPool::TrackedPool(std::string name) : name_(std::move(name)) {
    frame_.owner = this;
    frame_.alloc = allocate;
    frame_.free = freeBlock;
    frame_.destroy = destroy;
}

// Frees the blocks still live, for pools that were never destroyed; after destroy the set is
// empty.
TrackedPool::~TrackedPool() {
    for (void* block : live_) {
        std::free(block);
    }
}

// Size and flags are logged before the failure check, so failed requests are logged too.
void* TrackedPool::allocate(ZRPool* pool, uint64_t size, uint32_t flags) {
    TrackedPool* self = static_cast<Frame*>(pool)->owner;
    self->sizes.push_back(size);
    self->flags.push_back(flags);
    if (self->failAllocations) {
        return nullptr;
    }
    // Not cleared unless asked, so that a caller relying on zeros shows.
    void* block = std::malloc(size == 0 ? 1 : size);
    std::memset(block, (flags & ZR_ALLOC_ZERO) != 0 ? 0 : 0xA5, size);
    // Tracked so that freeBlock can tell its own blocks apart.
    self->live_.insert(block);
    return block;
}

void TrackedPool::freeBlock(ZRPool* pool, void* block) {
    TrackedPool* self = static_cast<Frame*>(pool)->owner;
    // erase returns 1 only for a live block of this pool, so a second free of the same block
    // aborts as well.
    if (self->live_.erase(block) == 1) {
        std::free(block);
    } else {
        std::abort();  // not a block of this pool
    }
}

// Frees every live block and marks the pool destroyed; the object stays in the kernel's list, so
// tests can still read its logs.
void TrackedPool::destroy(ZRPool* pool) {
    TrackedPool* self = static_cast<Frame*>(pool)->owner;
    for (void* block : self->live_) {
        std::free(block);
    }
    self->live_.clear();
    self->destroyed_ = true;
}

// The scope prefix names the file-level convert, which the member convert would otherwise hide.
FakeTranscoder::FakeTranscoder(int32_t encoding) : ZRTranscoder{}, encoding(encoding) {
    release = releaseTranscoder;
    convert = ::convert;
}

// previous_ is taken in the initializer, before kernelTable is overwritten.
BridgeKernel::BridgeKernel() : previous_(kernelTable) {
    installed = this;
    table.createPool = createPool;
    table.createJournal = createJournal;
    table.getScratchPool = getScratchPool;
    table.releaseScratchPool = releaseScratchPool;
    table.formatWide = formatWide;
    nls_.owner = this;
    nls_.createTranscoder = createTranscoder;
    nls_.getDefaultLocale = getDefaultLocale;
    table.nls = &nls_;
    // The transcoder service exposes this two-entry array, narrow first and wide second.
    pair_[0] = &narrow;
    pair_[1] = &wide;
    service_.transcoders = pair_;
    table.transcoders = &service_;
    defaultLocale.release = releaseLocale;
    // The default locale's info block points back at this kernel's table.
    defaultLocale.infoBlock.kernel = &table;
    defaultLocale.info = &defaultLocale.infoBlock;
    // Published last, so the table is complete before anyone can see it.
    kernelTable = &table;
}

// Restores the saved table and leaves the callbacks without a kernel.
BridgeKernel::~BridgeKernel() {
    kernelTable = previous_;
    installed = nullptr;
}

// Returns the first pool created under that name, or null when there is none.
TrackedPool* BridgeKernel::poolNamed(const std::string& name) {
    for (auto& pool : pools) {
        if (pool->name() == name) {
            return pool.get();
        }
    }
    return nullptr;
}

// The journal's entries are the formatting and printing callbacks; the kernel owns the journal.
FakeJournal* BridgeKernel::newJournal(ZRIODevice* device) {
    auto journal = std::make_unique<FakeJournal>();
    journal->owner = this;
    journal->device = device;
    journal->release = releaseJournal;
    journal->formatToWide = formatToWide;
    journal->print = print;
    journal->formatMessage = formatMessage;
    journal->printMessage = printMessage;
    journals.push_back(std::move(journal));
    return journals.back().get();
}

BridgeKernel* installedBridgeKernel() { return installed; }
