// The extensions the development kernel offers: one line each, the name a
// caller loads and the factory that the extension's own file defines.
// Deliberately without include guard: extension_registry.cpp reads it twice.
DEVKERNEL_EXTENSION("zrilke", makeIlkeExtension)
DEVKERNEL_EXTENSION("zrpob", makePobExtension)
DEVKERNEL_EXTENSION("zrhasmet", makeHasmetExtension)
DEVKERNEL_EXTENSION("zrpelvir", makePelvirExtension)
DEVKERNEL_EXTENSION("zrwyl", makeWylExtension)
DEVKERNEL_EXTENSION("zronru", makeOnruExtension)
DEVKERNEL_EXTENSION("zrufi", makeUfiExtension)
DEVKERNEL_EXTENSION("zrnud", makeNudExtension)
DEVKERNEL_EXTENSION("zroxab", makeOxabExtension)
DEVKERNEL_EXTENSION("zrobrasin", makeObrasinExtension)
