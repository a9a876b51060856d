/*
 * Cutting starts with initTokenizer, which stores the string's bytes, its length and a start
 * position of 0 in the tokenizer's three state words and installs the two cutting functions. Each
 * later call reads that state, looks for the nearest delimiter match from the current position,
 * places the bytes before it as the token and moves the position past the delimiter. When nothing
 * matches, the rest of the text becomes the last token and the position becomes the all-ones
 * marker. After that, next returns -2 and nextToken returns 0.
 */
#include "devkernel/strings/tokenizer.h"

#include <cstring>

namespace zrdev {
namespace {

// Positions never pass the text length, which came from a non-negative int64, so this value can't
// be a real position.
constexpr uint64_t finished = ~uint64_t{0};
constexpr int32_t tokenizerFailed = -2;

struct Cut {
    const char* text;
    uint64_t length;
    uint64_t position;
};

Cut stateOf(const ZRTokenizer* tokenizer) {
    return {reinterpret_cast<const char*>(tokenizer->state[0]), tokenizer->state[1], tokenizer->state[2]};
}

bool matchesAt(const Cut& cut, uint64_t at, const char* bytes, uint64_t length) {
    // Callers keep at below cut.length, so the subtraction can't wrap. An empty delimiter never
    // matches; if it did, the position would not move and the same empty token would come back
    // forever.
    return length > 0 && length <= cut.length - at && std::memcmp(cut.text + at, bytes, length) == 0;
}

void placeToken(ZRString* token, const Cut& cut, uint64_t end) {
    token->text = cut.text + cut.position;
    token->length = static_cast<int64_t>(end - cut.position);
}

// The token up to the first place where any delimiter matches; where several
// match at that place the lowest index wins, so that "}" given twice (as
// for "}{" and "}}") is always reported as the first of them.
int32_t nextByStrings(ZRTokenizer* tokenizer, ZRString** delimiters, int32_t count, ZRString* token) {
    // Zero delimiters with a null array is allowed: the whole rest of the text then comes back as
    // the final token.
    if (tokenizer == nullptr || token == nullptr || count < 0 || (count > 0 && delimiters == nullptr)) {
        return tokenizerFailed;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (delimiters[i] == nullptr || delimiters[i]->length < 0) return tokenizerFailed;
    }
    Cut cut = stateOf(tokenizer);
    if (cut.position == finished) return tokenizerFailed;
    // For "a,,b" cut at ",": the first call gives "a" and position 2, the second an empty token
    // and position 3, the third "b" with -1, and a fourth call fails.
    for (uint64_t at = cut.position; at < cut.length; ++at) {
        for (int32_t i = 0; i < count; ++i) {
            auto length = static_cast<uint64_t>(delimiters[i]->length);
            if (matchesAt(cut, at, delimiters[i]->text, length)) {
                placeToken(token, cut, at);
                tokenizer->state[2] = at + length;
                return i;
            }
        }
    }
    // An empty text, or one ending in a delimiter, still yields one last, empty token here.
    placeToken(token, cut, cut.length);
    tokenizer->state[2] = finished;
    return -1;
}

int32_t nextByBytes(ZRTokenizer* tokenizer, const char* delimiter, uint64_t delimiterLength, ZRString* token) {
    // Returns 1 for every token including the last one, so only 0 tells the caller to stop. A null
    // delimiter makes the whole rest one token.
    if (tokenizer == nullptr || token == nullptr) return 0;
    Cut cut = stateOf(tokenizer);
    if (cut.position == finished) return 0;
    if (delimiter != nullptr) {
        for (uint64_t at = cut.position; at < cut.length; ++at) {
            if (matchesAt(cut, at, delimiter, delimiterLength)) {
                placeToken(token, cut, at);
                tokenizer->state[2] = at + delimiterLength;
                return 1;
            }
        }
    }
    placeToken(token, cut, cut.length);
    tokenizer->state[2] = finished;
    return 1;
}

}  // namespace

ZRStatus initTokenizer(ZRString* string, ZRTokenizer* tokenizer) {
    if (string == nullptr || tokenizer == nullptr || string->length < 0) return ZR_BAD_INPUT;
    tokenizer->state[0] = reinterpret_cast<uint64_t>(string->text);
    tokenizer->state[1] = static_cast<uint64_t>(string->length);
    // Calling init again on the same tokenizer restarts cutting from the beginning.
    tokenizer->state[2] = 0;
    tokenizer->nextToken = nextByBytes;
    tokenizer->next = nextByStrings;
    return ZR_OK;
}

}  // namespace zrdev
