/*
 * Assembles a serialized Qor__Table protobuf for tests from the builder's columns, rows, text
 * cells and a blob, and wraps the packed bytes as an embedded message. attribute and columnType
 * append tagged entries to the blob in call order. pack adds type entries for columns whose type
 * exceeds 4 and a heap entry, unless a raw blob replaces the whole blob. The record from
 * embedded() points into packed_, so it is valid only until embedded() runs again or the builder
 * is destroyed.
 */
#include "table_builder.h"

#include "qor.pb-c.h"

namespace devkernel_test {

// Entry tag 1: column, type and key length encoded together, then the key, then the data length as
// 64 bits and the data.
void TableBuilder::attribute(int32_t column, const std::string& key, int32_t type, const std::string& data) {
    blobEntries_ += '\x01';
    blobEntries_ += bytesOf(column, type, static_cast<uint32_t>(key.size()));
    blobEntries_ += key;
    blobEntries_ += bytesOf(static_cast<uint64_t>(data.size()));
    blobEntries_ += data;
}

void TableBuilder::columnType(int32_t column, int32_t code) {
    blobEntries_ += '\x02';
    blobEntries_ += bytesOf(column, code);
}

// The messages point into the builder's strings and into local vectors, so they are packed before
// this function returns.
std::vector<uint8_t> TableBuilder::pack() const {
    std::vector<Qor__Column> columnMessages(columns.size());
    std::vector<Qor__Column*> columnPointers;
    for (size_t i = 0; i < columns.size(); ++i) {
        const ColumnSpec& spec = columns[i];
        Qor__Column& c = columnMessages[i];
        qor__column__init(&c);
        c.name = const_cast<char*>(spec.name.c_str());
        c.label = const_cast<char*>(spec.label.c_str());
        c.format = const_cast<char*>(spec.format.c_str());
        // Types above 4 are left out of the column message and are written instead as blob type
        // entries below.
        if (spec.type <= 4) {
            c.has_type = 1;
            c.type = static_cast<Qor__Column__Type>(spec.type);
        }
        c.has_width = c.has_vector_length = c.has_max_written = c.has_offset = 1;
        c.width = spec.width;
        c.vector_length = spec.vectorLength;
        c.max_written = spec.maxWritten;
        c.offset = spec.offset;
        columnPointers.push_back(&c);
    }
    std::vector<ProtobufCBinaryData> rowData;
    for (const auto& row : rows) rowData.push_back({row.size(), const_cast<uint8_t*>(row.data())});
    std::vector<Qor__Cell> cells(texts.size());
    std::vector<Qor__Cell*> cellPointers;
    for (size_t i = 0; i < texts.size(); ++i) {
        qor__cell__init(&cells[i]);
        cells[i].string_value = const_cast<char*>(texts[i].c_str());
        cellPointers.push_back(&cells[i]);
    }
    // A raw blob replaces everything, including the per-column type entries and the heap entry.
    std::string blob = hasRawBlob_ ? rawBlob_ : "ZWYL" + blobEntries_;
    for (size_t i = 0; i < columns.size() && !hasRawBlob_; ++i) {
        if (columns[i].type > 4) blob += '\x02' + bytesOf(static_cast<int32_t>(i), columns[i].type);
    }
    // The heap entry, tag 3, is added only when the heap is non-empty.
    if (!hasRawBlob_ && !heap_.empty()) blob += '\x03' + bytesOf(static_cast<uint64_t>(heap_.size())) + heap_;

    Qor__Table table;
    qor__table__init(&table);
    table.name = const_cast<char*>(name.c_str());
    table.title = const_cast<char*>(title.c_str());
    table.label = const_cast<char*>(label.c_str());
    table.has_row_size = 1;
    table.row_size = rowSize;
    table.n_columns = columnPointers.size();
    table.columns = columnPointers.data();
    table.n_rows = rowData.size();
    table.rows = rowData.data();
    table.n_data = cellPointers.size();
    table.data = cellPointers.data();
    table.has_zrwyl_blob = 1;
    table.zrwyl_blob = {blob.size(), reinterpret_cast<uint8_t*>(blob.data())};
    // The buffer is sized from the packed size first, so pack writes into exactly that many bytes.
    std::vector<uint8_t> packed(qor__table__get_packed_size(&table));
    qor__table__pack(&table, packed.data());
    return packed;
}

// Repacks on every call and overwrites record_, so an earlier returned pointer now shows the
// newest contents.
const zrdev::PobEmbeddedMessage* TableBuilder::embedded() {
    packed_ = pack();
    record_ = {zrdev::pobTableMagic, packed_.data(), packed_.size(), 0};
    return &record_;
}

}  // namespace devkernel_test
