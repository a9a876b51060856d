// A second connection to the same hosts, port and user, connected anew.  The
// session asked for belongs to the source, so the copy's option string
// leaves it out and the server gives the copy a session of its own.
#include <cstring>

#include "connection_parts.h"
#include "object_internal.h"

namespace {

bool isSessionKey(const char* key, uint32_t length) {
    return length == 7 && std::memcmp(key, "session", 7) == 0;
}

// Every pair but "session" as "key=value ", in order, without the last
// blank, so that the copy's own parse gives back the same pairs: a key
// without value goes as the bare word, since "key=" would take the next
// pair as its value.  (An empty value after "=" can only end the source
// string, and so ends the rebuilt one too.)  Null when there is none to
// rebuild or no block for it.
char* optionsWithoutSession(QORConnection* connection) {
    const char* soptions = connection->soptions;
    if (soptions == nullptr) return nullptr;
    const char* key;
    const char* value;
    uint32_t keyLength;
    uint32_t valueLength;
    uint64_t size = 1;
    for (const char* p = QORObject_nextSOptionPair(soptions, &key, &keyLength, &value, &valueLength); p != nullptr;
         p = QORObject_nextSOptionPair(p, &key, &keyLength, &value, &valueLength)) {
        if (!isSessionKey(key, keyLength)) size += keyLength + valueLength + 2;
    }
    auto* rebuilt = static_cast<char*>(poolAllocZeroed(connection->pool, size));
    if (rebuilt == nullptr) return nullptr;
    char* out = rebuilt;
    for (const char* p = QORObject_nextSOptionPair(soptions, &key, &keyLength, &value, &valueLength); p != nullptr;
         p = QORObject_nextSOptionPair(p, &key, &keyLength, &value, &valueLength)) {
        if (isSessionKey(key, keyLength)) continue;
        std::memcpy(out, key, keyLength);
        out += keyLength;
        if (value != nullptr) {
            *out++ = '=';
            if (valueLength != 0) std::memcpy(out, value, valueLength);
            out += valueLength;
        }
        *out++ = ' ';
    }
    while (out > rebuilt && out[-1] == ' ') *--out = '\0';
    return rebuilt;
}

}  // namespace

QORConnection* QORConnection_copy(QORConnection* connection) {
    if (connection == nullptr) return nullptr;
    ThreadAttachment thread(connection->kernel);
    if (!thread.attached()) return nullptr;
    char* soptions = optionsWithoutSession(connection);
    // Always with an error object of its own, so that nothing lands in the
    // source's error text.
    QORConnection* copy = constructConnection(connection->hostname, connection->port, connection->username,
                                              connection->password, soptions, nullptr);
    if (soptions != nullptr) connection->kernel->freeMemory(soptions);
    return copy;
}
