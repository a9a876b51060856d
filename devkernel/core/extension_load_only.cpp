// Extensions whose callers only load them and release them: "zrilke", which
// the module loads at boot when the kernel's extension flag is 0, and
// "zronru" and "zrufi", which a connection loads and releases with itself.
// Their objects serve nothing but release.
#include <new>

#include "devkernel/misuse/misuse.h"

namespace zrdev {
namespace {

template <const char* Name>
struct LoadOnlyOwner {
    static constexpr const char* name = Name;
};

void releaseLoadOnly(ZRExtension* extension) { delete extension; }

template <const char* Name>
ZRExtension* makeLoadOnlyExtension() {
    auto* extension = new (std::nothrow) ZRExtension;
    if (extension == nullptr) return nullptr;
    fillUnusedSlots<LoadOnlyOwner<Name>>(*extension);
    extension->release = releaseLoadOnly;
    return extension;
}

constexpr char kIlke[] = "zrilke";
constexpr char kOnru[] = "zronru";
constexpr char kUfi[] = "zrufi";

}  // namespace

ZRExtension* makeIlkeExtension(ZRHndl*, ZRJournal*) { return makeLoadOnlyExtension<kIlke>(); }
ZRExtension* makeOnruExtension(ZRHndl*, ZRJournal*) { return makeLoadOnlyExtension<kOnru>(); }
ZRExtension* makeUfiExtension(ZRHndl*, ZRJournal*) { return makeLoadOnlyExtension<kUfi>(); }

}  // namespace zrdev
