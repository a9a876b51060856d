// Sending an action, its trace, and what every reader of the server's
// replies does with their log messages: the rewrite of parameter indexes for
// callers that count parameters from zero, and printing.
#include <cstdint>
#include <cstring>
#include <limits>

#include "connection_internal.h"
#include "kernel/bridge/bridge_journal.h"
#include "kernel/bridge/bridge_messages.h"
#include "kernel/text/text_utf8.h"
#include "object_internal.h"
#include "qor/connection.h"
#include "qor/value_list.h"
#include "status.h"
#include "value_internal.h"

using namespace qorclient;

// Sending an action: the replies an earlier action left pending are read and
// dropped first, so that receive only ever sees the answers of this one.

namespace qorclient {

ZRStatus drainPendingReplies(QORConnection* connection, ZRPool* pool) {
    if (connection->hasPendingResponses != 0) {
        for (;;) {
            QORDecodedResponse* reply = nullptr;
            ZRStatus status = connection->transport == nullptr
                                  ? QOR_E_NOT_CONNECTED
                                  : connection->transport->readReply(connection->transport, pool, &reply, 2, 0);
            if (connection->zeroIndexedParameters != 0) QORResponse_zeroIndexMessages(reply, connection->locale);
            if (status != 0) return transportConnected(connection) ? QOR_E_RECEIVE : QOR_E_NOT_CONNECTED;
            if (!transportConnected(connection)) return QOR_E_NOT_CONNECTED;
            if (reply == nullptr || reply->disposition != nullptr) break;
        }
    }
    connection->hasPendingResponses = 0;
    pool->reset(pool);
    return 0;
}

}  // namespace qorclient

namespace {

// Gets the transport ready to signal the answers of the new action.
ZRStatus prepareForReplies(QORConnection* connection) {
    ZRPobConnection* transport = connection->transport;
    if (transport == nullptr) return 0;
    transport->flags &= ~ZRPOB_FLAG_MESSAGE_READY;
    if (connection->responseEvent != nullptr) connection->responseEvent->reset(connection->responseEvent);
    transport->clearPending(transport);
    if (transport->isConnected(transport) != 0 && transport->waitEvent(transport, connection->responseEvent) != 0) {
        return QOR_E_EVENT_TIE;
    }
    return 0;
}

ZRStatus checkRequest(const QORConnection* connection, const char* action, const QORValueList* parameters) {
    if (action == nullptr) return QOR_E_NO_ACTION;
    if (parameters == nullptr) return QOR_E_NO_PARAMETERS;
    if (parameters->count < 0 || (parameters->count >= 1 && parameters->itemPointers == nullptr)) {
        return QOR_E_BAD_PARAMETERS;
    }
    if (connection->transport == nullptr) return QOR_E_NO_KERNEL_DATA;
    return 0;
}

// A name without a dot names its package by the part before its last
// underscore ("pkg_action" is "pkg.action"), unless that underscore leads.
// Gives the name to send, a copy in `scratch` when it was changed; null
// when the copy could not be made.
const char* nameToSend(const char* action, ZRPool* scratch, char** copy) {
    *copy = nullptr;
    if (std::strchr(action, '.') != nullptr) return action;
    const char* underscore = std::strrchr(action, '_');
    if (underscore == nullptr || underscore == action) return action;
    const uint64_t length = std::strlen(action);
    *copy = static_cast<char*>(poolAllocZeroed(scratch, length + 1));
    if (*copy == nullptr) return nullptr;
    std::memcpy(*copy, action, length + 1);
    (*copy)[underscore - action] = '.';
    return *copy;
}

ZRStatus sendAction(QORConnection* connection, const char* action, QORValueList* parameters, ZRPool* scratch,
                    char** nameCopy) {
    if (ZRStatus status = drainPendingReplies(connection, scratch); status != 0) return status;
    if (ZRStatus status = prepareForReplies(connection); status != 0) return status;
    if (ZRStatus status = checkRequest(connection, action, parameters); status != 0) return status;
    const char* name = nameToSend(action, scratch, nameCopy);
    if (name == nullptr) return QOR_E_ALLOC;
    QORRequestBlock request{};
    request.actionName = name;
    request.itemCount = parameters->count;
    request.items = parameters->itemPointers;
    ZRPobConnection* transport = connection->transport;
    if (transport->sendRequest(transport, &request, 2, 0) != 0) return QOR_E_SEND_REQUEST;
    connection->hasPendingResponses = 1;
    return 0;
}

}  // namespace

ZRStatus QORConnection_invokeWorker(void* argumentBlock) {
    auto* block = static_cast<QORInvokeWorkerBlock*>(argumentBlock);
    QORConnection* connection = block->connection;
    ZRHndl* kernel = connection->kernel;
    ZRPool* scratch = kernel->getScratchPool(kernel);
    if (scratch == nullptr) {
        block->status = QOR_E_NO_SCRATCH_POOL;
        return block->status;
    }
    connection->errorText[0] = '\0';
    if (builtInOptionIsOn(connection, BuiltInOption::TraceActions)) {
        QORConnection_traceAction(connection, block->action, block->parameters);
    }
    char* nameCopy = nullptr;
    ZRStatus status = sendAction(connection, block->action, block->parameters, scratch, &nameCopy);
    if (status != 0) reportStatus(connection, status);
    if (nameCopy != nullptr) kernel->freeMemory(nameCopy);
    kernel->releaseScratchPool(kernel, scratch);
    block->status = status;
    return status;
}

ZRStatus QORConnection_invoke(QORConnection* connection, const char* action, QORValueList* parameters) {
    if (connection == nullptr) return QOR_E_NULL_OBJECT;
    ThreadAttachment thread(connection->kernel);
    if (!thread.attached()) return QOR_E_THREAD_ATTACH;
    connection->errorText[0] = '\0';
    if (!transportConnected(connection)) {
        reportStatus(connection, QOR_E_NOT_CONNECTED);
        return QOR_E_NOT_CONNECTED;
    }
    QORInvokeWorkerBlock block{connection, action, parameters, 0};
    ZRStatus result = 0;
    connection->kernel->callProtected(connection->kernel, QORConnection_invokeWorker, &block, &result, 0,
                                      connection->journal);
    return result != 0 ? result : block.status;
}

// The action trace: the action name in brackets, then one line per
// parameter, keys aligned and nested lists spelled out as dotted or indexed
// paths.  Keyed items print in key order, so that a trace reads the same
// whatever order the caller filled the list in.  Lists are spelled out to
// a bounded depth: a deeper one prints as one line, so that neither the
// walk's stack nor the trace grows with the caller's nesting.

namespace {

constexpr uint64_t kPathBytes = 1024;   // a prefix or padding holds at most 1023 bytes
constexpr uint64_t kMaxPadding = kPathBytes - 1;
// The nesting of lists spelled out, the parameters themselves at depth 1.
// Deeper than the transport sends, so every list it carries traces whole.
constexpr int32_t kDeepestSpelledList = 64;

const char* keyOf(const QORValueRecord* item) { return item->key != nullptr ? item->key : ""; }

uint64_t widestKey(QORValueRecord* const* items, int64_t count) {
    uint64_t widest = 0;
    for (int64_t i = 0; i < count; ++i) {
        if (items[i] == nullptr) continue;
        const uint64_t length = strlenNullSafe(items[i]->key);
        if (length > widest) widest = length;
    }
    return widest;
}

// Bubble sort by key without regard to case.  It only swaps neighbours that
// are out of order, so items whose keys are equal keep their list order and
// each of them prints once.
void sortByKey(QORValueRecord** items, int64_t count) {
    for (int64_t pass = 0; pass + 1 < count; ++pass) {
        for (int64_t i = 0; i + 1 < count - pass; ++i) {
            const char* a = keyOf(items[i]);
            const char* b = keyOf(items[i + 1]);
            if (utf8CompareNoCase(a, std::strlen(a), b, std::strlen(b)) > 0) {
                QORValueRecord* held = items[i];
                items[i] = items[i + 1];
                items[i + 1] = held;
            }
        }
    }
}

// A copy of the item pointers in the connection's pool to sort, or null when
// the order does not matter (one item, or no keys) or no room was left.
QORValueRecord** sortedCopy(QORConnection* connection, QORValueRecord* const* items, int64_t count, uint64_t width) {
    if (width == 0 || count <= 1) return nullptr;
    auto** sorted = static_cast<QORValueRecord**>(
        poolAllocZeroed(connection->pool, static_cast<uint64_t>(count) * sizeof(QORValueRecord*)));
    if (sorted == nullptr) return nullptr;
    std::memcpy(sorted, items, static_cast<uint64_t>(count) * sizeof(QORValueRecord*));
    sortByKey(sorted, count);
    return sorted;
}

bool isUserInterfaceCall(QORValueRecord* const* items, int64_t count) {
    for (int64_t i = 0; i < count; ++i) {
        const QORValueRecord* item = items[i];
        if (item == nullptr || item->type != QOR_TYPE_STRING || item->key == nullptr) continue;
        const char* value = reinterpret_cast<const char*>(item->value);
        if (std::strcmp(item->key, "_apptag") == 0 && value != nullptr && std::strcmp(value, "UI") == 0) return true;
    }
    return false;
}

void printLine(QORConnection* connection, const char16_t* format, auto... arguments) {
    journalPrint(connection->journal, ZR_LEVEL_NOTE, format, 0, arguments...);
}

void printScalar(QORConnection* connection, const QORValueRecord* item, const char* prefix, const char* separator,
                 const char* padding) {
    const char* key = keyOf(item);
    const uint64_t bits = item->value;
    switch (item->type) {
    case QOR_TYPE_NIL:
        return printLine(connection, u"   %hs%hs%hs%hs = nil", prefix, separator, key, padding);
    case QOR_TYPE_INT32:
        return printLine(connection, u"   %hs%hs%hs%hs = %d (int32)", prefix, separator, key, padding,
                         static_cast<int32_t>(bits));
    case QOR_TYPE_INT64:
        return printLine(connection, u"   %hs%hs%hs%hs = %lld (int64)", prefix, separator, key, padding,
                         static_cast<long long>(bits));
    case QOR_TYPE_DOUBLE: {
        double number;
        std::memcpy(&number, &bits, sizeof number);
        return printLine(connection, u"   %hs%hs%hs%hs = %g (double)", prefix, separator, key, padding, number);
    }
    case QOR_TYPE_STRING:
        return printLine(connection, u"   %hs%hs%hs%hs = \"%hs\" (string)", prefix, separator, key, padding,
                         reinterpret_cast<const char*>(bits));
    case QOR_TYPE_BOOLEAN:
        return printLine(connection, u"   %hs%hs%hs%hs = %hs (boolean)", prefix, separator, key, padding,
                         (bits & 0xff) != 0 ? "true" : "false");
    case QOR_TYPE_TABLE:
        return printLine(connection, u"   %hs%hs%hs%hs = table-object (table)", prefix, separator, key, padding);
    case QOR_TYPE_ITEMS:
        return printLine(connection, u"   %hs%hs%hs%hs = item-store-object (items)", prefix, separator, key,
                         padding);
    case QOR_TYPE_LIST:
        if (item->count >= 1 && item->value != 0) {
            // Only a list nested too deep to be spelled out gets here.
            return printLine(connection, u"   %hs%hs%hs%hs = [...] (value-list)", prefix, separator, key, padding);
        }
        return printLine(connection, u"   %hs%hs%hs%hs = [] (value-list)", prefix, separator, key, padding);
    case QOR_TYPE_BLOB:
        return printLine(connection, u"   %hs%hs%hs%hs = binary-object (blob)", prefix, separator, key, padding);
    case QOR_TYPE_DATE:
        return printLine(connection, u"   %hs%hs%hs%hs = %d (date)", prefix, separator, key, padding,
                         static_cast<int32_t>(bits));
    case QOR_TYPE_TIME:
        return printLine(connection, u"   %hs%hs%hs%hs = %ld (time)", prefix, separator, key, padding,
                         static_cast<long long>(bits));
    case QOR_TYPE_DATETIME:
        return printLine(connection, u"   %hs%hs%hs%hs = %ld (datetime)", prefix, separator, key, padding,
                         static_cast<long long>(bits));
    default:
        return printLine(connection, u"   %hs%hs%hs%hs = unknown", prefix, separator, key, padding);
    }
}

void traceItem(QORConnection* connection, QORValueRecord* item, uint32_t keyWidth, const char* prefix, int32_t depth);

void traceChildren(QORConnection* connection, const QORValueRecord* item, const char* prefix, const char* separator,
                   int32_t depth) {
    auto* const* children = reinterpret_cast<QORValueRecord* const*>(item->value);
    const int64_t count = item->count;
    const uint64_t width = widestKey(children, count);
    QORValueRecord** sorted = sortedCopy(connection, children, count, width);
    QORValueRecord* const* order = sorted != nullptr ? sorted : children;
    char childPrefix[kPathBytes];
    uint64_t prefixLength = 0;
    if (width > 0) {
        childPrefix[0] = '\0';
        formatWideToBuffer(connection->locale, u"%hs%hs%hs", 0, childPrefix, sizeof childPrefix, &prefixLength, prefix,
                           separator, keyOf(item));
        for (int64_t i = 0; i < count; ++i) {
            if (order[i] != nullptr) {
                traceItem(connection, order[i], static_cast<uint32_t>(width), childPrefix, depth + 1);
            }
        }
    } else {
        const bool zeroIndexed = connection->zeroIndexedParameters != 0;
        const uint32_t indexDigits = QORConnection_countDigits(zeroIndexed ? count : count + 1);
        for (int64_t i = 0; i < count; ++i) {
            const int64_t index = zeroIndexed ? i : i + 1;
            childPrefix[0] = '\0';
            formatWideToBuffer(connection->locale, u"%hs%hs%hs[%d]", 0, childPrefix, sizeof childPrefix, &prefixLength,
                               prefix, separator, keyOf(item), static_cast<int32_t>(index));
            const uint32_t digits = QORConnection_countDigits(index);
            const uint32_t childWidth = indexDigits > digits ? indexDigits - digits : 0;
            if (children[i] != nullptr) traceItem(connection, children[i], childWidth, childPrefix, depth + 1);
        }
    }
    if (sorted != nullptr) connection->kernel->freeMemory(sorted);
}

// One item at `depth` (1 for a parameter) and, for a list within the bound,
// its children.
void traceItem(QORConnection* connection, QORValueRecord* item, uint32_t keyWidth, const char* prefix, int32_t depth) {
    if (connection == nullptr || item == nullptr) return;
    if (prefix == nullptr) prefix = "";
    const char* separator = item->key != nullptr && item->key[0] != '\0' && prefix[0] != '\0' ? "." : "";
    if (item->type == QOR_TYPE_LIST && item->count >= 1 && item->value != 0 && depth <= kDeepestSpelledList) {
        return traceChildren(connection, item, prefix, separator, depth);
    }
    const uint64_t keyLength = strlenNullSafe(item->key);
    uint64_t blanks = keyWidth > keyLength ? keyWidth - keyLength : 0;
    if (blanks > kMaxPadding) blanks = kMaxPadding;
    char padding[kPathBytes];
    std::memset(padding, ' ', blanks);
    padding[blanks] = '\0';
    printScalar(connection, item, prefix, separator, padding);
}

}  // namespace

uint32_t QORConnection_countDigits(int64_t number) {
    uint32_t digits = 1;
    while (number >= 10) {
        number /= 10;
        ++digits;
    }
    return digits;
}

void QORConnection_traceValue(QORConnection* connection, QORValueRecord* item, uint32_t keyWidth, const char* prefix) {
    traceItem(connection, item, keyWidth, prefix, 1);
}

void QORConnection_traceAction(QORConnection* connection, const char* action, QORValueList* parameters) {
    if (connection == nullptr) return;
    const bool hasItems = parameters != nullptr && parameters->count >= 1 && parameters->itemPointers != nullptr;
    QORValueRecord* const* items = hasItems ? parameters->itemPointers : nullptr;
    const int64_t count = hasItems ? parameters->count : 0;
    if (isUserInterfaceCall(items, count) && QORConnection_getBooleanOption(connection, "trace_ui_actions") != 1) {
        // A failed lookup has left its text; the call is then printed.
        if (connection->errorText[0] == '\0') return;
    }
    QORValueRecord** sorted = sortedCopy(connection, items, count, widestKey(items, count));
    QORValueRecord* const* order = sorted != nullptr ? sorted : items;
    const uint32_t width = static_cast<uint32_t>(widestKey(items, count));
    printLine(connection, u"[%hs]", action != nullptr ? action : "");
    for (int64_t i = 0; i < count; ++i) {
        if (order[i] != nullptr) QORConnection_traceValue(connection, order[i], width, "");
    }
    printLine(connection, u"");
    if (sorted != nullptr) connection->kernel->freeMemory(sorted);
}

// The server counts parameters from one in the texts of its parameter
// errors; a caller that asked for zero-based indexes gets them lowered.

namespace {

constexpr uint32_t kParameterErrorClass = 272;
constexpr uint32_t kStatusClassDivisor = 10000;
// The longest 32-bit number written with its sign.
constexpr uint64_t kNumberBytes = 16;

}  // namespace

namespace qorclient {

bool carriesParameterIndexes(const QORDecodedResponse* reply) {
    if (reply == nullptr || reply->disposition == nullptr || reply->logMessageCount <= 0) return false;
    const uint32_t code = static_cast<uint32_t>(reply->disposition->statusCode);
    return code / kStatusClassDivisor == kParameterErrorClass;
}

void renumberBracketedIndexes(char* text, ZRLocale* locale) {
    if (text == nullptr || locale == nullptr) return;
    uint64_t end = utf8CompleteLength(text);
    uint64_t at = 0;
    while (at < end) {
        const int64_t open = findSubstring(text + at, end - at, "[", 1);
        if (open < 0) return;
        const uint64_t field = at + static_cast<uint64_t>(open) + 1;
        const int64_t close = findSubstring(text + field, end - field, "]", 1);
        if (close < 0) return;
        const uint64_t k = static_cast<uint64_t>(close);
        const uint64_t afterBracket = field + k + 1;
        int64_t value = 0;
        uint64_t consumed = 0;
        if (k == 0 || localeParseNumber(locale, text + field, k, 0, &value, &consumed) != 0 || consumed != k) {
            at = afterBracket;
            continue;
        }
        // A number beyond 32 bits is no parameter index, and one whose
        // lowered form does not fit the field ("[0]") is left as it was
        // rather than blanked.
        char number[kNumberBytes];
        uint64_t w = 0;
        if (value - 1 < std::numeric_limits<int32_t>::min() || value - 1 > std::numeric_limits<int32_t>::max() ||
            localeFormatNumber(locale, value - 1, 1, 1, 0, number, k < kNumberBytes ? k : kNumberBytes, &w) != 0 ||
            w > k) {
            at = afterBracket;
            continue;
        }
        std::memset(text + field, ' ', k);
        std::memcpy(text + field, number, w);
        if (w >= k) {
            at = afterBracket;
            continue;
        }
        // The field gives up one byte: the rest of the text, its terminator
        // included, closes up behind the number.
        const uint64_t removed = field + w;
        std::memmove(text + removed, text + removed + 1, std::strlen(text + removed + 1) + 1);
        end -= 1;
        at = removed + 1;
    }
}

}  // namespace qorclient

// The log messages of every reply read, whoever reads it: renumbered for a
// zero-indexed caller, and printed.

namespace {

template <typename Step>
void forEachLogText(const QORDecodedResponse* reply, Step&& step) {
    if (reply->logMessages == nullptr) return;
    for (int64_t i = 0; i < reply->logMessageCount; ++i) {
        const QORLogMessageRecord* entry = reply->logMessages[i];
        // The decoded texts live in writable pool memory of their own.
        if (entry != nullptr && entry->text != nullptr) step(const_cast<char*>(entry->text));
    }
}

}  // namespace

void QORResponse_zeroIndexMessages(const QORDecodedResponse* reply, ZRLocale* locale) {
    if (!carriesParameterIndexes(reply)) return;
    forEachLogText(reply, [locale](char* text) { renumberBracketedIndexes(text, locale); });
}

namespace qorclient {

void printReplyLogMessages(QORConnection* connection, const QORDecodedResponse* reply) {
    if (reply == nullptr || !builtInOptionIsOn(connection, BuiltInOption::PrintMessages)) return;
    forEachLogText(reply, [connection](char* text) {
        journalPrint(connection->journal, ZR_LEVEL_NOTE, u"%Us", 0, text);
    });
    connection->journal->flush(connection->journal);
}

}  // namespace qorclient
