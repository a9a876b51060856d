/*
 * Reads the /proc/self/exe link into a byte buffer that doubles until the whole target fits,
 * converts it to UTF-16 and copies it with its NUL into the caller's buffer. Each failure sets the
 * last error and returns 0.
 */
#include "platform_process.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform_codepage.h"
#include "platform_error.h"

namespace platform {

uint64_t hostExecutablePath(char16_t* buffer, uint64_t capacity) {
    if (capacity > 0) {
        buffer[0] = u'\0';
    }
    // The link names a path of any length; grow until it fits.
    std::string path(256, '\0');
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
        if (length < 0) {
            setLastError(static_cast<uint32_t>(errno));
            return 0;
        }
        // readlink writes no NUL and cuts a long target short without saying so, so only a result
        // shorter than the buffer is known to be whole: 256 bytes read into 256 means growing to
        // 512 and reading again.
        if (static_cast<size_t>(length) < path.size()) {
            path.resize(static_cast<size_t>(length));
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::u16string wide = narrowToWide(path.data(), path.size());
    if (wide.size() + 1 > capacity) {
        setLastError(ENAMETOOLONG);
        return 0;
    }
    std::memcpy(buffer, wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
    return wide.size();
}

}  // namespace platform
