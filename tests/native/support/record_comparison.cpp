/*
 * Compares two records of one type member by member, walking each type's member list as a tuple
 * with std::apply, and stops at the first difference, kept as a path and the two values shown.
 * Pointers to listed records and arrays of them are followed recursively; texts are compared by
 * content, byte buffers and record arrays only after their counts agree. A value record's value
 * member is read according to its type member. On the way it can tally which members of the first
 * record held something, and everyMemberName gives the names such a tally uses.
 */
#include "record_comparison.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <tuple>
#include <type_traits>

#include "devkernel/transport/table_data.h"

namespace records {
namespace {

using zrdev::PobEmbeddedMessage;

// Each record type with its list of members and its name.
constexpr const auto& membersOf(const QORDecodedResponse*) { return QORDecodedResponseMembers; }
constexpr const auto& membersOf(const QORDecodedRequest*) { return QORDecodedRequestMembers; }
constexpr const auto& membersOf(const QORDispositionRecord*) { return QORDispositionRecordMembers; }
constexpr const auto& membersOf(const QORLogMessageRecord*) { return QORLogMessageRecordMembers; }
constexpr const auto& membersOf(const QORPerformanceRecord*) { return QORPerformanceRecordMembers; }
constexpr const auto& membersOf(const QORValueRecord*) { return QORValueRecordMembers; }
constexpr const auto& membersOf(const PobEmbeddedMessage*) { return zrdev::PobEmbeddedMessageMembers; }

// The record names that start tally keys and everyMemberName's entries; the two must agree for a
// test to compare them.
const char* nameOf(const QORDecodedResponse*) { return "QORDecodedResponse"; }
const char* nameOf(const QORDecodedRequest*) { return "QORDecodedRequest"; }
const char* nameOf(const QORDispositionRecord*) { return "QORDispositionRecord"; }
const char* nameOf(const QORLogMessageRecord*) { return "QORLogMessageRecord"; }
const char* nameOf(const QORPerformanceRecord*) { return "QORPerformanceRecord"; }
const char* nameOf(const QORValueRecord*) { return "QORValueRecord"; }
const char* nameOf(const PobEmbeddedMessage*) { return "PobEmbeddedMessage"; }

// A type counts as listed when a membersOf overload exists for it; only such types are followed as
// records.
template <typename Record>
concept Listed = requires(const Record* record) { membersOf(record); };

// RecordArray matches an array of pointers to listed records and gives the element type;
// RecordPointer below matches a pointer to one listed record.
template <typename Type>
struct RecordArray : std::false_type {};
template <Listed Record>
struct RecordArray<Record**> : std::true_type {
    using Element = Record;
};

template <typename Type>
struct RecordPointer : std::false_type {};
template <Listed Record>
struct RecordPointer<Record*> : std::true_type {};

// Quotes a text, keeping printable ASCII and writing every other byte as \xNN, cut after 60 bytes
// with ... and followed by the full length; a 3-byte text a, newline, b shows as "a\x0ab" (3
// bytes).
std::string shownText(const char* text) {
    if (text == nullptr) return "null";
    std::string out = "\"";
    size_t length = std::strlen(text);
    for (size_t i = 0; i < length && i < 60; ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte < 0x7f) {
            out += static_cast<char>(byte);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
        }
    }
    if (length > 60) out += "...";
    return out + "\" (" + std::to_string(length) + " bytes)";
}

template <typename Number>
std::string shownNumber(Number value) {
    // Floating values show with 17 significant digits and their bit pattern, so two values that
    // print alike but differ in their bytes can be told apart.
    if constexpr (std::is_floating_point_v<Number>) {
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        char text[64];
        std::snprintf(text, sizeof text, "%.17g (bits %016" PRIx64 ")", value, bits);
        return text;
    } else if constexpr (std::is_signed_v<Number>) {
        return std::to_string(static_cast<int64_t>(value));
    } else {
        return std::to_string(static_cast<uint64_t>(value));
    }
}

// Whether a member held something for the tally: a non-null, non-empty text, a non-null pointer,
// otherwise any non-zero byte; a double -0.0 counts as held, as its sign bit is set.
template <typename Type>
bool holds(const Type& value) {
    if constexpr (std::is_same_v<Type, const char*>) {
        return value != nullptr && value[0] != '\0';
    } else if constexpr (std::is_pointer_v<Type>) {
        return value != nullptr;
    } else {
        static const uint8_t zero[sizeof(Type)] = {};
        return std::memcmp(&value, zero, sizeof(Type)) != 0;
    }
}

// Keeps the first difference found; every helper returns false right after differ, and each caller
// stops on false.
class Comparison {
public:
    explicit Comparison(MemberTally* tally) : tally_(tally) {}
    const std::string& difference() const { return difference_; }

    template <Listed Record>
    bool records(const Record* a, const Record* b, const std::string& where) {
        // One null and one record differ; two nulls are equal.
        if ((a == nullptr) != (b == nullptr)) {
            return differ(where, a == nullptr ? "null" : "a record", b == nullptr ? "null" : "a record");
        }
        if (a == nullptr) return true;
        // The && fold compares members in list order and stops at the first that differs, so later
        // members of the record are neither compared nor tallied.
        return std::apply([&](const auto&... member) { return (this->member(*a, *b, member, where) && ...); },
                          membersOf(a));
    }

private:
    template <typename Record, typename Type, typename Count>
    bool member(const Record& a, const Record& b, const ZRMember<Record, Type, Count>& member,
                const std::string& where) {
        // The path grows by member name, for example results[2] becoming results[2].value.
        std::string at = where.empty() ? std::string(member.name) : where + "." + member.name;
        const Type& x = a.*member.pointer;
        const Type& y = b.*member.pointer;
        // Array members are the reserved bytes; they are compared byte by byte and never tallied.
        if constexpr (std::is_array_v<Type>) {
            // Reserved bytes: both decoders leave them 0.
            for (size_t i = 0; i < sizeof(Type); ++i) {
                if (x[i] != y[i]) return differ(at + "[" + std::to_string(i) + "]", shownNumber(x[i]), shownNumber(y[i]));
            }
            return true;
        } else {
            // The tally counts record a's member before the comparison, whether or not b's
            // matches.
            tallied(&a, member.name, holds(x));
            // A uint64_t member whose list entry names a type member is a tagged value; its
            // meaning comes from that type, and the count members go along for blobs and lists.
            if constexpr (std::is_same_v<Type, uint64_t>) {
                if (member.type != nullptr) return typedValue(a.*member.type, x, y, a.*member.count, b.*member.count, at);
            }
            if constexpr (std::is_same_v<Type, const char*>) {
                return text(x, y, at);
            } else if constexpr (std::is_same_v<Type, const uint8_t*>) {
                return bytes(x, y, a.*member.count, b.*member.count, at);
            } else if constexpr (RecordPointer<Type>::value) {
                return records(x, y, at);
            } else if constexpr (RecordArray<Type>::value) {
                return recordArray(x, y, a.*member.count, b.*member.count, at);
            } else {
                // Any other member must be a plain number; it is compared by its bytes, so 0.0 and
                // -0.0 differ while a NaN equals a NaN with the same bits.
                static_assert(std::is_arithmetic_v<Type>, "a member kind the comparison does not know");
                if (std::memcmp(&x, &y, sizeof(Type)) != 0) return differ(at, shownNumber(x), shownNumber(y));
                return true;
            }
        }
    }

    // What `value` holds follows from the record's type.
    bool typedValue(int32_t type, uint64_t x, uint64_t y, int64_t countA, int64_t countB, const std::string& at) {
        // Counts a non-zero value under its type's number.
        if (tally_ != nullptr && x != 0) ++(*tally_)["QORValueRecord.value as type " + std::to_string(type)];
        switch (type) {
        case QOR_TYPE_STRING:
            return text(reinterpret_cast<const char*>(x), reinterpret_cast<const char*>(y), at);
        case QOR_TYPE_BLOB:
            // The bytes and the NUL byte after them.
            if (!counts(countA, countB, at)) return false;
            // Both pointers must be non-null even for a count of 0, as the terminating byte is
            // always compared.
            if (x == 0 || y == 0) return differ(at, x == 0 ? "null" : "bytes", y == 0 ? "null" : "bytes");
            // Compares count + 1 bytes: a 3-byte blob compares 4, the last being the byte after
            // the data.
            return bytes(reinterpret_cast<const uint8_t*>(x), reinterpret_cast<const uint8_t*>(y), countA + 1,
                         countB + 1, at);
        // A list is an array of value records, counted by the same count members.
        case QOR_TYPE_LIST:
            return recordArray(reinterpret_cast<QORValueRecord**>(x), reinterpret_cast<QORValueRecord**>(y), countA,
                               countB, at);
        // Tables and item sets are both held as one embedded message record.
        case QOR_TYPE_TABLE:
        case QOR_TYPE_ITEMS:
            return records(reinterpret_cast<const PobEmbeddedMessage*>(x), reinterpret_cast<const PobEmbeddedMessage*>(y),
                           at);
        // Any other type keeps its value in the 64 bits themselves, compared as a number.
        default:
            if (x != y) return differ(at, shownNumber(x), shownNumber(y));
            return true;
        }
    }

    // Texts differ when only one is null or their contents differ; two nulls are equal.
    bool text(const char* x, const char* y, const std::string& at) {
        if ((x == nullptr) != (y == nullptr) || (x != nullptr && std::strcmp(x, y) != 0)) {
            return differ(at, shownText(x), shownText(y));
        }
        return true;
    }

    // Counts must be equal and, when signed, not negative; a negative pair is reported even though
    // equal, as no buffer has that length.
    template <typename Count>
    bool counts(Count x, Count y, const std::string& at) {
        if (x != y) return differ(at + " (its count)", shownNumber(x), shownNumber(y));
        if constexpr (std::is_signed_v<Count>) {
            if (x < 0) return differ(at + " (its count)", "negative", "negative");
        }
        return true;
    }

    // A count of 0 passes before the pointers are looked at, so empty buffers may be null on
    // either side.
    template <typename Count>
    bool bytes(const uint8_t* x, const uint8_t* y, Count countX, Count countY, const std::string& at) {
        if (!counts(countX, countY, at)) return false;
        auto length = static_cast<size_t>(countX);
        if (length == 0) return true;
        if (x == nullptr || y == nullptr) return differ(at, x == nullptr ? "null" : "bytes", y == nullptr ? "null" : "bytes");
        for (size_t i = 0; i < length; ++i) {
            if (x[i] != y[i]) return differ(at + " byte " + std::to_string(i), shownNumber(x[i]), shownNumber(y[i]));
        }
        return true;
    }

    // Checked in the same order as bytes: counts, the empty case, non-null arrays, then each
    // element as a record with its index in the path.
    template <typename Record, typename Count>
    bool recordArray(Record* const* x, Record* const* y, Count countX, Count countY, const std::string& at) {
        if (!counts(countX, countY, at)) return false;
        auto count = static_cast<size_t>(countX);
        if (count == 0) return true;
        if (x == nullptr || y == nullptr) return differ(at, x == nullptr ? "null" : "an array", y == nullptr ? "null" : "an array");
        for (size_t i = 0; i < count; ++i) {
            // A null element passes against a null one and differs against a record, as records
            // decides.
            if (!records<Record>(x[i], y[i], at + "[" + std::to_string(i) + "]")) return false;
        }
        return true;
    }

    template <typename Record>
    void tallied(const Record* record, const char* member, bool held) {
        // Keys join record and member name, for example QORDecodedResponse.results.
        if (tally_ != nullptr && held) ++(*tally_)[std::string(nameOf(record)) + "." + member];
    }

    // Overwrites any earlier text, but as every caller stops on false this is the first difference
    // found.
    bool differ(const std::string& at, const std::string& x, const std::string& y) {
        difference_ = at + ": " + x + " against " + y;
        return false;
    }

    MemberTally* tally_;
    std::string difference_;
};

// The records' reserved members are named so.
template <typename Record, typename Type, typename Count>
bool isReserved(const ZRMember<Record, Type, Count>& member) {
    // Any member whose name begins with the 8 letters of reserved counts.
    return std::strncmp(member.name, "reserved", 8) == 0;
}

// A null pointer of the record type serves only to pick the nameOf and membersOf overloads.
template <Listed Record>
void addNames(std::vector<std::string>* names) {
    const Record* none = nullptr;
    std::apply(
        [&](const auto&... member) {
            ((isReserved(member) ? void() : names->push_back(std::string(nameOf(none)) + "." + member.name)), ...);
        },
        membersOf(none));
}

}  // namespace

// Starts from an empty path, so top-level members are named bare; the result is empty when nothing
// differed.
std::string firstDifference(const QORDecodedResponse* a, const QORDecodedResponse* b, MemberTally* tally) {
    Comparison comparison(tally);
    comparison.records(a, b, "");
    return comparison.difference();
}

std::string firstDifference(const QORDecodedRequest* a, const QORDecodedRequest* b, MemberTally* tally) {
    Comparison comparison(tally);
    comparison.records(a, b, "");
    return comparison.difference();
}

// Lists six record types in a fixed order; the embedded message record and the value-as-type keys
// are not among them, though a comparison can tally both.
std::vector<std::string> everyMemberName() {
    std::vector<std::string> names;
    addNames<QORDecodedResponse>(&names);
    addNames<QORDispositionRecord>(&names);
    addNames<QORLogMessageRecord>(&names);
    addNames<QORPerformanceRecord>(&names);
    addNames<QORValueRecord>(&names);
    addNames<QORDecodedRequest>(&names);
    return names;
}

}  // namespace records
