// "zrilke": the module loads it at boot when the kernel's extension flag is
// 0 and never uses it further, so its object serves nothing but release.
#include <new>

#include "devkernel/misuse.h"

namespace zrdev {
namespace {

struct IlkeOwner {
    static constexpr const char* name = "zrilke";
};

void releaseIlke(ZRExtension* extension) { delete extension; }

}  // namespace

ZRExtension* makeIlkeExtension(ZRHndl*, ZRJournal*) {
    auto* extension = new (std::nothrow) ZRExtension;
    if (extension == nullptr) return nullptr;
    fillUnusedSlots<IlkeOwner>(*extension);
    extension->release = releaseIlke;
    return extension;
}

}  // namespace zrdev
