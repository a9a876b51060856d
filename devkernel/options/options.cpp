#include "devkernel/options/options.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "devkernel/text/utf.h"

namespace zrdev {
namespace {

constexpr std::u16string_view environmentPrefix = u"OSENV.";

struct OptionValue {
    int32_t kind;
    std::string bytes;
};

class OptionTable {
public:
    OptionTable() {
        // The session's narrow encoding, which the formatter saves, sets to
        // UTF-8 and restores around each call.
        int32_t utf8 = ZR_ENCODING_UTF8;
        values_[u"ZRNLS.GEF_SESSION_CEI"] = {ZR_OPTION_BINARY, std::string(reinterpret_cast<char*>(&utf8), sizeof utf8)};
    }

    std::optional<OptionValue> find(std::u16string_view name) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = values_.find(std::u16string(name));
        if (found == values_.end()) return std::nullopt;
        return found->second;
    }

    void store(std::u16string_view name, OptionValue value) {
        std::lock_guard<std::mutex> lock(mutex_);
        values_[std::u16string(name)] = std::move(value);
    }

private:
    std::mutex mutex_;
    std::map<std::u16string, OptionValue> values_;
};

OptionTable& options() {
    static OptionTable table;
    return table;
}

bool isEnvironmentName(std::u16string_view name) { return name.substr(0, environmentPrefix.size()) == environmentPrefix; }

// The environment variable an "OSENV." name reads, in the kernel's narrow
// encoding; none when the name holds a NUL, which no variable name can.
std::optional<std::string> environmentValue(std::u16string_view name) {
    std::u16string_view variable = name.substr(environmentPrefix.size());
    if (variable.empty() || variable.find(u'\0') != std::u16string_view::npos) return std::nullopt;
    std::string narrow = utf::narrow(variable.data(), variable.size());
    const char* value = std::getenv(narrow.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::optional<OptionValue> lookup(std::u16string_view name, int32_t kind) {
    if (!isEnvironmentName(name)) return options().find(name);
    std::optional<std::string> value = environmentValue(name);
    if (!value) return std::nullopt;
    if (kind != ZR_OPTION_TEXT) return OptionValue{kind, *value};
    std::u16string wide = utf::widen(value->data(), value->size());
    return OptionValue{ZR_OPTION_TEXT, std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2)};
}

bool knownKind(int32_t kind) { return kind == ZR_OPTION_TEXT || kind == ZR_OPTION_BINARY; }

}  // namespace

int32_t optionExists(ZRHndl*, const char16_t* name, uint64_t units) {
    if (name == nullptr) return 0;
    std::u16string_view asked(name, units);
    if (isEnvironmentName(asked)) return environmentValue(asked).has_value() ? 1 : 0;
    return options().find(asked).has_value() ? 1 : 0;
}

// The value goes out whole or not at all: when it is larger than the
// capacity the call gives ZR_RETRY_LARGER and the length it needs.  Text
// gets a terminating NUL when there is room for one beyond it.
ZRStatus getOption(ZRHndl*, const char16_t* name, uint64_t units, int32_t kind, void* value,
                   uint64_t* lengthBytes) {
    if (name == nullptr || lengthBytes == nullptr || !knownKind(kind)) return ZR_BAD_INPUT;
    std::optional<OptionValue> found = lookup(std::u16string_view(name, units), kind);
    if (!found || found->kind != kind) return ZR_BAD_INPUT;
    uint64_t capacity = *lengthBytes;
    *lengthBytes = found->bytes.size();
    if (found->bytes.size() > capacity) return ZR_RETRY_LARGER;
    if (value == nullptr && !found->bytes.empty()) return ZR_BAD_INPUT;
    if (!found->bytes.empty()) std::memcpy(value, found->bytes.data(), found->bytes.size());
    if (kind == ZR_OPTION_TEXT && capacity - found->bytes.size() >= sizeof(char16_t)) {
        std::memset(static_cast<char*>(value) + found->bytes.size(), 0, sizeof(char16_t));
    }
    return ZR_OK;
}

// The environment is read, never written, through options.
ZRStatus setOption(ZRHndl*, const char16_t* name, uint64_t units, int32_t, int32_t kind, const void* value,
                   uint64_t lengthBytes, int32_t, int32_t) {
    if (name == nullptr || units == 0 || !knownKind(kind)) return ZR_BAD_INPUT;
    if (value == nullptr && lengthBytes > 0) return ZR_BAD_INPUT;
    if (kind == ZR_OPTION_TEXT && lengthBytes % sizeof(char16_t) != 0) return ZR_BAD_INPUT;
    std::u16string_view asked(name, units);
    if (isEnvironmentName(asked)) return ZR_BAD_INPUT;
    std::string bytes = lengthBytes > 0 ? std::string(static_cast<const char*>(value), lengthBytes) : std::string();
    options().store(asked, {kind, std::move(bytes)});
    return ZR_OK;
}

}  // namespace zrdev
