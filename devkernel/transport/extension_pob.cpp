// "zrpob": the client transport.  Its slot 9 makes one transport object per
// connection (transport.h); the extension itself holds nothing.
#include <new>

#include "devkernel/misuse/misuse.h"
#include "devkernel/transport/transport.h"

namespace zrdev {
namespace {

struct PobExtensionOwner {
    static constexpr const char* name = "zrpob";
};

// The transport's table is shorter than the extension frame, whose slot 10
// must hold a reporter too.
struct PobExtensionObject {
    ZRPobExtension table;
    ZRSlot slot10;
};
static_assert(sizeof(PobExtensionObject) >= sizeof(ZRExtension));

void releasePob(ZRPobExtension* extension) { delete reinterpret_cast<PobExtensionObject*>(extension); }

ZRPobConnection* createConnection(ZRPobExtension*, const ZRPoolDescriptor*, ZRJournal* journal, const char*) {
    return createPobTransport(journal);
}

}  // namespace

ZRExtension* makePobExtension(ZRHndl*, ZRJournal*) {
    auto* object = new (std::nothrow) PobExtensionObject;
    if (object == nullptr) return nullptr;
    fillUnusedSlots<PobExtensionOwner>(*object);
    object->table.release = releasePob;
    object->table.createConnection = createConnection;
    return reinterpret_cast<ZRExtension*>(object);
}

}  // namespace zrdev
