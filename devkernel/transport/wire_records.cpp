/*
 * Reads serialized qor Response and Request bytes straight into the client's records, bypassing
 * protobuf-c's unpacking for the messages it fully understands. A first walk (checkResponse,
 * checkRequest, with checkValue for each value tree) parses every byte with Cursor and rejects
 * whatever it does not handle, which makes the caller fall back to the general path with
 * WireRead::general. The same walk measures the exact Space the records and texts need. Builder
 * then takes one pool block of that size and walks the bytes again to fill it, and it aborts the
 * process if that second walk ever outgrows the measure. responseHasDisposition runs only the
 * first walk.
 */
#include "devkernel/transport/wire_records.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "devkernel/transport/wire_depth.h"

namespace zrdev {
namespace {

// The field numbers of the qor schema that are read here; the test of this
// reading holds what it makes against protobuf-c's reading of the same bytes.
namespace field {
constexpr uint32_t responseDisposition = 1, responseResults = 2, responseLogMessages = 3, responsePerformance = 4,
                   responseDescription = 8, responseSessionId = 9, responseSequenceNumber = 10,
                   responseRequestNumber = 11, responseUpdateFlags = 12;
constexpr uint32_t requestActionName = 1, requestParameters = 2, requestLogLevel = 3, requestSessionId = 9,
                   requestSequenceNumber = 10, requestTimestamp = 11;
constexpr uint32_t valueType = 1, valueKey = 2, valueInt64 = 3, valueDouble = 4, valueString = 5, valueBlob = 8,
                   valueList = 10, valueTableExternal = 1006, valueItemsExternal = 1007, valueListType = 1010;
constexpr uint32_t dispositionSeverity = 1, dispositionReason = 2, dispositionFormattedStatus = 3,
                   dispositionDebugInfo = 5, dispositionStatusCode = 6;
constexpr uint32_t logLevel = 1, logText = 2;
}  // namespace field

// Only these three wire types are read; Cursor::skip fails on any other, including 32-bit fields
// and groups.
enum WireType : uint32_t { varintWire = 0, fixed64Wire = 1, lengthWire = 2 };

// A walk over one message's fields.  Every read fails (false) on bytes that
// do not parse as protobuf-c would parse them, which sends the message to
// the general path.
class Cursor {
public:
    // With length 0, done() is true at once, so the empty message parses as having no fields.
    Cursor(const uint8_t* data, size_t length) : at_(data), end_(data + length) {}
    bool done() const { return at_ == end_; }

    // Most numbers, keys and lengths take one byte; they are read at once.
    bool varint(uint64_t* value) {
        // A byte below 0x80 is a complete one-byte varint; anything else goes through longVarint.
        if (at_ < end_ && *at_ < 0x80) {
            *value = *at_++;
            return true;
        }
        return longVarint(value);
    }

    // A key spread over more than 5 bytes or above 32 bits fails. Field number 0 is not a valid
    // field number, so it fails too.
    bool key(uint32_t* number, uint32_t* wire) {
        uint64_t key;
        if (at_ < end_ && *at_ < 0x80) {
            key = *at_++;
        } else {
            const uint8_t* start = at_;
            if (!longVarint(&key) || at_ - start > 5 || key > UINT32_MAX) return false;
        }
        if ((key >> 3) == 0) return false;
        *number = static_cast<uint32_t>(key >> 3);
        *wire = static_cast<uint32_t>(key & 7);
        return true;
    }

    // A length longer than 5 bytes fails. The length must then fit within the bytes that remain:
    // with 3 bytes left, a length of 4 fails.
    bool bytes(const uint8_t** data, size_t* length) {
        uint64_t size;
        if (at_ < end_ && *at_ < 0x80) {
            size = *at_++;
        } else {
            const uint8_t* start = at_;
            if (!longVarint(&size) || at_ - start > 5) return false;
        }
        if (size > static_cast<uint64_t>(end_ - at_)) return false;
        *data = at_;
        *length = static_cast<size_t>(size);
        at_ += size;
        return true;
    }

    bool fixed64(uint64_t* value) {
        if (end_ - at_ < 8) return false;
        std::memcpy(value, at_, 8);   // little-endian, as the wire
        at_ += 8;
        return true;
    }

    // A field of the given wire type whose value is not needed.
    bool skip(uint32_t wire) {
        uint64_t ignored;
        const uint8_t* data;
        size_t length;
        switch (wire) {
        case varintWire: return varint(&ignored);
        case fixed64Wire: return fixed64(&ignored);
        case lengthWire: return bytes(&data, &length);
        default: return false;
        }
    }

private:
    // Example: the bytes 0xAC 0x02 give 0x2C | (0x02 << 7) = 300. The read fails after ten bytes
    // or at the end of the input.
    bool longVarint(uint64_t* value) {
        uint64_t result = 0;
        for (int i = 0; i < 10 && at_ < end_; ++i) {
            uint8_t byte = *at_++;
            result |= uint64_t{byte & 0x7fu} << (7 * i);
            if ((byte & 0x80) == 0) {
                *value = result;
                return true;
            }
        }
        return false;
    }

    const uint8_t* at_;
    const uint8_t* end_;
};

// Keeps the low 32 bits as a signed number: a ten-byte varint for -1 gives -1, and 0x100000002
// gives 2.
int32_t low32(uint64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }
// ~(value & 1) + 1 is 0 or all ones, so odd values flip every bit. Example: 3 gives 1 ^ ~0 = -2,
// and 4 gives 2.
int64_t zigzag(uint64_t value) { return static_cast<int64_t>((value >> 1) ^ (~(value & 1) + 1)); }

struct Text {
    const uint8_t* data = nullptr;   // null when absent
    size_t length = 0;
};

// Reads a text field into `text`; an empty field still counts as given.
bool readText(Cursor& cursor, uint32_t wire, Text* text) {
    // A text on any wire type but length-delimited fails, as does a length that overruns the
    // message.
    if (wire != lengthWire || !cursor.bytes(&text->data, &text->length)) return false;
    // Keeps data non-null for a present field, so presence never depends on the length.
    if (text->data == nullptr) text->data = reinterpret_cast<const uint8_t*>("");
    return true;
}

// The last of each field of one qor.Value, as protobuf-c keeps them.
struct ValueFields {
    bool hasType = false;
    int32_t type = 0;
    Text key, string, blob;
    int64_t int64Value = 0;
    uint64_t doubleBits = 0;
    // Counts every list item seen, unlike the other fields, where a later occurrence replaces an
    // earlier one.
    size_t children = 0;
};

// Reads a Value's own fields; `child` sees each nested value's bytes.
template <typename Child>
bool scanValue(const uint8_t* data, size_t length, ValueFields* out, Child&& child) {
    // Every field must carry the wire type its number expects, or the whole value fails.
    Cursor cursor(data, length);
    while (!cursor.done()) {
        uint32_t number, wire;
        if (!cursor.key(&number, &wire)) return false;
        uint64_t number64;
        Text* text = nullptr;
        switch (number) {
        case field::valueType:
            if (wire != varintWire || !cursor.varint(&number64)) return false;
            out->hasType = true;
            out->type = low32(number64);
            break;
        case field::valueKey: text = &out->key; break;
        case field::valueString: text = &out->string; break;
        case field::valueBlob: text = &out->blob; break;
        case field::valueInt64:
            if (wire != varintWire || !cursor.varint(&number64)) return false;
            out->int64Value = zigzag(number64);
            break;
        case field::valueDouble:
            if (wire != fixed64Wire || !cursor.fixed64(&out->doubleBits)) return false;
            break;
        case field::valueList: {
            const uint8_t* nested;
            size_t nestedLength;
            if (wire != lengthWire || !cursor.bytes(&nested, &nestedLength) || !child(nested, nestedLength)) {
                return false;
            }
            ++out->children;
            break;
        }
        case field::valueTableExternal:
        case field::valueItemsExternal:
        case field::valueListType:
            // These three fields are accepted only as varints, and their values are dropped.
            if (wire != varintWire || !cursor.skip(wire)) return false;
            break;
        default:
            return false;   // tables, item stores and fields the schema does not name
        }
        // Key, string and blob share this one read, which also checks their wire type.
        if (text != nullptr) {
            if (!readText(cursor, wire, text)) return false;
        }
    }
    return true;
}

// What the records of a message take: the records and pointer arrays, each
// rounded up to 8 bytes, and the texts with their NUL bytes.
struct Space {
    size_t records = 0;
    size_t texts = 0;
};

// Rounds up to 8 bytes, with 0 taking 8, so Builder::block steps by the same amounts. Example: 20
// gives 24.
size_t recordBytes(size_t size) { return size == 0 ? 8 : (size + 7) & ~size_t{7}; }

// The space of `count` value records behind their pointers.
void addValueArrays(Space* space, size_t count) {
    space->records += recordBytes(count * sizeof(QORValueRecord*)) + recordBytes(count * sizeof(QORValueRecord));
}

// Response results and request parameters start at depth 2, because the outer message is 1; deeper
// than maxMessageNesting fails. The items' space is gathered in nested and added only when the
// value turns out to be a list, because fill builds items only for lists.
bool checkValue(const uint8_t* data, size_t length, int depth, Space* space) {
    if (depth > maxMessageNesting) return false;
    ValueFields fields;
    Space nested;
    bool fine = scanValue(data, length, &fields, [depth, &nested](const uint8_t* item, size_t itemLength) {
        return checkValue(item, itemLength, depth + 1, &nested);
    });
    if (!fine) return false;
    // A key is counted whenever present, as Builder::fill copies it through text.
    if (fields.key.data != nullptr) space->texts += fields.key.length + 1;
    switch (fields.hasType ? fields.type : QOR_TYPE_NIL) {
    // A string or blob always counts at least its NUL, matching textOrEmpty, even when the field
    // is absent.
    case QOR_TYPE_STRING: space->texts += (fields.string.data != nullptr ? fields.string.length : 0) + 1; break;
    case QOR_TYPE_BLOB: space->texts += (fields.blob.data != nullptr ? fields.blob.length : 0) + 1; break;
    case QOR_TYPE_LIST:
        addValueArrays(space, fields.children);
        space->records += nested.records;
        space->texts += nested.texts;
        break;
    default:
        break;
    }
    return true;
}

// Disposition, log message and performance: scalars and texts only.
bool scanDisposition(const uint8_t* data, size_t length, QORDispositionRecord* record, Text* formattedStatus,
                     Text* debugInfo) {
    // Fields that are absent leave the record and the texts as the caller set them.
    Cursor cursor(data, length);
    while (!cursor.done()) {
        uint32_t number, wire;
        uint64_t value;
        if (!cursor.key(&number, &wire)) return false;
        Text* text = nullptr;
        switch (number) {
        case field::dispositionSeverity:
        case field::dispositionReason:
        case field::dispositionStatusCode:
            if (wire != varintWire || !cursor.varint(&value)) return false;
            if (number == field::dispositionSeverity) record->severity = low32(value);
            else if (number == field::dispositionReason) record->reason = low32(value);
            else record->statusCode = low32(value);
            break;
        case field::dispositionFormattedStatus: text = formattedStatus; break;
        case field::dispositionDebugInfo: text = debugInfo; break;
        default:
            return false;   // the retired debug message among them
        }
        if (text != nullptr) {
            if (!readText(cursor, wire, text)) return false;
        }
    }
    return true;
}

// text stays absent when the field is missing; the callers still count and write a NUL for it
// through textOrEmpty.
bool scanLogMessage(const uint8_t* data, size_t length, int32_t* level, Text* text) {
    Cursor cursor(data, length);
    while (!cursor.done()) {
        uint32_t number, wire;
        uint64_t value;
        if (!cursor.key(&number, &wire)) return false;
        if (number == field::logLevel) {
            if (wire != varintWire || !cursor.varint(&value)) return false;
            *level = low32(value);
        } else if (number == field::logText) {
            if (!readText(cursor, wire, text)) return false;
        } else {
            return false;
        }
    }
    return true;
}

// The performance record's fields by number: the doubles, and the int64s
// (null where the record leaves one out).
bool scanPerformance(const uint8_t* data, size_t length, QORPerformanceRecord* record) {
    // Doubles take fixed64 fields and the rest take varints. Fields 2 and 3 and fields 4 to 7 are
    // read and dropped, and continue skips the varint read below for the fixed64 cases.
    Cursor cursor(data, length);
    while (!cursor.done()) {
        uint32_t number, wire;
        if (!cursor.key(&number, &wire)) return false;
        double* real = nullptr;
        int64_t* whole = nullptr;
        switch (number) {
        // Field 1 falls through to share the fixed64 read; real then receives the bits.
        case 1: real = &record->elapsedTime; [[fallthrough]];
        case 2:
        case 3: {
            uint64_t bits;
            if (wire != fixed64Wire || !cursor.fixed64(&bits)) return false;
            if (real != nullptr) std::memcpy(real, &bits, sizeof bits);
            continue;
        }
        case 8:
        case 9: {
            uint64_t bits;
            if (wire != fixed64Wire || !cursor.fixed64(&bits)) return false;
            std::memcpy(number == 8 ? &record->cpuUserTime : &record->cpuSystemTime, &bits, sizeof bits);
            continue;
        }
        case 10: whole = &record->systemTotalMemory; break;
        case 11: whole = &record->systemNodes; break;
        case 12: whole = &record->systemCores; break;
        case 13: whole = &record->memory; break;
        case 14: whole = &record->memoryOS; break;
        case 15: whole = &record->memorySystem; break;
        case 16: whole = &record->memoryQuota; break;
        case 18: whole = &record->dataMovementBytes; break;
        case 19: whole = &record->rowsRead; break;
        case 20: whole = &record->rowsWritten; break;
        // These are varints read and dropped, apart from 17, which is kept as a double below.
        case 4: case 5: case 6: case 7: case 17: break;
        default:
            return false;   // the extended metrics among them
        }
        uint64_t value;
        if (wire != varintWire || !cursor.varint(&value)) return false;
        // A varint is stored in a whole field as its full 64-bit pattern, without the 32-bit
        // truncation of low32.
        if (whole != nullptr) *whole = static_cast<int64_t>(value);
        // The record keeps the data-movement time as a double.
        if (number == 17) record->dataMovementTime = static_cast<double>(static_cast<int64_t>(value));
    }
    return true;
}

// --- building the records ---------------------------------------------------

// Places the records in one block of the pool, sized by the check: the
// records and arrays first, cleared, then the texts.
class Builder {
public:
    // The protocol is start, then block and text calls in any order, while the total stays within
    // the measured Space.
    explicit Builder(ZRPool* pool) : pool_(pool) {}
    bool failed() const { return failed_; }

    bool start(const Space& space) {
        // A sum that would overflow size_t counts as a refused block.
        if (space.records > SIZE_MAX - space.texts) return !(failed_ = true);
        auto* memory = static_cast<uint8_t*>(pool_->alloc(pool_, space.records + space.texts, 0));
        if (memory == nullptr) return !(failed_ = true);
        // Only the record part is cleared, so an unset record field reads as 0. Every text byte is
        // written by text, so that part needs no clearing.
        std::memset(memory, 0, space.records);
        records_ = memory;
        recordsEnd_ = texts_ = memory + space.records;
        textsEnd_ = texts_ + space.texts;
        return true;
    }

    // A bump allocation over the record part; a size-0 array still advances 8 bytes, as
    // recordBytes measured.
    void* block(uint64_t size) {
        void* memory = records_;
        records_ += recordBytes(size);
        within(records_, recordsEnd_);
        return memory;
    }

    // Null for an absent text; otherwise the bytes and a NUL go into the text part.
    const char* text(const Text& source) {
        if (source.data == nullptr) return nullptr;
        within(texts_ + source.length + 1, textsEnd_);
        char* copy = reinterpret_cast<char*>(texts_);
        if (source.length > 0) std::memcpy(copy, source.data, source.length);
        copy[source.length] = '\0';
        texts_ += source.length + 1;
        return copy;
    }

    const char* textOrEmpty(const Text& source) {
        // A one-byte static zero, so an absent text still yields a distinct "" copy in the pool.
        static const uint8_t empty[1] = {0};
        return text(source.data != nullptr ? source : Text{empty, 0});
    }

    // The records of a list's values, given as the list's field bytes.
    QORValueRecord** values(size_t count, const uint8_t* listData, size_t listLength, uint32_t listField) {
        // count comes from the check, which counted the same field occurrences, so the i < count
        // guard only keeps the writes within the arrays.
        auto** pointers = static_cast<QORValueRecord**>(block(count * sizeof(QORValueRecord*)));
        auto* records = static_cast<QORValueRecord*>(block(count * sizeof(QORValueRecord)));
        size_t i = 0;
        forEachField(listData, listLength, listField, [&](const uint8_t* data, size_t length) {
            if (i < count) {
                pointers[i] = &records[i];
                fill(data, length, records[i]);
                ++i;
            }
            return true;
        });
        return pointers;
    }

    void fill(const uint8_t* data, size_t length, QORValueRecord& record) {
        ValueFields fields;
        // The bytes were checked already, so the second scan accepts every item and only counts
        // them again.
        scanValue(data, length, &fields, [](const uint8_t*, size_t) { return true; });
        record.type = fields.hasType ? fields.type : QOR_TYPE_NIL;
        record.key = text(fields.key);
        switch (record.type) {
        case QOR_TYPE_INT32:
        case QOR_TYPE_BOOLEAN:
        case QOR_TYPE_DATE:
            // As the client's setters store them: 32 bits, sign-extended.
            record.value = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(fields.int64Value)));
            break;
        case QOR_TYPE_INT64:
        case QOR_TYPE_TIME:
        case QOR_TYPE_DATETIME:
            record.value = static_cast<uint64_t>(fields.int64Value);
            break;
        case QOR_TYPE_DOUBLE:
            record.value = fields.doubleBits;
            break;
        case QOR_TYPE_STRING:
            // An absent string field reads as its default, the empty text.
            record.value = reinterpret_cast<uint64_t>(textOrEmpty(fields.string));
            break;
        case QOR_TYPE_BLOB: {
            // The bytes and a NUL byte after them.
            size_t size = fields.blob.data != nullptr ? fields.blob.length : 0;
            // A blob's bytes go through textOrEmpty, which adds the NUL that follows them; count
            // holds the length without that NUL.
            record.value = reinterpret_cast<uint64_t>(textOrEmpty(fields.blob));
            record.count = static_cast<int64_t>(size);
            break;
        }
        case QOR_TYPE_LIST:
            // A list's items are the occurrences of field valueList within this value's own bytes.
            record.value = reinterpret_cast<uint64_t>(values(fields.children, data, length, field::valueList));
            record.count = static_cast<int64_t>(fields.children);
            break;
        default:
            break;
        }
    }

    // Calls `each` with the bytes of every occurrence of length-delimited
    // field `number` of a message already checked.
    template <typename Each>
    static void forEachField(const uint8_t* data, size_t length, uint32_t number, Each&& each) {
        // Stops quietly at a read failure; the bytes have been checked, so none is expected.
        Cursor cursor(data, length);
        while (!cursor.done()) {
            uint32_t found, wire;
            if (!cursor.key(&found, &wire)) return;
            if (found == number && wire == lengthWire) {
                const uint8_t* nested;
                size_t nestedLength;
                if (!cursor.bytes(&nested, &nestedLength)) return;
                each(nested, nestedLength);
            } else if (!cursor.skip(wire)) {
                return;
            }
        }
    }

private:
    // The check measured what the records take; writing past it would be a
    // fault of this file, never of the peer's bytes.
    static void within(const uint8_t* end, const uint8_t* limit) {
        // Aborts instead of returning so that no record is written past the block the pool gave.
        if (end > limit) {
            std::fputs("zrvu: the records of a message outgrew their measure\n", stderr);
            std::abort();
        }
    }

    ZRPool* pool_;
    uint8_t* records_ = nullptr;
    uint8_t* recordsEnd_ = nullptr;
    uint8_t* texts_ = nullptr;
    uint8_t* textsEnd_ = nullptr;
    bool failed_ = false;
};

// What the check of a response finds at its top level.
struct ResponseShape {
    // disposition and performance keep the bytes of their field, which Builder scans a second
    // time.
    Space space;
    size_t results = 0;
    size_t logMessages = 0;
    Text disposition, performance;   // the bytes of each, when given
    int64_t updateFlags = 0;
};

// A field outside the schema, a wrong wire type, or any unreadable nested message sends the
// response to the general path.
bool checkResponse(const uint8_t* data, size_t length, ResponseShape* shape) {
    Cursor cursor(data, length);
    while (!cursor.done()) {
        uint32_t number, wire;
        if (!cursor.key(&number, &wire)) return false;
        const uint8_t* nested;
        size_t nestedLength;
        uint64_t value;
        switch (number) {
        case field::responseDisposition:
        case field::responsePerformance: {
            Text& kept = number == field::responseDisposition ? shape->disposition : shape->performance;
            // protobuf-c merges a message field given twice: the general path's.
            if (wire != lengthWire || kept.data != nullptr || !cursor.bytes(&nested, &nestedLength)) return false;
            kept = {nested, nestedLength};
            // A zero-length field still counts as given, so a second occurrence of it is rejected
            // as well.
            if (nestedLength == 0) kept.data = reinterpret_cast<const uint8_t*>("");
            QORDispositionRecord disposition{};
            QORPerformanceRecord performance{};
            Text formattedStatus, debugInfo;
            // These throwaway records only prove the bytes parse and give the lengths of the two
            // texts.
            bool fine = number == field::responseDisposition
                            ? scanDisposition(nested, nestedLength, &disposition, &formattedStatus, &debugInfo)
                            : scanPerformance(nested, nestedLength, &performance);
            if (!fine) return false;
            if (number == field::responseDisposition) {
                shape->space.records += recordBytes(sizeof(QORDispositionRecord));
                if (formattedStatus.data != nullptr) shape->space.texts += formattedStatus.length + 1;
                if (debugInfo.data != nullptr) shape->space.texts += debugInfo.length + 1;
            } else {
                shape->space.records += recordBytes(sizeof(QORPerformanceRecord));
            }
            break;
        }
        case field::responseResults:
            if (wire != lengthWire || !cursor.bytes(&nested, &nestedLength) ||
                !checkValue(nested, nestedLength, 2, &shape->space)) {
                return false;
            }
            ++shape->results;
            break;
        case field::responseLogMessages: {
            int32_t level;
            Text text;
            if (wire != lengthWire || !cursor.bytes(&nested, &nestedLength) ||
                !scanLogMessage(nested, nestedLength, &level, &text)) {
                return false;
            }
            // The log text always counts its NUL, since it is built through textOrEmpty.
            shape->space.texts += (text.data != nullptr ? text.length : 0) + 1;
            ++shape->logMessages;
            break;
        }
        // These fields are checked for their wire type and skipped; the records do not carry them.
        case field::responseDescription:
        case field::responseSessionId:
            if (wire != lengthWire || !cursor.skip(wire)) return false;
            break;
        case field::responseSequenceNumber:
        case field::responseRequestNumber:
            if (wire != varintWire || !cursor.skip(wire)) return false;
            break;
        case field::responseUpdateFlags:
            if (wire != varintWire || !cursor.varint(&value)) return false;
            shape->updateFlags = static_cast<int64_t>(value);
            break;
        default:
            return false;
        }
    }
    // The response record and its arrays are sized after the walk, once the counts are known.
    shape->space.records += recordBytes(sizeof(QORDecodedResponse));
    addValueArrays(&shape->space, shape->results);
    shape->space.records += recordBytes(shape->logMessages * sizeof(QORLogMessageRecord*)) +
                            recordBytes(shape->logMessages * sizeof(QORLogMessageRecord));
    return true;
}

struct RequestShape {
    Space space;
    size_t parameters = 0;
    Text actionName;
};

bool checkRequest(const uint8_t* data, size_t length, RequestShape* shape) {
    Cursor cursor(data, length);
    while (!cursor.done()) {
        uint32_t number, wire;
        if (!cursor.key(&number, &wire)) return false;
        const uint8_t* nested;
        size_t nestedLength;
        switch (number) {
        case field::requestActionName:
            // A repeated action name keeps only its last occurrence, which is the one measured and
            // copied.
            if (!readText(cursor, wire, &shape->actionName)) return false;
            break;
        case field::requestParameters:
            if (wire != lengthWire || !cursor.bytes(&nested, &nestedLength) ||
                !checkValue(nested, nestedLength, 2, &shape->space)) {
                return false;
            }
            ++shape->parameters;
            break;
        case field::requestSessionId:
            if (wire != lengthWire || !cursor.skip(wire)) return false;
            break;
        case field::requestLogLevel:
        case field::requestSequenceNumber:
        case field::requestTimestamp:
            if (wire != varintWire || !cursor.skip(wire)) return false;
            break;
        default:
            return false;
        }
    }
    // The request record, its parameter arrays and the action name's text are sized once the walk
    // has the counts.
    shape->space.records += recordBytes(sizeof(QORDecodedRequest));
    addValueArrays(&shape->space, shape->parameters);
    if (shape->actionName.data != nullptr) shape->space.texts += shape->actionName.length + 1;
    return true;
}

}  // namespace

// Returns general for input it cannot read, noMemory when the pool refuses the single block, and
// done with *response set otherwise.
WireRead readResponseRecords(ZRPool* pool, const uint8_t* data, size_t length, QORDecodedResponse** response) {
    *response = nullptr;
    if (pool == nullptr || (data == nullptr && length > 0)) return WireRead::general;
    ResponseShape shape;
    if (!checkResponse(data, length, &shape)) return WireRead::general;
    Builder builder(pool);
    // From here on, every block and text is within the measure, so no further allocation can fail.
    if (!builder.start(shape.space)) return WireRead::noMemory;
    auto* record = static_cast<QORDecodedResponse*>(builder.block(sizeof(QORDecodedResponse)));
    if (shape.disposition.data != nullptr) {
        auto* out = static_cast<QORDispositionRecord*>(builder.block(sizeof(QORDispositionRecord)));
        Text formattedStatus, debugInfo;
        // The scan result is not needed here: the check already parsed these same bytes.
        scanDisposition(shape.disposition.data, shape.disposition.length, out, &formattedStatus, &debugInfo);
        out->formattedStatus = builder.text(formattedStatus);
        out->debugInfo = builder.text(debugInfo);
        record->disposition = out;
    }
    record->resultCount = static_cast<int64_t>(shape.results);
    record->results = builder.values(shape.results, data, length, field::responseResults);
    // Log arrays are built in place here, because QORLogMessageRecord entries are not value
    // records.
    size_t logCount = shape.logMessages;
    auto** logs = static_cast<QORLogMessageRecord**>(builder.block(logCount * sizeof(QORLogMessageRecord*)));
    auto* logRecords = static_cast<QORLogMessageRecord*>(builder.block(logCount * sizeof(QORLogMessageRecord)));
    {
        size_t i = 0;
        Builder::forEachField(data, length, field::responseLogMessages, [&](const uint8_t* nested, size_t size) {
            // Keeps the writes within the arrays sized from the check's count.
            if (i >= logCount) return true;
            Text text;
            int32_t level = 0;
            scanLogMessage(nested, size, &level, &text);
            logs[i] = &logRecords[i];
            logRecords[i].level = level;
            logRecords[i].text = builder.textOrEmpty(text);
            ++i;
            return true;
        });
    }
    record->logMessageCount = static_cast<int64_t>(logCount);
    record->logMessages = logs;
    // The performance block comes from the cleared record part, so fields absent from the message
    // read as 0.
    if (shape.performance.data != nullptr) {
        auto* performance = static_cast<QORPerformanceRecord*>(builder.block(sizeof(QORPerformanceRecord)));
        scanPerformance(shape.performance.data, shape.performance.length, performance);
        record->performance = performance;
    }
    record->updateFlags = shape.updateFlags;
    *response = record;
    return WireRead::done;
}

// Same two-pass scheme as readResponseRecords: general, noMemory, or done with *request set.
WireRead readRequestRecords(ZRPool* pool, const uint8_t* data, size_t length, QORDecodedRequest** request) {
    *request = nullptr;
    if (pool == nullptr || (data == nullptr && length > 0)) return WireRead::general;
    RequestShape shape;
    if (!checkRequest(data, length, &shape)) return WireRead::general;
    Builder builder(pool);
    if (!builder.start(shape.space)) return WireRead::noMemory;
    auto* record = static_cast<QORDecodedRequest*>(builder.block(sizeof(QORDecodedRequest)));
    record->actionName = builder.text(shape.actionName);
    record->parameterCount = static_cast<int64_t>(shape.parameters);
    record->parameters = builder.values(shape.parameters, data, length, field::requestParameters);
    *request = record;
    return WireRead::done;
}

// Needs no pool. It checks the whole response, and *hasDisposition is set only when the result is
// done.
WireRead responseHasDisposition(const uint8_t* data, size_t length, bool* hasDisposition) {
    if (data == nullptr && length > 0) return WireRead::general;
    ResponseShape shape;
    if (!checkResponse(data, length, &shape)) return WireRead::general;
    *hasDisposition = shape.disposition.data != nullptr;
    return WireRead::done;
}

}  // namespace zrdev
