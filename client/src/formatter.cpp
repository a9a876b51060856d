// QORFormatter: construction and destroy, the format text of a call split and
// looked up, and the four format operations.
#include <cstdint>
#include <cstring>

#include "kernel/bridge/boot_handle.h"
#include "kernel/bridge/bridge_journal.h"
#include "kernel/bridge/bridge_python.h"
#include "kernel/kernel_table.h"
#include "kernel/text/text_utf8.h"
#include "kernel/text/text_wide.h"
#include "object_internal.h"
#include "qor/formatter.h"
#include "status.h"

using namespace qorclient;

// Formatters: construction and destroy, on the frame every client class
// shares.  A formatter keeps the format and string services loaded for its
// whole life.

namespace {

constexpr const char* kClassName = "QORFormatter";

void releaseExtension(ZRExtension* extension) {
    if (extension != nullptr) extension->release(extension);
}

// Builds the formatter under an attached thread; failures go into `error`.
// Null after a failure, with everything made so far released.
QORFormatter* buildFormatter(ZRHndl* kernel, const char* soptions, QORError* error) {
    FrameAndPool made;
    if (!made.openFrame(kernel, kClassName, soptions, error->journal, "Could not create journal")) return nullptr;
    ZRPool* pool = made.makePool(kernel, "QORFormatter pool");
    if (pool == nullptr) return failConstruction(error, QOR_E_POOL, kClassName);
    auto* formatter = static_cast<QORFormatter*>(poolAllocZeroed(pool, sizeof(QORFormatter)));
    char* options = nullptr;
    if (formatter == nullptr || !copyOptionString(pool, soptions, &options)) {
        return failConstruction(error, QOR_E_ALLOC_NAMED, kClassName);
    }

    ZRJournal* journal = made.frame().journal;
    ZRExtension* formats = kernel->loadExtension(kernel, u"zroxab", 6, journal);
    ZRExtension* strings = formats == nullptr ? nullptr : kernel->loadExtension(kernel, u"zrpelvir", 8, journal);
    if (strings == nullptr) {
        reportStatus(error, QOR_E_EXTENSION, formats == nullptr ? "zroxab" : "zrPelvir");
        releaseExtension(formats);
        return nullptr;
    }

    made.handOver(formatter);
    formatter->soptions = options;
    formatter->formatExtension = formats;
    formatter->stringExtension = reinterpret_cast<ZRPelvir*>(strings);
    formatter->typeTag = "formatter";
    return formatter;
}

QORFormatter* makeFormatter(const char* soptions, QORError* given) {
    return constructWithErrorObject<QORFormatter>(given, soptions, [&](ZRHndl* kernel, QORError* error) {
        return buildFormatter(kernel, soptions, error);
    });
}

}  // namespace

QORFormatter* QORFormatter_new(const char* soptions, QORError* error) { return makeFormatter(soptions, error); }

QORFormatter* QORFormatter_newNoError(const char* soptions) { return makeFormatter(soptions, nullptr); }

void QORFormatter_destroy(QORFormatter* formatter) {
    if (formatter == nullptr) return;
    ThreadAttachment thread(kernelTable);
    if (!thread.attached()) return;
    QORError_destroy(formatter->ownError);
    releaseExtension(formatter->formatExtension);
    if (formatter->stringExtension != nullptr) formatter->stringExtension->release(formatter->stringExtension);
    releaseFrame(formatter->locale, formatter->journal, formatter->ioDevice);
    // Texts the callers did not give back go with the pool.
    wipeAndReleasePool(formatter, sizeof(QORFormatter));
}

const char* QORFormatter_getLastErrorMessage(QORFormatter* formatter) {
    return formatter == nullptr ? QOR_DESTROYED_TEXT : formatter->errorText;
}

// The steps the format operations share: the session encoding held at UTF-8
// for the call, and the format text split and looked up.

namespace qorclient {

// Holds the kernel option "ZRNLS.GEF_SESSION_CEI" at the narrow encoding
// (UTF-8) for its lifetime, so that the written text comes back in the
// encoding Python reads, and puts back the value it found.
class NarrowSessionEncoding {
public:
    explicit NarrowSessionEncoding(ZRHndl* kernel);
    ~NarrowSessionEncoding();
    NarrowSessionEncoding(const NarrowSessionEncoding&) = delete;
    NarrowSessionEncoding& operator=(const NarrowSessionEncoding&) = delete;

private:
    ZRHndl* kernel_;
    uint64_t saved_ = 0;
    uint64_t savedLength_ = sizeof saved_;
    bool restore_ = false;
};

struct FormatRequest {
    ZROxabFormat* format = nullptr;
    uint32_t width = 0;
    uint32_t decimals = 0;
};

// Splits `formatText` (null or empty: `defaultText`) into name, width and
// decimals and finds the format; an empty name is `emptyName`.  Gives false
// with 0x89fff820 reported when the service does not know the name.
bool lookUpFormat(QORFormatter* formatter, const char* formatText, const char* defaultText, char16_t emptyName,
                  int32_t widthArgument, FormatRequest* request);

// Copies `length` bytes without trailing blanks into a block of the
// formatter's pool; null with 0x89fff804 reported when there is no room.
char* copyResultText(QORFormatter* formatter, const char* text, uint64_t length);

// The format text of a call: "<name><width>.<decimals>", both numbers
// optional, split from its end and looked up in the format service.

namespace {

constexpr uint64_t kFormatTextUnits = 32;
constexpr uint32_t kDefaultWidth = 12;
constexpr char16_t kOptionName[] = u"ZRNLS.GEF_SESSION_CEI";
constexpr uint64_t kOptionUnits = sizeof kOptionName / sizeof(char16_t) - 1;

// A decimal number at the start of `units`; the units it took stay in
// `consumed` (0 when there is none).
int32_t parseNumber(const char16_t* units, uint64_t count, uint64_t* consumed) {
    *consumed = 0;
    int32_t value = 0;
    if (count == 0 || parseIntWithDefaultLocale(units, count, 0, consumed, &value) != 0) {
        // A failed parse says nothing of how far it read.
        uint64_t digits = 0;
        while (digits < count && wideCharHasClass(units[digits])) ++digits;
        *consumed = digits;
        return -1;
    }
    return value;
}

// The service's operation table: behind the "ZRFM" tag when the object
// carries one, else the object itself.
const ZROxabOperations* formatOperations(ZRExtension* extension) {
    auto* tagged = reinterpret_cast<const ZROxabTagged*>(extension);
    if (std::memcmp(tagged->tag, u"ZRFM", sizeof tagged->tag) == 0) return tagged->operations;
    return reinterpret_cast<const ZROxabOperations*>(extension);
}

}  // namespace

NarrowSessionEncoding::NarrowSessionEncoding(ZRHndl* kernel) : kernel_(kernel) {
    // Only a value that was read can be put back.
    restore_ = kernel_->getOption(kernel_, kOptionName, kOptionUnits, ZR_OPTION_BINARY, &saved_, &savedLength_) == 0 &&
               savedLength_ <= sizeof saved_;
    const int32_t narrow = ZR_ENCODING_UTF8;
    kernel_->setOption(kernel_, kOptionName, kOptionUnits, 0, ZR_OPTION_BINARY, &narrow, sizeof narrow, 0, 0);
}

NarrowSessionEncoding::~NarrowSessionEncoding() {
    if (!restore_) return;
    kernel_->setOption(kernel_, kOptionName, kOptionUnits, 0, ZR_OPTION_BINARY, &saved_, savedLength_, 0, 0);
}

bool lookUpFormat(QORFormatter* formatter, const char* formatText, const char* defaultText, char16_t emptyName,
                  int32_t widthArgument, FormatRequest* request) {
    if (formatText == nullptr || formatText[0] == '\0') formatText = defaultText;
    const uint64_t textBytes = strlenNullSafe(formatText);
    char16_t units[kFormatTextUnits] = {};
    uint64_t length = 0;
    formatToWideV(formatter->journal, u"%*hs", 4, units, kFormatTextUnits, &length, static_cast<int>(textBytes),
                  formatText);
    if (length > kFormatTextUnits) length = kFormatTextUnits;

    uint64_t nameEnd = length;
    while (nameEnd > 0 && (wideCharHasClass(units[nameEnd - 1]) || units[nameEnd - 1] == u'.')) --nameEnd;

    uint64_t widthUnits = 0;
    const int32_t width = parseNumber(units + nameEnd, length - nameEnd, &widthUnits);
    if (widthUnits > 0 && width >= 0) {
        request->width = static_cast<uint32_t>(width);
    } else {
        request->width = widthArgument > 0 ? static_cast<uint32_t>(widthArgument) : kDefaultWidth;
    }
    // The decimals follow the width and the one unit after it, the ".".
    const uint64_t decimalsStart = nameEnd + widthUnits + 1;
    uint64_t decimalsUnits = 0;
    const int32_t decimals =
        decimalsStart < length ? parseNumber(units + decimalsStart, length - decimalsStart, &decimalsUnits) : 0;
    request->decimals = decimalsUnits > 0 && decimals >= 0 ? static_cast<uint32_t>(decimals) : 0;

    const char16_t* name = units;
    uint64_t nameUnits = nameEnd;
    if (nameUnits == 0) {
        name = &emptyName;
        nameUnits = 1;
    }
    ZRExtension* service = formatter->formatExtension;
    request->format = formatOperations(service)->findFormat(service, name, nameUnits, formatter->locale,
                                                            ZROXAB_LOOKUP, formatter->journal);
    if (request->format == nullptr) {
        reportStatus(formatter, QOR_E_UNKNOWN_FORMAT, static_cast<int>(textBytes), formatText);
        return false;
    }
    return true;
}

char* copyResultText(QORFormatter* formatter, const char* text, uint64_t length) {
    char* copy = poolCopyText(formatter->pool, text, trimTrailingBlanks(text, length, 0));
    if (copy == nullptr) reportStatus(formatter, QOR_E_ALLOC);
    return copy;
}

}  // namespace qorclient

// The four format operations.  Numbers go through the format service as
// doubles; a string only needs its format to exist.

namespace {

constexpr uint32_t kOutputUnits = 100;

void releaseString(ZRString* string) {
    if (string != nullptr) string->release(string);
}

// The service's text as UTF-8 in the formatter's pool, without the white
// space around it.
char* convertWritten(QORFormatter* formatter, const char16_t* units, uint64_t length) {
    uint64_t start = 0;
    while (start < length && isInRangeTable(units[start])) ++start;
    ZRPelvir* strings = formatter->stringExtension;
    ZRString* wide = strings->createStringFromWide(strings, formatter->pool, units + start,
                                                   static_cast<int64_t>(length - start), 0);
    if (wide == nullptr) {
        reportStatus(formatter, QOR_E_ALLOC);
        return nullptr;
    }
    ZRString* narrow = nullptr;
    if (wide->transcode(wide, &narrow, formatter->pool, ZR_ENCODING_UTF8) != 0 || narrow == nullptr) {
        releaseString(narrow);
        releaseString(wide);
        reportStatus(formatter, QOR_E_FORMAT_CONVERT);
        return nullptr;
    }
    char* copy = nullptr;
    if (narrow->text != nullptr) {
        const uint64_t bytes = narrow->length < 0 ? strlenNullSafe(narrow->text) : static_cast<uint64_t>(narrow->length);
        copy = copyResultText(formatter, narrow->text, bytes);
    }
    releaseString(wide);
    releaseString(narrow);
    return copy;
}

char* formatNumber(QORFormatter* formatter, double value, const char* formatText, int32_t width,
                   const char* defaultText) {
    if (formatter == nullptr) return nullptr;
    formatter->errorText[0] = '\0';
    ThreadAttachment thread(kernelTable);
    if (!thread.attached()) return nullptr;
    NarrowSessionEncoding encoding(kernelTable);

    FormatRequest request;
    if (!lookUpFormat(formatter, formatText, defaultText, u'F', width, &request)) return nullptr;
    char16_t output[kOutputUnits] = {};
    ZROxabFormat* format = request.format;
    format->width = request.width;
    format->decimals = request.decimals;
    format->value = &value;
    format->valueSize = sizeof value;
    format->output = output;
    format->outputCapacity = kOutputUnits;
    format->outputLength = 0;
    format->zero = 0;
    format->format(format, formatter->journal);
    // Never read past the buffer, whatever length the service reports.
    const uint64_t written = format->outputLength < kOutputUnits ? format->outputLength : kOutputUnits;
    return convertWritten(formatter, output, written);
}

}  // namespace

char* QORFormatter_formatDouble(QORFormatter* formatter, double value, const char* format, int32_t width) {
    return formatNumber(formatter, value, format, width, "BEST12.");
}

char* QORFormatter_formatInt32(QORFormatter* formatter, int32_t value, const char* format, int32_t width) {
    return formatNumber(formatter, static_cast<double>(value), format, width, "BEST8.");
}

// Above 2^53 in magnitude the double drops the low digits.
char* QORFormatter_formatInt64(QORFormatter* formatter, int64_t value, const char* format, int32_t width) {
    return formatNumber(formatter, static_cast<double>(value), format, width, "BEST8.");
}

char* QORFormatter_formatString(QORFormatter* formatter, const char* value, const char* format, int32_t width) {
    if (formatter == nullptr) return nullptr;
    formatter->errorText[0] = '\0';
    ThreadAttachment thread(kernelTable);
    if (!thread.attached()) return nullptr;
    NarrowSessionEncoding encoding(kernelTable);
    if (value == nullptr) {
        reportStatus(formatter, QOR_E_NO_VALUE);
        return nullptr;
    }
    FormatRequest request;
    if (!lookUpFormat(formatter, format, "$.", u'$', width, &request)) return nullptr;
    // When the copy cannot be made the result is null: the caller's own
    // text is never handed back as if it were the formatter's.
    return copyResultText(formatter, value, strlenNullSafe(value));
}

void QORFormatter_releaseText(char* text) {
    if (text != nullptr) kernelTable->freeMemory(text);
}
