// The extensions the development kernel offers: one line each, the name a
// caller loads and the factory that the extension's own file defines.
// Deliberately without include guard: extension_registry.cpp reads it twice.
DEVKERNEL_EXTENSION("zrilke", makeIlkeExtension)
