#include "devkernel/options/logging.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "devkernel/misuse/misuse.h"
#include "devkernel/text/utf.h"

namespace zrdev {
namespace {

struct LoggingOwner {
    static constexpr const char* name = "logging service";
};

std::atomic<bool> configured{false};

bool fileIsReadable(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // Opening succeeds for a directory too; reading tells them apart.
    char probe;
    ssize_t got;
    do {
        got = read(fd, &probe, 1);
    } while (got < 0 && errno == EINTR);
    close(fd);
    return got >= 0;
}

ZRStatus loadConfiguration(ZRLogging*, const ZRLogConfigBlock* block) {
    if (block == nullptr || block->fileName == nullptr) return ZR_BAD_INPUT;
    std::u16string_view name(block->fileName, block->fileNameUnits);
    // A length that counts the terminator is taken as the name before it;
    // a NUL inside the name would silently shorten the path, so it is refused.
    while (!name.empty() && name.back() == u'\0') name.remove_suffix(1);
    if (name.empty() || name.find(u'\0') != std::u16string_view::npos) return ZR_BAD_INPUT;
    if (!fileIsReadable(utf::narrow(name.data(), name.size()))) return ZR_BAD_INPUT;
    configured.store(true);
    return ZR_OK;
}

int32_t isConfigured(ZRLogging*) { return configured.load() ? 1 : 0; }

}  // namespace

ZRLogging* loggingService() {
    static ZRLogging service = [] {
        ZRLogging table;
        fillUnusedSlots<LoggingOwner>(table);
        table.loadConfiguration = loadConfiguration;
        table.isConfigured = isConfigured;
        return table;
    }();
    return &service;
}

}  // namespace zrdev
