// "zronru": a connection loads it and releases it with itself and calls
// nothing else of it, so its object serves nothing but release.
#include <new>

#include "devkernel/misuse.h"

namespace zrdev {
namespace {

struct OnruOwner {
    static constexpr const char* name = "zronru";
};

void releaseOnru(ZRExtension* extension) { delete extension; }

}  // namespace

ZRExtension* makeOnruExtension(ZRHndl*, ZRJournal*) {
    auto* extension = new (std::nothrow) ZRExtension;
    if (extension == nullptr) return nullptr;
    fillUnusedSlots<OnruOwner>(*extension);
    extension->release = releaseOnru;
    return extension;
}

}  // namespace zrdev
