// The server counts parameters from one in the texts of its parameter
// errors; a caller that asked for zero-based indexes gets them lowered.
#include <cstdint>
#include <cstring>
#include <limits>

#include "kernel/text_utf8.h"
#include "qor/invoke.h"

namespace {

constexpr uint32_t kParameterErrorClass = 272;
constexpr uint32_t kStatusClassDivisor = 10000;
// The longest 32-bit number written with its sign.
constexpr uint64_t kNumberBytes = 16;

}  // namespace

bool carriesParameterIndexes(const QORDecodedResponse* reply) {
    if (reply == nullptr || reply->disposition == nullptr || reply->logMessageCount <= 0) return false;
    const uint32_t code = static_cast<uint32_t>(reply->disposition->statusCode);
    return code / kStatusClassDivisor == kParameterErrorClass;
}

void renumberBracketedIndexes(char* text, ZRLocale* locale) {
    if (text == nullptr || locale == nullptr) return;
    uint64_t end = utf8CompleteLength(text);
    uint64_t at = 0;
    while (at < end) {
        const int64_t open = findSubstring(text + at, end - at, "[", 1);
        if (open < 0) return;
        const uint64_t field = at + static_cast<uint64_t>(open) + 1;
        const int64_t close = findSubstring(text + field, end - field, "]", 1);
        if (close < 0) return;
        const uint64_t k = static_cast<uint64_t>(close);
        const uint64_t afterBracket = field + k + 1;
        int64_t value = 0;
        uint64_t consumed = 0;
        if (k == 0 || localeParseNumber(locale, text + field, k, 0, &value, &consumed) != 0 || consumed != k) {
            at = afterBracket;
            continue;
        }
        // A number beyond 32 bits is no parameter index, and one whose
        // lowered form does not fit the field ("[0]") is left as it was
        // rather than blanked.
        char number[kNumberBytes];
        uint64_t w = 0;
        if (value - 1 < std::numeric_limits<int32_t>::min() || value - 1 > std::numeric_limits<int32_t>::max() ||
            localeFormatNumber(locale, value - 1, 1, 1, 0, number, k < kNumberBytes ? k : kNumberBytes, &w) != 0 ||
            w > k) {
            at = afterBracket;
            continue;
        }
        std::memset(text + field, ' ', k);
        std::memcpy(text + field, number, w);
        if (w >= k) {
            at = afterBracket;
            continue;
        }
        // The field gives up one byte: the rest of the text, its terminator
        // included, closes up behind the number.
        const uint64_t removed = field + w;
        std::memmove(text + removed, text + removed + 1, std::strlen(text + removed + 1) + 1);
        end -= 1;
        at = removed + 1;
    }
}
