// Table layouts against a reference description, and arrays of named
// records: lookups by name, the widest entry, and the last place of a
// character in a name.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kernel/bridge/named_records.h"
#include "kernel/bridge/table_layout.h"

namespace {

// A layout that a case changes one thing of; the reference stays as made.
struct Layout {
    // The second column's width 8, offset 16 and format "BEST8." of length 6 are the values the
    // cases below change one at a time.
    std::vector<TableLayoutColumn> columns{
        {"Region", 3, 12, 1, 0, "$12.", 4},
        {"Sales", 2, 8, 4, 16, "BEST8.", 6},
    };
    // The listed names, separate from the columns' own names; flags holds one value per listed
    // name.
    std::vector<const char*> names{"Region", "Sales"};
    std::vector<int32_t> flags{0, 1};

    // The view points into this object's vectors, so it is valid only while the Layout lives and
    // is unchanged.
    TableLayout layout() const {
        return {static_cast<int64_t>(columns.size()), columns.data(), static_cast<int64_t>(names.size()),
                names.data(), flags.data()};
    }
};

// change edits a fresh Layout; the two expected results are 1 for a match and 0 otherwise.
struct LayoutCase {
    const char* name;
    std::function<void(Layout&)> change;
    int32_t columnsMatch;
    int32_t namesMatch;
};

// Column names match ignoring case but formats must match byte for byte; the listed names, their
// order and their flags matter only to the check with names, and any column difference fails both
// checks.
TEST(TableLayout, EachDifferenceIsFound) {
    const LayoutCase cases[] = {
        {"equal", [](Layout&) {}, 1, 1},
        {"one column fewer", [](Layout& l) { l.columns.pop_back(); }, 0, 0},
        {"one column more", [](Layout& l) { l.columns.push_back(l.columns[0]); }, 0, 0},
        {"type", [](Layout& l) { l.columns[1].type = 1; }, 0, 0},
        {"name in other case", [](Layout& l) { l.columns[0].name = "rEGION"; }, 1, 1},
        {"name", [](Layout& l) { l.columns[0].name = "Regions"; }, 0, 0},
        {"width", [](Layout& l) { l.columns[1].width = 9; }, 0, 0},
        {"vector length", [](Layout& l) { l.columns[1].vectorLength = 3; }, 0, 0},
        {"offset", [](Layout& l) { l.columns[1].offset = 24; }, 0, 0},
        {"format bytes", [](Layout& l) { l.columns[1].format = "BEST9."; }, 0, 0},
        {"format length", [](Layout& l) { l.columns[1].formatLength = 5; }, 0, 0},
        {"format in other case", [](Layout& l) { l.columns[1].format = "best8."; }, 0, 0},
        {"listed name in other case", [](Layout& l) { l.names[1] = "SALES"; }, 1, 1},
        {"listed name", [](Layout& l) { l.names[1] = "Region"; }, 1, 0},
        {"listed names in other order", [](Layout& l) { std::swap(l.names[0], l.names[1]); }, 1, 0},
        {"one name fewer", [](Layout& l) { l.names.pop_back(); l.flags.pop_back(); }, 1, 0},
        {"flag", [](Layout& l) { l.flags[1] = 0; }, 1, 0},
    };
    // The unchanged reference every changed copy is compared against.
    const Layout reference;
    const TableLayout expected = reference.layout();
    for (const LayoutCase& c : cases) {
        // A fresh copy for each case, so changes do not carry over.
        Layout changed;
        c.change(changed);
        const TableLayout layout = changed.layout();
        EXPECT_EQ(tableLayoutMatches(&layout, &expected), c.columnsMatch) << c.name;
        EXPECT_EQ(tableLayoutMatchesWithNames(&layout, &expected), c.namesMatch) << c.name;
    }
}

TEST(TableLayout, EmptyLayoutsAndMissingOnes) {
    // Zero counts with null arrays: two such layouts match.
    const TableLayout empty{0, nullptr, 0, nullptr, nullptr};
    EXPECT_EQ(tableLayoutMatchesWithNames(&empty, &empty), 1);
    // A missing layout on either side never matches, even an empty one.
    EXPECT_EQ(tableLayoutMatches(&empty, nullptr), 0);
    EXPECT_EQ(tableLayoutMatches(nullptr, &empty), 0);
    // Flags left out read as 0.
    Layout unflagged;
    // Flags of all zero, so that leaving them out should change nothing.
    unflagged.flags = {0, 0};
    const TableLayout flagged = unflagged.layout();
    TableLayout withoutFlags = flagged;
    withoutFlags.flags = nullptr;
    EXPECT_EQ(tableLayoutMatchesWithNames(&withoutFlags, &flagged), 1);
}

// --- named records -----------------------------------------------------------

const NamedRecord kRecords[] = {
    {"x", 8, 1}, {"total", 12, 1}, {"x", 4, 12}, {"xy", 5, 1}, {nullptr, 30, 1}, {"x", 2, 0},
};
// Six records, one of them without a name.
constexpr int64_t kRecordCount = sizeof kRecords / sizeof kRecords[0];

// occurrence counts from 1 among records whose name matches, so the third "x" is kRecords[5] and 0
// finds nothing.
TEST(NamedRecords, TheNthRecordOfAName) {
    struct Case {
        const char* name;
        uint64_t length;
        int64_t occurrence;
        const NamedRecord* found;
    } cases[] = {
        {"x", 1, 1, &kRecords[0]},
        {"x", 1, 2, &kRecords[2]},
        {"x", 1, 3, &kRecords[5]},
        {"x", 1, 4, nullptr},         // fewer matches than asked
        {"x", 1, 0, nullptr},
        {"xyz", 2, 1, &kRecords[3]},  // the name is taken by its length
        {"xyz", 3, 1, nullptr},
        {"total", 5, 1, &kRecords[1]},
        {"Total", 5, 1, nullptr},     // names are matched exactly
        {"", 0, 1, nullptr},          // a record without a name is never found
    };
    for (const Case& c : cases) {
        // Only the first length bytes of the name are compared, so "xyz" with length 2 finds "xy".
        EXPECT_EQ(findNamedRecord(kRecords, kRecordCount, c.name, c.length, c.occurrence), c.found)
            << std::string(c.name, c.length) << " #" << c.occurrence;
    }
    // A zero count or a null array finds nothing.
    EXPECT_EQ(findNamedRecord(kRecords, 0, "x", 1, 1), nullptr);
    EXPECT_EQ(findNamedRecord(nullptr, 3, "x", 1, 1), nullptr);
}

// An entry's width is its width alone for one item or none, and otherwise its width plus the digit
// count of its items: 9 items give 7 + 1 = 8, 12345 give 7 + 5 = 12.
TEST(NamedRecords, TheWidestEntryCountsTheDigitsOfItsItems) {
    struct Case {
        std::vector<NamedRecord> records;
        int64_t widest;
    } cases[] = {
        {{}, 0},
        {{{"a", 7, 1}}, 7},            // one item: no number
        {{{"a", 7, 0}}, 7},            // no items: no number either
        {{{"a", 7, 9}}, 8},
        {{{"a", 7, 10}}, 9},
        {{{"a", 7, 12345}}, 12},
        {{{"a", 9, 1}, {"b", 7, 100}}, 10},
        {{{"a", 9, 1}, {"b", 7, 10}}, 9},
        {{{"a", -3, 1}}, -3},
    };
    // An empty array gives 0; a negative width is kept as it is.
    for (const Case& c : cases) {
        EXPECT_EQ(widestNamedRecord(c.records.data(), static_cast<int64_t>(c.records.size())), c.widest);
    }
    // The unnamed record, at width 30, counts here, although findNamedRecord never returns it.
    EXPECT_EQ(widestNamedRecord(kRecords, kRecordCount), 30);
}

// The result is the byte offset at which the last occurrence of the code point begins, or -1 when
// there is none.
TEST(NamedRecords, TheLastPlaceOfACharacter) {
    struct Case {
        std::string text;
        uint32_t character;
        int64_t offset;
    } cases[] = {
        {"lib.table.column", '.', 9},
        {"a.b", 'a', 0},
        {"abc", '.', -1},
        {"", '.', -1},
        {"\xE2\x82\xAC" "1\xE2\x82\xAC" "2", 0x20AC, 4},     // €1€2
        {"\xE2\x82\xAC" "1\xE2\x82", 0x20AC, 0},             // the last euro sign is cut off
        {"\xE2\x82", 0x20AC, -1},
        {"\xC3\xA9" "e", 'e', 2},                            // é is not e
        {"\xF0\x9F\x98\x80x\xF0\x9F\x98\x80", 0x1F600, 5},   // four-byte characters
        {"\xE2\xC3\xA9", 0xE9, -1},                           // a broken sequence spans what its lead announces
        {std::string("a\0a", 3), 0, 1},
    };
    // The length is passed explicitly, so an embedded zero byte is searched like any other and is
    // found at 1.
    for (const Case& c : cases) {
        EXPECT_EQ(utf8FindLastCharacter(c.text.data(), c.text.size(), c.character), c.offset)
            << testing::PrintToString(c.text);
    }
    // A null text of length zero finds nothing.
    EXPECT_EQ(utf8FindLastCharacter(nullptr, 0, '.'), -1);
}

}  // namespace
