// Loading shared libraries, in place of LoadLibraryW, GetProcAddress and
// FreeLibrary.  A failure leaves the loader's message as the thread's last
// error (kLoaderErrorCode).
#pragma once

namespace platform {

// Loads the library at a UTF-16 path (converted to UTF-8 for the loader);
// null on failure.  Every symbol is bound at once, so that a library that
// cannot work fails here and not at its first call.
void* loadLibrary(const char16_t* path);

// The address of an export, or null.
void* libraryEntry(void* handle, const char* name);

void freeLibrary(void* handle);

}  // namespace platform
