/*
 * Packs a request's action name and parameter records into protobuf wire bytes in two passes over
 * the same records. measureLevel walks the records depth-first, stores each value's message size
 * in a Measured slot and totals the bytes that will be copied (heads and short values), so
 * packRequestRecords can size the copy area with start. writeLevel then walks the records in the
 * same order, consuming the slots one by one, and writes keys, lengths and values. Any record the
 * writer cannot express makes measuring return false before start is called, so the request goes
 * to the general path.
 */
#include "devkernel/transport/wire_request.h"

#include <cstring>

#include "devkernel/memory/bump_arena.h"
#include "devkernel/transport/wire_depth.h"

namespace zrdev {
namespace {

// The keys of the fields written, by field number and wire type, in the
// order protobuf-c writes them; the tests compare the bytes with its own.
constexpr uint8_t requestActionName = 0x0a, requestParameter = 0x12;
// Each key is the field number shifted left three bits with the wire type in the low bits: 0x08 is
// field 1 as a varint, 0x21 is field 4 as 64 fixed bits, and 0x2a, 0x42 and 0x52 are fields 5, 8
// and 10 as length-delimited bytes.
constexpr uint8_t valueType = 0x08, valueKey = 0x12, valueInt64 = 0x18, valueDouble = 0x21, valueString = 0x2a,
                  valueBlob = 0x42, valueListItem = 0x52;

// As ValueMessages: the outer message and a table's own columns need their
// levels too.
constexpr int maxListDepth = maxMessageNesting - 3;

// Counts 7-bit groups: 0 to 127 take one byte, 300 takes two, and any value with the top bit set
// takes ten.
size_t varintSize(uint64_t value) {
    size_t size = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++size;
    }
    return size;
}

// An enumeration is an int32: a negative one goes as ten bytes.
uint64_t int32Wire(int32_t value) { return static_cast<uint64_t>(static_cast<int64_t>(value)); }
// Maps signed to unsigned so small magnitudes stay short: 0 becomes 0, -1 becomes 1, 1 becomes 2,
// -2 becomes 3; the arithmetic shift by 63 yields all ones for a negative value.
uint64_t zigzag(int64_t value) { return (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63); }
// Keeps only the low 32 bits and sign-extends them, so a stored 0xFFFFFFFF is taken as -1 and
// zigzags to 1, one byte, rather than to a five-byte value.
int64_t low32SignExtended(uint64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

// What the measuring pass found of one value, for the writing pass, which
// goes through the values in the same order.
struct Measured {
    size_t size;        // of the value's message
    // Zero when the record has no key; stored so the writing pass does not call strlen again.
    size_t keyLength;
    size_t textLength;  // of a string value
};

// Holds the measured slots and the output cursor shared by both passes, for one request only:
// measureLevel must finish first, then begin, then writeLevel over the same records, then flush.
class RequestWriter {
public:
    explicit RequestWriter(PackedMessage& packed) : packed_(packed) {}

    // The size of the parameters' messages (their keys and lengths too),
    // or false for the general path.
    bool measureLevel(QORValueRecord* const* records, int64_t count, int depth, size_t* size) {
        *size = 0;
        // Parameters start at depth 1 and each nested list adds one, so a list deeper than
        // maxListDepth, a negative count or a null array with items goes to the general path.
        if (count < 0 || (count > 0 && records == nullptr) || depth > maxListDepth) return false;
        for (int64_t i = 0; i < count; ++i) {
            size_t value;
            // A single null record sends the whole request to the general path; measureValue also
            // reserves this value's slot, in the order writeValue will read them.
            if (records[i] == nullptr || !measureValue(*records[i], depth, &value)) return false;
            // The item's key byte and length prefix are copied bytes: a value message of 200 bytes
            // adds 1 + 2 = 3 here and 203 to the level's size.
            countHead(1 + varintSize(value));
            *size += 1 + varintSize(value) + value;
        }
        return true;
    }

    // next_ must point at this item's slot, so the length prefix read here is the one writeValue
    // then consumes; any change to the record order between passes misaligns every later slot.
    void writeLevel(QORValueRecord* const* records, int64_t count, uint8_t key) {
        for (int64_t i = 0; i < count; ++i) {
            const Measured& measured = measured_[next_];
            putByte(key);
            putVarint(measured.size);
            writeValue(*records[i]);
        }
    }

    // Bytes that go through out_ (all heads plus values shorter than longValueBytes), the size
    // start is given.
    size_t copiedBytes() const { return copied_; }

    // Set only when growing the slots ran out of memory, which turns a failed measure into
    // noMemory instead of general.
    bool failed() const { return failed_; }

    // The copied bytes go straight to the packed message's area, which
    // start made large enough for all of them; `flush` tells it how many.
    void begin() { out_ = packed_.copyArea(); }
    // Reports the run written since begin or the last flush, then resets out_ to copyArea();
    // putBytes calls it before handing over an in-place value so the run is reported first.
    void flush() {
        packed_.wrote(static_cast<size_t>(out_ - packed_.copyArea()));
        out_ = packed_.copyArea();
    }
    // Nothing here checks bounds; the measuring pass must have counted every byte these writes
    // produce.
    void putByte(uint8_t byte) { *out_++ = byte; }
    // Low seven bits first, high bit set while more follow: 300 is written as 0xAC 0x02.
    void putVarint(uint64_t value) {
        while (value >= 0x80) {
            *out_++ = static_cast<uint8_t>(value | 0x80);
            value >>= 7;
        }
        *out_++ = static_cast<uint8_t>(value);
    }
    void putCopy(const void* data, size_t length) {
        std::memcpy(out_, data, length);
        out_ += length;
    }
    void putBytes(const void* data, size_t length) {
        // The same threshold as countBytes, so the copied total matches what is actually copied.
        if (length < longValueBytes) return putCopy(data, length);
        flush();
        packed_.putInPlace(data, length);
    }

    // Accounts for what putBytes will copy.
    void countBytes(size_t length) {
        if (length < longValueBytes) copied_ += length;
    }
    void countHead(size_t size) { copied_ += size; }

private:
    // The index is taken before the slot is reserved and filled only at the end, because a list's
    // items reserve their own slots while recursing; the parent's slot thus precedes its items',
    // as writeValue reads them.
    bool measureValue(const QORValueRecord& record, int depth, size_t* size) {
        size_t index = measuredCount_;
        if (!reserveMeasured()) return false;
        Measured measured{0, 0, 0};
        // The type is always written; as an int32 enumeration a negative type takes ten bytes.
        size_t head = 1 + varintSize(int32Wire(record.type));
        size_t bytes = 0;
        if (record.key != nullptr) {
            measured.keyLength = std::strlen(record.key);
            head += 1 + varintSize(measured.keyLength);
            bytes += measured.keyLength;
            countBytes(measured.keyLength);
        }
        switch (record.type) {
        case QOR_TYPE_INT32:
        case QOR_TYPE_BOOLEAN:
        case QOR_TYPE_DATE:
            // A stored -1 zigzags to 1, so this field costs a key byte plus one byte.
            head += 1 + varintSize(zigzag(low32SignExtended(record.value)));
            break;
        case QOR_TYPE_INT64:
        case QOR_TYPE_TIME:
        case QOR_TYPE_DATETIME:
            head += 1 + varintSize(zigzag(static_cast<int64_t>(record.value)));
            break;
        case QOR_TYPE_DOUBLE:
            // A key byte plus eight fixed bytes.
            head += 9;
            break;
        case QOR_TYPE_STRING:
            // A null string leaves the field out entirely; an empty one still costs a key byte and
            // a zero length.
            if (record.value != 0) {
                measured.textLength = std::strlen(reinterpret_cast<const char*>(record.value));
                head += 1 + varintSize(measured.textLength);
                bytes += measured.textLength;
                countBytes(measured.textLength);
            }
            break;
        case QOR_TYPE_BLOB: {
            if (record.count < 0) return false;
            // Unlike a string, a blob always writes its key and length: a null blob is written as
            // length 0 whatever its count.
            size_t length = record.value != 0 ? static_cast<size_t>(record.count) : 0;
            head += 1 + varintSize(length);
            bytes += length;
            countBytes(length);
            break;
        }
        case QOR_TYPE_LIST: {
            size_t items;
            // The items' slots and copied bytes were already counted inside measureLevel, so only
            // their total size is added here.
            if (!measureLevel(reinterpret_cast<QORValueRecord* const*>(record.value), record.count, depth + 1, &items)) {
                return false;
            }
            // The items' own heads and lengths were counted where they were measured.
            bytes += items;
            break;
        }
        case QOR_TYPE_TABLE:
        case QOR_TYPE_ITEMS:
            // Without a stored message only the type and key are written.
            if (record.value != 0) return false;   // protobuf-c packs the stored message again
            break;
        // Other types write only the type and key.
        default:
            break;
        }
        countHead(head);
        measured.size = head + bytes;
        measured_[index] = measured;
        *size = measured.size;
        return true;
    }

    void writeValue(const QORValueRecord& record) {
        // next_ advances before a list's items are written so they take the slots that follow
        // their parent's.
        const Measured& measured = measured_[next_++];
        putByte(valueType);
        putVarint(int32Wire(record.type));
        if (record.key != nullptr) {
            putByte(valueKey);
            putVarint(measured.keyLength);
            putBytes(record.key, measured.keyLength);
        }
        switch (record.type) {
        case QOR_TYPE_INT32:
        case QOR_TYPE_BOOLEAN:
        case QOR_TYPE_DATE:
            putByte(valueInt64);
            putVarint(zigzag(low32SignExtended(record.value)));
            break;
        case QOR_TYPE_INT64:
        case QOR_TYPE_TIME:
        case QOR_TYPE_DATETIME:
            putByte(valueInt64);
            putVarint(zigzag(static_cast<int64_t>(record.value)));
            break;
        case QOR_TYPE_DOUBLE:
            putByte(valueDouble);
            // Copies the eight bytes of record.value as they lie in memory.
            putCopy(&record.value, 8);   // the double's bits, little-endian
            break;
        case QOR_TYPE_STRING:
            if (record.value != 0) {
                putByte(valueString);
                putVarint(measured.textLength);
                putBytes(reinterpret_cast<const void*>(record.value), measured.textLength);
            }
            break;
        case QOR_TYPE_BLOB: {
            size_t length = record.value != 0 ? static_cast<size_t>(record.count) : 0;
            putByte(valueBlob);
            putVarint(length);
            // An empty blob writes key and zero length but no bytes.
            if (length > 0) putBytes(reinterpret_cast<const void*>(record.value), length);
            break;
        }
        case QOR_TYPE_LIST:
            // Each item is its own value message under key 0x52, with its length prefix taken from
            // its slot in writeLevel.
            writeLevel(reinterpret_cast<QORValueRecord* const*>(record.value), record.count, valueListItem);
            break;
        default:
            break;
        }
    }

    // The first 16 slots are inline; beyond that the capacity doubles, to 32, 64 and so on, into
    // arena memory, with the filled slots copied over; an arena failure sets failed_.
    bool reserveMeasured() {
        if (measuredCount_ == measuredCapacity_) {
            size_t grown = measuredCapacity_ * 2;
            auto* larger = static_cast<Measured*>(memory_.take(grown * sizeof(Measured)));
            if (larger == nullptr) {
                failed_ = true;
                return false;
            }
            std::memcpy(larger, measured_, measuredCount_ * sizeof(Measured));
            measured_ = larger;
            measuredCapacity_ = grown;
        }
        ++measuredCount_;
        return true;
    }

    PackedMessage& packed_;
    uint8_t* out_ = nullptr;
    BumpArena<1024> memory_;
    Measured firstMeasured_[16];
    Measured* measured_ = firstMeasured_;
    size_t measuredCapacity_ = 16;
    size_t measuredCount_ = 0;
    // Advanced by writeValue; after writing it should equal measuredCount_.
    size_t next_ = 0;
    size_t copied_ = 0;
    bool failed_ = false;
};

}  // namespace

// The name is counted after the parameters but written before them; the copied total does not
// depend on order, and field 1 precedes field 2 as protobuf-c writes them.
WritePack packRequestRecords(const QORRequestBlock& request, PackedMessage* packed) {
    RequestWriter writer(*packed);
    size_t parameters = 0;
    if (!writer.measureLevel(request.items, request.itemCount, 1, &parameters)) {
        return writer.failed() ? WritePack::noMemory : WritePack::general;
    }
    // A null name leaves the field out; an empty name still writes a key and a zero length.
    size_t nameLength = request.actionName != nullptr ? std::strlen(request.actionName) : 0;
    if (request.actionName != nullptr) {
        writer.countHead(1 + varintSize(nameLength));
        writer.countBytes(nameLength);
    }
    // The area is sized only for copied bytes; long values are handed over in place and are not
    // part of it.
    if (!packed->start(writer.copiedBytes())) return WritePack::noMemory;
    writer.begin();
    if (request.actionName != nullptr) {
        writer.putByte(requestActionName);
        writer.putVarint(nameLength);
        writer.putBytes(request.actionName, nameLength);
    }
    writer.writeLevel(request.items, request.itemCount, requestParameter);
    writer.flush();
    return packed->finish() ? WritePack::done : WritePack::noMemory;
}

}  // namespace zrdev
