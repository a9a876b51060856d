// "zrnud": file input.  The upload opens the file its caller names with it
// and reads it piece by piece.  Only reading is served: the client never
// writes a file through the kernel.
#include <cerrno>
#include <fcntl.h>
#include <new>
#include <string>
#include <unistd.h>

#include "devkernel/misuse/misuse.h"
#include "devkernel/text/utf.h"

namespace zrdev {
namespace {

struct NudOwner {
    static constexpr const char* name = "zrnud";
};

struct NudFileOwner {
    static constexpr const char* name = "zrnud file";
};

// The kernel's own statuses for a file that does not open and a read that fails.
constexpr ZRStatus kOpenFailed = 0x80bfe801;
constexpr ZRStatus kReadFailed = 0x80bfe803;

struct NudFile : ZRNudFile {
    int descriptor = -1;
};

static_assert(sizeof(ZRNud) >= sizeof(ZRExtension));

void releaseFile(ZRNudFile* file) {
    auto* own = static_cast<NudFile*>(file);
    if (own->descriptor >= 0) close(own->descriptor);
    delete own;
}

// Fills the buffer as far as the file allows, so that only the last piece
// of a file comes back short.
ZRStatus readFile(ZRNudFile* file, void* buffer, uint64_t* count, int32_t, int32_t, int32_t) {
    if (file == nullptr || buffer == nullptr || count == nullptr) return ZR_MISUSE;
    auto* own = static_cast<NudFile*>(file);
    auto* bytes = static_cast<unsigned char*>(buffer);
    const uint64_t wanted = *count;
    uint64_t have = 0;
    while (have < wanted) {
        const ssize_t got = ::read(own->descriptor, bytes + have, wanted - have);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            *count = have;
            return kReadFailed;
        }
        if (got == 0) break;
        have += static_cast<uint64_t>(got);
    }
    *count = have;
    return have == 0 && wanted != 0 ? ZRNUD_END_OF_FILE : 0;
}

ZRNudFile* openFile(ZRNud*, const char16_t* name, uint64_t units, const ZRNudOpenBlock*, int32_t, int32_t,
                    const char*, ZRStatus* status, int32_t) {
    if (status != nullptr) *status = kOpenFailed;
    if (name == nullptr || units == 0) return nullptr;
    const std::string path = utf::narrow(name, units);
    // A NUL inside the name would open a shorter name than the one given.
    if (path.find('\0') != std::string::npos) return nullptr;
    auto* file = new (std::nothrow) NudFile;
    if (file == nullptr) return nullptr;
    fillUnusedSlots<NudFileOwner>(*static_cast<ZRNudFile*>(file));
    file->release = releaseFile;
    file->read = readFile;
    file->descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file->descriptor < 0) {
        delete file;
        return nullptr;
    }
    if (status != nullptr) *status = 0;
    return file;
}

void releaseNud(ZRNud* extension) { delete extension; }

}  // namespace

ZRExtension* makeNudExtension(ZRHndl*, ZRJournal*) {
    auto* object = new (std::nothrow) ZRNud;
    if (object == nullptr) return nullptr;
    fillUnusedSlots<NudOwner>(*object);
    object->release = releaseNud;
    object->openFile = openFile;
    return reinterpret_cast<ZRExtension*>(object);
}

}  // namespace zrdev
