// Option strings are "key=value" pairs separated by white space, with no
// quoting: a value ends at the first white space.
#include "qor/object.h"

namespace {

bool isOptionSpace(unsigned char byte) {
    return byte == 0x20 || (byte >= 0x09 && byte <= 0x0d);
}

const char* skipSpace(const char* p) {
    while (*p != '\0' && isOptionSpace(static_cast<unsigned char>(*p))) ++p;
    return p;
}

}  // namespace

const char* QORObject_nextSOptionPair(const char* text, const char** key, uint32_t* keyLength,
                                      const char** value, uint32_t* valueLength) {
    *key = nullptr;
    *keyLength = 0;
    *value = nullptr;
    *valueLength = 0;
    if (text == nullptr || *text == '\0') return nullptr;

    const char* p = skipSpace(text);
    if (*p == '\0') return nullptr;

    *key = p;
    while (*p != '\0' && *p != '=' && !isOptionSpace(static_cast<unsigned char>(*p))) ++p;
    *keyLength = static_cast<uint32_t>(p - *key);
    if (*p == '\0') return p;

    p = skipSpace(p);
    // A word that no "=" follows is a key without value; what stands here
    // begins the next pair.
    if (*p != '=') return p;

    p = skipSpace(p + 1);
    *value = p;
    if (*p == '\0') return p;
    while (*p != '\0' && !isOptionSpace(static_cast<unsigned char>(*p))) ++p;
    *valueLength = static_cast<uint32_t>(p - *value);
    if (*p == '\0') return p;
    return skipSpace(p);
}
