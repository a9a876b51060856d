// An image-server library for the tests of the image-server route.
#include "fake_image_server.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "zr_abi.h"

namespace {

// What the tests read through fakeImageServerState; felninit and createServer rebuild the other
// three objects on each call.
FakeImageServerState state;
ZRImageServerLibrary library;
ZRImageServerOperations operations;
ZRImageServer server;

bool flagSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

// Copies at most capacity-1 units and always terminates; a null source gives an empty text.
void copyUnits(char16_t* target, size_t capacity, const char16_t* source) {
    size_t i = 0;
    for (; source != nullptr && source[i] != u'\0' && i + 1 < capacity; ++i) {
        target[i] = source[i];
    }
    target[i] = u'\0';
}

void finish(ZRImageServer*) { ++state.finishes; }

void addPath(ZRImageServer*, const char16_t* text) {
    // Paths beyond kFakeImageServerPaths are counted but not stored, so paths can exceed the
    // array.
    if (state.paths < kFakeImageServerPaths) {
        copyUnits(state.path[state.paths], 1100, text);
    }
    ++state.paths;
}

// The query is recorded before the failure check; on failure it returns 1 and leaves number unset,
// otherwise the number defaults to 7.
int32_t queryLoadedPath(const char16_t* path, int32_t* number) {
    ++state.queries;
    copyUnits(state.queriedPath, 1100, path);
    if (flagSet("FAKEFELN_QUERY_FAIL")) {
        return 1;
    }
    const char* value = std::getenv("FAKEFELN_NUMBER");
    *number = value != nullptr ? std::atoi(value) : 7;
    return 0;
}

ZRImageServer* createServer(ZRImageServerLibrary*, int32_t argumentCount, const char**, int32_t reserved,
                            ZRImageServerOptions* options) {
    ++state.creates;
    state.argumentCount = argumentCount;
    state.reserved = reserved;
    state.capacity = options->capacity;
    // True only when the caller passes the cursor at the start of the result buffer.
    state.cursorAtResult = options->cursor == options->result;
    copyUnits(state.repl, 64, options->repl);
    state.hasPp = options->pp != nullptr;
    copyUnits(state.pp, 64, options->pp);
    copyUnits(state.isPath, 64, options->isPath);
    state.hasRoot = options->root != nullptr;
    copyUnits(state.root, 64, options->root);
    state.hasPlvbox = options->plvbox != nullptr;
    copyUnits(state.plvbox, 64, options->plvbox);

    if (const char* result = std::getenv("FAKEFELN_RESULT")) {
        // Each byte becomes one unit at the caller's cursor, which is advanced, and writing stops
        // at capacity; no terminator is added.
        for (size_t i = 0; result[i] != '\0' && options->cursor < options->result + options->capacity; ++i) {
            *options->cursor++ = static_cast<unsigned char>(result[i]);
        }
    }
    // The result is written even when no server is made.
    if (flagSet("FAKEFELN_NO_SERVER")) {
        return nullptr;
    }
    operations = ZRImageServerOperations{};
    operations.finish = finish;
    operations.addPath = addPath;
    operations.queryLoadedPath = queryLoadedPath;
    server = ZRImageServer{};
    server.operations = &operations;
    server.pdbFlag = flagSet("FAKEFELN_PDB") ? 1 : 0;
    return &server;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) FakeImageServerState* fakeImageServerState() { return &state; }

__attribute__((visibility("default"))) void fakeImageServerReset() { state = FakeImageServerState{}; }

// Records the flags and rebuilds the table on every call.
__attribute__((visibility("default"))) ZRImageServerLibrary* felninit(int32_t flags) {
    ++state.inits;
    state.initFlags = flags;
    library = ZRImageServerLibrary{};
    library.createServer = createServer;
    return &library;
}

}  // extern "C"
