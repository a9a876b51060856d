/*
 * Looks for a file in the directories of LD_LIBRARY_PATH and then of PATH, each split on ':'. It
 * takes the first regular, readable file found and copies its path into the caller's buffer as
 * UTF-16 with a NUL. A miss sets ENOENT, and a path that does not fit sets ENAMETOOLONG; both
 * return 0 and leave an empty text when the capacity allows.
 */
#include "platform_search_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform_codepage.h"
#include "platform_environment.h"
#include "platform_error.h"

namespace platform {

namespace {

// stat follows symbolic links, so a link to a regular file counts; a directory or an unreadable
// file is passed over, and the search goes on.
bool isReadableFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), R_OK) == 0;
}

// The first directory of a ':'-separated list that holds the file.  An
// empty entry is skipped: it would mean the current directory, which the
// loader's own search does not take either.
bool findInList(const std::string& list, const std::string& name, std::string& found) {
    size_t start = 0;
    // After the last entry, start becomes list.size() + 1, which ends the loop. "a::b" gives "a",
    // an empty entry that is skipped, then "b"; a trailing ':' gives one more empty entry.
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) {
            end = list.size();
        }
        if (end > start) {
            std::string candidate = list.substr(start, end - start);
            // "/lib" and "/lib/" both give "/lib/name".
            if (candidate.back() != '/') {
                candidate += '/';
            }
            candidate += name;
            if (isReadableFile(candidate)) {
                found = candidate;
                return true;
            }
        }
        start = end + 1;
    }
    return false;
}

}  // namespace

uint64_t searchPath(const char16_t* fileName, const char16_t* extension, char16_t* buffer,
                    uint64_t capacity) {
    if (capacity > 0) {
        buffer[0] = u'\0';
    }
    std::string name = wideToNarrow(fileName);
    const size_t slash = name.rfind('/');
    const size_t dot = name.rfind('.');
    // The extension is added only when the last path component has no dot: "x.so" is kept, while
    // "v1.2/lib" gets it, because that dot lies before the last slash.
    if (extension != nullptr && (dot == std::string::npos || (slash != std::string::npos && dot < slash))) {
        name += wideToNarrow(extension);
    }
    std::string found;
    bool located = false;
    // Every directory of LD_LIBRARY_PATH is tried before any of PATH; a variable that cannot be
    // read is passed over.
    for (const char* variable : {"LD_LIBRARY_PATH", "PATH"}) {
        std::string list;
        if (getEnvironmentVariable(variable, list) && findInList(list, name, found)) {
            located = true;
            break;
        }
    }
    if (!located) {
        setLastError(ENOENT);
        return 0;
    }
    const std::u16string wide = narrowToWide(found.data(), found.size());
    if (wide.size() + 1 > capacity) {
        setLastError(ENAMETOOLONG);
        return 0;
    }
    std::memcpy(buffer, wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
    return wide.size();
}

}  // namespace platform
