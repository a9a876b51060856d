// Both directions convert whole characters only: when the output is full
// they stop before the character that does not fit and report
// ZR_OUTPUT_FULL with the length written so far, leaving the bytes the whole
// conversion needs in the conversion state.  What does not decode
// (a lone surrogate, a broken UTF-8 sequence, an odd trailing byte) becomes
// U+FFFD and the conversion reports ZR_CONVERSION_LOSS.
#include "devkernel/text/transcoders.h"

#include <new>

#include "devkernel/misuse/misuse.h"
#include "devkernel/text/utf.h"

namespace zrdev {
namespace {

struct TranscoderOwner {
    static constexpr const char* name = "transcoder";
};
struct TranscoderServiceOwner {
    static constexpr const char* name = "transcoder service";
};

ZRStatus wideToNarrow(ZRTranscoder*, const void* source, uint64_t sourceBytes, void* destination,
                      uint64_t capacityBytes, uint64_t* writtenBytes, ZRConversionState* state) {
    if (writtenBytes != nullptr) *writtenBytes = 0;
    if ((source == nullptr && sourceBytes > 0) || (destination == nullptr && capacityBytes > 0)) {
        return ZR_BAD_INPUT;
    }
    auto* in = static_cast<const char16_t*>(source);
    auto* out = static_cast<unsigned char*>(destination);
    // An odd trailing byte is never read as part of a unit; it only sets the loss flag.
    uint64_t units = sourceBytes / 2;
    bool lost = sourceBytes % 2 != 0;
    uint64_t written = 0;
    uint64_t needed = 0;
    ZRStatus status = ZR_OK;
    // Once the output is full, the loop keeps decoding without writing so that needed totals the
    // whole conversion. For "aé€" into 4 bytes: 1 + 2 bytes are written, then € needs 3 with only
    // 1 left, so the result is ZR_OUTPUT_FULL with 3 written and 6 needed.
    while (units > 0) {
        utf::Decoded decoded = utf::decodeUtf16(in, units);
        unsigned char bytes[4];
        size_t length = utf::encodeUtf8(decoded.codePoint, bytes);
        // written only grows after room was checked, so capacityBytes - written can't wrap.
        if (status == ZR_OK && capacityBytes - written < length) status = ZR_OUTPUT_FULL;
        if (status == ZR_OK) {
            for (size_t i = 0; i < length; ++i) out[written + i] = bytes[i];
            written += length;
            // Invalid input is only counted for characters actually written.
            lost = lost || !decoded.valid;
        }
        needed += length;
        in += decoded.length;
        units -= decoded.length;
    }
    if (writtenBytes != nullptr) *writtenBytes = written;
    if (status == ZR_OUTPUT_FULL && state != nullptr) state->neededBytes = needed;
    // ZR_OUTPUT_FULL outranks loss, so loss is reported only for a conversion that fit.
    if (status == ZR_OK && lost) status = ZR_CONVERSION_LOSS;
    return status;
}

ZRStatus narrowToWide(ZRTranscoder*, const void* source, uint64_t sourceBytes, void* destination,
                      uint64_t capacityBytes, uint64_t* writtenBytes, ZRConversionState* state) {
    if (writtenBytes != nullptr) *writtenBytes = 0;
    // A null destination is accepted with capacity 1, since capacityUnits is then 0 and nothing is
    // written.
    if ((source == nullptr && sourceBytes > 0) || (destination == nullptr && capacityBytes > 1)) {
        return ZR_BAD_INPUT;
    }
    auto* in = static_cast<const unsigned char*>(source);
    auto* out = static_cast<char16_t*>(destination);
    uint64_t capacityUnits = capacityBytes / 2;
    uint64_t written = 0;
    uint64_t needed = 0;
    bool lost = false;
    ZRStatus status = ZR_OK;
    while (sourceBytes > 0) {
        utf::Decoded decoded = utf::decodeUtf8(in, sourceBytes);
        char16_t units[2];
        size_t length = utf::encodeUtf16(decoded.codePoint, units);
        // A code point outside the BMP takes two units, so the conversion stops before a pair when
        // only one unit is left.
        if (status == ZR_OK && capacityUnits - written < length) status = ZR_OUTPUT_FULL;
        if (status == ZR_OK) {
            for (size_t i = 0; i < length; ++i) out[written + i] = units[i];
            written += length;
            lost = lost || !decoded.valid;
        }
        needed += length;
        in += decoded.length;
        sourceBytes -= decoded.length;
    }
    // Counts are kept in UTF-16 units and turned into bytes only here.
    if (writtenBytes != nullptr) *writtenBytes = written * 2;
    if (status == ZR_OUTPUT_FULL && state != nullptr) state->neededBytes = needed * 2;
    if (status == ZR_OK && lost) status = ZR_CONVERSION_LOSS;
    return status;
}

// The fixed transcoders live in a static object, so releasing them does nothing.
void keepFixedTranscoder(ZRTranscoder*) {}

void releaseMadeTranscoder(ZRTranscoder* transcoder) { delete transcoder; }

ZRTranscoder makeTranscoder(decltype(ZRTranscoder::convert) convert, void (*release)(ZRTranscoder*)) {
    ZRTranscoder transcoder;
    fillUnusedSlots<TranscoderOwner>(transcoder);
    transcoder.release = release;
    transcoder.convert = convert;
    return transcoder;
}

struct FixedTranscoders {
    ZRTranscoder toNarrow = makeTranscoder(wideToNarrow, keepFixedTranscoder);
    ZRTranscoder toWide = makeTranscoder(narrowToWide, keepFixedTranscoder);
    // Members initialise in declaration order, so both points at transcoders that already exist:
    // the UTF-16-to-UTF-8 one first, then the reverse.
    ZRTranscoder* both[2] = {&toNarrow, &toWide};
    ZRTranscoderService service;

    FixedTranscoders() {
        fillUnusedSlots<TranscoderServiceOwner>(service);
        service.transcoders = both;
    }
};

}  // namespace

ZRTranscoderService* transcoderService() {
    // Constructed on the first call; later calls return the same service.
    static FixedTranscoders fixed;
    return &fixed.service;
}

ZRTranscoder* createTranscoder(ZRNls*, int32_t encoding, int32_t, void*) {
    // Only UTF-8 gets a transcoder, and it always converts UTF-16 to UTF-8. It is a fresh heap
    // copy whose release deletes it, unlike the fixed ones.
    if (encoding != ZR_ENCODING_UTF8) return nullptr;
    auto* transcoder = new (std::nothrow) ZRTranscoder;
    if (transcoder == nullptr) return nullptr;
    *transcoder = makeTranscoder(wideToNarrow, releaseMadeTranscoder);
    return transcoder;
}

}  // namespace zrdev
