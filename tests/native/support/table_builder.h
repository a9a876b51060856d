// Packed qor.Table messages for the tests of the table reader and of the
// client's tables: columns, rows laid out by offset, `data` texts, and a
// zrwyl_blob with attributes, column type codes and a heap.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "devkernel/transport/table_data.h"

namespace devkernel_test {

struct ColumnSpec {
    std::string name;
    int32_t type = 0;             // codes above 4 travel in the blob by themselves
    int64_t width = 0;
    int64_t vectorLength = 1;
    int64_t maxWritten = 0;
    int64_t offset = 0;
    std::string label;
    std::string format;
};

class TableBuilder {
public:
    std::string name = "t", title = "a title", label = "a label";
    int64_t rowSize = 0;
    std::vector<ColumnSpec> columns;
    std::vector<std::vector<uint8_t>> rows;
    std::vector<std::string> texts;   // the `data` cells, varchar index k is texts[k - 1]

    std::vector<uint8_t>& addRow() { return rows.emplace_back(static_cast<size_t>(rowSize), 0); }

    template <typename T>
    static void put(std::vector<uint8_t>& row, int64_t offset, T value) {
        std::memcpy(row.data() + offset, &value, sizeof value);
    }

    // A varchar slot holding the text (k >= 1), or 0 for none.
    uint64_t text(const std::string& value) {
        texts.push_back(value);
        return texts.size();
    }

    // A varbinary slot's first number for these bytes in the heap.
    uint64_t heapBytes(const std::string& bytes) {
        uint64_t start = heap_.size();
        heap_ += bytes;
        return start + 1;
    }

    void attribute(int32_t column, const std::string& key, int32_t type, const std::string& data);
    // A type code in the blob, which overrides the column's own.
    void columnType(int32_t column, int32_t code);

    // Raw blob bytes instead of the built ones (for malformed blobs).
    void rawBlob(std::string bytes) { rawBlob_ = std::move(bytes); hasRawBlob_ = true; }

    // The packed message, and the record a table value points at.
    std::vector<uint8_t> pack() const;
    const zrdev::PobEmbeddedMessage* embedded();

private:
    std::string blobEntries_;
    std::string heap_;
    std::string rawBlob_;
    bool hasRawBlob_ = false;
    std::vector<uint8_t> packed_;
    zrdev::PobEmbeddedMessage record_{};
};

template <typename... T>
std::string bytesOf(T... numbers) {
    std::string out;
    (out.append(reinterpret_cast<const char*>(&numbers), sizeof numbers), ...);
    return out;
}

}  // namespace devkernel_test
