/*
 * Finds, loads and checks the kernel library by trying directories from path lists built from the
 * environment and the boot arguments. An optional image-server route runs first and builds its
 * list around the server's proposed directory. Any failure there falls back to the standard route,
 * which tries -setzrpath, ZRVU, the ZRPATH list and then the executable's kivexe directory, in
 * that order. Each attempt writes into the shared boot block: a success fills in the entry and
 * handle, and a failure overwrites the error text. A list that succeeds is stored in ZR_PATHLIST.
 */
#include "boot_library_search.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "boot_environment.h"
#include "boot_image_server.h"
#include "platform_codepage.h"
#include "platform_environment.h"
#include "platform_error.h"
#include "platform_library.h"
#include "platform_process.h"

namespace {

// Buffer sizes of the environment reads; a longer value counts as unset.
constexpr uint64_t kRouteValueUnits = 32;     // "WUSEIS"
constexpr uint64_t kValueUnits = 2048;        // "ZRVU", "ZRDEBUG", the executable's path
constexpr uint64_t kListUnits = 32766;        // the directory lists
// Room for one directory, '/', the file name and the NUL.
constexpr uint64_t kPathUnits = 1024;
// At most this much of the file name stands in for a path too long to report.
constexpr size_t kReportedNameUnits = 255;

// A global, so it starts zero-filled and outlives every library that receives it.
char16_t installPathBuffer[ZR_INSTALL_PATH_UNITS];

// A count of zero means unset, so an empty value and a missing one look alike. The value keeps
// exactly the reported units, without the NUL.
bool readVariable(const char* name, uint64_t capacity, std::u16string& value) {
    std::vector<char16_t> buffer(capacity);
    const uint64_t units = platform::getEnvironmentVariable(name, buffer.data(), capacity);
    if (units == 0) {
        return false;
    }
    value.assign(buffer.data(), units);
    return true;
}

// Null slots in the argument array never match.
bool argumentIs(const char* argument, const char* word) {
    return argument != nullptr && std::strcmp(argument, word) == 0;
}

// Any ZRDEBUG value that readVariable reports picks the debug library name; the value itself is
// thrown away.
void storeKernelFileName(ZRBootBlock* block) {
    std::u16string ignored;
    const char16_t* name = readVariable("ZRDEBUG", kValueUnits, ignored) ? u"zrvud.dll" : u"zrvu.dll";
    // The field is zeroed first because the copy leaves out the NUL, so the name still ends in
    // one.
    std::memset(block->libraryName, 0, sizeof block->libraryName);
    std::memcpy(block->libraryName, name, std::char_traits<char16_t>::length(name) * sizeof(char16_t));
}

// Appends "value;" when the value is there and the list keeps within its size.
void appendToList(std::u16string& list, const std::u16string& value) {
    // The +1 is the ';'. With a list of 32760 units, a 5-unit value fits exactly (32760 + 5 + 1 =
    // 32766), and a 6-unit value is dropped whole rather than cut.
    if (!value.empty() && list.size() + value.size() + 1 <= kListUnits) {
        list += value;
        list += u';';
    }
}

void appendVariableToList(std::u16string& list, const char* name) {
    std::u16string value;
    if (readVariable(name, kListUnits, value)) {
        appendToList(list, value);
    }
}

// "DEF_ZRPATH" is used up by the list it went into.
void appendDefaultPathToList(std::u16string& list, const std::u16string& fallback) {
    std::u16string value;
    if (readVariable("DEF_ZRPATH", kListUnits, value)) {
        appendToList(list, value);
    } else {
        appendToList(list, fallback);
    }
    // Cleared even when the fallback was used instead.
    clearEnvironmentVariable("DEF_ZRPATH");
}

// The block's error text after a failed attempt: the system's reason, then
// the path; the file name alone when the path makes the text too long.
void reportFailedAttempt(ZRBootBlock* block, uint32_t code, const std::u16string& path) {
    const uint64_t capacity = block->errorCapacity;
    if (block->errorText == nullptr || capacity == 0) {
        return;
    }
    std::string text = platform::systemErrorText(code);
    // The system's texts end in a full stop and a blank.
    if (text.size() >= 2 && text[text.size() - 2] == '.') {
        // For example, "Not found. " loses its last two characters and becomes "Not found", and
        // then "Not found:  " plus the path.
        text.resize(text.size() - 2);
    }
    text += ":  ";
    const std::string narrowPath = platform::wideToNarrow(path.data(), path.size());
    // The +1 leaves room for the NUL. If the path does not fit, the library name, cut to 255
    // units, takes its place, and the final copy still trims everything to capacity - 1.
    if (text.size() + narrowPath.size() + 1 <= capacity) {
        text += narrowPath;
    } else {
        const std::u16string name(block->libraryName);
        text += platform::wideToNarrow(name.data(), std::min(name.size(), kReportedNameUnits));
    }
    // Capacity was checked to be nonzero above, so capacity - 1 cannot wrap.
    const uint64_t size = std::min<uint64_t>(text.size(), capacity - 1);
    std::memcpy(block->errorText, text.data(), size);
    block->errorText[size] = '\0';
}

// One directory: load the library there and take its boot entry.
bool tryDirectory(ZRImageServer* server, const std::u16string& directory, ZRBootBlock* block) {
    std::u16string path = directory;
    path += u'/';
    path += block->libraryName;
    // A path that is too long is skipped silently: no error text, and the image server is not
    // told.
    if (path.size() + 1 > kPathUnits) {
        return false;
    }
    if (server != nullptr) {
        // The server hears of each path before the load, so it learns of failed attempts too.
        tellImageServer(server, path.c_str());
    }
    uint32_t error = 0;
    if (void* library = platform::loadLibrary(path.c_str())) {
        if (auto setInstallPath =
                reinterpret_cast<ZRSetInstallPathEntry>(platform::libraryEntry(library, "setinstallpath"))) {
            // setinstallpath is optional and runs before zrBoot6 is looked up, so a library that
            // lacks the boot entry still receives the buffer.
            setInstallPath(getInstallPathBuffer());
        }
        if (void* entry = platform::libraryEntry(library, "zrBoot6")) {
            block->bootEntry = entry;
            block->libraryHandle = library;
            block->usageDataTable = platform::libraryEntry(library, "__usage_data_table");
            // Stays zero unless queryLoadedPath returns 0; a reported number of 5, for example, is
            // stored as 65.
            block->imageServerValue = 0;
            if (server != nullptr) {
                int32_t number = 0;
                if (server->operations->queryLoadedPath(path.c_str(), &number) == 0) {
                    block->imageServerValue = number + 60;
                }
            }
            return true;
        }
        // Read before the library is freed, so the error comes from the failed entry lookup.
        error = platform::lastError();
        platform::freeLibrary(library);
    } else {
        error = platform::lastError();
    }
    // A failure with error 0 leaves the previous attempt's text in place.
    if (error != 0) {
        reportFailedAttempt(block, error, path);
    }
    return false;
}

// The image-server route; false sends the search on to the standard route.
bool searchWithImageServer(int32_t argumentCount, const char** arguments, ZRBootBlock* block) {
    // The extra unit beyond the capacity keeps the result NUL-terminated, and the zero fill makes
    // an untouched result read as an empty string.
    std::vector<char16_t> result(ZR_IMAGE_SERVER_RESULT_UNITS + 1, u'\0');
    ZRImageServerOptions options{};
    options.result = result.data();
    options.cursor = result.data();
    options.capacity = ZR_IMAGE_SERVER_RESULT_UNITS;
    ZRImageServer* server = loadImageServerOptions(argumentCount, arguments, 0, &options, 1);
    if (server == nullptr) {
        return false;
    }
    // Set options are applied only once a server exists, and with the image-server option set; the
    // standard route applies an empty set.
    applySetOptions(argumentCount, arguments, imageServerSetOptions);
    // The at + 1 bound keeps the host name inside the array; every -kivhost in the arguments is
    // passed on.
    for (int32_t at = 0; at + 1 < argumentCount; ++at) {
        if (argumentIs(arguments[at], "-kivhost") && arguments[at + 1] != nullptr) {
            // Host names are handed over byte by byte, not decoded.
            std::u16string host;
            for (const char* byte = arguments[at + 1]; *byte != '\0'; ++byte) {
                // The cast through uint8_t stops sign extension: byte 0xC3 becomes unit 0x00C3,
                // not 0xFFC3.
                host += static_cast<char16_t>(static_cast<uint8_t>(*byte));
            }
            tellImageServer(server, host.c_str());
        }
    }
    storeKernelFileName(block);

    // The server's proposal is used only when DEF_ZRPATH is unset, and it sits between ZRPATH and
    // ZRPATHX8664.
    std::u16string list;
    appendVariableToList(list, "PRE_ZRPATH");
    appendVariableToList(list, "CMDLINE_ZRPATH");
    appendVariableToList(list, "ZRPATH");
    appendDefaultPathToList(list, std::u16string(result.data()));
    appendVariableToList(list, "ZRPATHX8664");
    appendVariableToList(list, "POST_ZRPATH");

    const bool found = loadKernelFromPathList(server, list.c_str(), block);
    if (found) {
        platform::setEnvironmentVariable("ZR_PATHLIST", list.c_str());
    }
    // The server is finished whether or not the load worked, and false then sends the caller on to
    // the standard route.
    server->operations->finish(server);
    return found;
}

// The directory the executable lies in, with its trailing '/'.
bool executableDirectory(std::u16string& directory) {
    std::vector<char16_t> buffer(kValueUnits);
    const uint64_t units = platform::hostExecutablePath(buffer.data(), kValueUnits);
    if (units == 0) {
        return false;
    }
    directory.assign(buffer.data(), units);
    const size_t slash = directory.rfind(u'/');
    // For "/opt/app/bin" the directory becomes "/opt/app/". A path with no '/' gives an empty
    // directory, so the later list is just "kivexe".
    directory.resize(slash == std::u16string::npos ? 0 : slash + 1);
    return true;
}

bool searchStandard(int32_t argumentCount, const char** arguments, ZRBootBlock* block) {
    applySetOptions(argumentCount, arguments, {});
    storeKernelFileName(block);

    for (int32_t at = 0; at < argumentCount; ++at) {
        // Only the first -setzrpath counts. Whether its list loads or not, and even if it has no
        // following argument, the loop stops.
        if (argumentIs(arguments[at], "-setzrpath")) {
            if (at + 1 < argumentCount && arguments[at + 1] != nullptr &&
                loadKernelFromPathList(nullptr, platform::narrowToWide(arguments[at + 1]).c_str(), block)) {
                return true;
            }
            break;
        }
    }

    std::u16string zrvu;
    // ZRVU is tried as a path list of its own, before the combined list, and it is not recorded in
    // ZR_PATHLIST.
    if (readVariable("ZRVU", kValueUnits, zrvu) && loadKernelFromPathList(nullptr, zrvu.c_str(), block)) {
        return true;
    }

    std::u16string list;
    appendVariableToList(list, "ZRPATH");
    // This route has no server proposal, so the fallback is empty and adds nothing when DEF_ZRPATH
    // is unset.
    appendDefaultPathToList(list, u"");
    appendVariableToList(list, "ZRPATHX8664");
    if (loadKernelFromPathList(nullptr, list.c_str(), block)) {
        platform::setEnvironmentVariable("ZR_PATHLIST", list.c_str());
        return true;
    }

    std::u16string directory;
    if (executableDirectory(directory)) {
        // For example, "/opt/app/" becomes "/opt/app/kivexe".
        directory += u"kivexe";
        if (loadKernelFromPathList(nullptr, directory.c_str(), block)) {
            platform::setEnvironmentVariable("ZR_PATHLIST", directory.c_str());
            return true;
        }
    }
    return false;
}

}  // namespace

// Every failed attempt overwrites the block's error text within the block's
// capacity, which stays as it is, so the text describes the last attempt.
bool locateKernelLibrary(int32_t argumentCount, const char** arguments, ZRBootBlock* block) {
    // The boot variables are cleared before either route reads the environment.
    clearBootEnvironment(bootClearedVariables);

    std::u16string route;
    // The image-server route is taken when WUSEIS holds any three-unit value, or when arguments 1
    // and 2 are "-set" and "imgsrv".
    const bool imageServerRoute =
        (readVariable("WUSEIS", kRouteValueUnits, route) && route.size() == 3) ||
        (argumentCount >= 3 && argumentIs(arguments[1], "-set") && argumentIs(arguments[2], "imgsrv"));
    if (imageServerRoute && searchWithImageServer(argumentCount, arguments, block)) {
        return true;
    }
    return searchStandard(argumentCount, arguments, block);
}

bool loadKernelFromPathList(ZRImageServer* server, const char16_t* list, ZRBootBlock* block) {
    // A null list is treated as empty.
    const std::u16string directories(list != nullptr ? list : u"");
    bool attempted = false;
    size_t start = 0;
    while (start < directories.size()) {
        size_t end = directories.find(u';', start);
        if (end == std::u16string::npos) {
            end = directories.size();
        }
        // Empty entries, from ";;" or a leading ';', are skipped and do not count as attempts.
        if (end > start) {
            attempted = true;
            if (tryDirectory(server, directories.substr(start, end - start), block)) {
                return true;
            }
        }
        // After a trailing ';', start moves past the end and the loop stops.
        start = end + 1;
    }
    // The bare name is tried only when no entry had text: the list ";;" gives the single path
    // "/zrvu.dll".
    return !attempted && tryDirectory(server, u"", block);
}

char16_t* getInstallPathBuffer() { return installPathBuffer; }
