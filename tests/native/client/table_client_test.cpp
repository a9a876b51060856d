// Tables of the client layer over the development kernel's table reader:
// values whose record the test lays out, opened with getTable, read through
// every table operation, with the statuses their failures leave.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kernel/kernel_table.h"
#include "kernel_loader.h"
#include "qor/table.h"
#include "qor/value.h"
#include "table_builder.h"

using namespace devkernel_test;

namespace {

// Columns: 0 n int32, 1 c char(8), 2 s varchar (16 bytes: text and length), 3 b binary(3), 4 v varbinary,
// 5 d date, 6 t time, 7 x double, 8 a int64 with 2 items, 9 z int32 without
// items, 10 k decsext, 11 w int64.  Row 0 holds values, row 1 the
// missing-value markers and empty cells.
TableBuilder sampleTable() {
    TableBuilder t;
    t.name = "sample";
    // The row is 128 bytes: the last column, w, starts at byte 112 and takes 8, so each slot the
    // column list names fits inside one row.
    t.rowSize = 128;
    // Each column reads as name, type code, slot width, item count, a second width, byte offset,
    // label and format. The type codes match the names ColumnTypeNamesOfEveryCode checks: 0 int32,
    // 4 varchar and so on. For s and v the test below expects the second width (12 and 6), not the
    // 16-byte slot. The other columns report their third field.
    t.columns = {{"n", 0, 4, 1, 0, 0, "N", "F8."},   {"c", 3, 8, 1, 0, 8, "C", "$8."},
                 {"s", 4, 16, 1, 12, 16, "S", ""},   {"b", 6, 3, 1, 0, 32, "B", ""},
                 {"v", 7, 16, 1, 6, 40, "V", ""},    {"d", 8, 4, 1, 0, 56, "D", ""},
                 {"t", 9, 8, 1, 0, 64, "T", ""},     {"x", 2, 8, 1, 0, 72, "X", ""},
                 {"a", 1, 16, 2, 0, 80, "A", ""},    {"z", 0, 4, 0, 0, 96, "Z", ""},
                 {"k", 5, 8, 1, 0, 104, "K", ""},    {"w", 1, 8, 1, 0, 112, "W", ""}};
    // Row 0 holds one value per column. Any byte the puts below do not write is left as addRow
    // made it, as in bytes 100 to 103 of column z.
    auto& values = t.addRow();
    TableBuilder::put(values, 0, int32_t{42});
    // The eight chars fill the slot with no terminator. CellGettersHandUpTheStoredValues expects
    // the string getter to hand back a pointer into the row bytes at offset 8, not a copy.
    std::memcpy(values.data() + 8, "abcdefgh", 8);
    TableBuilder::put(values, 16, t.text("hello"));
    std::memcpy(values.data() + 32, "\x01\x02\x03", 3);
    // The bytes hold a zero, so the four-byte length must come from the count stored at offset 48,
    // not from a terminator; the base64 check of row 0 column 4 relies on all four bytes.
    TableBuilder::put(values, 40, t.heapBytes(std::string("\xfb\xff\x00q", 4)));
    TableBuilder::put(values, 48, uint64_t{4});
    TableBuilder::put(values, 56, int32_t{20000});
    TableBuilder::put(values, 64, int64_t{3600});
    TableBuilder::put(values, 72, 2.5);
    // Column a has two int64 items, at offsets 80 and 88. Item 1 is read back as -5 and item 2 is
    // out of range.
    TableBuilder::put(values, 80, int64_t{1} << 40);
    TableBuilder::put(values, 88, int64_t{-5});
    // Column w is a scalar int64; the cell test reads it through the array getter at item 0, so
    // that getter accepts item 0 of a one-item column.
    TableBuilder::put(values, 112, int64_t{-123456789012});
    // In row 1 the varchar slot at 16 stays unwritten, so its string getter returns null. Its
    // fixed binary slot still reports its 3-byte width.
    auto& missing = t.addRow();
    // A heap pointer with a length of 0: the base64 getter gives an empty text for it, not null.
    TableBuilder::put(missing, 40, t.heapBytes(""));   // bytes of length 0
    // These are the missing-value markers for date, time and double; the getters hand them back
    // unchanged and set no error.
    TableBuilder::put(missing, 56, INT32_MIN);
    TableBuilder::put(missing, 64, INT64_MIN);
    TableBuilder::put(missing, 72, std::nan(""));
    // Index -1 puts an attribute on the table, others on that column. The cursor returns table
    // keys in the order added here, owner first. The third argument is the type code: 0 int32, 1
    // int64, 2 double, 3 and 4 string.
    t.attribute(-1, "owner", 3, "qor");
    t.attribute(-1, "one", 0, bytesOf(int32_t{3}));
    t.attribute(-1, "two", 0, bytesOf(int32_t{10}, int32_t{20}));
    t.attribute(-1, "big", 1, bytesOf(int64_t{1} << 40));
    t.attribute(-1, "bigs", 1, bytesOf(int64_t{-1}, INT64_MIN));
    t.attribute(-1, "ratio", 2, bytesOf(0.25));
    t.attribute(-1, "ratios", 2, bytesOf(1.5, 2.5));
    t.attribute(-1, "note", 4, "text");
    // Type 9 has no name, so its type reads "unknown" with an item count of 0, and both calls
    // leave the same error text.
    t.attribute(-1, "odd", 9, bytesOf(int32_t{1}));
    // An int32 attribute of only two bytes holds no whole item, so reading it fails with the
    // item-out-of-range text, not a type error.
    t.attribute(-1, "short", 0, "ab");
    t.attribute(0, "unit", 3, "pcs");
    // Two int32 items: the scalar getter returns the first (100) and item 1 is 7.
    t.attribute(0, "scale", 0, bytesOf(int32_t{100}, int32_t{7}));
    t.attribute(2, "limits", 2, bytesOf(0.0, 1.0));
    t.attribute(2, "odd", 7, "");
    return t;
}

// Each test gets a value object backed by record_ and a booted development kernel installed as the
// global kernelTable; the previous table is saved and put back in TearDown.
class ClientTable : public testing::Test {
protected:
    void SetUp() override {
        kernel_ = bootKernel();
        saved_ = kernelTable;
        kernelTable = kernel_;
        ZRJournalDescriptor descriptor{};
        // The value and the journal descriptor share one default locale, and tables opened from
        // the value are expected to use the same journal and locale pointers.
        value_.locale = descriptor.locale = kernel_->nls->getDefaultLocale(kernel_->nls);
        value_.journal = kernel_->createJournal(kernel_, &descriptor, nullptr, "QORValue");
        value_.typeTag = "value";
        value_.record = &record_;
        // Every open reads the table through this record, so the type must say table;
        // GetTableRefusesValuesWithoutTableData changes it per case.
        record_.type = QOR_TYPE_TABLE;
    }
    void TearDown() override {
        // Only tables still listed are destroyed here. A test that destroys a listed table itself
        // clears opened_ first so it is not destroyed twice.
        for (QORTable* table : opened_) QORTable_destroy(table);
        value_.journal->release(value_.journal);
        if (value_.locale != nullptr) value_.locale->release(value_.locale);
        kernelTable = saved_;
    }
    QORTable* open(TableBuilder& builder) {
        // The record's value is the address of the builder's embedded data stored as a 64-bit
        // integer. sample_ is a member, so the sample's builder lasts until after TearDown.
        record_.value = reinterpret_cast<uint64_t>(builder.embedded());
        QORTable* table = QORValue_getTable(&value_);
        // A failed open returns null and leaves its text in value_.errorText, which openSample
        // prints.
        if (table != nullptr) opened_.push_back(table);
        return table;
    }
    QORTable* openSample() {
        sample_ = sampleTable();
        QORTable* table = open(sample_);
        EXPECT_NE(table, nullptr) << value_.errorText;
        return table;
    }
    // Maps null to "(null)" so a getter's result can be compared as a std::string without building
    // one from a null pointer.
    static std::string text(const char* value) { return value == nullptr ? "(null)" : value; }
    static std::string error(QORTable* table) { return QORTable_getLastErrorMessage(table); }

    ZRHndl* kernel_ = nullptr;
    ZRHndl* saved_ = nullptr;
    QORValueRecord record_{};
    QORValue value_{};
    TableBuilder sample_;
    std::vector<QORTable*> opened_;
};

}  // namespace

// Opening a table borrows the value's journal and locale and leaves the value's record and type
// untouched.
TEST_F(ClientTable, GetTableSharesTheValuesFrameAndLeavesTheValueAsItWas) {
    QORTable* table = openSample();
    ASSERT_NE(table, nullptr);
    EXPECT_STREQ(table->typeTag, "table");
    EXPECT_EQ(table->journal, value_.journal);
    EXPECT_EQ(table->locale, value_.locale);
    EXPECT_EQ(table->kernel, nullptr);
    EXPECT_EQ(table->ioDevice, nullptr);
    EXPECT_EQ(error(table), "");

    // A second table of the same value is independent of the first.
    QORTable* second = QORValue_getTable(&value_);
    ASSERT_NE(second, nullptr);
    // Each open gets its own opened table, so cursor state is not shared: after the first table
    // reads "owner", the second still starts at "owner".
    EXPECT_NE(second->openedTable, table->openedTable);
    EXPECT_STREQ(QORTable_getNextAttributeKey(table), "owner");
    QORTable_destroy(table);
    // The first table was destroyed by hand; clearing the list keeps TearDown from destroying it
    // again.
    opened_.clear();
    EXPECT_STREQ(QORTable_getNextAttributeKey(second), "owner");
    EXPECT_STREQ(QORTable_getName(second), "sample");
    QORTable_destroy(second);
    EXPECT_EQ(value_.record, &record_);
    EXPECT_EQ(record_.type, QOR_TYPE_TABLE);
}

TEST_F(ClientTable, GetTableRefusesValuesWithoutTableData) {
    TableBuilder builder = sampleTable();
    struct Case {
        const char* what;
        int32_t type;
        bool data;
        bool broken;
        const char* expected;
    } cases[] = {
        {"a string value", QOR_TYPE_STRING, true, false, "Could not open the table data."},
        {"no data", QOR_TYPE_TABLE, false, false, "Could not open the table data."},
        {"data the reader refuses", QOR_TYPE_TABLE, true, true, "Could not open the table data."},
    };
    for (const Case& c : cases) {
        // Once set, the bad row size stays for any later case. The broken case is last, so the
        // earlier cases read valid data.
        if (c.broken) builder.rowSize = 7;
        record_.type = c.type;
        // With no data the record value is 0, which getTable treats as no table, with the same
        // text as a wrong type.
        record_.value = c.data ? reinterpret_cast<uint64_t>(builder.embedded()) : 0;
        EXPECT_EQ(QORValue_getTable(&value_), nullptr) << c.what;
        EXPECT_EQ(std::string(value_.errorText), c.expected) << c.what;
    }
    // Without a record the failure text differs from the cases above.
    value_.record = nullptr;
    EXPECT_EQ(QORValue_getTable(&value_), nullptr);
    EXPECT_STREQ(value_.errorText, "The object holds no data to work on.");
    // A null value gives null; there is no object to hold a text.
    EXPECT_EQ(QORValue_getTable(nullptr), nullptr);
}

TEST_F(ClientTable, DescribesTheTableAndItsColumns) {
    QORTable* table = openSample();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(text(QORTable_getName(table)), "sample");
    EXPECT_EQ(text(QORTable_getLabel(table)), "a label");
    EXPECT_EQ(text(QORTable_getTitle(table)), "a title");
    EXPECT_EQ(QORTable_getNColumns(table), 12);
    EXPECT_EQ(QORTable_getNRows(table), 2);
    EXPECT_EQ(text(QORTable_getColumnName(table, 2)), "s");
    EXPECT_EQ(text(QORTable_getColumnLabel(table, 2)), "S");
    EXPECT_EQ(text(QORTable_getColumnFormat(table, 0)), "F8.");
    const struct {
        int64_t column;
        const char* type;
        int64_t width;
        int64_t items;
    } columns[] = {
        {0, "int32", 4, 1},  {1, "char", 8, 1},   {2, "varchar", 12, 1}, {3, "binary", 3, 1},
        {4, "varbinary", 6, 1}, {5, "date", 4, 1}, {6, "time", 8, 1},     {7, "double", 8, 1},
        {8, "int64-array", 16, 2}, {9, "int32", 4, 0}, {10, "decsext", 8, 1},
    };
    // Column 11 is not listed; the columns checked here run 0 to 10.
    for (const auto& c : columns) {
        EXPECT_EQ(text(QORTable_getColumnType(table, c.column)), c.type) << c.column;
        EXPECT_EQ(QORTable_getColumnWidth(table, c.column), c.width) << c.column;
        EXPECT_EQ(QORTable_getColumnArrayNItems(table, c.column), c.items) << c.column;
    }
    // An index far outside the 12 columns, such as 1 << 40 or INT64_MIN, is reported in the text
    // with all its digits. The type getter returns "unknown" and the width getter 0.
    for (int64_t bad : {int64_t{-1}, int64_t{12}, int64_t{1} << 40, INT64_MIN}) {
        EXPECT_EQ(QORTable_getColumnName(table, bad), nullptr);
        EXPECT_EQ(error(table), "Index " + std::to_string(bad) + " is outside the range 0 to 11.");
        EXPECT_STREQ(QORTable_getColumnType(table, bad), "unknown");
        EXPECT_EQ(QORTable_getColumnWidth(table, bad), 0);
    }
    // A successful call clears the text the failing calls above left.
    EXPECT_EQ(QORTable_getNRows(table), 2);
    EXPECT_EQ(error(table), "");   // every call starts with a clear text
}

TEST_F(ClientTable, ColumnTypeNamesOfEveryCode) {
    // The name comes from the type code and item count. A count of 0 or 1 gives the scalar name,
    // while 2 or 5 adds "-array". Codes outside 0 to 13, such as 14 or -1, read "unknown" whatever
    // the count.
    EXPECT_STREQ(QORColumnType_name(0, 1), "int32");
    EXPECT_STREQ(QORColumnType_name(4, 1), "varchar");
    EXPECT_STREQ(QORColumnType_name(4, 2), "varchar-array");
    EXPECT_STREQ(QORColumnType_name(13, 0), "kiv-datetime");
    EXPECT_STREQ(QORColumnType_name(13, 5), "kiv-datetime-array");
    EXPECT_STREQ(QORColumnType_name(14, 1), "unknown");
    EXPECT_STREQ(QORColumnType_name(-1, 2), "unknown");

    TableBuilder builder;
    builder.rowSize = 8;
    // A column of code 14 does not stop the table from opening, and asking its type sets no error.
    builder.columns = {{"u", 14, 8, 1, 0, 0, "", ""}};
    QORTable* table = open(builder);
    ASSERT_NE(table, nullptr);
    EXPECT_STREQ(QORTable_getColumnType(table, 0), "unknown");
    EXPECT_EQ(error(table), "");
}

TEST_F(ClientTable, TableAttributeCursorWalksOnceAndStaysAtTheEnd) {
    QORTable* table = openSample();
    ASSERT_NE(table, nullptr);
    std::vector<std::string> keys;
    while (const char* key = QORTable_getNextAttributeKey(table)) keys.emplace_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"owner", "one", "two", "big", "bigs", "ratio", "ratios", "note", "odd",
                                              "short"}));
    // At the end the cursor stays at null on later calls instead of starting over, and setting no
    // error.
    EXPECT_EQ(QORTable_getNextAttributeKey(table), nullptr);
    EXPECT_EQ(error(table), "");
    // Column cursors are independent of it and of each other.
    EXPECT_STREQ(QORTable_getNextColumnAttributeKey(table, 0), "unit");
    EXPECT_STREQ(QORTable_getNextColumnAttributeKey(table, 2), "limits");
    EXPECT_STREQ(QORTable_getNextColumnAttributeKey(table, 0), "scale");
    // Column 0 is exhausted after its two keys; column 1 has none. Neither sets an error.
    EXPECT_EQ(QORTable_getNextColumnAttributeKey(table, 0), nullptr);
    EXPECT_EQ(QORTable_getNextColumnAttributeKey(table, 1), nullptr);
    EXPECT_EQ(error(table), "");
    // An out-of-range column gives null like an exhausted cursor, but only this case leaves the
    // index text.
    EXPECT_EQ(QORTable_getNextColumnAttributeKey(table, 12), nullptr);
    EXPECT_EQ(error(table), "Index 12 is outside the range 0 to 11.");
}

TEST_F(ClientTable, AttributeTypesAndItemCounts) {
    QORTable* table = openSample();
    ASSERT_NE(table, nullptr);
    const struct {
        const char* key;
        const char* type;
        int64_t items;
        const char* error;
    } cases[] = {
        {"one", "int32", 1, ""},
        {"two", "int32-array", 2, ""},
        {"big", "int64", 1, ""},
        {"bigs", "int64-array", 2, ""},
        {"ratio", "double", 1, ""},
        {"ratios", "double-array", 2, ""},
        {"owner", "string", 1, ""},
        {"note", "string", 1, ""},
        {"odd", "unknown", 0, "A table attribute has the unknown type 9."},
        {"nope", "unknown", 0, "No table attribute has the key nope."},
        {nullptr, "string", 1, ""},   // a null key asks for the first attribute
    };
    // The type and item-count calls fail the same way for the same key, each leaving the same
    // text.
    for (const auto& c : cases) {
        EXPECT_STREQ(QORTable_getAttributeType(table, c.key), c.type) << text(c.key);
        EXPECT_EQ(error(table), c.error) << text(c.key);
        EXPECT_EQ(QORTable_getAttributeNItems(table, c.key), c.items) << text(c.key);
        EXPECT_EQ(error(table), c.error) << text(c.key);
    }
}

TEST_F(ClientTable, TableAttributeGettersCheckTypeAndItem) {
    QORTable* table = openSample();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(QORTable_getInt32Attribute(table, "one"), 3);
    // The scalar getter of a two-item attribute returns item 0, and the item getter accepts item 0
    // of a scalar.
    EXPECT_EQ(QORTable_getInt32Attribute(table, "two"), 10);
    EXPECT_EQ(QORTable_getInt32ArrayAttributeItem(table, "two", 1), 20);
    EXPECT_EQ(QORTable_getInt32ArrayAttributeItem(table, "one", 0), 3);
    EXPECT_EQ(QORTable_getInt64Attribute(table, "big"), int64_t{1} << 40);
    EXPECT_EQ(QORTable_getInt64ArrayAttributeItem(table, "bigs", 1), INT64_MIN);
    EXPECT_EQ(QORTable_getDoubleAttribute(table, "ratio"), 0.25);
    EXPECT_EQ(QORTable_getDoubleArrayAttributeItem(table, "ratios", 1), 2.5);
    EXPECT_EQ(text(QORTable_getStringAttribute(table, "owner")), "qor");
    EXPECT_EQ(text(QORTable_getStringAttribute(table, "note")), "text");
    // The AsString forms give the 64-bit value as decimal text with all its digits.
    EXPECT_EQ(text(QORTable_getInt64AttributeAsString(table, "big")), "1099511627776");
    EXPECT_EQ(text(QORTable_getInt64ArrayAttributeItemAsString(table, "bigs", 1)), "-9223372036854775808");
    EXPECT_EQ(error(table), "");

    const struct {
        const char* what;
        double result;
        const char* error;
        double (*call)(QORTable*);
    } failures[] = {
        {"item 1 of a scalar", 0, "The item of table attribute one is out of range.",
         [](QORTable* t) { return double(QORTable_getInt32ArrayAttributeItem(t, "one", 1)); }},
        {"item -1", 0, "The item of table attribute one is out of range.",
         [](QORTable* t) { return double(QORTable_getInt32ArrayAttributeItem(t, "one", -1)); }},
        {"int64 of an int32", 0, "The table attribute one has another type.",
         [](QORTable* t) { return double(QORTable_getInt64Attribute(t, "one")); }},
        {"double of a string", 0, "The table attribute owner has another type.",
         [](QORTable* t) { return QORTable_getDoubleAttribute(t, "owner"); }},
        {"a missing key", 0, "No table attribute has the key nope.",
         [](QORTable* t) { return double(QORTable_getInt32Attribute(t, "nope")); }},
        {"an int32 of fewer than 4 bytes", 0, "The item of table attribute short is out of range.",
         [](QORTable* t) { return double(QORTable_getInt32Attribute(t, "short")); }},
        {"item 2 of two doubles", 0, "The item of table attribute ratios is out of range.",
         [](QORTable* t) { return QORTable_getDoubleArrayAttributeItem(t, "ratios", 2); }},
    };
    // Each failing getter returns 0 and names the key in its text. Item numbers are checked
    // against the count of whole items the attribute's bytes hold.
    for (const auto& f : failures) {
        EXPECT_EQ(f.call(table), f.result) << f.what;
        EXPECT_EQ(error(table), f.error) << f.what;
    }
    EXPECT_EQ(QORTable_getStringAttribute(table, "one"), nullptr);
    EXPECT_EQ(error(table), "The table attribute one has another type.");
    // A failed AsString call returns the text "0", not null, so it can still be printed.
    EXPECT_EQ(text(QORTable_getInt64AttributeAsString(table, "nope")), "0");
    EXPECT_EQ(error(table), "No table attribute has the key nope.");
}

TEST_F(ClientTable, ColumnAttributeFailuresNameTheColumn) {
    QORTable* table = openSample();
    ASSERT_NE(table, nullptr);
    // Column attributes are read by column index, but their failure texts below give the column's
    // name: s, n or c.
    EXPECT_EQ(text(QORTable_getColumnStringAttribute(table, 0, "unit")), "pcs");
    EXPECT_EQ(QORTable_getColumnInt32Attribute(table, 0, "scale"), 100);
    EXPECT_EQ(QORTable_getColumnInt32ArrayAttributeItem(table, 0, "scale", 1), 7);
    EXPECT_STREQ(QORTable_getColumnAttributeType(table, 0, "scale"), "int32-array");
    EXPECT_EQ(QORTable_getColumnAttributeNItems(table, 2, "limits"), 2);
    EXPECT_EQ(QORTable_getColumnDoubleArrayAttributeItem(table, 2, "limits", 1), 1.0);
    // A null key asks for the column's first attribute, here limits.
    EXPECT_STREQ(QORTable_getColumnAttributeType(table, 2, nullptr), "double-array");
    EXPECT_EQ(error(table), "");

    EXPECT_STREQ(QORTable_getColumnAttributeType(table, 2, "odd"), "unknown");
    EXPECT_EQ(error(table), "An attribute of column s has the unknown type 7.");
    EXPECT_EQ(QORTable_getColumnInt64Attribute(table, 0, "unit"), 0);
    EXPECT_EQ(error(table), "The attribute unit of column n has another type.");
    EXPECT_EQ(QORTable_getColumnInt32ArrayAttributeItem(table, 0, "scale", 2), 0);
    EXPECT_EQ(error(table), "The item of attribute scale of column n is out of range.");
    EXPECT_EQ(text(QORTable_getColumnInt64AttributeAsString(table, 1, "unit")), "0");
    EXPECT_EQ(error(table), "Column c has no attribute with the key unit.");
    // A bad column index gives the same index text as the table getters, not a missing-key text.
    EXPECT_EQ(QORTable_getColumnDoubleAttribute(table, -1, "limits"), 0.0);
    EXPECT_EQ(error(table), "Index -1 is outside the range 0 to 11.");
}

TEST_F(ClientTable, CellGettersHandUpTheStoredValues) {
    QORTable* table = openSample();
    ASSERT_NE(table, nullptr);
    // Row 0's bytes straight from the reader, so the char and binary getters can be checked to
    // point into the row, not at copies.
    const ZRWylRow* row0 = table->openedTable->operations->fetchRow(table->openedTable, 0, 0);
    EXPECT_EQ(QORTable_getInt32Value(table, 0, 0), 42);
    EXPECT_EQ(QORTable_getStringValue(table, 0, 1), reinterpret_cast<const char*>(row0->bytes + 8));
    EXPECT_EQ(text(QORTable_getStringValue(table, 0, 2)), "hello");
    EXPECT_EQ(QORTable_getBinaryValue(table, 0, 3), row0->bytes + 32);
    EXPECT_EQ(QORTable_getBinaryNBytes(table, 0, 3), 3);
    // A fixed binary cell reports its column width whatever the row holds; row 1's slot is
    // zero-filled and still gives 3.
    EXPECT_EQ(QORTable_getBinaryNBytes(table, 1, 3), 3);
    EXPECT_EQ(QORTable_getBinaryNBytes(table, 0, 4), 4);
    EXPECT_EQ(std::string(static_cast<const char*>(QORTable_getBinaryValue(table, 0, 4)), 4), std::string("\xfb\xff\x00q", 4));
    EXPECT_EQ(text(QORTable_getBinaryBase64Value(table, 0, 3)), "AQID");
    EXPECT_EQ(text(QORTable_getBinaryBase64Value(table, 0, 4)), "+/8AcQ==");
    // A varbinary of length 0 encodes to an empty text, not null.
    EXPECT_EQ(text(QORTable_getBinaryBase64Value(table, 1, 4)), "");
    EXPECT_EQ(QORTable_getDateValue(table, 0, 5), 20000);
    EXPECT_EQ(QORTable_getTimeValue(table, 0, 6), 3600);
    EXPECT_EQ(QORTable_getDoubleValue(table, 0, 7), 2.5);
    EXPECT_EQ(QORTable_getInt64Value(table, 0, 8), int64_t{1} << 40);
    EXPECT_EQ(QORTable_getInt64ArrayValue(table, 0, 8, 1), -5);
    EXPECT_EQ(QORTable_getInt64ArrayValue(table, 0, 11, 0), -123456789012);
    EXPECT_EQ(error(table), "");

    // Missing-value markers come back as stored.
    EXPECT_EQ(QORTable_getDateValue(table, 1, 5), INT32_MIN);
    EXPECT_EQ(QORTable_getTimeValue(table, 1, 6), INT64_MIN);
    EXPECT_TRUE(std::isnan(QORTable_getDoubleValue(table, 1, 7)));
    EXPECT_EQ(QORTable_getStringValue(table, 1, 2), nullptr);
    EXPECT_EQ(error(table), "");

    // Every AsString call overwrites the one number text of the table.
    const char* first = QORTable_getInt64ValueAsString(table, 0, 11);
    EXPECT_EQ(text(first), "-123456789012");
    EXPECT_EQ(text(QORTable_getTimeValueAsString(table, 1, 6)), "-9223372036854775808");
    EXPECT_EQ(text(first), "-9223372036854775808");
    EXPECT_EQ(text(QORTable_getInt64ArrayValueAsString(table, 0, 8, 1)), "-5");
}

// A cell getter checks the column first, then the row, then the item, then the type. The first
// failing check sets the text, as each case shows.
TEST_F(ClientTable, CellGettersCheckInTheirOrder) {
    QORTable* table = openSample();
    ASSERT_NE(table, nullptr);
    const struct {
        const char* what;
        double (*call)(QORTable*);
        const char* error;
    } cases[] = {
        {"column ncols before a bad row", [](QORTable* t) { return double(QORTable_getInt32Value(t, 9, 12)); },
         "Column 12 is outside the range 0 to 11."},
        {"row nrows", [](QORTable* t) { return double(QORTable_getInt32Value(t, 2, 0)); },
         "Row 2 is outside the range 0 to 1."},
        {"row -1", [](QORTable* t) { return double(QORTable_getInt32Value(t, -1, 0)); },
         "Row -1 is outside the range 0 to 1."},
        {"a scalar getter on a column without items", [](QORTable* t) { return double(QORTable_getInt32Value(t, 0, 9)); },
         "Column 9 has no item in the range 0 to -1."},
        {"item vector_length", [](QORTable* t) { return double(QORTable_getInt64ArrayValue(t, 0, 8, 2)); },
         "Column 8 has no item in the range 0 to 1."},
        {"item -1", [](QORTable* t) { return double(QORTable_getInt32ArrayValue(t, 0, 0, -1)); },
         "Column 0 has no item in the range 0 to 0."},
        {"int32 of an int64 column", [](QORTable* t) { return double(QORTable_getInt32Value(t, 1, 8)); },
         "The getter does not serve the type of this column (row 1)."},
        {"decsext has no getter", [](QORTable* t) { return double(QORTable_getInt64Value(t, 0, 10)); },
         "The getter does not serve the type of this column (row 0)."},
        {"datetime of a time column", [](QORTable* t) { return double(QORTable_getDatetimeValue(t, 0, 6)); },
         "The getter does not serve the type of this column (row 0)."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.call(table), 0.0) << c.what;
        EXPECT_EQ(error(table), c.error) << c.what;
    }
    // A string getter on a fixed binary column fails as a type mismatch and returns null.
    EXPECT_EQ(QORTable_getStringValue(table, 0, 3), nullptr);
    EXPECT_EQ(error(table), "The getter does not serve the type of this column (row 0).");
    // A failed AsString getter returns "0", as for attributes.
    EXPECT_EQ(text(QORTable_getInt64ValueAsString(table, 0, 0)), "0");
    EXPECT_EQ(error(table), "The getter does not serve the type of this column (row 0).");
}

TEST_F(ClientTable, ATableWithoutAttributesOrColumns) {
    TableBuilder builder;
    // A default builder has no columns, rows or attributes, yet it still opens.
    QORTable* table = open(builder);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(QORTable_getNextAttributeKey(table), nullptr);
    EXPECT_EQ(error(table), "");
    EXPECT_EQ(QORTable_getNColumns(table), 0);
    // With no columns, a column index fails with the no-data text instead of an index-range text.
    EXPECT_EQ(QORTable_getColumnName(table, 0), nullptr);
    EXPECT_EQ(error(table), "The object holds no data to work on.");
    EXPECT_EQ(QORTable_getInt32Value(table, 0, 0), 0);
    EXPECT_EQ(error(table), "The object holds no data to work on.");
}

TEST_F(ClientTable, AZeroFilledTableAnswersWithFailureResults) {
    // A zero-filled table has no opened table. Each getter still answers with its failure value:
    // null, 0, "unknown", or "0" for AsString forms.
    QORTable bare{};
    EXPECT_EQ(QORTable_getName(&bare), nullptr);
    EXPECT_EQ(QORTable_getNRows(&bare), 0);
    EXPECT_STREQ(QORTable_getColumnType(&bare, 0), "unknown");
    EXPECT_STREQ(QORTable_getAttributeType(&bare, "a"), "unknown");
    EXPECT_EQ(QORTable_getNextAttributeKey(&bare), nullptr);
    EXPECT_EQ(QORTable_getInt32Value(&bare, 0, 0), 0);
    EXPECT_EQ(QORTable_getBinaryBase64Value(&bare, 0, 0), nullptr);
    EXPECT_EQ(text(QORTable_getInt64AttributeAsString(&bare, "a")), "0");
    EXPECT_EQ(text(QORTable_getTimeValueAsString(&bare, 0, 0)), "0");
    QORTable_destroy(&bare);
    // Destroying marks the object by setting destroyed to 1.
    EXPECT_EQ(bare.destroyed, 1u);
    EXPECT_EQ(QORTable_getInt64ValueAsString(nullptr, 0, 0), nullptr);
    EXPECT_EQ(QORTable_getName(nullptr), nullptr);
    // A null table has no field for a text, so the last-error call answers with a fixed text
    // instead.
    EXPECT_STREQ(QORTable_getLastErrorMessage(nullptr), "Object has already been destroyed");
    QORTable_destroy(nullptr);
}

TEST_F(ClientTable, AVarbinaryCellWithoutBytesIsEmpty) {
    TableBuilder builder;
    builder.rowSize = 16;
    // The fifth field (4) is the width here. The slot of row 0 stays zero-filled: no pointer and
    // no length.
    builder.columns = {{"v", 7, 16, 1, 4, 0, "", ""}};
    builder.addRow();   // slot 0: no bytes
    QORTable* table = open(builder);
    ASSERT_NE(table, nullptr);
    // With no bytes the pointer getter gives null and the count getter 0, with no error.
    EXPECT_EQ(QORTable_getBinaryValue(table, 0, 0), nullptr);
    EXPECT_EQ(QORTable_getBinaryNBytes(table, 0, 0), 0);
    // Not the slot's own bytes: they are no data of the cell's.
    EXPECT_EQ(text(QORTable_getBinaryBase64Value(table, 0, 0)), "");
    EXPECT_EQ(error(table), "");
}
