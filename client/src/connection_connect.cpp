// The connect worker: runs inside the kernel's protected call, builds the
// connection in its own pool, loads the extensions, makes the transport and
// connects.  Every failure leaves its text in the error object and ends the
// half-made connection as destroy does.
#include <cstring>
#include <initializer_list>

#include "connection_internal.h"
#include "kernel/text/text_utf8.h"
#include "object_internal.h"
#include "status.h"

using namespace qorclient;

namespace {

// The longest locale name kept. The array below has one more byte so the name always ends in a
// null; a 20-byte value keeps its first 15 bytes.
constexpr uint64_t kLocaleNameBytes = 15;

// What the option string gives the connect beyond the session.
struct ConnectSettings {
    char localeName[kLocaleNameBytes + 1] = {};
    // Stays 0 when no nworkers pair is given or its value fails to parse, and is passed to the
    // connect as is.
    int64_t nworkers = 0;
};

// Compares a length-counted key with a null-terminated name. "locale" matches only a 6-byte key,
// so neither "locales" nor "loc" matches.
bool keyIs(const char* key, uint32_t keyLength, const char* name) {
    return keyLength == std::strlen(name) && std::memcmp(key, name, keyLength) == 0;
}

// Returns null both for empty text and for a failed copy, and *failed tells them apart. It is
// written only when there is text to copy, so callers must start it false.
char* copyNonEmpty(ZRPool* pool, const char* text, bool* failed) {
    const uint64_t length = strlenNullSafe(text);
    if (length == 0) return nullptr;
    char* copy = poolCopyText(pool, text, length);
    *failed = copy == nullptr;
    return copy;
}

// Walks the kept option string: "session" is copied, "locale" and
// "nworkers" go to the connect; for each key the last non-empty value counts.
ZRStatus readConnectOptions(QORConnection* connection, QORError* error, ConnectSettings* settings) {
    const char* session = nullptr;
    uint32_t sessionLength = 0;
    const char* key;
    const char* value;
    uint32_t keyLength;
    uint32_t valueLength;
    for (const char* p = QORObject_nextSOptionPair(connection->soptions, &key, &keyLength, &value, &valueLength);
         p != nullptr; p = QORObject_nextSOptionPair(p, &key, &keyLength, &value, &valueLength)) {
        // Pairs with no value, or with an empty one after "=", are skipped, so they never clear an
        // earlier value of the same key.
        if (valueLength == 0) continue;
        if (keyIs(key, keyLength, "session")) {
            // Only the pointer is kept during the walk, so a later session pair replaces an
            // earlier one. The single copy into the pool is made after the loop.
            session = value;
            sessionLength = valueLength;
        } else if (keyIs(key, keyLength, "locale")) {
            const uint64_t kept = valueLength < kLocaleNameBytes ? valueLength : kLocaleNameBytes;
            // The buffer is zeroed before each copy, so "locale=english locale=de" leaves "de"
            // rather than "deglish".
            std::memset(settings->localeName, 0, sizeof settings->localeName);
            std::memcpy(settings->localeName, value, kept);
        } else if (keyIs(key, keyLength, "nworkers")) {
            int64_t number = 0;
            // Parsed with the connection's locale. A value that fails to parse counts as 0 and
            // still replaces any earlier nworkers.
            if (parseInt64WithLocale(connection->kernel, connection->locale, value, valueLength, 0, &number) != 0) {
                number = 0;
            }
            settings->nworkers = number;
        }
    }
    if (session != nullptr) {
        connection->session = poolCopyText(connection->pool, session, sessionLength);
        if (connection->session == nullptr) {
            reportStatus(error, QOR_E_ALLOC_NAMED, "session");
            return QOR_E_ALLOC_NAMED;
        }
    }
    return 0;
}

// units is the name's length in UTF-16 code units without the terminator, for example 5 for
// u"zrwyl".
ZRExtension* loadNamed(ZRHndl* kernel, const char16_t* name, uint64_t units, ZRJournal* journal) {
    return kernel->loadExtension(kernel, name, units, journal);
}

// Table reader, the two supporting extensions, the transport with its
// event, and the string service, in this order.
ZRStatus loadServices(QORConnection* connection, QORError* error) {
    ZRHndl* kernel = connection->kernel;
    ZRJournal* journal = connection->journal;
    // Loading stops at the first failure. Extensions already loaded stay in their connection
    // fields, so destroying the half-made connection releases them.
    struct {
        ZRExtension** slot;
        const char16_t* name;
        uint64_t units;
        const char* shown;
    } const supporting[] = {
        {&connection->tableExtension, u"zrwyl", 5, "zrwyl"},
        {&connection->zronruExtension, u"zronru", 6, "zronru"},
        {&connection->zrufiExtension, u"zrufi", 5, "zrufi"},
    };
    for (const auto& extension : supporting) {
        *extension.slot = loadNamed(kernel, extension.name, extension.units, journal);
        if (*extension.slot == nullptr) {
            reportStatus(error, QOR_E_EXTENSION, extension.shown);
            return QOR_E_EXTENSION;
        }
    }
    connection->transportExtension = reinterpret_cast<ZRPobExtension*>(loadNamed(kernel, u"zrpob", 5, journal));
    if (connection->transportExtension == nullptr) {
        reportStatus(error, QOR_E_EXTENSION, "zrPob");
        return QOR_E_EXTENSION;
    }
    const ZRPoolDescriptor transportDescriptor{};
    // The transport is created from its extension with an empty pool descriptor.
    connection->transport = connection->transportExtension->createConnection(connection->transportExtension,
                                                                             &transportDescriptor, journal, "mivo");
    if (connection->transport == nullptr) {
        reportStatus(error, QOR_E_EXTENSION_OBJECT, "zrPob");
        return QOR_E_EXTENSION_OBJECT;
    }
    const ZREventDescriptor eventDescriptor{};
    // A failure to make the response event is reported under the transport's name, as an extension
    // object error.
    connection->responseEvent = kernel->createEvent(kernel, &eventDescriptor, journal, "QOR Response Event");
    if (connection->responseEvent == nullptr) {
        reportStatus(error, QOR_E_EXTENSION_OBJECT, "zrPob");
        return QOR_E_EXTENSION_OBJECT;
    }
    // The string service is loaded last. cutHostList depends on it, and it runs only later, in
    // connectTransport.
    connection->stringExtension = reinterpret_cast<ZRPelvir*>(loadNamed(kernel, u"zrpelvir", 8, journal));
    if (connection->stringExtension == nullptr) {
        reportStatus(error, QOR_E_EXTENSION, "zrPelvir");
        return QOR_E_EXTENSION;
    }
    return 0;
}

ZRStatus connectTransport(QORConnection* connection, QORError* error, const ConnectSettings& settings) {
    const char* hosts[QOR_MAX_HOSTS] = {};
    uint32_t hostCount = 0;
    ZRStatus status = cutHostList(connection, error, hosts, &hostCount);
    if (status != 0) return status;

    QORConnectOptions options{};
    options.hosts = hosts;
    options.hostCount = hostCount;
    options.username = connection->username;
    // An authinfo list stands in for the password.
    options.password = connection->authinfo != nullptr ? nullptr : connection->password;
    options.port = connection->port;
    options.session = connection->session;
    // An empty locale name sends no locale at all.
    options.locale = settings.localeName[0] != '\0' ? settings.localeName : nullptr;
    options.nworkers = settings.nworkers;
    options.authinfo = const_cast<const char**>(connection->authinfo);
    options.authinfoCount = connection->authinfoCount;
    status = connection->transport->connect(connection->transport, &options);
    // The host names are released right after the connect call, before its status is checked, so
    // neither return path below holds on to them.
    releaseHostNames(connection->kernel, hosts, hostCount);

    // A locale refusal is reported with the locale that was sent; any other failure is reported
    // with the hostname and port.
    if (status == ZR_LOCALE_REFUSED) {
        reportStatus(error, QOR_E_LOCALE_REFUSED, options.locale);
        return QOR_E_LOCALE_REFUSED;
    }
    if (status != 0) {
        reportStatus(error, QOR_E_CONNECT, connection->hostname, static_cast<int64_t>(connection->port));
        return QOR_E_CONNECT;
    }

    ZRPobConnection* transport = connection->transport;
    // After a successful connect the message-ready flag, the pending list and the response event
    // all start cleared.
    transport->flags &= ~ZRPOB_FLAG_MESSAGE_READY;
    transport->clearPending(transport);
    connection->responseEvent->reset(connection->responseEvent);
    // A session reported by the transport replaces any session copied from the option string.
    const char* session = transport->getSession(transport);
    if (session != nullptr) {
        connection->session = poolCopyText(connection->pool, session, std::strlen(session));
        if (connection->session == nullptr) {
            reportStatus(error, QOR_E_ALLOC_NAMED, "session");
            return QOR_E_ALLOC_NAMED;
        }
    }
    return 0;
}

// The steps run in this order: names, password, option copy and reading, services, default
// options, authinfo, connect. readConnectOptions needs the copied soptions, and the connect needs
// the string service and the cut authinfo. The first failing step's status is returned, and
// whatever was made stays in the connection for the caller to destroy.
ZRStatus buildAndConnect(QORConnection* connection, const QORConnectWorkerBlock& block) {
    QORError* error = block.error;
    ZRPool* pool = connection->pool;
    bool failed = false;
    // An empty or null hostname stays null, which cutHostList treats as having no host.
    connection->hostname = copyNonEmpty(pool, block.hostname, &failed);
    if (failed) {
        reportStatus(error, QOR_E_ALLOC_NAMED, "hostname");
        return QOR_E_ALLOC_NAMED;
    }
    connection->username = copyNonEmpty(pool, block.username, &failed);
    if (failed) {
        reportStatus(error, QOR_E_ALLOC_NAMED, "username");
        return QOR_E_ALLOC_NAMED;
    }
    connection->port = block.port;
    ZRStatus status = keepPassword(connection, block.password, error);
    if (status != 0) return status;
    if (!copyOptionString(pool, block.soptions, &connection->soptions)) {
        reportStatus(error, QOR_E_ALLOC_NAMED, "soptions");
        return QOR_E_ALLOC_NAMED;
    }
    ConnectSettings settings;
    status = readConnectOptions(connection, error, &settings);
    if (status != 0) return status;
    status = loadServices(connection, error);
    if (status != 0) return status;
    if (!installDefaultOptions(connection)) {
        reportStatus(error, QOR_E_ALLOC_NAMED, "options");
        return QOR_E_ALLOC_NAMED;
    }
    status = cutAuthinfo(connection);
    if (status != 0) return status;
    return connectTransport(connection, error, settings);
}

}  // namespace

// Runs inside the kernel's protected call. With a null error object it returns before taking the
// frame over, so the journal, device and locale are still in the block.
ZRStatus QORConnection_connectWorker(void* argumentBlock) {
    auto* block = static_cast<QORConnectWorkerBlock*>(argumentBlock);
    block->result = nullptr;
    if (block->error == nullptr) return QOR_E_NULL_OBJECT;
    // From here on the journal, device and locale are the worker's to keep or release.
    FrameAndPool made(ClassFrame{block->ioDevice, block->locale, block->journal});
    // Clearing these fields in the block marks the frame as taken, which the caller checks after
    // the protected call.
    block->journal = nullptr;
    block->ioDevice = nullptr;
    block->locale = nullptr;

    // Until handOver, the frame and pool are held by made and not yet by any connection.
    ZRPool* pool = made.makePool(block->kernel, "QORConnection pool");
    if (pool == nullptr) {
        reportStatus(block->error, QOR_E_POOL, "MIVO");
        return QOR_E_POOL;
    }
    auto* connection = static_cast<QORConnection*>(poolAllocZeroed(pool, sizeof(QORConnection)));
    if (connection == nullptr) {
        reportStatus(block->error, QOR_E_ALLOC_NAMED, "QOR connection");
        return QOR_E_ALLOC_NAMED;
    }
    // Everything made from here on is held by the connection at once, so
    // that a failure at any step ends it exactly as destroy would.
    made.handOver(connection);
    connection->kernel = block->kernel;

    const ZRStatus status = buildAndConnect(connection, *block);
    if (status != 0) {
        // The half-made connection is ended as destroy would end it. The step's status is returned
        // and the result stays null.
        destroyConnectionObject(connection);
        return status;
    }
    // The type tag and result are set only when every step has succeeded.
    connection->typeTag = "connection";
    block->result = connection;
    return 0;
}

// The host string cut into the host names the connect tries.

namespace {

// Holds the three strings of cutHostList, and the destructor releases token, delimiter and hosts
// on every way out of it.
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

// Length -1 is passed for null-terminated text. Success needs both a zero status and a non-null
// string.
bool makeString(ZRPelvir* service, ZRString** string, const char* bytes, int64_t length) {
    return service->createString(service, string, nullptr, bytes, length, 0) == 0 && *string != nullptr;
}

// A negative length falls back to strlen of the text, and to 0 when there is no text.
uint64_t stringLength(const ZRString* string) {
    if (string->length >= 0) return static_cast<uint64_t>(string->length);
    return string->text != nullptr ? std::strlen(string->text) : 0;
}

}  // namespace

namespace qorclient {

// Cuts the hostname at single blanks, and empty tokens are skipped, so "a  b c" gives three hosts.
// On a failed copy the names already copied are released and the count is reset to 0, so the
// caller has nothing to free.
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
        if (length == 0) continue;
        char* copy = poolCopyText(connection->pool, strings.token->text, length);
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

// Releases the first count names through the kernel's freeMemory.
void releaseHostNames(ZRHndl* kernel, const char** hosts, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) kernel->freeMemory(const_cast<char*>(hosts[i]));
}

}  // namespace qorclient
