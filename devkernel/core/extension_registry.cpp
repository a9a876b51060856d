/*
 * Maps extension names to their factories; extension_list.h is expanded twice, once to declare
 * each factory and once to fill the lookup table.
 */
#include <string_view>

#include "devkernel/core/extensions.h"

namespace zrdev {

#define DEVKERNEL_EXTENSION(name, factory) ZRExtension* factory(ZRHndl* kernel, ZRJournal* journal);
#include "devkernel/core/extension_list.h"
#undef DEVKERNEL_EXTENSION

namespace {

struct RegisteredExtension {
    std::u16string_view name;
    ExtensionFactory make;
};

constexpr RegisteredExtension registry[] = {
#define DEVKERNEL_EXTENSION(name, factory) {u"" name, factory},
#include "devkernel/core/extension_list.h"
#undef DEVKERNEL_EXTENSION
};

}  // namespace

ZRExtension* loadExtension(ZRHndl* kernel, const char16_t* name, uint64_t units, ZRJournal* journal) {
    if (name == nullptr) return nullptr;
    // units gives the length, so the name need not end in a NUL; the first exact match calls its
    // factory.
    std::u16string_view asked(name, units);
    for (const RegisteredExtension& extension : registry) {
        if (extension.name == asked) return extension.make(kernel, journal);
    }
    return nullptr;
}

}  // namespace zrdev
