// The table reader "zrwyl": what open makes of a packed qor.Table, and the
// tables it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kernel_loader.h"
#include "table_builder.h"
#include "wire_bytes.h"

using namespace devkernel_test;

namespace {

// Two rows of an int32 column, a varchar, a varbinary whose type travels in
// the blob, and a date; attributes on the table and on column 1.
TableBuilder sampleTable() {
    // Builds 48-byte rows. Column n is bytes 0–3, s is bytes 8–23, b is bytes 24–39 and d is bytes
    // 40–43.
    TableBuilder t;
    t.rowSize = 48;
    // Each spec gives name, type, width, vector length, max written, offset, label and format, in
    // the order the checks at 786–793 confirm for column s.
    t.columns = {{"n", 0, 4, 1, 0, 0, "N", "F8."},
                 {"s", 4, 16, 1, 12, 8, "S", "$12."},
                 {"b", 7, 16, 1, 5, 24, "B", ""},
                 {"d", 8, 4, 1, 0, 40, "D", "DATE9."}};
    // Column 0 is declared with type 0, yet the opened table reports 1, as checked at 794.
    t.columnType(0, 1);   // the blob's code wins over the column's own
    auto& first = t.addRow();
    TableBuilder::put(first, 0, int32_t{42});
    // The first word of the varchar cell is set here; open replaces it with a pointer to "hello",
    // and the word at 16 then holds the length 5.
    TableBuilder::put(first, 8, t.text("hello"));
    // Three heap bytes, with the count 3 written at 32, make up the varbinary cell's content.
    TableBuilder::put(first, 24, t.heapBytes(std::string("\x00\x01\x02", 3)));
    TableBuilder::put(first, 32, uint64_t{3});
    // The date cell is carried through unchanged, as checked at 820.
    TableBuilder::put(first, 40, INT32_MIN);
    auto& second = t.addRow();
    TableBuilder::put(second, 0, int32_t{-7});   // no text, no bytes
    // Index -1 attaches an attribute to the table itself; 1 attaches it to column s.
    t.attribute(-1, "owner", 3, "qor");
    t.attribute(-1, "sizes", 0, bytesOf(int32_t{10}, int32_t{20}));
    t.attribute(1, "unit", 4, "pcs");
    return t;
}

// Each test loads the extension and makes one reader; open stores its result in table so that
// TearDown closes it.
class TableReader : public testing::Test {
protected:
    void SetUp() override {
        kernel = bootKernel();
        extension = kernel->loadExtension(kernel, u"zrwyl", 5, nullptr);
        ASSERT_NE(extension, nullptr);
        const uint8_t descriptor[32] = {};
        reader = static_cast<ZRWylReader*>(extension->createInstance(extension, descriptor, nullptr));
        ASSERT_NE(reader, nullptr);
    }
    void TearDown() override {
        // close takes the pointer's address and clears it, as checked at 969.
        if (table != nullptr) reader->close(reader, 0, 0, &table);
        // release also takes the pointer's address and nulls it, which the next line checks.
        reader->release(&reader);
        EXPECT_EQ(reader, nullptr);
        extension->release(extension);
    }
    ZRWylTable* open(TableBuilder& builder) { return table = reader->open(reader, builder.embedded()); }

    ZRHndl* kernel = nullptr;
    ZRExtension* extension = nullptr;
    ZRWylReader* reader = nullptr;
    ZRWylTable* table = nullptr;
};

// Maps a null attribute to "(none)" so that a missing one still compares as a string.
std::string keyOf(const ZRWylAttribute* attribute) { return attribute == nullptr ? "(none)" : attribute->key; }

}  // namespace

TEST_F(TableReader, OpensTheDescriptionWithTypeCodesFromTheBlob) {
    TableBuilder builder = sampleTable();
    ASSERT_NE(open(builder), nullptr);
    EXPECT_STREQ(table->name, "t");
    EXPECT_STREQ(table->title, "a title");
    EXPECT_STREQ(table->label, "a label");
    ASSERT_EQ(table->ncols, 4);
    EXPECT_EQ(table->nrows, 2);
    const ZRWylColumn& s = table->columns[1];
    EXPECT_STREQ(s.name, "s");
    EXPECT_STREQ(s.label, "S");
    EXPECT_STREQ(s.format, "$12.");
    EXPECT_EQ(s.type, 4);
    EXPECT_EQ(s.width, 16);
    EXPECT_EQ(s.vector_length, 1);
    EXPECT_EQ(s.max_written, 12);
    EXPECT_EQ(s.offset, 8);
    EXPECT_EQ(table->columns[0].type, 1);
    EXPECT_EQ(table->columns[2].type, 7);
    EXPECT_EQ(table->columns[3].type, 8);
    // Preparing with 1 succeeds on a table that opened.
    EXPECT_EQ(table->operations->prepare(table, 1), ZR_OK);
}

TEST_F(TableReader, RowsPointVaryingCellsIntoTheTablesOwnMemory) {
    TableBuilder builder = sampleTable();
    ASSERT_NE(open(builder), nullptr);
    // Each read below goes through memcpy, because row bytes carry no alignment guarantee for
    // pointer-sized values.
    const ZRWylRow* row = table->operations->fetchRow(table, 0, 0);
    ASSERT_NE(row, nullptr);
    int32_t n = 0, day = 0;
    const char* text = nullptr;
    const uint8_t* bytes = nullptr;
    uint64_t length = 0, textLength = 0;
    std::memcpy(&n, row->bytes, 4);
    std::memcpy(&text, row->bytes + 8, 8);
    std::memcpy(&textLength, row->bytes + 16, 8);
    std::memcpy(&bytes, row->bytes + 24, 8);
    std::memcpy(&length, row->bytes + 32, 8);
    std::memcpy(&day, row->bytes + 40, 4);
    EXPECT_EQ(n, 42);
    EXPECT_STREQ(text, "hello");
    EXPECT_EQ(textLength, 5u);
    ASSERT_EQ(length, 3u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 3), std::string("\x00\x01\x02", 3));
    EXPECT_EQ(day, INT32_MIN);

    // Passing -1 fetches the row after the one fetched last, here row 1.
    row = table->operations->fetchRow(table, -1, 0);   // the row after the last fetched
    ASSERT_NE(row, nullptr);
    std::memcpy(&n, row->bytes, 4);
    std::memcpy(&text, row->bytes + 8, 8);
    std::memcpy(&textLength, row->bytes + 16, 8);
    std::memcpy(&bytes, row->bytes + 24, 8);
    EXPECT_EQ(n, -7);
    EXPECT_EQ(textLength, 0u);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(bytes, nullptr);
    // After the last row, another -1 gives null.
    EXPECT_EQ(table->operations->fetchRow(table, -1, 0), nullptr);
    // A third argument of 1 starts over from row 0.
    row = table->operations->fetchRow(table, -1, 1);   // a new pass from the first row
    ASSERT_NE(row, nullptr);
    std::memcpy(&n, row->bytes, 4);
    EXPECT_EQ(n, 42);
    // Index 2 is past the two rows, and -2 is below the only negative value in use; both give
    // null.
    EXPECT_EQ(table->operations->fetchRow(table, 2, 0), nullptr);
    EXPECT_EQ(table->operations->fetchRow(table, -2, 0), nullptr);
}

TEST_F(TableReader, AttributesFormListsInTheOrderSent) {
    TableBuilder builder = sampleTable();
    ASSERT_NE(open(builder), nullptr);
    const ZRWylTableOperations* ops = table->operations;
    // A null key with length 0 returns the head of the table's list, which keeps the order the
    // attributes were added in.
    ZRWylAttribute* first = ops->findAttribute(table, nullptr, 0);
    EXPECT_EQ(keyOf(first), "owner");
    EXPECT_EQ(keyOf(first->next), "sizes");
    EXPECT_EQ(first->next->next, nullptr);
    EXPECT_STREQ(static_cast<const char*>(first->data), "qor");
    EXPECT_EQ(first->length, 3u);
    EXPECT_EQ(first->type, 3);

    ZRWylAttribute* sizes = ops->findAttribute(table, "sizes", 5);
    ASSERT_NE(sizes, nullptr);
    EXPECT_EQ(sizes->length, 8u);
    // Only the first 5 bytes of "sizesX" are compared, so it still finds "sizes".
    EXPECT_EQ(ops->findAttribute(table, "sizesX", 5), sizes);   // only the given length counts
    // "size" is a prefix of "sizes" but has a different length, so it does not match.
    EXPECT_EQ(ops->findAttribute(table, "size", 4), nullptr);
    EXPECT_EQ(ops->findAttribute(table, "unit", 4), nullptr);  // a column's, not the table's

    ZRWylColumn* s = &table->columns[1];
    EXPECT_EQ(keyOf(s->operations->findAttribute(s, nullptr, 0)), "unit");
    EXPECT_EQ(keyOf(s->operations->findAttribute(s, "unit", 4)), "unit");
    ZRWylColumn* n = &table->columns[0];
    // Column n has no attributes, so its list is empty.
    EXPECT_EQ(n->operations->findAttribute(n, nullptr, 0), nullptr);
}

// Each case spoils a fresh sample table in one way. For example, column d moved to offset 45 ends
// at 49, past the 48-byte row. A varbinary count of 4 asks for more than the 3 heap bytes stored.
// Row 1 has no heap bytes, yet gets a count of 1. Attribute index 4 names a fifth column where
// only four exist.
TEST_F(TableReader, RefusesTablesWhoseCellsWouldLeadOutsideTheirData) {
    struct Case {
        const char* what;
        void (*spoil)(TableBuilder&);
    } cases[] = {
        {"a row shorter than row_size", [](TableBuilder& t) { t.rows[0].pop_back(); }},
        {"a column past the row", [](TableBuilder& t) { t.columns[3].offset = 45; }},
        {"a width past the row", [](TableBuilder& t) { t.columns[0].width = 49; }},
        {"an array past the row", [](TableBuilder& t) { t.columns[3].vectorLength = 3; }},
        {"a negative offset", [](TableBuilder& t) { t.columns[0].offset = -1; }},
        {"a varchar past the data cells", [](TableBuilder& t) { TableBuilder::put(t.rows[1], 8, uint64_t{3}); }},
        {"varbinary bytes past the heap",
         [](TableBuilder& t) { TableBuilder::put(t.rows[0], 32, uint64_t{4}); }},
        {"a varbinary length without bytes",
         [](TableBuilder& t) { TableBuilder::put(t.rows[1], 32, uint64_t{1}); }},
        {"an attribute of a column that is not there", [](TableBuilder& t) { t.attribute(4, "x", 0, "abcd"); }},
        {"a blob cut short", [](TableBuilder& t) { t.rawBlob(std::string("ZWYL\x02\x01\x00", 7)); }},
        {"a blob without its magic", [](TableBuilder& t) { t.rawBlob("ZWYX"); }},
        {"an unknown blob entry", [](TableBuilder& t) { t.rawBlob("ZWYL\x09"); }},
    };
    // Any table that opens against expectation is closed, so that later cases and TearDown stay
    // unaffected.
    for (const Case& c : cases) {
        TableBuilder builder = sampleTable();
        c.spoil(builder);
        ZRWylTable* opened = reader->open(reader, builder.embedded());
        EXPECT_EQ(opened, nullptr) << c.what;
        if (opened != nullptr) reader->close(reader, 0, 0, &opened);
    }
}

// Each case is a 48-byte row with two columns, where a varying item is an 8-byte pointer followed
// by an 8-byte length. For example, a varchar at 0 covers bytes 0–15, so a varbinary at 8 lands on
// its length. A varbinary of two items covers 0–31, so a varchar at 24 overlaps its second item.
// Items 0–31 followed by a cell at 32 do not touch and open.
TEST_F(TableReader, RefusesVaryingCellsOfTwoColumnsThatShareBytes) {
    // Open writes a pointer and a length into every item of a varchar or
    // varbinary cell; in a shared byte one column's would overwrite the
    // other's.  Other columns may share bytes with them.
    // `items` items from `offset` on, 16 bytes each.
    const auto cell = [](int32_t type, int64_t items, int64_t offset) {
        // Width is the whole cell, 16 bytes per item.
        return ColumnSpec{"c", type, 16 * items, items, 8, offset, "", ""};
    };
    struct Case {
        const char* what;
        ColumnSpec first, second;
        bool opens;
    } cases[] = {
        {"two varchars at one offset", cell(4, 1, 0), cell(4, 1, 0), false},
        {"a varbinary over a varchar's length", cell(4, 1, 0), cell(7, 1, 8), false},
        {"a varchar over a varbinary's second item", cell(7, 2, 0), cell(4, 1, 24), false},
        {"a varchar within a varbinary's items", cell(7, 3, 0), cell(4, 1, 16), false},
        {"varying cells side by side", cell(4, 2, 0), cell(7, 1, 32), true},
        {"a char cell over a varchar", cell(4, 1, 0), cell(3, 1, 0), true},
    };
    for (const Case& c : cases) {
        TableBuilder builder;
        builder.rowSize = 48;
        builder.columns = {c.first, c.second};
        builder.addRow();
        ZRWylTable* opened = reader->open(reader, builder.embedded());
        EXPECT_EQ(opened != nullptr, c.opens) << c.what;
        if (opened != nullptr) reader->close(reader, 0, 0, &opened);
    }
}

TEST_F(TableReader, ColumnTypeNumbersTheSchemaDoesNotNameArriveAsTheyCame) {
    // Column.type as a peer may send it: -1 (ten bytes), 2^31 (five bytes,
    // which decode as the smallest int32), and 5, which only the blob names.
    TableBuilder builder = sampleTable();
    // Appending to the packed bytes adds three columns after the sample's four, so the table has
    // seven.
    std::vector<uint8_t> bytes = builder.pack();
    // All ones is -1 as an int64; 2^31 has its low 32 bits equal to the smallest int32.
    for (uint64_t number : {~uint64_t{0}, uint64_t{1} << 31, uint64_t{5}}) {
        const std::string column = bytesField(6, bytesField(1, "odd") + numberField(5, number));
        bytes.insert(bytes.end(), column.begin(), column.end());
    }
    // The table magic with the raw bytes and a trailing 0, the same shape as the tests at 948–949.
    const zrdev::PobEmbeddedMessage data{zrdev::pobTableMagic, bytes.data(), bytes.size(), 0};
    ASSERT_NE(table = reader->open(reader, &data), nullptr);
    ASSERT_EQ(table->ncols, 7);
    // The sample's own columns keep their types beside the odd ones.
    EXPECT_EQ(table->columns[1].type, 4);
    EXPECT_EQ(table->columns[4].type, -1);
    EXPECT_EQ(table->columns[5].type, INT32_MIN);
    EXPECT_EQ(table->columns[6].type, 5);
    EXPECT_STREQ(table->columns[6].name, "odd");
}

TEST_F(TableReader, RefusesDataThatIsNoPackedTable) {
    const uint8_t garbage[] = {0xff, 0xff, 0xff};
    // A message under the items magic is refused even with no bytes.
    zrdev::PobEmbeddedMessage items{zrdev::pobItemsMagic, garbage, 0, 0};
    // Three 0xFF bytes do not parse as a table.
    zrdev::PobEmbeddedMessage broken{zrdev::pobTableMagic, garbage, sizeof garbage, 0};
    EXPECT_EQ(reader->open(reader, &items), nullptr);
    EXPECT_EQ(reader->open(reader, &broken), nullptr);
    EXPECT_EQ(reader->open(reader, nullptr), nullptr);
}

// A builder with nothing added still opens, with zero counts and no column array.
TEST_F(TableReader, AnEmptyTableHasNoColumnRecordsAndNoAttributes) {
    TableBuilder builder;
    ASSERT_NE(open(builder), nullptr);
    EXPECT_EQ(table->ncols, 0);
    EXPECT_EQ(table->nrows, 0);
    EXPECT_EQ(table->columns, nullptr);
    EXPECT_EQ(table->operations->findAttribute(table, nullptr, 0), nullptr);
    // Row 0 of a table without rows is null.
    EXPECT_EQ(table->operations->fetchRow(table, 0, 0), nullptr);
}

TEST_F(TableReader, CloseClearsTheCallersPointer) {
    TableBuilder builder = sampleTable();
    ASSERT_NE(open(builder), nullptr);
    reader->close(reader, 0, 0, &table);
    EXPECT_EQ(table, nullptr);
}
