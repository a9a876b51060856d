// The action trace: the action name in brackets, then one line per
// parameter, keys aligned and nested lists spelled out as dotted or indexed
// paths.  Keyed items print in key order, so that a trace reads the same
// whatever order the caller filled the list in.  Lists are spelled out to
// a bounded depth: a deeper one prints as one line, so that neither the
// walk's stack nor the trace grows with the caller's nesting.
#include <cstring>

#include "kernel/bridge_journal.h"
#include "kernel/bridge_messages.h"
#include "kernel/text_utf8.h"
#include "object_internal.h"
#include "qor/connection.h"
#include "qor/invoke.h"
#include "qor/value_list.h"
#include "value_views.h"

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
