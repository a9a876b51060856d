// The host string cut into the host names the connect tries.
#include <cstring>
#include <initializer_list>

#include "connection_parts.h"
#include "object_internal.h"

namespace {

// The strings one cut makes: released in reverse order of creation, skipping any that were never
// made.
struct HostStrings {
    ZRString* hosts = nullptr;
    ZRString* delimiter = nullptr;
    ZRString* token = nullptr;

    ~HostStrings() {
        for (ZRString* string : {token, delimiter, hosts}) {
            if (string != nullptr) string->release(string);
        }
    }
};

// Made without a pool; success needs a zero status and a string.
bool makeString(ZRPelvir* service, ZRString** string, const char* bytes, int64_t length) {
    return service->createString(service, string, nullptr, bytes, length, 0) == 0 && *string != nullptr;
}

uint64_t stringLength(const ZRString* string) {
    // A negative length means none was recorded: the text is measured, and a null text counts as
    // 0.
    if (string->length >= 0) return static_cast<uint64_t>(string->length);
    return string->text != nullptr ? std::strlen(string->text) : 0;
}

}  // namespace

ZRStatus cutHostList(QORConnection* connection, QORError* error, const char** hosts, uint32_t* count) {
    *count = 0;
    // Without a host string there is nothing to cut; the connect is told of no host.
    if (connection->hostname == nullptr) return 0;
    ZRPelvir* service = connection->stringExtension;
    HostStrings strings;
    if (!makeString(service, &strings.hosts, connection->hostname, -1) ||
        !makeString(service, &strings.delimiter, " ", -1) || !makeString(service, &strings.token, nullptr, 0)) {
        reportStatus(error, ZR_NO_MEMORY);
        return ZR_NO_MEMORY;
    }
    ZRTokenizer tokenizer{};
    strings.hosts->initTokenizer(strings.hosts, &tokenizer);
    const char* delimiter = strings.delimiter->text;
    const uint64_t delimiterLength = stringLength(strings.delimiter);
    // The host array has room for QOR_MAX_HOSTS names; further names are ignored.
    while (*count < QOR_MAX_HOSTS && tokenizer.nextToken(&tokenizer, delimiter, delimiterLength, strings.token) != 0) {
        const uint64_t length = stringLength(strings.token);
        // Empty tokens are skipped and take no slot in the array.
        if (length == 0) continue;
        char* copy = poolCopyText(connection->pool, strings.token->text, length);
        // On a failed copy the names already copied are freed and the count reset, so the caller
        // never gets a partial list.
        if (copy == nullptr) {
            releaseHostNames(connection->kernel, hosts, *count);
            *count = 0;
            reportStatus(error, ZR_NO_MEMORY);
            return ZR_NO_MEMORY;
        }
        hosts[(*count)++] = copy;
    }
    return 0;
}

void releaseHostNames(ZRHndl* kernel, const char** hosts, uint32_t count) {
    // Frees each of the first `count` names through the kernel.
    for (uint32_t i = 0; i < count; ++i) kernel->freeMemory(const_cast<char*>(hosts[i]));
}
