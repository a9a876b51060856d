// "zrwyl": the table reader.  A connection loads it when it connects; until
// the reader exists its createInstance makes nothing.
#include <new>

#include "devkernel/misuse.h"

namespace zrdev {
namespace {

struct WylOwner {
    static constexpr const char* name = "zrwyl";
};

void releaseWyl(ZRExtension* extension) { delete extension; }

void* createNoReader(ZRExtension*, const void*, ZRJournal*) { return nullptr; }

}  // namespace

ZRExtension* makeWylExtension(ZRHndl*, ZRJournal*) {
    auto* extension = new (std::nothrow) ZRExtension;
    if (extension == nullptr) return nullptr;
    fillUnusedSlots<WylOwner>(*extension);
    extension->release = releaseWyl;
    extension->createInstance = createNoReader;
    return extension;
}

}  // namespace zrdev
