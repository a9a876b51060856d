// "zrobrasin": the texts of dynamic messages, the positive codes that the
// kernel's message table does not hold.  A text is copied into the asker's
// pool, since the asker releases the extension as soon as it has it.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "devkernel/misuse/misuse.h"

namespace zrdev {
namespace {

struct ObrasinOwner {
    static constexpr const char* name = "zrobrasin";
};

static_assert(sizeof(ZRObrasin) >= sizeof(ZRExtension));

struct DynamicText {
    uint32_t code;
    const char* text;
};

// Sorted by code.  Some texts take arguments, as their formatted messages
// would; a text on its own cannot fill them in.
constexpr DynamicText dynamicTexts[] = {
    {1, "The session is ready."},
    {2, "The upload is 100%% done."},
    {3, "Waiting for %s."},
    {4, "Caf\xC3\xA9 closed."},
};

constexpr bool sortedByCode() {
    for (size_t i = 1; i < std::size(dynamicTexts); ++i) {
        if (dynamicTexts[i - 1].code >= dynamicTexts[i].code) return false;
    }
    return true;
}
static_assert(sortedByCode());

const char* dynamicText(uint32_t code) {
    auto found = std::lower_bound(std::begin(dynamicTexts), std::end(dynamicTexts), code,
                                  [](const DynamicText& entry, uint32_t wanted) { return entry.code < wanted; });
    return found != std::end(dynamicTexts) && found->code == code ? found->text : nullptr;
}

void releaseObrasin(ZRObrasin* extension) { delete extension; }

ZRStatus messageText(ZRObrasin*, uint32_t code, ZRPool* pool, char** text, uint64_t* length) {
    if (text != nullptr) *text = nullptr;
    if (length != nullptr) *length = 0;
    if (pool == nullptr || text == nullptr || length == nullptr) return ZR_BAD_INPUT;
    const char* found = dynamicText(code);
    if (found == nullptr) return ZR_TEXT_NOT_FOUND;
    const size_t size = std::strlen(found);
    auto* copy = static_cast<char*>(pool->alloc(pool, size + 1, 0));
    if (copy == nullptr) return ZR_NO_MEMORY;
    std::memcpy(copy, found, size + 1);
    *text = copy;
    *length = size;
    return ZR_OK;
}

}  // namespace

ZRExtension* makeObrasinExtension(ZRHndl*, ZRJournal*) {
    auto* object = new (std::nothrow) ZRObrasin;
    if (object == nullptr) return nullptr;
    fillUnusedSlots<ObrasinOwner>(*object);
    object->release = releaseObrasin;
    object->messageText = messageText;
    return reinterpret_cast<ZRExtension*>(object);
}

}  // namespace zrdev
