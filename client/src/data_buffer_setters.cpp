// The ten setters of a data buffer.  They share every step (attach, null
// buffer, field and row bounds) and differ only in the bytes they write at
// the field once the checks have passed.
#include <bit>
#include <cmath>
#include <cstring>

#include "data_buffer_internal.h"
#include "kernel/kernel_table.h"
#include "kernel/text/base64.h"
#include "kernel/text/text_utf8.h"
#include "object_internal.h"
#include "qor/data_buffer.h"
#include "status.h"
#include "value_internal.h"

using namespace qorclient;

namespace {

constexpr int64_t kVaryingFieldSize = 16;

// The one NaN the server reads as a missing value; every NaN is sent as it.
constexpr uint64_t kMissingValueNaN = 0xFFFFD10000000000ull;

// Clears the text and checks the field against the record, then the row:
// the field's first byte, or null with the failure reported and its code
// in *status.  A negative size is a field that lies outside any record.
uint8_t* checkedField(QORDataBuffer* buffer, int64_t row, int64_t offset, int64_t size, ZRStatus* status) {
    buffer->errorText[0] = '\0';
    if (offset < 0 || size < 0 || size > buffer->recordLength || offset > buffer->recordLength - size) {
        *status = QOR_E_FIELD_RANGE;
        reportStatus(buffer, *status);
        return nullptr;
    }
    if (row < 0 || row >= buffer->recordCount) {
        *status = QOR_E_ROW_RANGE;
        reportStatus(buffer, *status);
        return nullptr;
    }
    return buffer->records + row * buffer->recordLength + offset;
}

void writeLittleEndian(uint8_t* field, uint64_t bits, int bytes) {
    for (int i = 0; i < bytes; ++i) field[i] = static_cast<uint8_t>(bits >> (8 * i));
}

ZRStatus setNumber(QORDataBuffer* buffer, int64_t row, int64_t offset, uint64_t bits, int bytes) {
    ThreadAttachment thread(kernelTable);
    if (!thread.attached()) return QOR_E_THREAD_ATTACH;
    if (buffer == nullptr) return QOR_E_NULL_OBJECT;
    ZRStatus status = QOR_OK;
    uint8_t* field = checkedField(buffer, row, offset, bytes, &status);
    if (field == nullptr) return status;
    writeLittleEndian(field, bits, bytes);
    return QOR_OK;
}

// A fixed field holds at most `width` bytes of the value and blanks after
// them, never zero bytes.
ZRStatus writeFixed(QORDataBuffer* buffer, int64_t row, int64_t offset, const void* bytes, int64_t length,
                    int64_t width) {
    ZRStatus status = QOR_OK;
    // A negative length names no bytes at all: it is refused like a field
    // outside the record rather than read as a huge count.
    uint8_t* field = checkedField(buffer, row, offset, length < 0 ? -1 : width, &status);
    if (field == nullptr) return status;
    const int64_t copied = length < width ? length : width;
    if (copied > 0) std::memcpy(field, bytes, static_cast<size_t>(copied));
    std::memset(field + copied, ' ', static_cast<size_t>(width - copied));
    return QOR_OK;
}

ZRStatus writeVarying(QORDataBuffer* buffer, int64_t row, int64_t offset, const void* bytes, int64_t length) {
    ZRStatus status = QOR_OK;
    uint8_t* field = checkedField(buffer, row, offset, length < 0 ? -1 : kVaryingFieldSize, &status);
    if (field == nullptr) return status;
    uint64_t position = 0;
    status = appendVaryingValue(buffer, bytes, static_cast<uint64_t>(length), &position);
    if (status != QOR_OK) return status;
    writeLittleEndian(field, position, 8);
    writeLittleEndian(field + 8, static_cast<uint64_t>(length), 8);
    return QOR_OK;
}

enum class Field { fixed, varying };

// The Base64 setters decode before the text is cleared: a text that does
// not decode leaves whatever an earlier call wrote there.
ZRStatus setDecoded(QORDataBuffer* buffer, int64_t row, int64_t offset, const char* text, Field kind,
                    int64_t width) {
    ThreadAttachment thread(kernelTable);
    if (!thread.attached()) return QOR_E_THREAD_ATTACH;
    if (buffer == nullptr) return QOR_E_NULL_OBJECT;
    uint8_t* decoded = nullptr;
    uint64_t length = 0;
    ZRStatus status = base64Decode(buffer->pool, text, strlenNullSafe(text), &decoded, &length);
    if (status != QOR_OK) return status;
    const auto n = static_cast<int64_t>(length);
    status = kind == Field::fixed ? writeFixed(buffer, row, offset, decoded, n, width)
                                  : writeVarying(buffer, row, offset, decoded, n);
    giveBackBlock(decoded);
    return status;
}

}  // namespace

ZRStatus QORDataBuffer_setInt32(QORDataBuffer* buffer, int64_t row, int64_t offset, int32_t value) {
    return setNumber(buffer, row, offset, static_cast<uint32_t>(value), 4);
}

ZRStatus QORDataBuffer_setInt64(QORDataBuffer* buffer, int64_t row, int64_t offset, int64_t value) {
    return setNumber(buffer, row, offset, static_cast<uint64_t>(value), 8);
}

ZRStatus QORDataBuffer_setDouble(QORDataBuffer* buffer, int64_t row, int64_t offset, double value) {
    const uint64_t bits = std::isnan(value) ? kMissingValueNaN : std::bit_cast<uint64_t>(value);
    return setNumber(buffer, row, offset, bits, 8);
}

ZRStatus QORDataBuffer_setInt64FromString(QORDataBuffer* buffer, int64_t row, int64_t offset, const char* text) {
    ThreadAttachment thread(kernelTable);
    if (!thread.attached()) return QOR_E_THREAD_ATTACH;
    if (buffer == nullptr) return QOR_E_NULL_OBJECT;
    ZRStatus status = QOR_OK;
    uint8_t* field = checkedField(buffer, row, offset, 8, &status);
    if (field == nullptr) return status;
    // A locale the kernel did not know is stored as null: nothing can parse.
    if (buffer->locale == nullptr) return ZR_NO_SERVICE;
    int64_t parsed = 0;
    const char* end = nullptr;
    status = localeParseInt64(buffer->locale, text, strlenNullSafe(text), ZR_PARSE_WHOLE_TEXT, &parsed, &end);
    if (status != QOR_OK) return status;
    writeLittleEndian(field, static_cast<uint64_t>(parsed), 8);
    return QOR_OK;
}

ZRStatus QORDataBuffer_setFixedString(QORDataBuffer* buffer, int64_t row, int64_t offset, const char* text,
                                      int64_t width) {
    ThreadAttachment thread(kernelTable);
    if (!thread.attached()) return QOR_E_THREAD_ATTACH;
    if (buffer == nullptr) return QOR_E_NULL_OBJECT;
    return writeFixed(buffer, row, offset, text, static_cast<int64_t>(strlenNullSafe(text)), width);
}

ZRStatus QORDataBuffer_setFixedBinary(QORDataBuffer* buffer, int64_t row, int64_t offset, const char* data,
                                      int64_t length, int64_t width) {
    ThreadAttachment thread(kernelTable);
    if (!thread.attached()) return QOR_E_THREAD_ATTACH;
    if (buffer == nullptr) return QOR_E_NULL_OBJECT;
    // Null data has no bytes, whatever length comes with it.
    return writeFixed(buffer, row, offset, data, data == nullptr ? 0 : length, width);
}

ZRStatus QORDataBuffer_setFixedBinaryFromBase64(QORDataBuffer* buffer, int64_t row, int64_t offset,
                                                const char* text, int64_t width) {
    return setDecoded(buffer, row, offset, text, Field::fixed, width);
}

ZRStatus QORDataBuffer_setString(QORDataBuffer* buffer, int64_t row, int64_t offset, const char* text) {
    ThreadAttachment thread(kernelTable);
    if (!thread.attached()) return QOR_E_THREAD_ATTACH;
    if (buffer == nullptr) return QOR_E_NULL_OBJECT;
    return writeVarying(buffer, row, offset, text, static_cast<int64_t>(strlenNullSafe(text)));
}

ZRStatus QORDataBuffer_setBinary(QORDataBuffer* buffer, int64_t row, int64_t offset, const char* data,
                                 int64_t length) {
    ThreadAttachment thread(kernelTable);
    if (!thread.attached()) return QOR_E_THREAD_ATTACH;
    if (buffer == nullptr) return QOR_E_NULL_OBJECT;
    return writeVarying(buffer, row, offset, data, data == nullptr ? 0 : length);
}

ZRStatus QORDataBuffer_setBinaryFromBase64(QORDataBuffer* buffer, int64_t row, int64_t offset, const char* text) {
    return setDecoded(buffer, row, offset, text, Field::varying, 0);
}
