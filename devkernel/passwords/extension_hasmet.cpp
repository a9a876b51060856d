// "zrhasmet": the password service.  The connection hands it a plain
// password and keeps the encoded form it gives back instead, so that the
// plain text does not stay in the client's memory nor travel to the server.
#include <new>

#include "devkernel/memory/pools.h"
#include "devkernel/misuse/misuse.h"
#include "devkernel/passwords/password_encoding.h"

namespace zrdev {
namespace {

struct HasmetOwner {
    static constexpr const char* name = "zrhasmet";
};

// Every slot of the extension frame lies inside the service's own table.
static_assert(sizeof(ZRHasmet) >= sizeof(ZRExtension));

void releaseHasmet(ZRHasmet* extension) { delete extension; }

// The text comes in a loose block, which ZRHndl.freeMemory takes back and
// which the caller may overwrite first.
ZRStatus encode(ZRHasmet*, const char* password, uint64_t length, char** encoded,
                uint64_t* encodedLength, int32_t mode, ZRJournal*) {
    if (encoded != nullptr) *encoded = nullptr;
    if (mode != ZRHASMET_MODE_ENCODE || encoded == nullptr || encodedLength == nullptr ||
        (password == nullptr && length > 0)) {
        return ZR_BAD_INPUT;
    }
    auto* text = static_cast<char*>(allocateLooseBlock(encodedPasswordLength + 1, 0));
    if (text == nullptr) return ZR_NO_MEMORY;
    encodePassword(password, length, text);
    *encoded = text;
    *encodedLength = encodedPasswordLength;
    return ZR_OK;
}

}  // namespace

ZRExtension* makeHasmetExtension(ZRHndl*, ZRJournal*) {
    auto* object = new (std::nothrow) ZRHasmet;
    if (object == nullptr) return nullptr;
    fillUnusedSlots<HasmetOwner>(*object);
    object->release = releaseHasmet;
    object->encodePassword = encode;
    return reinterpret_cast<ZRExtension*>(object);
}

}  // namespace zrdev
