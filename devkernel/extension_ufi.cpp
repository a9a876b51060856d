// "zrufi": a connection loads it and releases it with itself and calls
// nothing else of it, so its object serves nothing but release.
#include <new>

#include "devkernel/misuse.h"

namespace zrdev {
namespace {

struct UfiOwner {
    static constexpr const char* name = "zrufi";
};

void releaseUfi(ZRExtension* extension) { delete extension; }

}  // namespace

ZRExtension* makeUfiExtension(ZRHndl*, ZRJournal*) {
    auto* extension = new (std::nothrow) ZRExtension;
    if (extension == nullptr) return nullptr;
    fillUnusedSlots<UfiOwner>(*extension);
    extension->release = releaseUfi;
    return extension;
}

}  // namespace zrdev
