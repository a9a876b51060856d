#include "boot_image_server.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform_environment.h"
#include "platform_heap.h"
#include "platform_library.h"
#include "platform_search_path.h"

namespace {

// Longest environment value read for the option block (as for the lists).
constexpr uint64_t kValueUnits = 32766;
// Longest path the standard search gives.
constexpr uint64_t kSearchPathUnits = 2040;

// A heap copy of a variable's value, else of the default (null when none).
char16_t* heapCopy(const char* name, const char16_t* fallback) {
    std::vector<char16_t> buffer(kValueUnits);
    uint64_t units = platform::getEnvironmentVariable(name, buffer.data(), buffer.size());
    const char16_t* source = buffer.data();
    if (units == 0) {
        if (fallback == nullptr) {
            return nullptr;
        }
        source = fallback;
        units = std::char_traits<char16_t>::length(fallback);
    }
    auto* copy = static_cast<char16_t*>(platform::processHeapAlloc((units + 1) * sizeof(char16_t)));
    if (copy != nullptr) {
        std::memcpy(copy, source, units * sizeof(char16_t));
        copy[units] = u'\0';
    }
    return copy;
}

}  // namespace

ZRImageServer* loadImageServerOptions(int32_t argumentCount, const char** arguments, int32_t reserved,
                                      ZRImageServerOptions* options, int32_t flags) {
    char16_t* repl = heapCopy("ZRREPL", u"/tst;/kiv");
    char16_t* pp = heapCopy("ZRPP", nullptr);
    char16_t* isPath = heapCopy("ZRISPATH", u"/kivgen;/u");
    char16_t* root = heapCopy("ZRROOT", nullptr);
    char16_t* plvbox = heapCopy("PLVBOX", nullptr);
    options->repl = repl;
    options->pp = pp;
    options->isPath = isPath;
    options->root = root;
    options->plvbox = plvbox;
    options->cursor = options->result;

    ZRImageServer* server = nullptr;
    if (ZRImageServerLibrary* library = loadFelnLibrary(flags)) {
        server = library->createServer(library, argumentCount, arguments, reserved, options);
    }
    // A cursor outside the buffer would make the terminator land in foreign
    // memory: the result then counts as empty.
    if (options->cursor >= options->result && options->cursor <= options->result + options->capacity) {
        *options->cursor = u'\0';
    } else {
        options->result[0] = u'\0';
    }

    // The copies go back now: the block must not point at them afterwards.
    options->repl = options->pp = options->isPath = options->root = options->plvbox = nullptr;
    for (char16_t* copy : {repl, pp, isPath, root, plvbox}) {
        platform::processHeapFree(copy);
    }
    return server;
}

ZRImageServerLibrary* loadFelnLibrary(int32_t flags) {
    char16_t path[kSearchPathUnits];
    const char16_t* name = (flags & 1) != 0 ? u"wfeln" : u"feln";
    if (platform::searchPath(name, u".dll", path, kSearchPathUnits) == 0) {
        return nullptr;
    }
    // The Linux loader resolves a library's own dependencies through its
    // run path, so the one call covers both ways of loading it.
    void* library = platform::loadLibrary(path);
    if (library == nullptr) {
        return nullptr;
    }
    auto init = reinterpret_cast<ZRFelnInitEntry>(platform::libraryEntry(library, "felninit"));
    if (init == nullptr) {
        platform::freeLibrary(library);
        return nullptr;
    }
    return init(flags);
}

void tellImageServer(ZRImageServer* server, const char16_t* path) {
    server->operations->addPath(server, path);
    if (server->pdbFlag == 0) {
        return;
    }
    std::u16string debugPath(path);
    if (debugPath.size() >= 3) {
        debugPath.replace(debugPath.size() - 3, 3, u"pdb");
        server->operations->addPath(server, debugPath.c_str());
    }
}
