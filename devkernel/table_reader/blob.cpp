/*
 * Parses the table reader's blob into a WylBlob by walking a bounds-checked cursor over the bytes.
 * After the four-byte magic, each entry begins with a one-byte kind that decides which fields
 * follow. Attributes, column types and the heap are appended to the caller's blob as they are
 * read. A read past the end, an unknown kind or a second heap stops the parse with false. Entries
 * read before the failure stay in the blob.
 */
#include "devkernel/table_reader/blob.h"

#include <cstring>

namespace zrdev {
namespace {

constexpr char kMagic[4] = {'Z', 'W', 'Y', 'L'};

enum : uint8_t { kAttributeEntry = 1, kColumnTypeEntry = 2, kHeapEntry = 3 };

// Reads from a bounded span; every read checks what is left first, so that a
// length field can never lead past the blob.
class BlobCursor {
public:
    BlobCursor(const uint8_t* bytes, uint64_t length) : at_(bytes), left_(length) {}

    bool atEnd() const { return left_ == 0; }

    template <typename T>
    bool read(T* value) {
        // A failed read leaves the cursor unmoved, but callers give up on the whole blob at that
        // point, so a half-read entry is never resumed.
        if (left_ < sizeof(T)) return false;
        std::memcpy(value, at_, sizeof(T));
        advance(sizeof(T));
        return true;
    }

    bool readBytes(uint64_t count, const uint8_t** start) {
        // Only count is compared with what is left and no end pointer is formed, so even a length
        // field near 2^64 can't lead past the blob.
        if (left_ < count) return false;
        *start = at_;
        advance(count);
        return true;
    }

private:
    void advance(uint64_t count) {
        at_ += count;
        left_ -= count;
    }
    const uint8_t* at_;
    uint64_t left_;
};

bool readAttribute(BlobCursor& cursor, WylBlob* blob) {
    WylBlobAttribute attribute;
    uint32_t keyLength = 0;
    uint64_t dataLength = 0;
    const uint8_t* key = nullptr;
    const uint8_t* data = nullptr;
    if (!cursor.read(&attribute.column) || !cursor.read(&attribute.type) || !cursor.read(&keyLength) ||
        !cursor.readBytes(keyLength, &key) || !cursor.read(&dataLength) ||
        !cursor.readBytes(dataLength, &data)) {
        return false;
    }
    // Key and data are copied, so the parsed blob no longer needs the input bytes.
    attribute.key.assign(reinterpret_cast<const char*>(key), keyLength);
    attribute.data.assign(data, data + dataLength);
    blob->attributes.push_back(std::move(attribute));
    return true;
}

}  // namespace

bool parseWylBlob(const uint8_t* bytes, uint64_t length, WylBlob* blob) {
    // The bytes aren't looked at for an empty blob, so it needs no magic.
    if (length == 0) return true;
    BlobCursor cursor(bytes, length);
    const uint8_t* magic = nullptr;
    if (!cursor.readBytes(sizeof kMagic, &magic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0) return false;
    bool haveHeap = false;
    while (!cursor.atEnd()) {
        uint8_t kind = 0;
        // atEnd was just false, so at least one byte is left and this read can't fail.
        cursor.read(&kind);
        if (kind == kAttributeEntry) {
            if (!readAttribute(cursor, blob)) return false;
        } else if (kind == kColumnTypeEntry) {
            WylBlobColumnType type{};
            if (!cursor.read(&type.column) || !cursor.read(&type.code)) return false;
            blob->columnTypes.push_back(type);
        } else if (kind == kHeapEntry && !haveHeap) {
            uint64_t heapLength = 0;
            const uint8_t* heap = nullptr;
            if (!cursor.read(&heapLength) || !cursor.readBytes(heapLength, &heap)) return false;
            blob->heap.assign(heap, heap + heapLength);
            haveHeap = true;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace zrdev
