// The connection's table of named, typed options that steer the client
// layer itself.  Only failures do kernel work (formatting the code), so the
// operations attach the thread only to report, apart from the string setter
// and the parse of setInt64OptionFromString.
#include <cmath>
#include <cstring>
#include <string_view>

#include "connection_internal.h"
#include "kernel/text/text_utf8.h"
#include "object_internal.h"
#include "status.h"

using namespace qorclient;

namespace {

// Positions in this table are the built-in option indexes, and each connection copies it into its
// own options array, so adding an entry also needs a matching BuiltInOption and check below.
constexpr QORConnectionOption kDefaultOptions[QOR_CONNECTION_OPTION_COUNT] = {
    {"print_messages", QOR_OPTION_BOOLEAN, {.u32 = 1}, nullptr},
    {"trace_actions", QOR_OPTION_BOOLEAN, {.u32 = 0}, nullptr},
    {"trace_ui_actions", QOR_OPTION_BOOLEAN, {.u32 = 0}, nullptr},
};

// Holds at compile time only if the enum value indexes an entry with that exact name and the
// boolean type; builtInOptionIsOn relies on this to read a slot without searching by name.
constexpr bool isBuiltIn(BuiltInOption option, std::string_view name) {
    const QORConnectionOption& entry = kDefaultOptions[static_cast<uint32_t>(option)];
    return entry.name == name && entry.type == QOR_OPTION_BOOLEAN;
}
static_assert(isBuiltIn(BuiltInOption::PrintMessages, "print_messages"));
static_assert(isBuiltIn(BuiltInOption::TraceActions, "trace_actions"));
static_assert(isBuiltIn(BuiltInOption::TraceUiActions, "trace_ui_actions"));

// Indexed directly by an entry's type value, so the order of these names must follow the option
// type values from none through string.
const char* const kTypeNames[] = {"none", "boolean", "int32", "int64", "double", "string"};

constexpr int32_t kIntFailure = -666;
constexpr double kDoubleFailure = -666.0;
// Every NaN is stored as this one, so that stored NaNs compare bit for bit.
constexpr uint64_t kStoredNaNBits = 0xFFFFD10000000000ull;
constexpr uint64_t kInfinityBits = 0x7FF0000000000000ull;

// Formats `code` with the option name into the error text; false when the
// thread could not be attached (a RuntimeError is then pending).
bool reportOption(QORConnection* connection, StatusCode<const char*> code, const char* name) {
    // The attachment lasts only for the report, since formatting the code is the only kernel work
    // a failed lookup does.
    ThreadAttachment thread(connection->kernel);
    if (!thread.attached()) return false;
    reportStatus(connection, code, name);
    return true;
}

struct Lookup {
    QORConnectionOption* entry;  // null on failure
    uint32_t status;             // 0, the code reported, or QOR_E_THREAD_ATTACH
};

// Clears the error text, then finds the entry by exact name and checks its type.
Lookup lookUp(QORConnection* connection, const char* name, uint32_t type, bool reportWrongType = true) {
    // Clearing first means the error text is empty after a successful lookup and holds the report
    // after a failed one, which is how a caller tells a real -666 or 0 from a failure.
    connection->errorText[0] = '\0';
    const uint64_t length = strlenNullSafe(name);
    for (QORConnectionOption& entry : connection->options) {
        // A null or empty name has length 0 and never matches, so it falls through to the
        // no-option report.
        if (length == 0 || std::strlen(entry.name) != length || std::memcmp(entry.name, name, length) != 0) continue;
        // QOR_OPTION_NONE matches an entry of any type, which is what getOptionType asks for.
        if (type == QOR_OPTION_NONE || entry.type == type) return {&entry, 0};
        if (!reportWrongType) return {nullptr, QOR_E_OPTION_TYPE};
        return {nullptr, reportOption(connection, QOR_E_OPTION_TYPE, name) ? QOR_E_OPTION_TYPE : QOR_E_THREAD_ATTACH};
    }
    return {nullptr, reportOption(connection, QOR_E_NO_OPTION, name) ? QOR_E_NO_OPTION : QOR_E_THREAD_ATTACH};
}

}  // namespace

namespace qorclient {

// String defaults are copied into the connection's pool so that the string setter can later
// release and replace them; a failed copy returns false and leaves the entries after it unset.
bool installDefaultOptions(QORConnection* connection) {
    for (uint32_t i = 0; i < QOR_CONNECTION_OPTION_COUNT; ++i) {
        QORConnectionOption& entry = connection->options[i];
        entry = kDefaultOptions[i];
        if (entry.type == QOR_OPTION_STRING && entry.value.text != nullptr) {
            entry.value.text = poolCopyText(connection->pool, entry.value.text, std::strlen(entry.value.text));
            if (entry.value.text == nullptr) return false;
        }
    }
    return true;
}

ZRStatus parseInt64WithLocale(ZRHndl* kernel, ZRLocale* locale, const char* text, uint64_t length,
                              uint32_t flags, int64_t* value) {
    const char* end = nullptr;
    // The connection's locale is used when present; otherwise the kernel's default locale is
    // borrowed and released after the parse, and ZR_NO_NLS comes back when neither exists.
    if (locale != nullptr) return localeParseInt64(locale, text, length, flags, value, &end);
    ZRNls* nls = kernel->nls;
    ZRLocale* fallback = nls != nullptr ? nls->getDefaultLocale(nls) : nullptr;
    if (fallback == nullptr) return ZR_NO_NLS;
    const ZRStatus status = localeParseInt64(fallback, text, length, flags, value, &end);
    fallback->release(fallback);
    return status;
}

}  // namespace qorclient

// An unknown name and a null connection both give "none", the first also leaving the no-option
// text.
const char* QORConnection_getOptionType(QORConnection* connection, const char* name) {
    if (connection == nullptr) return "none";
    Lookup found = lookUp(connection, name, QOR_OPTION_NONE);
    return found.entry != nullptr ? kTypeNames[found.entry->type] : "none";
}

uint32_t QORConnection_setBooleanOption(QORConnection* connection, const char* name, int32_t value) {
    if (connection == nullptr) return 0;
    Lookup found = lookUp(connection, name, QOR_OPTION_BOOLEAN);
    if (found.entry == nullptr) return found.status;
    // Any nonzero input is stored as 1, so 7 reads back as 1, matching the == 1 tests elsewhere.
    found.entry->value.u32 = value != 0 ? 1 : 0;
    if (found.entry->callback == nullptr) return 0;
    // The callback gets the entry's index in the options array, and its status becomes the
    // setter's result even though the new value is already stored.
    return found.entry->callback(connection, static_cast<uint32_t>(found.entry - connection->options));
}

int32_t QORConnection_getBooleanOption(QORConnection* connection, const char* name) {
    if (connection == nullptr) return 0;
    Lookup found = lookUp(connection, name, QOR_OPTION_BOOLEAN);
    // A failure hands back its code where a boolean is expected.
    return found.entry != nullptr ? static_cast<int32_t>(found.entry->value.u32) : static_cast<int32_t>(found.status);
}

namespace qorclient {

bool builtInOptionIsOn(QORConnection* connection, BuiltInOption option) {
    // The entries keep their place and type: a setter only changes a value.
    if (connection == nullptr) return false;
    // Cleared like lookUp does, so callers see the same error state as after a successful named
    // read.
    connection->errorText[0] = '\0';
    return connection->options[static_cast<uint32_t>(option)].value.u32 == 1;
}

}  // namespace qorclient

uint32_t QORConnection_setInt32Option(QORConnection* connection, const char* name, int32_t value) {
    if (connection == nullptr) return 0;
    Lookup found = lookUp(connection, name, QOR_OPTION_INT32);
    if (found.entry == nullptr) return found.status;
    // Stored as the 32-bit pattern: -1 becomes 0xFFFFFFFF and the getter's cast turns it back into
    // -1.
    found.entry->value.u32 = static_cast<uint32_t>(value);
    return 0;
}

int32_t QORConnection_getInt32Option(QORConnection* connection, const char* name) {
    if (connection == nullptr) return kIntFailure;
    Lookup found = lookUp(connection, name, QOR_OPTION_INT32);
    return found.entry != nullptr ? static_cast<int32_t>(found.entry->value.u32) : kIntFailure;
}

uint32_t QORConnection_setInt64Option(QORConnection* connection, const char* name, int64_t value) {
    if (connection == nullptr) return 0;
    Lookup found = lookUp(connection, name, QOR_OPTION_INT64);
    if (found.entry == nullptr) return found.status;
    found.entry->value.i64 = value;
    return 0;
}

// The text is parsed before the name is looked up, so a bad number returns the locale's status
// even when the option does not exist, and the value is then stored through the same path as
// setInt64Option.
uint32_t QORConnection_setInt64OptionFromString(QORConnection* connection, const char* name, const char* text) {
    if (connection == nullptr) return 0;
    int64_t value = 0;
    ZRStatus parsed;
    {
        ThreadAttachment thread(connection->kernel);
        if (!thread.attached()) return QOR_E_THREAD_ATTACH;
        parsed = parseInt64WithLocale(connection->kernel, connection->locale, text, strlenNullSafe(text),
                                      ZR_PARSE_WHOLE_TEXT, &value);
    }
    // The locale's own status, without a text of ours.
    if (parsed != 0) return parsed;
    Lookup found = lookUp(connection, name, QOR_OPTION_INT64);
    if (found.entry == nullptr) return found.status;
    found.entry->value.i64 = value;
    return 0;
}

int64_t QORConnection_getInt64Option(QORConnection* connection, const char* name) {
    if (connection == nullptr) return kIntFailure;
    Lookup found = lookUp(connection, name, QOR_OPTION_INT64);
    return found.entry != nullptr ? found.entry->value.i64 : kIntFailure;
}

uint32_t QORConnection_setDoubleOption(QORConnection* connection, const char* name, double value) {
    if (connection == nullptr) return 0;
    Lookup found = lookUp(connection, name, QOR_OPTION_DOUBLE);
    if (found.entry == nullptr) return found.status;
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    // With the sign bit masked off, anything above the infinity pattern has an all-ones exponent
    // and a nonzero fraction, i.e. is a NaN: 0x7FF8000000000000 is replaced, while both infinities
    // equal kInfinityBits and are stored as given.
    if ((bits & ~(1ull << 63)) > kInfinityBits) bits = kStoredNaNBits;
    found.entry->value.bits = bits;
    return 0;
}

double QORConnection_getDoubleOption(QORConnection* connection, const char* name) {
    if (connection == nullptr) return kDoubleFailure;
    // Passing false means a type mismatch returns kDoubleFailure without writing an error text,
    // unlike the other getters.
    Lookup found = lookUp(connection, name, QOR_OPTION_DOUBLE, false);
    return found.entry != nullptr ? found.entry->value.d : kDoubleFailure;
}

uint32_t QORConnection_setStringOption(QORConnection* connection, const char* name, const char* text) {
    if (connection == nullptr) return 0;
    // Attached for the whole setter, because the pool copy and the allocation report both use the
    // kernel.
    ThreadAttachment thread(connection->kernel);
    if (!thread.attached()) return QOR_E_THREAD_ATTACH;
    Lookup found = lookUp(connection, name, QOR_OPTION_STRING);
    if (found.entry == nullptr) return found.status;
    // A null text is stored as an empty string: strlenNullSafe gives 0 and "" is copied.
    char* copy = poolCopyText(connection->pool, text != nullptr ? text : "", strlenNullSafe(text));
    if (copy == nullptr) {
        reportStatus(connection, QOR_E_ALLOC);
        return QOR_E_ALLOC;
    }
    // The old text is released only once the copy has succeeded, so a failed allocation leaves the
    // previous value in place.
    if (found.entry->value.text != nullptr) connection->kernel->freeMemory(found.entry->value.text);
    found.entry->value.text = copy;
    return 0;
}

const char* QORConnection_getStringOption(QORConnection* connection, const char* name) {
    if (connection == nullptr) return nullptr;
    // The pointer returned is the connection's own copy, released by the next successful
    // setStringOption on the same name.
    Lookup found = lookUp(connection, name, QOR_OPTION_STRING);
    return found.entry != nullptr ? found.entry->value.text : nullptr;
}
