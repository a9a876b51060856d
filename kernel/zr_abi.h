// The binary interface between the module and the ZR kernel.
//
// The module knows the kernel only through the function table `ZRHndl` that
// the kernel hands over at boot, through the objects whose operations sit in
// their own first slots, and through the records that cross in either
// direction.  This header is the one place where those entries and layouts
// are written down; the module, the development kernel and the tests all
// include it, and the static_asserts keep the offsets honest.
//
// Conventions of the kernel:
//  - a table or object is an array of pointer-size slots counted from 0;
//    operations take the table (or the object) first;
//  - slot 2 of every object releases it;
//  - statuses are 32-bit, 0 is success;
//  - text inside the kernel is UTF-16 (char16_t here); narrow text is UTF-8.
//
// Where the kernel leaves an entry number open, the number chosen here is
// marked "(fixed here)".  Later code must use these and never invent others.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <tuple>

// One member of a record as the record's list of members names it (the
// lists stand beside the client's records below).  The lists let code that
// must treat every member of a record, such as the check that two decoders
// made the same records, walk them instead of naming each by hand; the
// static_assert under each list fails to compile while a member is missing.
//   count: for a pointer to an array, the member that counts it
//   type:  for a member read by type, the member that gives the type
template <typename Record, typename Type, typename Count = int64_t>
struct ZRMember {
    const char* name;
    Type Record::*pointer;
    size_t offset;
    size_t size;
    Count Record::*count = nullptr;
    int32_t Record::*type = nullptr;
};

#define ZR_MEMBER(Record, name) \
    ZRMember<Record, decltype(Record::name)>{#name, &Record::name, offsetof(Record, name), sizeof(Record::name)}
#define ZR_COUNTED_MEMBER(Record, name, counter)                                                                  \
    ZRMember<Record, decltype(Record::name), decltype(Record::counter)>{#name, &Record::name,                     \
                                                                         offsetof(Record, name),                  \
                                                                         sizeof(Record::name), &Record::counter}
#define ZR_TYPED_MEMBER(Record, name, counter, typeMember)                                                        \
    ZRMember<Record, decltype(Record::name), decltype(Record::counter)>{                                          \
        #name, &Record::name, offsetof(Record, name), sizeof(Record::name), &Record::counter, &Record::typeMember}

// True when the members, in their order, cover every byte of the record,
// reserved ones included, each starting where the one before it ends: a
// member left out leaves a gap, one named twice an overlap.
template <typename Record, typename... Members>
constexpr bool zrMembersCoverRecord(const std::tuple<Members...>& members) {
    size_t end = 0;
    bool adjoining = true;
    std::apply([&](const auto&... member) { ((adjoining = adjoining && member.offset == end, end += member.size), ...); },
               members);
    return adjoining && end == sizeof(Record);
}

extern "C" {

using ZRStatus = uint32_t;

// ---------------------------------------------------------------------------
// Status codes the module produces or acts on.
// ---------------------------------------------------------------------------
enum : ZRStatus {
    ZR_OK = 0,
    ZR_NO_MEMORY = 0x803fc002,
    ZR_BAD_INPUT = 0x803fc003,           // bad input or buffer too small
    ZR_NO_SERVICE = 0x803fc009,          // no kernel or no service
    ZR_RETRY_LARGER = 0x803fc0c9,        // grow the buffer to the stored length and call again
    ZR_NO_NLS = 0x803fc32b,
    ZR_OUTPUT_FULL = 0x803fe807,         // the text so far stays
    ZR_INVALID_UTF8 = 0x803fe808,
    ZR_CONVERSION_LOSS = 0x803fe813,     // taken as success
    ZR_TRUNCATED_UTF8 = 0x803fe814,
    ZR_LOCALE_REFUSED = 0x803fe819,
    ZR_BAD_ALIGNMENT = 0x803fe835,
    ZR_MISUSE = 0x803fc0ff,              // an entry the kernel does not serve was called (fixed here)
};

struct ZRHndl;
struct ZRPool;
struct ZRJournal;
struct ZRNls;
struct ZRLocale;
struct ZRTranscoder;
struct ZRTranscoderService;
struct ZRLogging;
struct ZREvent;
struct ZRWaitService;
struct ZRIODevice;
struct ZRExtension;
struct ZRBootBlock;

// A slot that carries nothing for the module.  Kept as a pointer so that every
// slot is 8 bytes and the offsets follow from the index.
using ZRSlot = void*;

#define ZR_SLOT_RANGE(first, next) ZRSlot reserved_##first[(next) - (first)]

// ---------------------------------------------------------------------------
// Crossing records of the kernel core.
// ---------------------------------------------------------------------------

// Descriptor of `ZRHndl.createJournal`: zero but for the device and the locale.
struct ZRJournalDescriptor {
    ZRIODevice* device;     // 0
    uint8_t reserved_8[16];
    ZRLocale* locale;       // 24
    uint8_t reserved_32[56];
};
static_assert(sizeof(ZRJournalDescriptor) == 88);
static_assert(offsetof(ZRJournalDescriptor, locale) == 24);

// Descriptor of `ZRHndl.createPool`: 24 zero bytes.
struct ZRPoolDescriptor {
    uint8_t reserved[24];
};
static_assert(sizeof(ZRPoolDescriptor) == 24);

// Descriptor of `ZRHndl.createEvent`: 32 zero bytes.
struct ZREventDescriptor {
    uint8_t reserved[32];
};
static_assert(sizeof(ZREventDescriptor) == 32);

// Context of `ZRHndl.attachThread` / `detachThread`: 16 bytes, zero on entry.
struct ZRThreadContext {
    uint64_t word[2];
};
static_assert(sizeof(ZRThreadContext) == 16);

// Context of `ZRHndl.formatWide`: the locale (or null), then 8 zero bytes.
struct ZRFormatContext {
    ZRLocale* locale;
    uint64_t reserved;
};
static_assert(sizeof(ZRFormatContext) == 16);

// State of `ZRTranscoder.convert`: 64 bytes, zero for a fresh conversion.
// When a conversion ends with ZR_OUTPUT_FULL, the transcoder leaves in it
// the bytes the whole conversion would have needed (fixed here).
struct ZRConversionState {
    uint64_t neededBytes;   // 0
    uint8_t reserved_8[56];
};
static_assert(sizeof(ZRConversionState) == 64);
static_assert(offsetof(ZRConversionState, neededBytes) == 0);

// Block of `ZRLogging.loadConfiguration`: 96 bytes, zero but for the UTF-16
// file name (second field) and its length in units (third field).
struct ZRLogConfigBlock {
    uint64_t reserved_0;
    const char16_t* fileName;  // 8
    uint64_t fileNameUnits;    // 16
    uint8_t reserved_24[72];
};
static_assert(sizeof(ZRLogConfigBlock) == 96);
static_assert(offsetof(ZRLogConfigBlock, fileName) == 8);
static_assert(offsetof(ZRLogConfigBlock, fileNameUnits) == 16);

// Character information of `ZRNls` entry 30 (record fixed here).
struct ZRCharInfo {
    uint32_t codePoint;
    uint32_t classMask;     // the class bits of the character
    uint32_t upperCase;     // simple upper-case mapping, 0 when none
    uint32_t lowerCase;     // simple lower-case mapping, 0 when none
    uint32_t casePartner;   // the form case-insensitive comparison folds to, 0 when none
    uint32_t reserved;
};
static_assert(sizeof(ZRCharInfo) == 24);
static_assert(offsetof(ZRCharInfo, casePartner) == 16);

// Character class bits of `ZRNls.classify` and of the ASCII table.
enum : uint32_t {
    ZR_CLASS_UPPER = 0x1,
    ZR_CLASS_LOWER = 0x2,
    ZR_CLASS_DIGIT = 0x40,
    ZR_CLASS_SPACE = 0x200,
    ZR_CLASS_WHITE_CONTROL = 0x800,
    ZR_CLASS_CONTROL = 0x1000,
    ZR_CLASS_CONNECTOR = 0x80000,
    ZR_CLASS_DASH = 0x100000,
    ZR_CLASS_OPEN = 0x200000,
    ZR_CLASS_CLOSE = 0x400000,
    ZR_CLASS_PUNCT_OTHER = 0x2000000,
    ZR_CLASS_MATH = 0x4000000,
    ZR_CLASS_CURRENCY = 0x8000000,
    ZR_CLASS_MODIFIER = 0x10000000,
    ZR_CLASS_HEX_LETTER = 0x40000000,
};

// ---------------------------------------------------------------------------
// Kernel objects.  Each is an array of slots; the named members sit at the
// slot index written beside them.
// ---------------------------------------------------------------------------

struct ZRPool {
    ZR_SLOT_RANGE(0, 2);
    void (*destroy)(ZRPool* pool);                                    // 2
    void* (*alloc)(ZRPool* pool, uint64_t size, uint32_t flags);      // 3
    void (*free)(ZRPool* pool, void* block);                          // 4
    ZR_SLOT_RANGE(5, 8);
    void (*reset)(ZRPool* pool);                                      // 8
};
static_assert(offsetof(ZRPool, destroy) == 2 * 8);
static_assert(offsetof(ZRPool, alloc) == 3 * 8);
static_assert(offsetof(ZRPool, free) == 4 * 8);
static_assert(offsetof(ZRPool, reset) == 8 * 8);

// Flag of `ZRPool.alloc`: the block comes back zero-filled.
constexpr uint32_t ZR_ALLOC_ZERO = 0x80000000u;

struct ZRJournal {
    ZR_SLOT_RANGE(0, 2);
    void (*release)(ZRJournal* journal);                                          // 2
    ZRStatus (*flush)(ZRJournal* journal);                                        // 3
    ZRStatus (*formatToWide)(ZRJournal* journal, const char16_t* format, uint64_t formatUnits,
                             char16_t* buffer, uint64_t capacityUnits, uint64_t* lengthUnits,
                             va_list args);                                       // 4
    ZRStatus (*print)(ZRJournal* journal, int32_t level, const char16_t* format,
                      uint64_t formatUnits, va_list args);                        // 5
    ZRStatus (*formatMessage)(ZRJournal* journal, uint32_t code, char16_t* buffer,
                              uint64_t capacityUnits, uint64_t* lengthUnits,
                              va_list args);                                      // 6
    ZRStatus (*printMessage)(ZRJournal* journal, int32_t level, uint32_t code,
                             va_list args);                                       // 7
};
static_assert(offsetof(ZRJournal, release) == 2 * 8);
static_assert(offsetof(ZRJournal, printMessage) == 7 * 8);

struct ZRTranscoder {
    ZR_SLOT_RANGE(0, 2);
    void (*release)(ZRTranscoder* transcoder);                                    // 2
    ZR_SLOT_RANGE(3, 4);
    ZRStatus (*convert)(ZRTranscoder* transcoder, const void* source, uint64_t sourceBytes,
                        void* destination, uint64_t capacityBytes, uint64_t* writtenBytes,
                        ZRConversionState* state);                                // 4
};
static_assert(offsetof(ZRTranscoder, convert) == 4 * 8);

// The number of the kernel's narrow encoding (UTF-8), as `ZRNls.createTranscoder`
// and the option "ZRNLS.GEF_SESSION_CEI" take it.
constexpr int32_t ZR_ENCODING_UTF8 = 20;

// Data slot 35 of `ZRHndl`: slot 14 points to the two transcoders.
struct ZRTranscoderService {
    ZR_SLOT_RANGE(0, 14);
    ZRTranscoder** transcoders;   // 14: [0] UTF-16 to narrow, [1] narrow to UTF-16
};
static_assert(offsetof(ZRTranscoderService, transcoders) == 14 * 8);

struct ZRLocaleInfo;   // the block that slot 3 of a locale points to

struct ZRLocale {
    ZR_SLOT_RANGE(0, 2);
    void (*release)(ZRLocale* locale);                                            // 2
    ZRLocaleInfo* info;                                                           // 3
    ZR_SLOT_RANGE(4, 49);
    ZRStatus (*parseInt32Strict)(ZRLocale* locale, const char16_t* text, uint64_t units,
                                 uint32_t flags, int32_t* value, uint64_t* consumed);  // 49
    ZRStatus (*parseInt32)(ZRLocale* locale, const char16_t* text, uint64_t units,
                           uint32_t flags, int32_t* value, uint64_t* consumed);        // 50
    ZR_SLOT_RANGE(51, 65);
    ZRStatus (*parseInt64)(ZRLocale* locale, const char* text, uint64_t length,
                           uint32_t flags, int64_t* value, const char** end);          // 65
    ZR_SLOT_RANGE(66, 68);
    ZRStatus (*formatNumber)(ZRLocale* locale, int64_t value, int32_t minDigits,
                             int32_t leftAlign, uint32_t flags, char* buffer,
                             uint64_t capacity, uint64_t* written);                    // 68
    ZR_SLOT_RANGE(69, 70);
    ZRStatus (*parseNumber)(ZRLocale* locale, const char* text, uint64_t length,
                            uint32_t flags, int64_t* value, uint64_t* consumed);       // 70
};
static_assert(offsetof(ZRLocale, info) == 3 * 8);
static_assert(offsetof(ZRLocale, parseInt32Strict) == 49 * 8);
static_assert(offsetof(ZRLocale, parseInt32) == 50 * 8);
static_assert(offsetof(ZRLocale, parseInt64) == 65 * 8);
static_assert(offsetof(ZRLocale, formatNumber) == 68 * 8);
static_assert(offsetof(ZRLocale, parseNumber) == 70 * 8);

// Flag of `ZRLocale.parseInt64` used by the client: the whole text must be a number.
constexpr uint32_t ZR_PARSE_WHOLE_TEXT = 0x2000;

struct ZRLocaleInfo {
    ZR_SLOT_RANGE(0, 5);
    ZRHndl* kernel;                                                               // 5
};
static_assert(offsetof(ZRLocaleInfo, kernel) == 5 * 8);

struct ZRNls {
    ZR_SLOT_RANGE(0, 16);
    ZRTranscoder* (*createTranscoder)(ZRNls* nls, int32_t encoding, int32_t flags,
                                      void* reserved);                            // 16
    ZR_SLOT_RANGE(17, 30);
    ZRStatus (*charInfo)(ZRNls* nls, uint32_t codePoint, ZRCharInfo* info);      // 30 (record fixed here)
    uint32_t (*mapCaseUpper)(ZRNls* nls, uint32_t codePoint, int32_t mode);      // 31
    uint32_t (*mapCase)(ZRNls* nls, uint32_t codePoint, int32_t mode);           // 32: to lower case
    ZRLocale* (*getLocale)(ZRNls* nls, const char16_t* name, uint64_t units);    // 33
    ZR_SLOT_RANGE(34, 106);
    // Gives the unit's class bits (at least those in mask); callers test them against mask.
    uint32_t (*classify)(ZRNls* nls, uint32_t unit, uint32_t mask, uint32_t unitAgain);  // 106
    ZR_SLOT_RANGE(107, 124);
    ZRLocale* (*getDefaultLocale)(ZRNls* nls);                                    // 124
};
static_assert(offsetof(ZRNls, createTranscoder) == 16 * 8);
static_assert(offsetof(ZRNls, charInfo) == 30 * 8);
static_assert(offsetof(ZRNls, mapCase) == 32 * 8);
static_assert(offsetof(ZRNls, getLocale) == 33 * 8);
static_assert(offsetof(ZRNls, classify) == 106 * 8);
static_assert(offsetof(ZRNls, getDefaultLocale) == 124 * 8);

struct ZRLogging {
    ZR_SLOT_RANGE(0, 9);
    ZRStatus (*loadConfiguration)(ZRLogging* logging, const ZRLogConfigBlock* block);  // 9
    ZR_SLOT_RANGE(10, 28);
    int32_t (*isConfigured)(ZRLogging* logging);                                  // 28
};
static_assert(offsetof(ZRLogging, loadConfiguration) == 9 * 8);
static_assert(offsetof(ZRLogging, isConfigured) == 28 * 8);

struct ZREvent {
    ZR_SLOT_RANGE(0, 2);
    void (*release)(ZREvent* event);                                              // 2
    ZR_SLOT_RANGE(3, 4);
    ZRStatus (*reset)(ZREvent* event);                                            // 4
    ZR_SLOT_RANGE(5, 6);
    int32_t (*poll)(ZREvent* event, uint32_t* state);                             // 6: nonzero when signalled
};
static_assert(offsetof(ZREvent, reset) == 4 * 8);
static_assert(offsetof(ZREvent, poll) == 6 * 8);

// The wait-for-any service: slot 14 waits until one of the handles is
// signalled or the time-out (milliseconds, negative: forever) runs out.
// The status is 0 when a handle was signalled, ZR_WAIT_TIMEOUT when none was.
struct ZRWaitService {
    ZR_SLOT_RANGE(0, 14);
    ZRStatus (*wait)(ZRWaitService* service, int32_t count, ZREvent** handles, int32_t reserved,
                     uint8_t flags, int32_t timeoutMs);                          // 14
};
static_assert(offsetof(ZRWaitService, wait) == 14 * 8);

// Status of a wait whose time-out ran out before any handle was signalled (fixed here).
constexpr ZRStatus ZR_WAIT_TIMEOUT = 0x803fc102;

// An extension object as `ZRHndl.loadExtension` gives it.  Extensions extend
// this frame with their own entries (see the extension section below).
struct ZRExtension {
    ZR_SLOT_RANGE(0, 2);
    void (*release)(ZRExtension* extension);                                      // 2
    ZR_SLOT_RANGE(3, 10);
    void* (*createInstance)(ZRExtension* extension, const void* descriptor32,
                            ZRJournal* journal);                                  // 10
};
static_assert(offsetof(ZRExtension, release) == 2 * 8);
static_assert(offsetof(ZRExtension, createInstance) == 10 * 8);

// The output device that the module makes and the kernel writes through.
struct ZRIODevice {
    uint32_t tag;                                                                 // 0: 'n','e','v','o'
    uint32_t reserved_4;
    ZRSlot reserved_8;
    ZRStatus (*close)(ZRIODevice* device);                                        // 16: entry 2
    ZRStatus (*idle)();                                                           // 24: entry 3
    ZRSlot reserved_32[2];
    ZRSlot entry6;                                                                // 48: entry 6, null
    ZRStatus (*write)(ZRIODevice* device, const char16_t* text, int64_t units,
                      int32_t level);                                             // 56: entry 7
    ZRSlot reserved_64[6];
    ZRTranscoder* transcoder;                                                     // 112
    ZRPool* pool;                                                                 // 120
};
static_assert(sizeof(ZRIODevice) == 128);
static_assert(offsetof(ZRIODevice, close) == 16);
static_assert(offsetof(ZRIODevice, idle) == 24);
static_assert(offsetof(ZRIODevice, entry6) == 48);
static_assert(offsetof(ZRIODevice, write) == 56);
static_assert(offsetof(ZRIODevice, transcoder) == 112);
static_assert(offsetof(ZRIODevice, pool) == 120);

constexpr uint32_t ZR_IODEVICE_TAG = 0x6f76656e;
// Journal level of an error line.
constexpr int32_t ZR_LEVEL_NOTE = 0;
constexpr int32_t ZR_LEVEL_ERROR = 4;

// ---------------------------------------------------------------------------
// The kernel table.
// ---------------------------------------------------------------------------

using ZRInstallCallback = int32_t (*)(ZRHndl* table);
using ZRProtectedFunction = ZRStatus (*)(void* argumentBlock);

constexpr int ZR_KERNEL_TABLE_ENTRIES = 630;

struct ZRHndl {
    ZR_SLOT_RANGE(0, 2);
    ZREvent* (*createEvent)(ZRHndl* kernel, const ZREventDescriptor* descriptor,
                            ZRJournal* journal, const char* name);                // 2
    ZR_SLOT_RANGE(3, 5);
    ZRJournal* (*createJournal)(ZRHndl* kernel, const ZRJournalDescriptor* descriptor,
                                ZRJournal* parent, const char* name);             // 5
    ZRPool* (*createPool)(ZRHndl* kernel, const ZRPoolDescriptor* descriptor,
                          ZRJournal* parent, const char* name);                   // 6
    ZR_SLOT_RANGE(7, 9);
    ZRExtension* (*loadExtension)(ZRHndl* kernel, const char16_t* name, uint64_t units,
                                  ZRJournal* journal);                            // 9
    ZR_SLOT_RANGE(10, 11);
    ZRWaitService* (*getService)(ZRHndl* kernel, int32_t count, ZREvent** handles,
                                 int32_t reserved);                               // 11
    ZR_SLOT_RANGE(12, 13);
    int32_t (*optionExists)(ZRHndl* kernel, const char16_t* name, uint64_t units);  // 13
    ZRStatus (*getOption)(ZRHndl* kernel, const char16_t* name, uint64_t units, int32_t kind,
                          void* value, uint64_t* lengthBytes);                    // 14
    ZRStatus (*setOption)(ZRHndl* kernel, const char16_t* name, uint64_t units, int32_t reserved,
                          int32_t kind, const void* value, uint64_t lengthBytes,
                          int32_t reserved2, int32_t reserved3);                  // 15
    ZR_SLOT_RANGE(16, 22);
    int32_t (*attachThread)(ZRHndl* kernel, ZRThreadContext* context, int32_t reserved,
                            const char* threadName);                              // 22
    void (*detachThread)(ZRHndl* kernel, ZRThreadContext* context);               // 23
    ZR_SLOT_RANGE(24, 27);
    ZRNls* nls;                                                                   // 27 (data)
    ZR_SLOT_RANGE(28, 31);
    ZRLogging* logging;                                                           // 31 (data)
    ZRStatus (*callProtected)(ZRHndl* kernel, ZRProtectedFunction function, void* argumentBlock,
                              ZRStatus* result, int32_t reserved, ZRJournal* journal);  // 32
    ZRStatus (*control)(int32_t command, int32_t argument, uint32_t flags);      // 33 (no table argument)
    ZR_SLOT_RANGE(34, 35);
    ZRTranscoderService* transcoders;                                             // 35 (data)
    ZR_SLOT_RANGE(36, 43);
    int32_t* extensionFlag;                                                       // 43 (data)
    ZR_SLOT_RANGE(44, 45);
    void (*freeMemory)(void* block);                                              // 45 (no table argument)
    ZRPool* (*getScratchPool)(ZRHndl* kernel);                                    // 46
    void (*releaseScratchPool)(ZRHndl* kernel, ZRPool* pool);                     // 47
    // The message source: the text of a code as the kernel's message tables
    // keep it, unformatted, and the kernel's to keep.  The narrow form is
    // NUL-terminated and there only where the kernel keeps one; the UTF-16
    // form is not terminated.  ZR_TEXT_NOT_FOUND when there is no such form.
    ZRStatus (*messageText)(ZRHndl* kernel, uint32_t code, const char** text,
                            uint64_t* length);                                    // 48 (fixed here)
    ZRStatus (*messageTextWide)(ZRHndl* kernel, uint32_t code, const char16_t** text,
                                uint64_t* units);                                 // 49 (fixed here)
    ZR_SLOT_RANGE(50, 180);
    ZRWaitService* defaultService;                                                // 180 (data)
    ZR_SLOT_RANGE(181, 231);
    ZRStatus (*formatWide)(ZRHndl* kernel, ZRFormatContext* context, const char16_t* format,
                           uint64_t formatUnits, char16_t* buffer, uint64_t capacityUnits,
                           int64_t* neededUnits, int32_t reserved, va_list args);  // 231
    ZR_SLOT_RANGE(232, 629);
    ZRStatus (*shutdown)(ZRHndl* kernel, ZRInstallCallback install, void** libraryHandle);  // 629
};
static_assert(sizeof(ZRHndl) == ZR_KERNEL_TABLE_ENTRIES * 8);
static_assert(offsetof(ZRHndl, createEvent) == 2 * 8);
static_assert(offsetof(ZRHndl, createJournal) == 5 * 8);
static_assert(offsetof(ZRHndl, createPool) == 6 * 8);
static_assert(offsetof(ZRHndl, loadExtension) == 9 * 8);
static_assert(offsetof(ZRHndl, getService) == 11 * 8);
static_assert(offsetof(ZRHndl, optionExists) == 13 * 8);
static_assert(offsetof(ZRHndl, getOption) == 14 * 8);
static_assert(offsetof(ZRHndl, setOption) == 15 * 8);
static_assert(offsetof(ZRHndl, attachThread) == 22 * 8);
static_assert(offsetof(ZRHndl, detachThread) == 23 * 8);
static_assert(offsetof(ZRHndl, nls) == 27 * 8);
static_assert(offsetof(ZRHndl, logging) == 31 * 8);
static_assert(offsetof(ZRHndl, callProtected) == 32 * 8);
static_assert(offsetof(ZRHndl, control) == 33 * 8);
static_assert(offsetof(ZRHndl, transcoders) == 35 * 8);
static_assert(offsetof(ZRHndl, extensionFlag) == 43 * 8);
static_assert(offsetof(ZRHndl, freeMemory) == 45 * 8);
static_assert(offsetof(ZRHndl, getScratchPool) == 46 * 8);
static_assert(offsetof(ZRHndl, releaseScratchPool) == 47 * 8);
static_assert(offsetof(ZRHndl, messageText) == 48 * 8);
static_assert(offsetof(ZRHndl, messageTextWide) == 49 * 8);
static_assert(offsetof(ZRHndl, defaultService) == 180 * 8);
static_assert(offsetof(ZRHndl, formatWide) == 231 * 8);
static_assert(offsetof(ZRHndl, shutdown) == 629 * 8);

// Status of a message-text lookup that finds no text for the code (fixed here).
constexpr ZRStatus ZR_TEXT_NOT_FOUND = 0x803fc103;
// The message whose text stands in for a code that has no text of its own.
constexpr uint32_t ZR_MESSAGE_WITHOUT_TEXT = 0x88bfc001;

// Kinds of `ZRHndl.getOption` / `setOption`.
constexpr int32_t ZR_OPTION_BINARY = 3;   // a value of the given byte length
constexpr int32_t ZR_OPTION_TEXT = 4;     // UTF-16 text; the length is in bytes

// Arguments of `ZRHndl.control` that the module passes after boot.
constexpr int32_t ZR_CONTROL_COMMAND = 45;
constexpr uint32_t ZR_CONTROL_FLAGS = 0x10000000;

// ---------------------------------------------------------------------------
// Boot.
// ---------------------------------------------------------------------------

// The record handed to the kernel's boot entry.  All bytes start at zero.
// It lives for the boot call only: the kernel copies what it keeps (the
// library handle, which its shutdown gives back).
struct ZRBootBlock {
    void* bootEntry;              // 0: the library's zrBoot6
    void* libraryHandle;          // 8
    int32_t imageServerValue;     // 16
    uint32_t reserved_20;
    void* usageDataTable;         // 24: the export __usage_data_table, or null
    char* errorText;              // 32: 8192 bytes
    uint64_t errorCapacity;       // 40: 8192 when an error text is wanted, else 0
    void* bootOptions;            // 48: the 88-byte boot-options block
    uint8_t reserved_56[258];
    char16_t libraryName[513];    // 314: UTF-16, NUL-terminated
    int32_t optionCount;          // 1340
    const char** options;         // 1344
};
static_assert(sizeof(ZRBootBlock) == 1352);
static_assert(offsetof(ZRBootBlock, imageServerValue) == 16);
static_assert(offsetof(ZRBootBlock, usageDataTable) == 24);
static_assert(offsetof(ZRBootBlock, errorText) == 32);
static_assert(offsetof(ZRBootBlock, errorCapacity) == 40);
static_assert(offsetof(ZRBootBlock, bootOptions) == 48);
static_assert(offsetof(ZRBootBlock, libraryName) == 314);
static_assert(offsetof(ZRBootBlock, optionCount) == 1340);
static_assert(offsetof(ZRBootBlock, options) == 1344);

constexpr size_t ZR_BOOT_ERROR_CAPACITY = 8192;
constexpr size_t ZR_BOOT_OPTIONS_BYTES = 88;

// The kernel library's boot entry.  It calls `install` with its table during
// the call and gives the table, or null with the error text filled.
using ZRBootEntry = ZRHndl* (*)(int32_t argumentCount, const char** arguments, char* errorText,
                                uint64_t* errorLength, ZRBootBlock* block,
                                ZRInstallCallback install, const char** options,
                                int32_t optionCount);

// The version record that the module's export zrvercn1 copies out.
struct ZRVersionRecord {
    uint64_t field[26];
};
static_assert(sizeof(ZRVersionRecord) == 208);

// The kernel library's optional export setinstallpath: it is handed a
// zero-filled buffer of the module's own, ZR_INSTALL_PATH_UNITS UTF-16 units
// long (size fixed here), which the module never reads.
constexpr size_t ZR_INSTALL_PATH_UNITS = 1024;
using ZRSetInstallPathEntry = void (*)(char16_t* buffer);

// ---------------------------------------------------------------------------
// The optional image-server library ("wfeln.dll" / "feln.dll") that the boot
// loader asks for kernel directories.  Its export felninit gives a table
// whose slot 2 makes the image-server object.
// ---------------------------------------------------------------------------

struct ZRImageServer;

// Slot 0 of the image-server object points here.
struct ZRImageServerOperations {
    ZR_SLOT_RANGE(0, 4);
    void (*finish)(ZRImageServer* server);                                        // 4: ends its use
    ZR_SLOT_RANGE(5, 7);
    void (*addPath)(ZRImageServer* server, const char16_t* text);                 // 7: a path or host name
    ZR_SLOT_RANGE(8, 11);
    // Called without the object: 0 when it knows the loaded path and stored its number.
    int32_t (*queryLoadedPath)(const char16_t* path, int32_t* number);           // 11
};
static_assert(offsetof(ZRImageServerOperations, finish) == 4 * 8);
static_assert(offsetof(ZRImageServerOperations, addPath) == 7 * 8);
static_assert(offsetof(ZRImageServerOperations, queryLoadedPath) == 11 * 8);

struct ZRImageServer {
    const ZRImageServerOperations* operations;   // 0
    uint8_t reserved_8[8948];
    int32_t pdbFlag;                             // 8956: nonzero: every path a second time ending in "pdb"
};
static_assert(offsetof(ZRImageServer, pdbFlag) == 8956);

// The option block handed to the image-server library: its result buffer
// (the directories it proposes, ';'-separated) and five environment texts.
struct ZRImageServerOptions {
    char16_t* result;             // 0: ZR_IMAGE_SERVER_RESULT_UNITS units
    char16_t* cursor;             // 8: where the library writes next
    uint64_t capacity;            // 16: ZR_IMAGE_SERVER_RESULT_UNITS
    const char16_t* repl;         // 24: "ZRREPL", default "/tst;/kiv"
    const char16_t* pp;           // 32: "ZRPP", null when unset
    const char16_t* isPath;       // 40: "ZRISPATH", default "/kivgen;/u"
    const char16_t* root;         // 48: "ZRROOT", null when unset
    const char16_t* plvbox;       // 56: "PLVBOX", null when unset
};
static_assert(sizeof(ZRImageServerOptions) == 64);
static_assert(offsetof(ZRImageServerOptions, repl) == 24);
static_assert(offsetof(ZRImageServerOptions, plvbox) == 56);

constexpr uint64_t ZR_IMAGE_SERVER_RESULT_UNITS = 4096;

struct ZRImageServerLibrary {
    ZR_SLOT_RANGE(0, 2);
    ZRImageServer* (*createServer)(ZRImageServerLibrary* library, int32_t argumentCount,
                                   const char** arguments, int32_t reserved,
                                   ZRImageServerOptions* options);               // 2
};
static_assert(offsetof(ZRImageServerLibrary, createServer) == 2 * 8);

// felninit(flags): flags bit 0 asks for "wfeln" rather than "feln".
using ZRFelnInitEntry = ZRImageServerLibrary* (*)(int32_t flags);

// ---------------------------------------------------------------------------
// Client records shared with the transport.
// ---------------------------------------------------------------------------

// One typed, keyed value: the item of a value list and the result of a
// decoded response.
struct QORValueRecord {
    int32_t type;           // 0: value type code
    uint32_t reserved_4;
    const char* key;        // 8: NUL-terminated, or null
    uint64_t value;         // 16: read by type (integer, double bits, or pointer)
    int64_t count;          // 24: blob length, list item count
    uint8_t reserved_32[16];
};
static_assert(sizeof(QORValueRecord) == 48);
static_assert(offsetof(QORValueRecord, key) == 8);
static_assert(offsetof(QORValueRecord, value) == 16);
static_assert(offsetof(QORValueRecord, count) == 24);
constexpr std::tuple QORValueRecordMembers{
    ZR_MEMBER(QORValueRecord, type),
    ZR_MEMBER(QORValueRecord, reserved_4),
    ZR_MEMBER(QORValueRecord, key),
    ZR_TYPED_MEMBER(QORValueRecord, value, count, type),
    ZR_MEMBER(QORValueRecord, count),
    ZR_MEMBER(QORValueRecord, reserved_32),
};
static_assert(zrMembersCoverRecord<QORValueRecord>(QORValueRecordMembers));

// Value type codes.
enum : int32_t {
    QOR_TYPE_NIL = 0,
    QOR_TYPE_INT32 = 1,
    QOR_TYPE_INT64 = 2,
    QOR_TYPE_DOUBLE = 3,
    QOR_TYPE_STRING = 4,
    QOR_TYPE_BOOLEAN = 5,
    QOR_TYPE_TABLE = 7,
    QOR_TYPE_ITEMS = 9,
    QOR_TYPE_LIST = 11,
    QOR_TYPE_BLOB = 13,
    QOR_TYPE_DATE = 14,
    QOR_TYPE_TIME = 15,
    QOR_TYPE_DATETIME = 16,
};

// The record of one message as the transport receives it, and as the client
// lays out the data messages it sends.
struct ZRPobMessage {
    const void* data;       // 0: the encoded message
    uint64_t length;        // 8
    uint32_t type;          // 16: 1 ident, 2 request, 3 response (0 counts as a response)
    uint32_t tag;           // 20: 1 ident, 2 client, 3 control, 4 data, 5..8 secure-channel steps, 100+ the user's
    uint32_t flags;         // 24
    uint8_t reserved_28[28];
};
static_assert(sizeof(ZRPobMessage) == 56);
static_assert(offsetof(ZRPobMessage, type) == 16);
static_assert(offsetof(ZRPobMessage, tag) == 20);
static_assert(offsetof(ZRPobMessage, flags) == 24);

enum : uint32_t {
    ZRPOB_TYPE_IDENT = 1,
    ZRPOB_TYPE_REQUEST = 2,
    ZRPOB_TYPE_RESPONSE = 3,
    ZRPOB_TAG_IDENT = 1,
    ZRPOB_TAG_CLIENT = 2,
    ZRPOB_TAG_CONTROL = 3,
    ZRPOB_TAG_DATA = 4,
    ZRPOB_TAG_START_SSL = 5,
    ZRPOB_TAG_RESET_SSL = 6,
    ZRPOB_TAG_SSL_NOT_REQUIRED = 7,
    ZRPOB_TAG_SSL_CONFIG_ERROR = 8,
    ZRPOB_TAG_USER = 100,
};

struct QORDispositionRecord {
    int32_t severity;               // 0: 0 normal, 1 warning, 2 error
    int32_t reason;                 // 4
    const char* formattedStatus;    // 8
    const char* debugInfo;          // 16
    int32_t statusCode;             // 24
    uint32_t reserved_28;
};
static_assert(sizeof(QORDispositionRecord) == 32);
static_assert(offsetof(QORDispositionRecord, formattedStatus) == 8);
static_assert(offsetof(QORDispositionRecord, debugInfo) == 16);
static_assert(offsetof(QORDispositionRecord, statusCode) == 24);
constexpr std::tuple QORDispositionRecordMembers{
    ZR_MEMBER(QORDispositionRecord, severity),
    ZR_MEMBER(QORDispositionRecord, reason),
    ZR_MEMBER(QORDispositionRecord, formattedStatus),
    ZR_MEMBER(QORDispositionRecord, debugInfo),
    ZR_MEMBER(QORDispositionRecord, statusCode),
    ZR_MEMBER(QORDispositionRecord, reserved_28),
};
static_assert(zrMembersCoverRecord<QORDispositionRecord>(QORDispositionRecordMembers));

struct QORLogMessageRecord {
    int32_t level;          // 0
    uint32_t reserved_4;
    const char* text;       // 8
};
static_assert(sizeof(QORLogMessageRecord) == 16);
static_assert(offsetof(QORLogMessageRecord, text) == 8);
constexpr std::tuple QORLogMessageRecordMembers{
    ZR_MEMBER(QORLogMessageRecord, level),
    ZR_MEMBER(QORLogMessageRecord, reserved_4),
    ZR_MEMBER(QORLogMessageRecord, text),
};
static_assert(zrMembersCoverRecord<QORLogMessageRecord>(QORLogMessageRecordMembers));

struct QORPerformanceRecord {
    double elapsedTime;             // 0
    double cpuUserTime;             // 8
    double cpuSystemTime;           // 16
    double dataMovementTime;        // 24
    uint8_t reserved_32[16];
    int64_t systemTotalMemory;      // 48
    int64_t systemNodes;            // 56
    int64_t systemCores;            // 64
    uint8_t reserved_72[16];
    int64_t memory;                 // 88
    int64_t memoryOS;               // 96
    int64_t memorySystem;           // 104
    int64_t memoryQuota;            // 112
    uint8_t reserved_120[136];
    int64_t dataMovementBytes;      // 256
    int64_t rowsRead;               // 264
    int64_t rowsWritten;            // 272
};
static_assert(sizeof(QORPerformanceRecord) == 280);
static_assert(offsetof(QORPerformanceRecord, dataMovementTime) == 24);
static_assert(offsetof(QORPerformanceRecord, systemTotalMemory) == 48);
static_assert(offsetof(QORPerformanceRecord, memory) == 88);
static_assert(offsetof(QORPerformanceRecord, memoryQuota) == 112);
static_assert(offsetof(QORPerformanceRecord, dataMovementBytes) == 256);
static_assert(offsetof(QORPerformanceRecord, rowsWritten) == 272);
constexpr std::tuple QORPerformanceRecordMembers{
    ZR_MEMBER(QORPerformanceRecord, elapsedTime),
    ZR_MEMBER(QORPerformanceRecord, cpuUserTime),
    ZR_MEMBER(QORPerformanceRecord, cpuSystemTime),
    ZR_MEMBER(QORPerformanceRecord, dataMovementTime),
    ZR_MEMBER(QORPerformanceRecord, reserved_32),
    ZR_MEMBER(QORPerformanceRecord, systemTotalMemory),
    ZR_MEMBER(QORPerformanceRecord, systemNodes),
    ZR_MEMBER(QORPerformanceRecord, systemCores),
    ZR_MEMBER(QORPerformanceRecord, reserved_72),
    ZR_MEMBER(QORPerformanceRecord, memory),
    ZR_MEMBER(QORPerformanceRecord, memoryOS),
    ZR_MEMBER(QORPerformanceRecord, memorySystem),
    ZR_MEMBER(QORPerformanceRecord, memoryQuota),
    ZR_MEMBER(QORPerformanceRecord, reserved_120),
    ZR_MEMBER(QORPerformanceRecord, dataMovementBytes),
    ZR_MEMBER(QORPerformanceRecord, rowsRead),
    ZR_MEMBER(QORPerformanceRecord, rowsWritten),
};
static_assert(zrMembersCoverRecord<QORPerformanceRecord>(QORPerformanceRecordMembers));

// A decoded response, and the shape of the data messages the client sends.
struct QORDecodedResponse {
    QORDispositionRecord* disposition;      // 0: null when the response has none
    int64_t resultCount;                    // 8
    QORValueRecord** results;               // 16
    int64_t logMessageCount;                // 24
    QORLogMessageRecord** logMessages;      // 32
    QORPerformanceRecord* performance;      // 40: null when none
    uint8_t reserved_48[32];
    int64_t updateFlags;                    // 80: bits 0 to 7
};
static_assert(sizeof(QORDecodedResponse) == 88);
static_assert(offsetof(QORDecodedResponse, logMessages) == 32);
static_assert(offsetof(QORDecodedResponse, performance) == 40);
static_assert(offsetof(QORDecodedResponse, updateFlags) == 80);
constexpr std::tuple QORDecodedResponseMembers{
    ZR_MEMBER(QORDecodedResponse, disposition),
    ZR_MEMBER(QORDecodedResponse, resultCount),
    ZR_COUNTED_MEMBER(QORDecodedResponse, results, resultCount),
    ZR_MEMBER(QORDecodedResponse, logMessageCount),
    ZR_COUNTED_MEMBER(QORDecodedResponse, logMessages, logMessageCount),
    ZR_MEMBER(QORDecodedResponse, performance),
    ZR_MEMBER(QORDecodedResponse, reserved_48),
    ZR_MEMBER(QORDecodedResponse, updateFlags),
};
static_assert(zrMembersCoverRecord<QORDecodedResponse>(QORDecodedResponseMembers));

// A decoded request (the server's data requests and requests handed to the caller).
struct QORDecodedRequest {
    const char* actionName;                 // 0
    int64_t parameterCount;                 // 8
    QORValueRecord** parameters;            // 16
    uint8_t reserved_24[24];
};
static_assert(sizeof(QORDecodedRequest) == 48);
static_assert(offsetof(QORDecodedRequest, parameters) == 16);
constexpr std::tuple QORDecodedRequestMembers{
    ZR_MEMBER(QORDecodedRequest, actionName),
    ZR_MEMBER(QORDecodedRequest, parameterCount),
    ZR_COUNTED_MEMBER(QORDecodedRequest, parameters, parameterCount),
    ZR_MEMBER(QORDecodedRequest, reserved_24),
};
static_assert(zrMembersCoverRecord<QORDecodedRequest>(QORDecodedRequestMembers));

// The request that invoke and upload hand to the transport.
struct QORRequestBlock {
    const char* actionName;                 // 0
    int64_t itemCount;                      // 8
    QORValueRecord** items;                 // 16
    uint8_t reserved_24[48];
};
static_assert(sizeof(QORRequestBlock) == 72);
static_assert(offsetof(QORRequestBlock, items) == 16);

constexpr int QOR_MAX_HOSTS = 50;
constexpr int QOR_MAX_AUTHINFO = 10;

// The record handed to `ZRPobConnection.connect`.
struct QORConnectOptions {
    const char** hosts;                     // 0
    uint32_t hostCount;                     // 8
    uint32_t reserved_12;
    const char* username;                   // 16
    const char* password;                   // 24: null for an authinfo list
    uint32_t port;                          // 32
    uint32_t reserved_36;
    const char* session;                    // 40
    uint64_t reserved_48;
    const char* locale;                     // 56: at most 15 bytes, NUL-terminated
    int64_t nworkers;                       // 64
    uint64_t reserved_72;
    const char** authinfo;                  // 80
    uint32_t authinfoCount;                 // 88
    uint8_t reserved_92[28];
};
static_assert(sizeof(QORConnectOptions) == 120);
static_assert(offsetof(QORConnectOptions, hostCount) == 8);
static_assert(offsetof(QORConnectOptions, username) == 16);
static_assert(offsetof(QORConnectOptions, password) == 24);
static_assert(offsetof(QORConnectOptions, port) == 32);
static_assert(offsetof(QORConnectOptions, session) == 40);
static_assert(offsetof(QORConnectOptions, locale) == 56);
static_assert(offsetof(QORConnectOptions, nworkers) == 64);
static_assert(offsetof(QORConnectOptions, authinfo) == 80);
static_assert(offsetof(QORConnectOptions, authinfoCount) == 88);

// ---------------------------------------------------------------------------
// Extensions.  Every extension object starts with the `ZRExtension` frame
// (slot 2 release, slot 10 createInstance where it has one).
// ---------------------------------------------------------------------------

struct ZRPobConnection;

// Called by the transport for each message that arrives while
// receiveWithCallback waits for the request it was asked for.
using ZRPobMessageCallback = ZRStatus (*)(ZRPobConnection* transport, ZRPool* pool,
                                          ZRPobMessage* message, void* context);

// The client transport.  The slot indexes are the transport's own.
struct ZRPobConnection {
    ZR_SLOT_RANGE(0, 2);
    void (*release)(ZRPobConnection* transport);                                   // 2
    ZR_SLOT_RANGE(3, 8);
    ZRStatus (*connect)(ZRPobConnection* transport, const QORConnectOptions* options);  // 8
    ZR_SLOT_RANGE(9, 16);
    ZRStatus (*encode)(ZRPobConnection* transport, ZRPool* pool, const QORDecodedResponse* record,
                       void** data, uint64_t* length);                             // 16
    ZRStatus (*decodeRequest)(ZRPobConnection* transport, ZRPool* pool, const void* data,
                              uint64_t length, QORDecodedRequest** request);       // 17
    ZRStatus (*decodeResponse)(ZRPobConnection* transport, ZRPool* pool, const void* data,
                               uint64_t length, QORDecodedResponse** response);    // 18
    ZRStatus (*waitEvent)(ZRPobConnection* transport, ZREvent* event);             // 19
    void (*clearPending)(ZRPobConnection* transport);                              // 20
    ZR_SLOT_RANGE(21, 23);
    int32_t (*isConnected)(ZRPobConnection* transport);                            // 23
    ZR_SLOT_RANGE(24, 25);
    ZRStatus (*control)(ZRPobConnection* transport, int32_t command, uint64_t a, uint64_t b,
                        uint64_t c, uint64_t d, uint64_t e, uint64_t f,
                        ZRJournal* journal);                                       // 25
    ZRStatus (*disconnect)(ZRPobConnection* transport);                            // 26
    ZR_SLOT_RANGE(27, 29);
    const char* (*getSession)(ZRPobConnection* transport);                         // 29
    uint32_t reserved_240;                                                          // 240
    uint32_t flags;                                                                 // 244: bit 0x4000 while a message is ready
    ZR_SLOT_RANGE(31, 40);
    ZRStatus (*sendMessage)(ZRPobConnection* transport, const ZRPobMessage* message);  // 40
    ZRStatus (*receive)(ZRPobConnection* transport, ZRPool* pool, ZRPobMessage* message);  // 41
    ZRStatus (*sendRequest)(ZRPobConnection* transport, const QORRequestBlock* request,
                            int32_t mode, int32_t reserved);                       // 42
    ZRStatus (*sendData)(ZRPobConnection* transport, const QORDecodedResponse* record,
                         int32_t mode, int32_t reserved);                          // 43
    ZR_SLOT_RANGE(44, 45);
    ZRStatus (*readReply)(ZRPobConnection* transport, ZRPool* pool, QORDecodedResponse** reply,
                          int32_t mode, int32_t reserved);                         // 45
    const char* (*getUsername)(ZRPobConnection* transport);                        // 46
    ZR_SLOT_RANGE(47, 71);
    ZRStatus (*receiveWithCallback)(ZRPobConnection* transport, ZRPool* pool,
                                    QORDecodedRequest** request, int32_t mode, int32_t reserved,
                                    ZRPobMessageCallback callback, void* context);  // 71
};
static_assert(offsetof(ZRPobConnection, connect) == 8 * 8);
static_assert(offsetof(ZRPobConnection, encode) == 16 * 8);
static_assert(offsetof(ZRPobConnection, waitEvent) == 19 * 8);
static_assert(offsetof(ZRPobConnection, isConnected) == 23 * 8);
static_assert(offsetof(ZRPobConnection, control) == 25 * 8);
static_assert(offsetof(ZRPobConnection, getSession) == 29 * 8);
static_assert(offsetof(ZRPobConnection, flags) == 244);
static_assert(offsetof(ZRPobConnection, sendMessage) == 40 * 8);
static_assert(offsetof(ZRPobConnection, readReply) == 45 * 8);
static_assert(offsetof(ZRPobConnection, getUsername) == 46 * 8);
static_assert(offsetof(ZRPobConnection, receiveWithCallback) == 71 * 8);

constexpr uint32_t ZRPOB_FLAG_MESSAGE_READY = 0x4000;
constexpr int32_t ZRPOB_CONTROL_STOP_ACTION = 2;
// Status of `ZRPobConnection.sendData` that ends an upload at once.
constexpr ZRStatus ZRPOB_SEND_ABORTED = 0x90bfc0c9;

// "zrpob": slot 9 makes a transport.
struct ZRPobExtension {
    ZR_SLOT_RANGE(0, 2);
    void (*release)(ZRPobExtension* extension);                                    // 2
    ZR_SLOT_RANGE(3, 9);
    ZRPobConnection* (*createConnection)(ZRPobExtension* extension, const ZRPoolDescriptor* descriptor,
                                         ZRJournal* journal, const char* name);    // 9
};
static_assert(offsetof(ZRPobExtension, createConnection) == 9 * 8);

// "zrhasmet": the password service.
struct ZRHasmet {
    ZR_SLOT_RANGE(0, 2);
    void (*release)(ZRHasmet* extension);                                          // 2
    ZR_SLOT_RANGE(3, 12);
    // Gives a replacement text in memory that `ZRHndl.freeMemory` accepts.
    ZRStatus (*encodePassword)(ZRHasmet* extension, const char* password, uint64_t length,
                               char** encoded, uint64_t* encodedLength, int32_t mode,
                               ZRJournal* journal);                                // 12 (fixed here)
};
static_assert(offsetof(ZRHasmet, encodePassword) == 12 * 8);
constexpr int32_t ZRHASMET_MODE_ENCODE = 2;
// The prefix of an encoded password.
#define ZR_ENCODED_PASSWORD_PREFIX "{KIV002}"

struct ZRString;

// The tokenizer block: 40 bytes that the caller zeroes before initTokenizer.
struct ZRTokenizer {
    uint64_t state[3];                                                              // 0: the string service's
    int32_t (*nextToken)(ZRTokenizer* tokenizer, const char* delimiter, uint64_t delimiterLength,
                         ZRString* token);                                         // 24 (fixed here)
    int32_t (*next)(ZRTokenizer* tokenizer, ZRString** delimiters, int32_t count,
                    ZRString* token);                                              // 32
};
static_assert(sizeof(ZRTokenizer) == 40);
static_assert(offsetof(ZRTokenizer, nextToken) == 24);
static_assert(offsetof(ZRTokenizer, next) == 32);

// A string of the string service.
struct ZRString {
    ZR_SLOT_RANGE(0, 2);
    void (*release)(ZRString* string);                                             // 2
    ZR_SLOT_RANGE(3, 4);
    ZRStatus (*initTokenizer)(ZRString* string, ZRTokenizer* tokenizer);           // 4 (fixed here)
    int32_t (*startsWith)(ZRString* string, const char* bytes, uint64_t length);   // 5 (fixed here)
    int32_t (*endsWith)(ZRString* string, const char* bytes, uint64_t length);     // 6 (fixed here)
    ZRStatus (*transcode)(ZRString* string, ZRString** result, ZRPool* pool,
                          int32_t encoding);                                       // 7 (fixed here)
    ZR_SLOT_RANGE(8, 12);
    const char* text;                                                               // 96: not terminated
    int64_t length;                                                                 // 104: negative: NUL-terminated
};
static_assert(offsetof(ZRString, initTokenizer) == 4 * 8);
static_assert(offsetof(ZRString, transcode) == 7 * 8);
static_assert(offsetof(ZRString, text) == 96);
static_assert(offsetof(ZRString, length) == 104);

// "zrpelvir": the string service.
struct ZRPelvir {
    ZR_SLOT_RANGE(0, 2);
    void (*release)(ZRPelvir* extension);                                          // 2
    ZR_SLOT_RANGE(3, 12);
    // length -1: up to the NUL; flag 1: the string keeps its own copy.
    ZRStatus (*createString)(ZRPelvir* extension, ZRString** string, ZRPool* pool,
                             const char* bytes, int64_t length, int32_t flag);     // 12 (fixed here)
    ZRString* (*createStringFromWide)(ZRPelvir* extension, ZRPool* pool, const char16_t* text,
                                      int64_t units, int32_t flag);                // 13 (fixed here)
};
static_assert(offsetof(ZRPelvir, createString) == 12 * 8);
static_assert(offsetof(ZRPelvir, createStringFromWide) == 13 * 8);

// "zrobrasin": the texts of dynamic messages, the positive codes that the
// kernel's message tables do not hold.
struct ZRObrasin {
    ZR_SLOT_RANGE(0, 2);
    void (*release)(ZRObrasin* extension);                                         // 2
    ZR_SLOT_RANGE(3, 11);
    // Copies the text of `code` into a NUL-terminated block of `pool`, so
    // that it outlives the extension object; ZR_TEXT_NOT_FOUND for a code
    // without text.
    ZRStatus (*messageText)(ZRObrasin* extension, uint32_t code, ZRPool* pool, char** text,
                            uint64_t* length);                                     // 11 (arguments fixed here)
};
static_assert(offsetof(ZRObrasin, release) == 2 * 8);
static_assert(offsetof(ZRObrasin, messageText) == 11 * 8);

// "zrwyl": the table reader and its records.
struct ZRWylTable;
struct ZRWylColumn;

struct ZRWylAttribute {
    uint64_t reserved_0;
    const char* key;                // 8
    uint64_t reserved_16;
    const void* data;               // 24
    uint64_t length;                // 32
    int32_t type;                   // 40: 0 int32, 1 int64, 2 double, 3/4 text
    uint32_t reserved_44;
    ZRWylAttribute* next;           // 48
};
static_assert(sizeof(ZRWylAttribute) == 56);
static_assert(offsetof(ZRWylAttribute, data) == 24);
static_assert(offsetof(ZRWylAttribute, type) == 40);
static_assert(offsetof(ZRWylAttribute, next) == 48);

struct ZRWylRow {
    const uint8_t* bytes;           // 0
};

// The operation table of an opened table (indexes fixed here).
struct ZRWylTableOperations {
    ZRWylRow* (*fetchRow)(ZRWylTable* table, int64_t row, int32_t reserved);      // 0
    ZRStatus (*prepare)(ZRWylTable* table, int32_t mode);                          // 1
    ZRWylAttribute* (*findAttribute)(ZRWylTable* table, const char* key, uint64_t length);  // 2
};

struct ZRWylColumnOperations {
    ZRWylAttribute* (*findAttribute)(ZRWylColumn* column, const char* key, uint64_t length);  // 0
};

struct ZRWylColumn {
    const char* name;               // 0
    const char* label;              // 8
    uint8_t reserved_16[24];
    int32_t type;                   // 40: column type code
    uint32_t reserved_44;
    int64_t width;                  // 48
    int64_t vector_length;          // 56
    int64_t max_written;            // 64
    int64_t offset;                 // 72
    uint8_t reserved_80[16];
    const ZRWylColumnOperations* operations;  // 96
    uint64_t reserved_104;
    const char* format;             // 112
    uint8_t reserved_120[32];
};
static_assert(sizeof(ZRWylColumn) == 152);
static_assert(offsetof(ZRWylColumn, type) == 40);
static_assert(offsetof(ZRWylColumn, width) == 48);
static_assert(offsetof(ZRWylColumn, offset) == 72);
static_assert(offsetof(ZRWylColumn, operations) == 96);
static_assert(offsetof(ZRWylColumn, format) == 112);

struct ZRWylTable {
    const char* name;               // 0
    uint64_t reserved_8;
    const char* title;              // 16
    uint8_t reserved_24[16];
    int64_t ncols;                  // 40
    int64_t nrows;                  // 48
    ZRWylColumn* columns;           // 56
    uint8_t reserved_64[32];
    const ZRWylTableOperations* operations;  // 96
    const char* label;              // 104
};
static_assert(sizeof(ZRWylTable) == 112);
static_assert(offsetof(ZRWylTable, title) == 16);
static_assert(offsetof(ZRWylTable, ncols) == 40);
static_assert(offsetof(ZRWylTable, columns) == 56);
static_assert(offsetof(ZRWylTable, operations) == 96);
static_assert(offsetof(ZRWylTable, label) == 104);

// The reader that `ZRExtension.createInstance` of "zrwyl" makes (indexes fixed here).
struct ZRWylReader {
    ZR_SLOT_RANGE(0, 2);
    void (*release)(ZRWylReader** reader);                                         // 2: clears *reader
    ZR_SLOT_RANGE(3, 4);
    ZRWylTable* (*open)(ZRWylReader* reader, const void* tableData);               // 4
    void (*close)(ZRWylReader* reader, int32_t reserved, int32_t reserved2,
                  ZRWylTable** table);                                             // 5: clears *table
};
static_assert(offsetof(ZRWylReader, open) == 4 * 8);
static_assert(offsetof(ZRWylReader, close) == 5 * 8);

// "zroxab": the format service.  Its object carries the UTF-16 tag "ZRFM" in
// its first 8 bytes and at byte 8 the pointer to its operation table.
struct ZROxabFormat;
struct ZROxabOperations {
    ZR_SLOT_RANGE(0, 5);
    ZROxabFormat* (*findFormat)(void* extension, const char16_t* name, uint64_t units,
                                ZRLocale* locale, int32_t lookup, ZRJournal* journal);  // 5 (fixed here)
};
static_assert(offsetof(ZROxabOperations, findFormat) == 5 * 8);

struct ZROxabTagged {
    char16_t tag[4];                            // 0: "ZRFM"
    const ZROxabOperations* operations;         // 8
};
static_assert(offsetof(ZROxabTagged, operations) == 8);
constexpr int32_t ZROXAB_LOOKUP = 69;

struct ZROxabFormat {
    uint32_t width;                 // 0
    uint32_t decimals;              // 4
    const double* value;            // 8
    uint32_t valueSize;             // 16
    uint32_t reserved_20;
    char16_t* output;               // 24
    uint32_t outputCapacity;        // 32: units
    uint32_t outputLength;          // 36: units written
    uint8_t reserved_40[16];
    uint32_t zero;                  // 56
    uint8_t reserved_60[108];
    ZRStatus (*format)(ZROxabFormat* format, ZRJournal* journal);  // 168
};
static_assert(sizeof(ZROxabFormat) == 176);
static_assert(offsetof(ZROxabFormat, output) == 24);
static_assert(offsetof(ZROxabFormat, outputLength) == 36);
static_assert(offsetof(ZROxabFormat, zero) == 56);
static_assert(offsetof(ZROxabFormat, format) == 168);

// "zrnud": file input.
struct ZRNudFile {
    ZR_SLOT_RANGE(0, 2);
    void (*release)(ZRNudFile* file);                                              // 2
    ZR_SLOT_RANGE(3, 4);
    ZRStatus (*read)(ZRNudFile* file, void* buffer, uint64_t* count, int32_t a, int32_t b,
                     int32_t c);                                                   // 4 (fixed here)
};
static_assert(offsetof(ZRNudFile, read) == 4 * 8);
constexpr ZRStatus ZRNUD_END_OF_FILE = 0x80bfe80a;

struct ZRNudOpenBlock {
    uint8_t reserved_0[16];
    uint32_t mode;          // 16: 1
    uint32_t share;         // 20: 0
    uint8_t reserved_24[8];
    uint32_t access;        // 32: 1
    uint8_t reserved_36[84];
    uint32_t kind;          // 120: 3
    uint8_t reserved_124[252];
};
static_assert(sizeof(ZRNudOpenBlock) == 376);
static_assert(offsetof(ZRNudOpenBlock, access) == 32);
static_assert(offsetof(ZRNudOpenBlock, kind) == 120);

struct ZRNud {
    ZR_SLOT_RANGE(0, 2);
    void (*release)(ZRNud* extension);                                             // 2
    ZR_SLOT_RANGE(3, 12);
    ZRNudFile* (*openFile)(ZRNud* extension, const char16_t* name, uint64_t units,
                           const ZRNudOpenBlock* block, int32_t a, int32_t b, const char* purpose,
                           ZRStatus* status, int32_t c);                           // 12 (fixed here)
};
static_assert(offsetof(ZRNud, openFile) == 12 * 8);

}  // extern "C"
