// Rows travel as byte strings of `row_size` bytes each, cells at their
// column's offset.  A varchar cell holds, per item, an 8-byte number (0 for
// no text, k for the text of the table's k-th `data` cell) and 8 bytes that
// open fills with the text's length.  A varbinary cell
// holds, per item, an 8-byte number (0 for no bytes, k for the bytes from
// offset k - 1 of the blob's heap) and then the 8-byte length.  Opening
// replaces those numbers by pointers into the table's own copies.
#include "devkernel/table_reader/table.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "devkernel/table_reader/blob.h"
#include "devkernel/transport/table_data.h"
#include "devkernel/transport/wire_enum.h"
#include "qor.pb-c.h"

namespace zrdev {
namespace {

[[maybe_unused]] constexpr int32_t kInt32 = 0, kInt64 = 1, kDouble = 2, kChar = 3, kVarchar = 4, kBinary = 6,
                                  kVarbinary = 7, kDate = 8, kTime = 9, kDatetime = 10;

struct OpenedTable {
    ZRWylTable table{};          // first: the records' table pointer is this object
    std::deque<std::string> texts;
    std::vector<ZRWylColumn> columns;
    std::deque<ZRWylAttribute> attributes;
    std::deque<std::vector<uint8_t>> attributeData;
    std::vector<uint8_t> rows;
    std::vector<uint8_t> heap;
    int64_t rowSize = 0;
    int64_t rowStride = 0;       // rowSize and a NUL, see buildTable
    ZRWylAttribute* firstTableAttribute = nullptr;
    int64_t nextRow = 0;
    ZRWylRow fetched{};
};

OpenedTable* opened(ZRWylTable* table) { return reinterpret_cast<OpenedTable*>(table); }

// A column keeps the head of its attribute list in its reserved tail.
ZRWylAttribute* firstColumnAttribute(const ZRWylColumn* column) {
    ZRWylAttribute* first = nullptr;
    std::memcpy(&first, column->reserved_120, sizeof first);
    return first;
}

void setFirstColumnAttribute(ZRWylColumn* column, ZRWylAttribute* first) {
    std::memcpy(column->reserved_120, &first, sizeof first);
}

ZRWylAttribute* findInList(ZRWylAttribute* first, const char* key, uint64_t length) {
    if (key == nullptr && length == 0) return first;
    if (key == nullptr) return nullptr;
    for (ZRWylAttribute* at = first; at != nullptr; at = at->next) {
        if (std::strlen(at->key) == length && std::memcmp(at->key, key, length) == 0) return at;
    }
    return nullptr;
}

// Row -1 is the next row in order; with `restart` set it is the first row
// again, so that each pass over the table starts at its beginning.
ZRWylRow* fetchRow(ZRWylTable* table, int64_t row, int32_t restart) {
    OpenedTable* self = opened(table);
    if (row == -1) row = restart != 0 ? 0 : self->nextRow;
    if (row < 0 || row >= table->nrows) return nullptr;
    self->nextRow = row + 1;
    self->fetched.bytes = self->rows.data() + row * self->rowStride;
    return &self->fetched;
}

ZRStatus prepare(ZRWylTable*, int32_t) { return ZR_OK; }

ZRWylAttribute* findTableAttribute(ZRWylTable* table, const char* key, uint64_t length) {
    return findInList(opened(table)->firstTableAttribute, key, length);
}

ZRWylAttribute* findColumnAttribute(ZRWylColumn* column, const char* key, uint64_t length) {
    return findInList(firstColumnAttribute(column), key, length);
}

constexpr ZRWylTableOperations kTableOperations = {fetchRow, prepare, findTableAttribute};
constexpr ZRWylColumnOperations kColumnOperations = {findColumnAttribute};

const char* keep(OpenedTable* self, const char* text) {
    self->texts.emplace_back(text == nullptr ? "" : text);
    return self->texts.back().c_str();
}

// The bytes one cell takes in the row; items counts at least one.
int64_t cellExtent(int32_t type, int64_t width, int64_t items) {
    switch (type) {
    case kInt32:
    case kDate:
        return 4 * items;
    case kInt64:
    case kDouble:
    case kTime:
    case kDatetime:
        return 8 * items;
    case kVarchar:
    case kVarbinary:
        return 16 * items;
    default:
        return width;
    }
}

int32_t columnTypeCode(const WylBlob& blob, size_t column, const Qor__Column& message) {
    int32_t code = message.has_type ? wireEnumCode(message.type) : kInt32;
    for (const WylBlobColumnType& type : blob.columnTypes) {
        if (type.column == static_cast<int32_t>(column)) code = type.code;
    }
    return code;
}

bool fitsRow(const ZRWylColumn& column, int64_t rowSize) {
    // Bounded sizes first, so that the sums below cannot overflow.
    constexpr int64_t kLimit = int64_t{1} << 40;
    if (column.offset < 0 || column.width < 0 || column.vector_length < 0) return false;
    if (column.offset > kLimit || column.width > kLimit || column.vector_length > kLimit) return false;
    int64_t items = column.vector_length < 1 ? 1 : column.vector_length;
    // The width bounds every cell too: a getter may read `width` bytes of any
    // cell.
    const int64_t extent = cellExtent(column.type, column.width, items);
    return column.offset + (extent > column.width ? extent : column.width) <= rowSize;
}

bool buildColumns(OpenedTable* self, const Qor__Table& message, const WylBlob& blob) {
    self->columns.resize(message.n_columns);
    for (size_t c = 0; c < message.n_columns; ++c) {
        const Qor__Column& source = *message.columns[c];
        ZRWylColumn& column = self->columns[c];
        column.name = keep(self, source.name);
        column.label = keep(self, source.label);
        column.format = keep(self, source.format);
        column.type = columnTypeCode(blob, c, source);
        column.width = source.width;
        column.vector_length = source.has_vector_length ? source.vector_length : 1;
        column.max_written = source.max_written;
        column.offset = source.offset;
        column.operations = &kColumnOperations;
        if (!fitsRow(column, self->rowSize)) return false;
    }
    return true;
}

// Open writes an address and a length into each item of a varchar or
// varbinary cell.  Where the cells of two such columns share bytes, the
// second column's writes land on the first one's address or length, and its
// item numbers are read from what the first one wrote: neither cell could be
// read safely, so such a layout is refused.
bool varyingCellsAreApart(const std::vector<ZRWylColumn>& columns) {
    std::vector<std::pair<int64_t, int64_t>> spans;   // [first byte, end) of each varying cell
    for (const ZRWylColumn& column : columns) {
        if (column.type != kVarchar && column.type != kVarbinary) continue;
        const int64_t items = column.vector_length < 1 ? 1 : column.vector_length;
        spans.emplace_back(column.offset, column.offset + cellExtent(column.type, column.width, items));
    }
    std::sort(spans.begin(), spans.end());
    int64_t end = 0;
    for (const auto& [first, last] : spans) {
        if (first < end) return false;
        end = std::max(end, last);
    }
    return true;
}

bool buildAttributes(OpenedTable* self, const WylBlob& blob) {
    std::vector<ZRWylAttribute*> lastOfColumn(self->columns.size(), nullptr);
    ZRWylAttribute* lastOfTable = nullptr;
    for (const WylBlobAttribute& source : blob.attributes) {
        if (source.column < -1 || source.column >= static_cast<int64_t>(self->columns.size())) return false;
        // A NUL after the data lets a text attribute be read as a C string.
        std::vector<uint8_t>& data = self->attributeData.emplace_back(source.data);
        data.push_back(0);
        ZRWylAttribute& attribute = self->attributes.emplace_back();
        attribute.key = keep(self, source.key.c_str());
        attribute.data = data.data();
        attribute.length = source.data.size();
        attribute.type = source.type;
        if (source.column == -1) {
            (lastOfTable == nullptr ? self->firstTableAttribute : lastOfTable->next) = &attribute;
            lastOfTable = &attribute;
        } else {
            ZRWylColumn& column = self->columns[source.column];
            ZRWylAttribute*& last = lastOfColumn[source.column];
            if (last == nullptr) {
                setFirstColumnAttribute(&column, &attribute);
            } else {
                last->next = &attribute;
            }
            last = &attribute;
        }
    }
    return true;
}

bool pointVarcharItem(OpenedTable* self, const Qor__Table& message, uint8_t* slot) {
    uint64_t index = 0;
    std::memcpy(&index, slot, sizeof index);
    const char* text = nullptr;
    uint64_t length = 0;
    if (index != 0) {
        if (index > message.n_data || message.data[index - 1]->string_value == nullptr) return false;
        text = keep(self, message.data[index - 1]->string_value);
        length = std::strlen(text);
    }
    std::memcpy(slot, &text, sizeof text);
    std::memcpy(slot + 8, &length, sizeof length);
    return true;
}

bool pointVarbinaryItem(OpenedTable* self, uint8_t* slot) {
    uint64_t start = 0, length = 0;
    std::memcpy(&start, slot, sizeof start);
    std::memcpy(&length, slot + 8, sizeof length);
    const uint8_t* bytes = nullptr;
    if (start != 0) {
        uint64_t offset = start - 1;
        if (offset > self->heap.size() || length > self->heap.size() - offset) return false;
        bytes = self->heap.data() + offset;
    } else if (length != 0) {
        return false;
    }
    std::memcpy(slot, &bytes, sizeof bytes);
    return true;
}

bool pointVaryingCells(OpenedTable* self, const Qor__Table& message) {
    for (const ZRWylColumn& column : self->columns) {
        if (column.type != kVarchar && column.type != kVarbinary) continue;
        int64_t items = column.vector_length < 1 ? 1 : column.vector_length;
        const int64_t step = 16;
        for (size_t r = 0; r < message.n_rows; ++r) {
            uint8_t* cell = self->rows.data() + r * self->rowStride + column.offset;
            for (int64_t k = 0; k < items; ++k) {
                const bool pointed = column.type == kVarchar ? pointVarcharItem(self, message, cell + k * step)
                                                             : pointVarbinaryItem(self, cell + k * step);
                if (!pointed) return false;
            }
        }
    }
    return true;
}

bool buildTable(OpenedTable* self, const Qor__Table& message) {
    WylBlob blob;
    if (message.has_zrwyl_blob && !parseWylBlob(message.zrwyl_blob.data, message.zrwyl_blob.len, &blob)) {
        return false;
    }
    self->rowSize = message.has_row_size ? message.row_size : 0;
    if (self->rowSize < 0 || self->rowSize > (int64_t{1} << 32)) return false;
    // Each row is kept with a NUL after it, so that a char cell read as a C
    // string ends inside the table's memory even when it fills its width.
    self->rowStride = self->rowSize + 1;
    for (size_t r = 0; r < message.n_rows; ++r) {
        if (static_cast<int64_t>(message.rows[r].len) != self->rowSize) return false;
        self->rows.insert(self->rows.end(), message.rows[r].data, message.rows[r].data + message.rows[r].len);
        self->rows.push_back(0);
    }
    self->heap = std::move(blob.heap);
    if (!buildColumns(self, message, blob) || !varyingCellsAreApart(self->columns) || !buildAttributes(self, blob) ||
        !pointVaryingCells(self, message)) {
        return false;
    }
    ZRWylTable& table = self->table;
    table.name = keep(self, message.name);
    table.title = keep(self, message.title);
    table.label = keep(self, message.label);
    table.ncols = static_cast<int64_t>(self->columns.size());
    table.nrows = static_cast<int64_t>(message.n_rows);
    table.columns = self->columns.empty() ? nullptr : self->columns.data();
    table.operations = &kTableOperations;
    return true;
}

}  // namespace

ZRWylTable* openWylTable(const void* tableData) {
    const auto* embedded = static_cast<const PobEmbeddedMessage*>(tableData);
    if (embedded == nullptr || embedded->magic != pobTableMagic) return nullptr;
    Qor__Table* message = qor__table__unpack(nullptr, embedded->length, embedded->bytes);
    if (message == nullptr) return nullptr;
    std::unique_ptr<OpenedTable> self(new (std::nothrow) OpenedTable);
    bool built = false;
    if (self != nullptr) {
        try {
            built = buildTable(self.get(), *message);
        } catch (const std::bad_alloc&) {
            built = false;
        }
    }
    qor__table__free_unpacked(message, nullptr);
    if (!built) return nullptr;
    return &self.release()->table;
}

void closeWylTable(ZRWylTable* table) { delete opened(table); }

}  // namespace zrdev
