#include "stand_in_kernel.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform_codepage.h"

namespace {

// Top of a stack kept through previousCurrent_: each kernel saves the old value here and its
// destructor puts it back.
StandInKernel* currentKernel = nullptr;

// Dereferences without a check, so the entries that use it expect a StandInKernel to exist while
// they are called.
StandInKernel& kernel() { return *StandInKernel::current(); }

// --- pools -------------------------------------------------------------------

ZRPool* createPool(ZRHndl*, const ZRPoolDescriptor*, ZRJournal*, const char* name) {
    // A null name is stored as an empty string, which poolNamed("") can then find.
    StandInKernel& k = kernel();
    // When creation fails, nothing is recorded and no pool is added.
    if (k.failPoolCreation) {
        return nullptr;
    }
    k.pools.push_back(std::make_unique<RecordingPool>(name != nullptr ? name : ""));
    // The switch is copied once, at creation, so setting failNewPoolAllocations later affects only
    // pools created afterwards.
    k.pools.back()->failAllocations = k.failNewPoolAllocations;
    return k.pools.back()->pool();
}

// Every take hands out the same scratch pool.
ZRPool* getScratchPool(ZRHndl*) {
    StandInKernel& k = kernel();
    // With noScratchPool set, scratchTakes does not rise, so it counts only pools actually handed
    // out.
    if (k.noScratchPool) {
        return nullptr;
    }
    ++k.scratchTakes;
    return k.scratch.pool();
}

// Counts every release whatever pool is passed, so tests can compare scratchReleases with
// scratchTakes.
void releaseScratchPool(ZRHndl*, ZRPool*) { ++kernel().scratchReleases; }

// --- the national-language service ---------------------------------------------

StandInNls* asStandIn(ZRNls* nls) { return static_cast<StandInNls*>(nls); }

// Only the unit is looked up and the other two arguments are ignored; a unit absent from classes
// gets class 0.
uint32_t classify(ZRNls* nls, uint32_t unit, uint32_t, uint32_t) {
    StandInNls* self = asStandIn(nls);
    ++self->classifyCalls;
    auto found = self->classes.find(unit);
    return found == self->classes.end() ? 0 : found->second;
}

// The int32_t argument is ignored; code points missing from lower come back unchanged.
uint32_t mapCase(ZRNls* nls, uint32_t codePoint, int32_t) {
    StandInNls* self = asStandIn(nls);
    ++self->mapCaseCalls;
    auto found = self->lower.find(codePoint);
    return found == self->lower.end() ? codePoint : found->second;
}

// The whole struct is cleared first, so only codePoint and casePartner are ever nonzero, and the
// call always succeeds.
ZRStatus charInfo(ZRNls* nls, uint32_t codePoint, ZRCharInfo* info) {
    StandInNls* self = asStandIn(nls);
    ++self->charInfoCalls;
    *info = ZRCharInfo{};
    info->codePoint = codePoint;
    auto found = self->partners.find(codePoint);
    info->casePartner = found == self->partners.end() ? 0 : found->second;
    return ZR_OK;
}

// Each call makes a new transcoder owned by the kernel's transcoders vector, recording only the
// encoding.
ZRTranscoder* createTranscoder(ZRNls* nls, int32_t encoding, int32_t, void*) {
    StandInKernel* owner = asStandIn(nls)->owner;
    owner->transcoders.push_back(std::make_unique<StandInTranscoder>(encoding));
    return owner->transcoders.back().get();
}

ZRLocale* getDefaultLocale(ZRNls* nls) {
    StandInKernel* owner = asStandIn(nls)->owner;
    return owner->noDefaultLocale ? nullptr : &owner->defaultLocale;
}

// --- transcoding -------------------------------------------------------------

ZRStatus convert(ZRTranscoder* transcoder, const void* source, uint64_t sourceBytes, void* destination,
                 uint64_t capacityBytes, uint64_t* writtenBytes, ZRConversionState*) {
    // Reads the source as UTF-16 units; an odd trailing byte is dropped, so sourceBytes 5 gives
    // count 2.
    auto* self = static_cast<StandInTranscoder*>(transcoder);
    ++self->conversions;
    *writtenBytes = 0;
    if (self->failing) {
        return ZR_BAD_INPUT;
    }
    const auto* units = static_cast<const char16_t*>(source);
    const uint64_t count = sourceBytes / sizeof(char16_t);
    auto* out = static_cast<char*>(destination);
    uint64_t written = 0;
    bool lost = false;
    for (uint64_t i = 0; i < count; ++i) {
        // A high surrogate with a unit after it is taken as a pair. A high surrogate in the last
        // position is taken alone. In latin1 mode a pair always becomes one '?'.
        const uint64_t take = (units[i] >= 0xD800 && units[i] <= 0xDBFF && i + 1 < count) ? 2 : 1;
        std::string bytes;
        if (!self->latin1) {
            bytes = platform::wideToNarrow(units + i, take);
        } else if (take == 1 && units[i] <= 0xFF) {
            bytes.assign(1, static_cast<char>(units[i]));
        } else {
            bytes.assign(1, '?');
            lost = true;
        }
        // Output is all or nothing per character. For example, latin1 with capacity 2 and source
        // "abc": 'a' and 'b' fit, then 2+1>2 stops the loop with writtenBytes 2 and
        // ZR_OUTPUT_FULL, which then wins over any loss seen so far.
        if (written + bytes.size() > capacityBytes) {
            *writtenBytes = written;
            return ZR_OUTPUT_FULL;
        }
        std::memcpy(out + written, bytes.data(), bytes.size());
        written += bytes.size();
        // Steps past the low surrogate of a pair; the loop's own increment adds the other one.
        i += take - 1;
    }
    *writtenBytes = written;
    // Loss is reported only when the whole input fitted.
    return lost ? ZR_CONVERSION_LOSS : ZR_OK;
}

// Only counts; the kernel keeps ownership of the transcoder.
void releaseTranscoder(ZRTranscoder* transcoder) { ++static_cast<StandInTranscoder*>(transcoder)->releases; }

// --- locales -----------------------------------------------------------------

StandInLocale* asStandIn(ZRLocale* locale) { return static_cast<StandInLocale*>(locale); }

void releaseLocale(ZRLocale* locale) { ++asStandIn(locale)->releases; }

// Shared by all parse entries and overlapping formatNumber's fields, so flags and countOut
// describe whichever of these ran last.
void recordParse(StandInLocale* self, const void* text, uint64_t length, uint32_t flags, const void* valueOut,
                 const void* countOut) {
    self->text = text;
    self->length = length;
    self->flags = flags;
    self->valueOut = valueOut;
    self->countOut = countOut;
}

// The strict and lenient entries differ only in their counter; both store the canned parsedValue
// and parsedUnits whatever the text says.
ZRStatus parseInt32Strict(ZRLocale* locale, const char16_t* text, uint64_t units, uint32_t flags, int32_t* value,
                          uint64_t* consumed) {
    StandInLocale* self = asStandIn(locale);
    ++self->strictCalls;
    recordParse(self, text, units, flags, value, consumed);
    *value = self->parsedValue;
    *consumed = self->parsedUnits;
    return self->status;
}

ZRStatus parseInt32(ZRLocale* locale, const char16_t* text, uint64_t units, uint32_t flags, int32_t* value,
                    uint64_t* consumed) {
    StandInLocale* self = asStandIn(locale);
    ++self->lenientCalls;
    recordParse(self, text, units, flags, value, consumed);
    *value = self->parsedValue;
    *consumed = self->parsedUnits;
    return self->status;
}

// Unlike the int32 entries, this leaves the value and end outputs untouched and only records and
// returns status.
ZRStatus parseInt64(ZRLocale* locale, const char* text, uint64_t length, uint32_t flags, int64_t* value,
                    const char** end) {
    StandInLocale* self = asStandIn(locale);
    recordParse(self, text, length, flags, value, end);
    return self->status;
}

// Same as parseInt64: outputs are not written.
ZRStatus parseNumber(ZRLocale* locale, const char* text, uint64_t length, uint32_t flags, int64_t* value,
                     uint64_t* consumed) {
    StandInLocale* self = asStandIn(locale);
    recordParse(self, text, length, flags, value, consumed);
    return self->status;
}

// Writes nothing into the buffer or through written; the written pointer is kept in countOut for
// the test to compare.
ZRStatus formatNumber(ZRLocale* locale, int64_t value, int32_t minDigits, int32_t leftAlign, uint32_t flags,
                      char* buffer, uint64_t capacity, uint64_t* written) {
    StandInLocale* self = asStandIn(locale);
    self->number = value;
    self->minDigits = minDigits;
    self->leftAlign = leftAlign;
    self->flags = flags;
    self->buffer = buffer;
    self->capacity = capacity;
    self->countOut = written;
    return self->status;
}

// --- the wait service ----------------------------------------------------------

ZRStatus wait(ZRWaitService* service, int32_t count, ZREvent** handles, int32_t reserved, uint8_t flags,
              int32_t timeoutMs) {
    // Keeps only the last wait's arguments and returns the canned status.
    auto* self = static_cast<StandInWaitService*>(service);
    ++self->calls;
    self->count = count;
    self->handles = handles;
    self->reserved = reserved;
    self->flags = flags;
    self->timeoutMs = timeoutMs;
    return self->status;
}

// Returns serviceLookup, null unless the test sets it, whatever handles are asked for.
ZRWaitService* getService(ZRHndl*, int32_t count, ZREvent** handles, int32_t reserved) {
    StandInKernel& k = kernel();
    ++k.lookups;
    k.lookupCount = count;
    k.lookupHandles = handles;
    k.lookupReserved = reserved;
    return k.serviceLookup;
}

// --- formatting ----------------------------------------------------------------

// Stores the text when it fits, else the units it needs.
ZRStatus deliver(const StandInKernel& owner, const std::u16string& text, char16_t* buffer, uint64_t capacity,
                 uint64_t* units) {
    // Stubborn mode reports the current capacity as the size needed, so a caller that retries with
    // the reported size never succeeds: capacity 64 gives units 64 and ZR_RETRY_LARGER again.
    if (owner.stubborn) {
        *units = capacity;
        return ZR_RETRY_LARGER;
    }
    // A text exactly as long as the capacity fits, because no terminator is written. A 10-unit
    // text with capacity 8 sets units to 10 and copies nothing.
    if (text.size() > capacity) {
        *units = text.size();
        return ZR_RETRY_LARGER;
    }
    std::memcpy(buffer, text.data(), text.size() * sizeof(char16_t));
    *units = text.size();
    return ZR_OK;
}

// Only "%s" is expanded, each consuming one narrow const char* argument. Other '%' characters,
// including a lone one at the end, are copied. "open %s" with "a.txt" gives "open a.txt".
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

// formatUnits 0 means the format is null-terminated. The format is narrowed and run through
// vsnprintf twice: first on a va_copy to measure, then on args to write. The copy is needed
// because a va_list cannot be reused after being consumed.
std::u16string printfWide(const char16_t* format, uint64_t formatUnits, va_list args) {
    const std::string narrowFormat =
        formatUnits != 0 ? platform::wideToNarrow(format, formatUnits) : platform::wideToNarrow(format);
    va_list sizing;
    va_copy(sizing, args);
    const int size = std::vsnprintf(nullptr, 0, narrowFormat.c_str(), sizing);
    va_end(sizing);
    // A negative size from an invalid format yields an empty text. The second call gets size+1 so
    // the terminator lands in the string's own trailing slot.
    std::string text(size > 0 ? size : 0, '\0');
    std::vsnprintf(text.data(), text.size() + 1, narrowFormat.c_str(), args);
    return platform::narrowToWide(text.data(), text.size());
}

StandInJournal* asStandIn(ZRJournal* journal) { return static_cast<StandInJournal*>(journal); }

// The capacity is recorded before the lookup, so calls with unknown codes also appear in
// messageCapacities; those return kUnknownCode without setting units.
ZRStatus formatMessage(ZRJournal* journal, uint32_t code, char16_t* buffer, uint64_t capacity, uint64_t* units,
                       va_list args) {
    StandInKernel& owner = *asStandIn(journal)->owner;
    owner.messageCapacities.push_back(capacity);
    const auto found = owner.messages.find(code);
    if (found == owner.messages.end()) {
        return StandInKernel::kUnknownCode;
    }
    return deliver(owner, expandMessage(found->second, args), buffer, capacity, units);
}

// Unlike formatMessage, nothing is recorded here.
ZRStatus formatToWide(ZRJournal* journal, const char16_t* format, uint64_t formatUnits, char16_t* buffer,
                      uint64_t capacity, uint64_t* units, va_list args) {
    return deliver(*asStandIn(journal)->owner, printfWide(format, formatUnits, args), buffer, capacity, units);
}

// Returns whatever the device's write gives; a journal made without a device cannot print.
ZRStatus print(ZRJournal* journal, int32_t level, const char16_t* format, uint64_t formatUnits, va_list args) {
    StandInJournal* self = asStandIn(journal);
    const std::u16string text = printfWide(format, formatUnits, args);
    return self->device->write(self->device, text.data(), static_cast<int64_t>(text.size()), level);
}

// An unknown code returns before anything reaches the device.
ZRStatus printMessage(ZRJournal* journal, int32_t level, uint32_t code, va_list args) {
    StandInJournal* self = asStandIn(journal);
    const auto found = self->owner->messages.find(code);
    if (found == self->owner->messages.end()) {
        return StandInKernel::kUnknownCode;
    }
    const std::u16string text = expandMessage(found->second, args);
    return self->device->write(self->device, text.data(), static_cast<int64_t>(text.size()), level);
}

void releaseJournal(ZRJournal* journal) { ++asStandIn(journal)->releases; }

// Requires a non-null descriptor; only its device and locale are kept, and the parent journal and
// name are ignored.
ZRJournal* createJournal(ZRHndl*, const ZRJournalDescriptor* descriptor, ZRJournal*, const char*) {
    StandInKernel& k = kernel();
    if (k.failJournalCreation) {
        return nullptr;
    }
    StandInJournal* journal = k.newJournal(descriptor->device);
    journal->locale = descriptor->locale;
    return journal;
}

// Records capacity and context locale on every call, including those that ask for more room.
// needed gets the unit count in both outcomes, so in stubborn mode it equals capacity.
ZRStatus formatWide(ZRHndl*, ZRFormatContext* context, const char16_t* format, uint64_t formatUnits,
                    char16_t* buffer, uint64_t capacity, int64_t* needed, int32_t, va_list args) {
    StandInKernel& k = kernel();
    k.wideCapacities.push_back(capacity);
    k.wideLocales.push_back(context->locale);
    uint64_t units = 0;
    const ZRStatus status = deliver(k, printfWide(format, formatUnits, args), buffer, capacity, &units);
    *needed = static_cast<int64_t>(units);
    return status;
}

// --- threads, control, options ---------------------------------------------------

int32_t attachThread(ZRHndl*, ZRThreadContext*, int32_t, const char* name) {
    // The thread name is recorded even when the attach fails.
    StandInKernel& k = kernel();
    k.threadName = name != nullptr ? name : "";
    // Failure returns 0 without counting, so attached() reflects only successful attaches.
    if (k.failAttach) {
        return 0;
    }
    ++k.attaches;
    return 1;
}

// Counts unconditionally, so a detach without a successful attach can make attached() false early.
void detachThread(ZRHndl*, ZRThreadContext*) { ++kernel().detaches; }

// Snapshots attached() at the moment of the call, so tests can check the caller attached before
// issuing control; the status defaults to ZR_MISUSE.
ZRStatus control(int32_t command, int32_t argument, uint32_t flags) {
    StandInKernel& k = kernel();
    ++k.controlCalls;
    k.controlCommand = command;
    k.controlArgument = argument;
    k.controlFlags = flags;
    k.attachedAtControl = k.attached();
    return k.controlStatus;
}

// The key is built from exactly units characters, so the name need not be terminated. The pointer
// returned points into the map and stays valid while the map is unchanged.
const std::string* textOption(const char16_t* name, uint64_t units) {
    const auto& options = kernel().textOptions;
    const auto found = options.find(std::u16string(name, units));
    return found == options.end() ? nullptr : &found->second;
}

int32_t optionExists(ZRHndl*, const char16_t* name, uint64_t units) {
    return textOption(name, units) != nullptr ? 1 : 0;
}

// Only text options are served; a missing name or another kind gives ZR_BAD_INPUT.
ZRStatus getOption(ZRHndl*, const char16_t* name, uint64_t units, int32_t kind, void* value,
                   uint64_t* lengthBytes) {
    const std::string* text = textOption(name, units);
    if (text == nullptr || kind != ZR_OPTION_TEXT) {
        return ZR_BAD_INPUT;
    }
    // Lengths are in bytes with no terminator: value "abc" needs 6, so *lengthBytes 4 becomes 6
    // with ZR_RETRY_LARGER.
    const uint64_t needed = text->size() * sizeof(char16_t);
    if (needed > *lengthBytes) {
        *lengthBytes = needed;
        return ZR_RETRY_LARGER;
    }
    auto* out = static_cast<char16_t*>(value);
    for (size_t i = 0; i < text->size(); ++i) {
        // Each byte is zero-extended, not decoded, so bytes 0x80 to 0xFF become U+0080 to U+00FF.
        out[i] = static_cast<unsigned char>((*text)[i]);
    }
    *lengthBytes = needed;
    return ZR_OK;
}

// --- logging, extensions, shutdown ---------------------------------------------------

int32_t isConfigured(ZRLogging*) { return kernel().loggingConfigured ? 1 : 0; }

// Requires a non-null block; its file name is taken by its unit count, not by a terminator.
ZRStatus loadConfiguration(ZRLogging*, const ZRLogConfigBlock* block) {
    StandInKernel& k = kernel();
    ++k.logLoads;
    // Records whether a thread was attached when the configuration was loaded.
    k.attachedAtLogLoad = k.attached();
    k.logFileUnits = block->fileNameUnits;
    k.logFile.assign(block->fileName, block->fileNameUnits);
    return k.logLoadStatus;
}

// Every load returns the kernel's single extension object, whatever the name.
ZRExtension* loadExtension(ZRHndl*, const char16_t* name, uint64_t units, ZRJournal*) {
    StandInKernel& k = kernel();
    ++k.extensionLoads;
    k.extensionUnits = units;
    k.extensionName.assign(name, units);
    return &k.extension;
}

// The install callback is called with null before restoredAtShutdown is set, then libraryHandle is
// handed back and ZR_OK returned. The table is only recorded; installedInto_ is left to the
// destructor.
ZRStatus shutdown(ZRHndl* table, ZRInstallCallback install, void** libraryHandle) {
    StandInKernel& k = kernel();
    ++k.shutdowns;
    k.tableAtShutdown = table;
    install(nullptr);
    k.restoredAtShutdown = true;
    *libraryHandle = k.libraryHandle;
    return ZR_OK;
}

}  // namespace

// --- the objects ---------------------------------------------------------------------

StandInLocale::StandInLocale() : ZRLocale{} {
    // info points at this locale's own infoBlock, whose kernel stays null unless a StandInKernel
    // sets it for its defaultLocale. The "::" picks the file's free functions over the same-named
    // members.
    this->release = releaseLocale;
    this->info = &infoBlock;
    this->parseInt32Strict = ::parseInt32Strict;
    this->parseInt32 = ::parseInt32;
    this->parseInt64 = ::parseInt64;
    this->parseNumber = ::parseNumber;
    this->formatNumber = ::formatNumber;
}

StandInWaitService::StandInWaitService() : ZRWaitService{} { this->wait = ::wait; }

// Only release and convert are set; the rest of the frame stays zeroed.
StandInTranscoder::StandInTranscoder(int32_t encoding) : ZRTranscoder{}, encoding(encoding) {
    this->release = releaseTranscoder;
    this->convert = ::convert;
}

// A null device is allowed here, but print and printMessage then cannot write.
StandInJournal::StandInJournal(StandInKernel* owner, ZRIODevice* device)
    : ZRJournal{}, owner(owner), device(device) {
    this->release = releaseJournal;
    this->formatToWide = ::formatToWide;
    this->print = ::print;
    this->formatMessage = ::formatMessage;
    this->printMessage = ::printMessage;
}

StandInNls::StandInNls(StandInKernel* owner) : ZRNls{}, owner(owner) {
    this->classify = ::classify;
    this->mapCase = ::mapCase;
    this->charInfo = ::charInfo;
    this->createTranscoder = ::createTranscoder;
    this->getDefaultLocale = ::getDefaultLocale;
}

// --- the kernel ----------------------------------------------------------------------

StandInKernel::StandInKernel(ZRHndl** installInto) : installedInto_(installInto), previousCurrent_(currentKernel) {
    // The kernel becomes current before the table is wired, so entries that use currentKernel act
    // for it from then on.
    currentKernel = this;
    table.createPool = createPool;
    table.getScratchPool = getScratchPool;
    table.releaseScratchPool = releaseScratchPool;
    table.createJournal = createJournal;
    table.formatWide = formatWide;
    table.getService = getService;
    table.attachThread = attachThread;
    table.detachThread = detachThread;
    table.control = control;
    table.optionExists = optionExists;
    table.getOption = getOption;
    table.loadExtension = loadExtension;
    table.shutdown = shutdown;
    table.nls = &nls;
    // The pair lists narrow first, then wide, and service_ points at this member array; copying is
    // deleted so those inner pointers stay valid.
    pair_[0] = &narrow;
    pair_[1] = &wide;
    service_.transcoders = pair_;
    table.transcoders = &service_;
    logging_.isConfigured = isConfigured;
    logging_.loadConfiguration = loadConfiguration;
    table.logging = &logging_;
    table.extensionFlag = &extensionFlag;
    // Lets the default locale's info lead back to this kernel's table.
    defaultLocale.infoBlock.kernel = &table;
    // The previous table is saved before being overwritten, so the destructor can put it back.
    if (installedInto_ != nullptr) {
        previousTable_ = *installedInto_;
        *installedInto_ = &table;
    }
}

// Undoes the constructor: restores the table slot, then the previous current kernel.
StandInKernel::~StandInKernel() {
    if (installedInto_ != nullptr) {
        *installedInto_ = previousTable_;
    }
    currentKernel = previousCurrent_;
}

StandInKernel* StandInKernel::current() { return currentKernel; }

// Returns the first pool with that name in creation order, or null.
RecordingPool* StandInKernel::poolNamed(const std::string& name) {
    for (auto& pool : pools) {
        if (pool->name() == name) {
            return pool.get();
        }
    }
    return nullptr;
}

// Each journal sits in its own heap object, so the pointer returned stays valid when the vector
// grows.
StandInJournal* StandInKernel::newJournal(ZRIODevice* device) {
    journals.push_back(std::make_unique<StandInJournal>(this, device));
    return journals.back().get();
}
