/*
 * Runs ParseDictionary over configuration rows and checks either the layout it builds or the exact
 * list of messages it leaves. Every parse starts from rows read afresh from the fixture file,
 * sometimes with a few of them changed, so a change made for one case can't reach the next. The
 * number passed beside the rows is a database version, and it decides which roles are read.
 * IntervalLengthSeconds is checked on its own at the end and needs no rows.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "dataobjects/core/DictionaryLayout.h"
#include "dataobjects/core/tests/DictionaryRowsText.h"
#include "platform/testing/TestPaths.h"

using namespace tessor;

namespace {

// Reads the file again on each call. A file that can't be opened gives an empty vector rather than
// an error here, so a wrong path shows up only in what the parse makes of no rows.
std::vector<ConfigurationRow> FixtureRows() {
    return tessor::testing::RowsFromFile(std::string(TESSOR_FIXTURES) + "/dictionary-rows.txt");
}

// The fixture with one row replaced (cvalue), removed (null) or added.
std::vector<ConfigurationRow> With(const char* name, int majid, int minid, const char* cvalue) {
    std::vector<ConfigurationRow> rows = FixtureRows();
    // Only the first match is changed. The early return is also what makes the erase valid, since
    // erasing invalidates the iterator the loop would go on with. Names are compared with their
    // case here.
    for (auto it = rows.begin(); it != rows.end(); ++it)
        if (it->name == name && it->majid == majid && it->minid == minid) {
            // An empty string is still a value: "" blanks the row's cvalue, and only a null
            // pointer removes the row.
            if (cvalue) it->cvalue = cvalue;
            else rows.erase(it);
            return rows;
        }
    // A null cvalue for a key that isn't in the fixture changes nothing, so a mistyped key in a
    // case tests the plain fixture.
    if (cvalue) rows.push_back({name, majid, minid, cvalue});
    return rows;
}

TEST(DictionaryLayout, TheFixtureDescribesSixTablesAndEveryRole) {
    const DictionaryLayout d = ParseDictionary(FixtureRows(), 135);
    // The check for an empty list comes first because messages[0] must not be read when there is
    // no message.
    ASSERT_TRUE(d.valid) << (d.messages.empty() ? "" : d.messages[0]);
    ASSERT_EQ(d.tables.size(), 6u);
    EXPECT_EQ(d.importZone, 5);
    EXPECT_EQ(d.valuesPerRow, 24);
    EXPECT_EQ(d.pulses, 0);
    EXPECT_EQ(d.mapTable, 0);
    EXPECT_EQ(d.intervalUnit, kMinPerInt);
    struct ColumnCase {
        int table, role;
        const char* name;
        int16_t cType;
        uint8_t kind;
        int16_t size1, size2;
    };
    // Sizes depend on the kind of column: an array has 0 and its element count (0, 24), while the
    // text columns of a given length carry it twice (8, 8 or 80, 80). The kinds are flags, so an
    // array column is also a normal one.
    const ColumnCase columns[] = {
        {3, 4, "value%d", 8, kDictNormal | kDictArray, 0, 24},    // pattern appended
        {3, 5, "status%d", -15, kDictNormal | kDictArray, 0, 24}, // pattern kept
        {3, 6, "recid", -16, kDictKey, 0, 0},
        {3, 8, "readtime", 11, kDictKey, 0, 0},
        {3, 10, "editor", 1, kDictNormal, 8, 8},
        {11, 15, "units", 1, kDictNormal, -3, -2},
        {11, 43, "reviewed", 11, kDictNormal, 0, 0},
        {26, 27, "recid", -16, kDictKey, 0, 0},
        {26, 28, "rname", 1, kDictKey, -3, -2},
        {30, 31, "rid", -16, kDictKey, 0, 0},
        {33, 35, "note", 1, kDictNormal, 80, 80},
    };
    for (const ColumnCase& c : columns) {
        // Looked up by the role of the table and the role of the column, not by position. The
        // assertion stops the test before a null column is dereferenced below.
        const DictionaryColumn* col = d.Column(c.table, c.role);
        ASSERT_NE(col, nullptr) << c.role;
        EXPECT_EQ(col->name, c.name) << c.role;
        EXPECT_EQ(col->cType, c.cType) << c.role;
        EXPECT_EQ(col->kind, c.kind) << c.role;
        EXPECT_EQ(col->size1, c.size1) << c.role;
        EXPECT_EQ(col->size2, c.size2) << c.role;
    }
    // The argument is role 26, whose setting names the table; it is not an index into the six
    // tables.
    EXPECT_EQ(d.Table(26)->name, "recorders");
    // A role that wasn't read gives -1 and doesn't make the layout invalid.
    EXPECT_EQ(d.Role(kRoleChannelOptional), -1);
}

TEST(DictionaryLayout, AnOldDatabaseLeavesTheLaterRolesUnread) {
    // Role 40 names no column: only read from version 93.
    const DictionaryLayout d = ParseDictionary(With("idwdescription", 0, 40, "nothing"), 92);
    ASSERT_TRUE(d.valid) << (d.messages.empty() ? "" : d.messages[0]);
    for (int role : {40, 41, 43}) EXPECT_EQ(d.Role(role), -1) << role;
    // The same rows fail one version later, which shows that at 92 the bad setting was skipped
    // rather than accepted.
    EXPECT_FALSE(ParseDictionary(With("idwdescription", 0, 40, "nothing"), 93).valid);
    // Role 43 has a later threshold than role 40: it is still unread at 123, while the test above
    // finds its column at 135.
    EXPECT_EQ(ParseDictionary(FixtureRows(), 123).Role(43), -1);
}

TEST(DictionaryLayout, EachMalformedRowGivesItsMessage) {
    struct Case {
        const char* name;
        int majid, minid;
        const char* cvalue;  // null: the row removed
        // Compared as a whole, so the wording, the number and the order of the messages all count.
        std::vector<std::string> messages;
    };
    // In the "idw" rows majid picks the table; minid 0 holds its name, minid 1 its number of
    // columns, and the columns start at minid 2. Majid 0, minid 0 holds the number of tables: 0
    // and 256 are refused outright, while 7 is accepted as a count and fails only when no table 7
    // is found.
    const Case cases[] = {
        {"idw", 0, 0, nullptr, {"Unable to find DFN entry for 'DFN', majid=0, minid=0"}},
        {"idw", 0, 0, "0", {"bad num_tables = '0' for majid = 0, minid = 0"}},
        {"idw", 0, 0, "256", {"bad num_tables = '256' for majid = 0, minid = 0"}},
        {"idw", 0, 0, "7", {"Unable to find DFN table description where name='idw', majid=7"}},
        {"idw", 3, 1, nullptr, {"Unable to find DFN record for name='events', majid=3, minid=1"}},
        {"idw", 3, 1, "0", {"bad numcols = '0' for majid=3, minid=1"}},
        {"idw", 1, 4, nullptr, {"Missing line in DFN before name='idw', majid=1, minid=4"}},
        {"idw", 1, 3, "", {"Badly formed cvalue in DFN for name='idw', majid=1, minid=3"}},
        {"idw", 1, 3, "chan", {"Badly formed cvalue in DFN for name='idw', majid=1, minid=3"}},
        {"idw", 1, 3, "chan, SHORT, KEY", {"Unknown column data type 'SHORT' for column 'chan' in table 'intervals'"}},
        {"idw", 1, 3, "chan, SSHORT", {"Badly formed cvalue in DFN for name='idw', majid=1, minid=3"}},
        {"idw", 1, 3, "chan, SSHORT, PRIMARY", {"Unknown column type 'PRIMARY' for column 'chan' in table 'intervals'"}},
        {"idw", 1, 8, "editor, CHAR, NORMAL",
         {"Badly formed cvalue in DFN (no string length) for name='idw', majid=1, minid=8"}},
        {"idw", 1, 8, "editor, CHAR, NORMAL, wide",
         {"Invalid column precision 'wide' for column 'editor' in table 'intervals'"}},
        {"idw", 1, 5, "value, DOUBLE, ARRAY",
         {"Badly formed cvalue in DFN (no array length) for name='idw', majid=1, minid=5"}},
        {"idw", 1, 5, "value, DOUBLE, ARRAY, x24",
         {"Invalid column array length 'x24' for column 'value' in table 'intervals'"}},
        // Names go into SQL: only plain identifiers.
        {"idw", 1, 0, "intervals; drop table recorder",
         {"Table name 'intervals; drop table recorder' is not a plain identifier (DFN name='idw', majid=1, minid=0)"}},
        {"idw", 1, 2, "recid--, SLONG, KEY",
         {"Column name 'recid--' in table 'intervals' is not a plain identifier (DFN name='idw', majid=1, minid=2)"}},
        {"idw", 1, 5, "val%dx, DOUBLE, ARRAY, 24",
         {"Column name 'val%dx' in table 'intervals' is not a plain identifier (DFN name='idw', majid=1, minid=5)"}},
        {"idwdescription", 0, 26, nullptr, {"Unable to find table '' in the DFN"}},
        {"idwdescription", 0, 30, "maps", {"Unable to find table 'maps' in the DFN"}},
        {"idwdescription", 0, 14, "recorder",
         {"Unable to find 'idwdescription' setting number 14 in 'channels' table in the DFN"}},
        {"idwdescription", 0, 25, nullptr,
         {"Unable to find DFN for name='idwdescription', majid=0, minid=25", "Unable to find a property setting in DFN"}},
        {"idwdescription", 0, 25, "HOURS", {"Unable to find ILU in DFN"}},
    };
    for (const Case& c : cases) {
        const DictionaryLayout d = ParseDictionary(With(c.name, c.majid, c.minid, c.cvalue), 135);
        EXPECT_FALSE(d.valid) << c.name << " " << c.majid << " " << c.minid;
        EXPECT_EQ(d.messages, c.messages) << c.name << " " << c.majid << " " << c.minid;
    }
}

TEST(DictionaryLayout, EveryMissingRoleOfAStepIsReportedBeforeItStops) {
    // With changes a single row, so the second fault of each pair is put in by hand. The three
    // parts cover missing tables, missing columns of tables that exist, and missing property
    // settings.
    auto rows = With("idwdescription", 0, 26, "recs");
    for (auto& r : rows)
        if (r.name == "idwdescription" && r.minid == 33) r.cvalue = "remarks";
    DictionaryLayout d = ParseDictionary(rows, 135);
    EXPECT_EQ(d.messages, (std::vector<std::string>{"Unable to find table 'recs' in the DFN",
                                                   "Unable to find table 'remarks' in the DFN"}));
    rows = With("idwdescription", 0, 9, "channel");
    for (auto& r : rows)
        if (r.name == "idwdescription" && r.minid == 35) r.cvalue = "text";
    d = ParseDictionary(rows, 135);
    EXPECT_EQ(d.messages,
              (std::vector<std::string>{"Unable to find 'idwdescription' setting number 9 in 'intervals' table in the DFN",
                                        "Unable to find 'idwdescription' setting number 35 in 'notes' table in the DFN"}));
    rows = With("idwdescription", 0, 0, nullptr);
    // Builds a new vector because erasing inside a range-for would invalidate its iterator. The
    // closing message about a property setting then comes once for the two missing rows, 0 and 2.
    rows = [&] {
        std::vector<ConfigurationRow> out;
        for (auto& r : rows)
            if (!(r.name == "idwdescription" && r.minid == 2)) out.push_back(r);
        return out;
    }();
    d = ParseDictionary(rows, 135);
    EXPECT_EQ(d.messages,
              (std::vector<std::string>{"Unable to find DFN for name='idwdescription', majid=0, minid=0",
                                        "Unable to find DFN for name='idwdescription', majid=0, minid=2",
                                        "Unable to find a property setting in DFN"}));
}

TEST(DictionaryLayout, ValuesEndAtALineBreakAndNamesMatchWithoutCase) {
    // Must still read as 6 tables: the text after the line break is dropped before the number is
    // checked.
    auto rows = With("idw", 0, 0, "6\r\nsomething else");
    for (auto& r : rows)
        if (r.name == "idwdescription") r.name = "IdwDescription";
    const DictionaryLayout d = ParseDictionary(rows, 135);
    EXPECT_TRUE(d.valid) << (d.messages.empty() ? "" : d.messages[0]);
}

TEST(DictionaryLayout, IntervalLengths) {
    struct Case {
        int32_t value, unit, seconds;
    };
    // Each valid pair comes to 900 seconds: unit 1 multiplies (15 * 60), unit 2 divides an hour
    // (3600 / 4), unit 3 divides a day (86400 / 96) and unit 0 takes the value as it is. A zero
    // would be the divisor for units 2 and 3, so it gives -1, as do the units 4 and -1.
    const Case cases[] = {{15, 1, 900}, {4, 2, 900}, {96, 3, 900}, {900, 0, 900},
                          {0, 2, -1},   {0, 3, -1},  {15, 4, -1},  {15, -1, -1}};
    for (const Case& c : cases) EXPECT_EQ(IntervalLengthSeconds(c.value, c.unit), c.seconds) << c.value << " " << c.unit;
}

}  // namespace
