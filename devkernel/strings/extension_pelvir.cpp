// "zrpelvir": the string service.  The connection cuts authinfo passwords
// and host lists with it, the formatter turns UTF-16 into UTF-8 with it, and
// the binding's text wrapping cuts words with it.
#include <new>

#include "devkernel/misuse/misuse.h"
#include "devkernel/strings/strings.h"

namespace zrdev {
namespace {

struct PelvirOwner {
    static constexpr const char* name = "zrpelvir";
};

static_assert(sizeof(ZRPelvir) >= sizeof(ZRExtension));

void releasePelvir(ZRPelvir* extension) { delete extension; }

}  // namespace

ZRExtension* makePelvirExtension(ZRHndl*, ZRJournal*) {
    auto* object = new (std::nothrow) ZRPelvir;
    if (object == nullptr) return nullptr;
    fillUnusedSlots<PelvirOwner>(*object);
    object->release = releasePelvir;
    object->createString = createString;
    object->createStringFromWide = createStringFromWide;
    return reinterpret_cast<ZRExtension*>(object);
}

}  // namespace zrdev
