// The password as the connection keeps it, and the entries of an authinfo
// password.  Every copy of a secret made on the way is overwritten before it
// is given back; none is ever formatted into a text.
#include <cstring>

#include "connection_internal.h"
#include "kernel/text/text_utf8.h"
#include "object_internal.h"
#include "status.h"

using namespace qorclient;

namespace {

// The authinfo markers: their byte counts leave out the terminator, so "authinfo={{" counts 11
// bytes and "}}" counts 2.
constexpr const char kAuthinfoStart[] = "authinfo={{";
constexpr uint64_t kAuthinfoStartBytes = sizeof kAuthinfoStart - 1;
constexpr const char kAuthinfoEnd[] = "}}";
constexpr uint64_t kAuthinfoEndBytes = sizeof kAuthinfoEnd - 1;
constexpr uint64_t kEncodedPrefixBytes = sizeof ZR_ENCODED_PASSWORD_PREFIX - 1;

// The password must be longer than the prefix, so a password that is the prefix alone counts as
// plain and gets encoded.
bool isEncodedPassword(const char* password, uint64_t length) {
    return length > kEncodedPrefixBytes && std::memcmp(password, ZR_ENCODED_PASSWORD_PREFIX, kEncodedPrefixBytes) == 0;
}

// The shortest authinfo list is its opening, one byte, and its closing.
bool isAuthinfoPassword(const char* password, uint64_t length) {
    // With the markers at 11 and 2 bytes, the shortest password that passes is 14 bytes. Only the
    // opening is checked here; cutAuthinfo checks the closing.
    return length > kAuthinfoStartBytes + kAuthinfoEndBytes &&
           std::memcmp(password, kAuthinfoStart, kAuthinfoStartBytes) == 0;
}

// A negative length means the string service did not record one, so the text is measured.
uint64_t stringLength(const ZRString* string) {
    return string->length >= 0 ? static_cast<uint64_t>(string->length) : strlenNullSafe(string->text);
}

// The bytes are blanked before the string is released, so no secret outlives the string object.
void releaseString(ZRString* string, const char* keep) {
    if (string == nullptr) return;
    wipeStringBytes(string, keep);
    string->release(string);
}

// The strings one authinfo cut works with; all are released on every way out.
struct AuthinfoStrings {
    ZRString* whole = nullptr;
    ZRString* token = nullptr;
    ZRString* delimiters[3] = {};
    // The password whose bytes the destructor must not blank. The delimiters are released with no
    // kept text, so their bytes are always blanked.
    const char* keep;

    explicit AuthinfoStrings(const char* kept) : keep(kept) {}
    ~AuthinfoStrings() {
        releaseString(token, keep);
        releaseString(whole, keep);
        for (ZRString* delimiter : delimiters) releaseString(delimiter, nullptr);
    }
};

// Success needs both a zero status and a string actually made.
bool makeString(ZRPelvir* service, ZRString** string, ZRPool* pool, const char* bytes, int64_t length, int32_t flag) {
    return service->createString(service, string, pool, bytes, length, flag) == 0 && *string != nullptr;
}

// Blanks the copied entries but does not free them; they live in the connection's pool.
void wipeEntries(char** entries, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) overwriteWithBlanks(entries[i], std::strlen(entries[i]));
}

}  // namespace

void overwriteWithBlanks(char* text, uint64_t length) {
    // The volatile writes keep the blanking from being dropped as stores to memory about to be
    // freed.
    volatile char* bytes = text;
    for (uint64_t i = 0; i < length; ++i) bytes[i] = ' ';
}

namespace qorclient {

void wipeStringBytes(ZRString* string, const char* keep) {
    if (string == nullptr || string->text == nullptr) return;
    const uint64_t length = stringLength(string);
    if (length == 0) return;
    const char* begin = string->text;
    // Bytes that belong to the kept password stay; destroy blanks those.
    if (keep != nullptr) {
        // The kept range includes the terminator. If the string's bytes overlap it, as they would
        // if the service shared the password's own bytes, blanking would destroy the kept
        // password, so nothing is written.
        const char* keepEnd = keep + std::strlen(keep) + 1;
        if (begin < keepEnd && keep < begin + length) return;
    }
    overwriteWithBlanks(const_cast<char*>(begin), length);
}

ZRStatus keepPassword(QORConnection* connection, const char* password, QORError* error) {
    const uint64_t length = strlenNullSafe(password);
    // A null or empty password keeps nothing and loads no extension.
    if (length == 0) return 0;
    ZRHndl* kernel = connection->kernel;
    connection->passwordExtension =
        reinterpret_cast<ZRHasmet*>(kernel->loadExtension(kernel, u"zrhasmet", 8, error->journal));
    if (connection->passwordExtension == nullptr) {
        reportStatus(error, QOR_E_EXTENSION, "zrhasmet");
        return QOR_E_EXTENSION;
    }
    // Only a plain password with a user name is encoded; encoded and authinfo passwords are kept
    // as given.
    const bool plain = !isEncodedPassword(password, length) && !isAuthinfoPassword(password, length);
    if (plain && connection->username != nullptr) {
        ZRHasmet* service = connection->passwordExtension;
        char* replacement = nullptr;
        uint64_t replacementLength = 0;
        const ZRStatus status = service->encodePassword(service, password, length, &replacement, &replacementLength,
                                                        ZRHASMET_MODE_ENCODE, error->journal);
        if (status == 0 && replacement != nullptr) {
            connection->password = replacement;
            return 0;
        }
        // A failed encoding's partial result is blanked and freed, and the plain text is copied
        // instead.
        if (replacement != nullptr) {
            overwriteWithBlanks(replacement, replacementLength);
            kernel->freeMemory(replacement);
        }
    }
    connection->password = poolCopyText(connection->pool, password, length);
    if (connection->password == nullptr) {
        reportStatus(error, QOR_E_ALLOC_NAMED, "password");
        return QOR_E_ALLOC_NAMED;
    }
    return 0;
}

ZRStatus cutAuthinfo(QORConnection* connection) {
    char* password = connection->password;
    // With no kept password there is nothing to cut; authinfo stays unset.
    if (password == nullptr) return 0;
    ZRPelvir* service = connection->stringExtension;
    ZRPool* pool = connection->pool;
    const uint64_t length = std::strlen(password);
    AuthinfoStrings strings(password);
    if (!makeString(service, &strings.whole, pool, password, static_cast<int64_t>(length), 0)) return ZR_NO_MEMORY;
    ZRString* whole = strings.whole;
    // A password that is not an authinfo list also returns 0 and leaves authinfo unset. The string
    // service's start and end checks must agree with the raw check.
    if (!isAuthinfoPassword(password, length) || whole->startsWith(whole, kAuthinfoStart, kAuthinfoStartBytes) == 0 ||
        whole->endsWith(whole, kAuthinfoEnd, kAuthinfoEndBytes) == 0) {
        return 0;
    }
    // Made with length 1, the delimiters are "{", "}" and "}": entries end at
    // a closing brace, and what an opening brace ends is dropped.
    const char* const delimiterTexts[3] = {"{{", "}{", "}}"};
    if (!makeString(service, &strings.token, pool, nullptr, 0, 1)) return ZR_NO_MEMORY;
    for (int i = 0; i < 3; ++i) {
        if (!makeString(service, &strings.delimiters[i], pool, delimiterTexts[i], 1, 1)) return ZR_NO_MEMORY;
    }

    char* entries[QOR_MAX_AUTHINFO] = {};
    uint32_t count = 0;
    ZRTokenizer tokenizer{};
    whole->initTokenizer(whole, &tokenizer);
    ZRString* token = strings.token;
    // At most QOR_MAX_AUTHINFO entries are kept; any further ones are never read.
    while (count < QOR_MAX_AUTHINFO) {
        const int32_t ended = tokenizer.next(&tokenizer, strings.delimiters, 3, token);
        // A tokenizer failure or the third delimiter ends the cut. A token ended by the first
        // delimiter is dropped, and empty tokens take no slot.
        if (ended < 0 || ended == 2) break;
        if (ended == 0) continue;
        const uint64_t tokenLength = stringLength(token);
        if (tokenLength == 0) continue;
        entries[count] = poolCopyText(pool, token->text, tokenLength);
        if (entries[count] == nullptr) {
            wipeEntries(entries, count);
            return ZR_NO_MEMORY;
        }
        ++count;
    }
    // Room for at least one pointer, so a list with no entries still gets a block and a count of
    // 0.
    auto** array = static_cast<char**>(poolAllocZeroed(pool, (count > 0 ? count : 1) * sizeof(char*)));
    if (array == nullptr) {
        wipeEntries(entries, count);
        return ZR_NO_MEMORY;
    }
    std::memcpy(array, entries, count * sizeof(char*));
    connection->authinfo = array;
    connection->authinfoCount = count;
    return 0;
}

}  // namespace qorclient
