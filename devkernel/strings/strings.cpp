/*
 * Implements string objects: a StringObject begins with the ZRString function table, followed by a
 * magic value, the encoding and an optional owned copy. newString allocates the object from a
 * pool, or as a loose block when there is none, and points the table's text either at the caller's
 * bytes or at a NUL-terminated copy. Release, the prefix and suffix tests, and transcode first
 * check the magic through asString, and release wipes the copy and the object before freeing them.
 * createString and createStringFromWide are the entry points, and transcode derives a UTF-8 copy
 * of either encoding.
 */
#include "devkernel/strings/strings.h"

#include <cstring>
#include <string>

#include "devkernel/memory/pools.h"
#include "devkernel/memory/secret_memory.h"
#include "devkernel/misuse/misuse.h"
#include "devkernel/strings/tokenizer.h"
#include "devkernel/text/utf.h"

namespace zrdev {
namespace {

struct StringOwner {
    static constexpr const char* name = "string";
};

constexpr uint64_t liveStringMagic = 0x676e697274537a72ull;  // "rzString"

enum class Encoding : uint32_t { utf8, utf16 };

struct StringObject {
    ZRString table;          // first, so that the ZRString* is the object
    uint64_t magic;
    Encoding encoding;
    char* copy;              // the string's own bytes, or null when it shows the caller's
    // Counts the terminating NUL, so it is length + 1 when a copy exists.
    uint64_t copyBytes;
};

void* allocateFrom(ZRPool* pool, uint64_t size, uint32_t flags) {
    return pool != nullptr ? pool->alloc(pool, size, flags) : allocateLooseBlock(size, flags);
}

StringObject* asString(ZRString* string) {
    auto* object = reinterpret_cast<StringObject*>(string);
    // Anything not carrying the live magic maps to null, which callers treat as misuse or bad
    // input.
    return object != nullptr && object->magic == liveStringMagic ? object : nullptr;
}

void releaseString(ZRString* string) {
    StringObject* object = asString(string);
    if (object == nullptr) {
        reportMisuse("release called on a string that is not live");
        return;
    }
    // Pool blocks and loose blocks alike go back through freeMemory.
    if (object->copy != nullptr) {
        wipeMemory(object->copy, object->copyBytes);
        freeMemory(object->copy);
    }
    // Wiping the object also clears its magic, so the table no longer reads as live.
    wipeMemory(object, sizeof *object);
    freeMemory(object);
}

bool hasBytesAt(ZRString* string, const char* bytes, uint64_t length, bool atEnd) {
    StringObject* object = asString(string);
    if (object == nullptr || (bytes == nullptr && length > 0)) return false;
    auto own = static_cast<uint64_t>(object->table.length);
    if (length > own) return false;
    if (length == 0) return true;
    // For a 10-byte string and a 3-byte suffix, the comparison starts at byte 7; lengths are in
    // bytes, also for UTF-16 strings.
    const char* start = object->table.text + (atEnd ? own - length : 0);
    return std::memcmp(start, bytes, length) == 0;
}

int32_t startsWith(ZRString* string, const char* bytes, uint64_t length) {
    return hasBytesAt(string, bytes, length, false) ? 1 : 0;
}

int32_t endsWith(ZRString* string, const char* bytes, uint64_t length) {
    return hasBytesAt(string, bytes, length, true) ? 1 : 0;
}

ZRStatus transcode(ZRString* string, ZRString** result, ZRPool* pool, int32_t encoding);

StringObject* newString(ZRPool* pool, Encoding encoding, const char* bytes, uint64_t length, bool copy) {
    // Zeroed so that copy and copyBytes stay null and 0 for a string that shows the caller's
    // bytes.
    auto* object = static_cast<StringObject*>(allocateFrom(pool, sizeof(StringObject), ZR_ALLOC_ZERO));
    if (object == nullptr) return nullptr;
    fillUnusedSlots<StringOwner, offsetof(ZRString, text) / sizeof(void*)>(&object->table);
    object->table.release = releaseString;
    object->table.initTokenizer = initTokenizer;
    object->table.startsWith = startsWith;
    object->table.endsWith = endsWith;
    object->table.transcode = transcode;
    object->magic = liveStringMagic;
    object->encoding = encoding;
    const char* shown = bytes;
    if (copy) {
        // One byte more keeps the copy NUL-terminated for callers that want it so.
        object->copy = static_cast<char*>(allocateFrom(pool, length + 1, 0));
        if (object->copy == nullptr) {
            // The half-made object goes back if its copy cannot be had.
            freeMemory(object);
            return nullptr;
        }
        if (length > 0) std::memcpy(object->copy, bytes, length);
        object->copy[length] = '\0';
        object->copyBytes = length + 1;
        shown = object->copy;
    }
    object->table.text = shown;
    object->table.length = static_cast<int64_t>(length);
    return object;
}

ZRString* asTable(StringObject* object) { return object != nullptr ? &object->table : nullptr; }

// Only the narrow encoding is served: a UTF-8 string comes back as a copy,
// a UTF-16 one converted (U+FFFD for what does not decode).
ZRStatus transcode(ZRString* string, ZRString** result, ZRPool* pool, int32_t encoding) {
    // Cleared first so the caller sees null after any failure.
    if (result != nullptr) *result = nullptr;
    StringObject* object = asString(string);
    if (object == nullptr || result == nullptr || encoding != ZR_ENCODING_UTF8) return ZR_BAD_INPUT;
    auto length = static_cast<uint64_t>(object->table.length);
    StringObject* made;
    if (object->encoding == Encoding::utf8) {
        made = newString(pool, Encoding::utf8, object->table.text, length, true);
    } else {
        // The length is in bytes, and halving it gives UTF-16 units, so 7 bytes give 3 units.
        std::string narrow = utf::narrow(reinterpret_cast<const char16_t*>(object->table.text),
                                         length / sizeof(char16_t));
        made = newString(pool, Encoding::utf8, narrow.data(), narrow.size(), true);
        // The temporary conversion is wiped once copied, as the object's own copy is on release.
        wipeMemory(narrow.data(), narrow.size());
    }
    if (made == nullptr) return ZR_NO_MEMORY;
    *result = asTable(made);
    return ZR_OK;
}

}  // namespace

ZRStatus createString(ZRPelvir*, ZRString** string, ZRPool* pool, const char* bytes, int64_t length,
                      int32_t flag) {
    if (string != nullptr) *string = nullptr;
    // A length of -1 means NUL-terminated; flag 1 asks for a copy and 0 for a view of the caller's
    // bytes.
    if (string == nullptr || length < -1 || (bytes == nullptr && length > 0) || (flag != 0 && flag != 1)) {
        return ZR_BAD_INPUT;
    }
    // A null pointer with length -1 gives an empty string.
    uint64_t size = length == -1 ? (bytes != nullptr ? std::strlen(bytes) : 0) : static_cast<uint64_t>(length);
    StringObject* object = newString(pool, Encoding::utf8, bytes, size, flag == 1);
    if (object == nullptr) return ZR_NO_MEMORY;
    *string = asTable(object);
    return ZR_OK;
}

ZRString* createStringFromWide(ZRPelvir*, ZRPool* pool, const char16_t* text, int64_t units, int32_t) {
    // Failures give a null string here, not a status.
    if (units < -1 || (text == nullptr && units > 0)) return nullptr;
    uint64_t count = 0;
    if (units == -1) {
        while (text != nullptr && text[count] != u'\0') ++count;
    } else {
        count = static_cast<uint64_t>(units);
    }
    // Wide text is always copied, and its byte length is twice the unit count.
    return asTable(newString(pool, Encoding::utf16, reinterpret_cast<const char*>(text),
                            count * sizeof(char16_t), true));
}

}  // namespace zrdev
