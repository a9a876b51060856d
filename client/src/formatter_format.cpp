// The four format operations.  Numbers go through the format service as
// doubles; a string only needs its format to exist.
#include "formatter_parts.h"
#include "kernel/kernel_table.h"
#include "kernel/text_utf8.h"
#include "kernel/text_wide.h"
#include "object_internal.h"
#include "qor/status.h"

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
