/*
 * Checks the printf-style string builders and the three ways of finding records: by key, by listed
 * columns and by a condition with placeholders. The find functions work on an opened record
 * object, return 1 with the first match as its current row or 0 when nothing matches, and the test
 * then reads the record's fields and calls next for further rows. Values are passed apart from the
 * statement text, so quotes in them must stay plain data.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataobjects/core/Query.h"
#include "dataobjects/core/Records.h"
#include "dataobjects/core/tests/RecordFixture.h"

using namespace tessor;
using recordtest::Backend;
using recordtest::RecordFixture;

namespace {

TEST(StringPrintf, GrowsUntilTheTextFitsAndEndsExactlyAsLongAsIt) {
    std::string s;
    const std::string long300(300, 'x');
    // The result counts the characters without the terminating zero. The size check below makes
    // sure that no spare room is left at the end of the string.
    EXPECT_EQ(StringPrintf(s, "%s", long300.c_str()), 300);
    EXPECT_EQ(s, long300);
    EXPECT_EQ(s.size(), 300u);
    // Replaced, not appended, by StringPrintf; a short text after a long one.
    EXPECT_EQ(StringPrintf(s, "id=%ld name=%s", 42, "a"), 12);
    EXPECT_EQ(s, "id=42 name=a");
}

TEST(StringVPrintf, AppendsAfterTheTextWhenAsked) {
    struct Case {
        const char* before;
        bool append;
        const char* expected;
        int length;
    };
    // The result counts only the new text: appending "b" to "a" gives "ab" but returns 1.
    const Case cases[] = {{"a", true, "ab", 1}, {"a", false, "b", 1}, {"", true, "b", 1}};
    for (const Case& c : cases) {
        std::string s = c.before;
        // StringVPrintf takes a va_list, which only a function with variable arguments can make,
        // hence this small wrapper.
        auto call = [&](const char* format, ...) {
            va_list args;
            va_start(args, format);
            const int n = StringVPrintf(s, format, args, c.append);
            va_end(args);
            return n;
        };
        EXPECT_EQ(call("%s", "b"), c.length);
        EXPECT_EQ(s, c.expected);
    }
    // Appending past the first room of 256.
    std::string s(250, 'a');
    auto append = [&](const char* format, ...) {
        va_list args;
        va_start(args, format);
        const int n = StringVPrintf(s, format, args, true);
        va_end(args);
        return n;
    };
    // The 250 characters already there and the 10 new ones make 260, so the string has to grow
    // without losing its beginning.
    EXPECT_EQ(append("%d", 1234567890), 10);
    EXPECT_EQ(s, std::string(250, 'a') + "1234567890");
}

class FindTest : public RecordFixture {
protected:
    void SetUp() override {
        RecordFixture::SetUp();
        Schema(135);
        // The two rows differ only in their name. If the quote cut the name short, the search for
        // O'Brien would end at the row 'plain' instead of failing visibly.
        Run("insert into configuration (name, majid, minid, cvalue) values ('O''Brien', 1, 2, 'quoted')");
        Run("insert into configuration (name, majid, minid, cvalue) values ('O', 1, 2, 'plain')");
        Run("insert into configuration (name, majid, minid, cvalue) values ('Import', 0, 62, '5')");
        // Neither column is unique: 7 has two dates, and 2006-01-01 occurs under 7 and 8. A search
        // has to combine them to reach a single row.
        Run("insert into HolidayDate (holdefid, holdate, holdesc) values (7, '2005-12-25', 'Christmas')");
        Run("insert into HolidayDate (holdefid, holdate, holdesc) values (7, '2006-01-01', 'New Year')");
        Run("insert into HolidayDate (holdefid, holdate, holdesc) values (8, '2006-01-01', 'Other')");
        // Time stamps as the storage library writes them: SQLite keeps the
        // text, and a bound time stamp compares with its milliseconds.
        Run("insert into MeteredData (eid, metereddate, uom, channel, valuedescriptor, meteredvalue) "
            "values (3, '2003-07-01 10:00:00.000', 1, 2, 0, 12.5)");
        // Differs from the row before only in valuedescriptor and the value, so a key search that
        // ignored its fifth value could not tell them apart.
        Run("insert into MeteredData (eid, metereddate, uom, channel, valuedescriptor, meteredvalue) "
            "values (3, '2003-07-01 10:00:00.000', 1, 2, 1, 99)");
    }
};

TEST_P(FindTest, ByKeyTakesOneValueAKeyColumnAndAQuoteReachesTheDatabaseIntact) {
    ConfigurationRecord config(conn_.get());
    ASSERT_EQ(config.Open(0), 1);
    struct Case {
        const char* name;
        int majid, minid;
        const char* cvalue;  // null: no row
    };
    const Case cases[] = {
        {"O'Brien", 1, 2, "quoted"},
        {"O", 1, 2, "plain"},
        {"Import", 0, 62, "5"},
        {"O'Brien", 1, 3, nullptr},
        {"x' or '1'='1", 1, 2, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int found = TableFindByKey(config, {c.name, c.majid, c.minid});
        EXPECT_EQ(found != 0, c.cvalue != nullptr);
        if (c.cvalue) {
            EXPECT_STREQ(config.name, c.name);
            EXPECT_STREQ(config.cvalue, c.cvalue);
        }
    }
    // Values that do not suit their columns, or too few, find nothing.
    EXPECT_EQ(TableFindByKey(config, {1, 1, 2}), 0);
    // Two values for a key of three columns are refused, not treated as a search by the first two.
    EXPECT_EQ(TableFindByKey(config, {"Import", 0}), 0);
    // A double is refused for an integer column even when it is a whole number; the same search
    // with the integer 0 finds a row above.
    EXPECT_EQ(TableFindByKey(config, {"Import", 0.0, 62}), 0);
}

TEST_P(FindTest, ByKeyWithFiveValuesAndATimestamp) {
    MeteredDataRecord data(conn_.get());
    ASSERT_EQ(data.Open(0), 1);
    const TIMESTAMP_STRUCT when{2003, 7, 1, 10, 0, 0, 0};
    ASSERT_EQ(TableFindByKey(data, {3, when, 1, 2, 1}), 1) << env_.get_error_text();
    EXPECT_EQ(*data.meteredvalue, 99.0);
    // The full key matches one row, so there is nothing to move on to.
    EXPECT_EQ(data.next(), 0);
    // An OLE date counts days from 30 December 1899, with the time as a fraction of a day. 10.0 /
    // 24 has no exact double, so the conversion has to arrive at exactly 10:00:00.000 for the
    // equality to match.
    ASSERT_EQ(TableFindByKey(data, {3, FindValue::OleDate(37803.0 + 10.0 / 24), 1, 2, 0}), 1);  // 1 July 2003 10:00
    EXPECT_EQ(*data.meteredvalue, 12.5);
    const TIMESTAMP_STRUCT other{2003, 7, 1, 11, 0, 0, 0};
    EXPECT_EQ(TableFindByKey(data, {3, other, 1, 2, 0}), 0);
}

TEST_P(FindTest, ByColumnsSelectsTheRowsOfTheListedColumns) {
    HolidayDateRecord holiday(conn_.get());  // no key: searched by columns
    ASSERT_EQ(holiday.Open(0), 1);
    ASSERT_EQ(holiday.get_keycount(), 0);
    // Without key columns there is nothing to compare the value with, so the search by key finds
    // nothing.
    EXPECT_EQ(TableFindByKey(holiday, {7}), 0);
    std::vector<std::string> seen;
    // Each pair is a column's position, counted from 0, and its value. The find call already
    // stands on the first match, so next is called only after that row has been read.
    for (int ok = TableFindByColumns(holiday, {{0, 7}}); ok; ok = holiday.next()) seen.push_back(holiday.holdesc);
    EXPECT_EQ(seen, (std::vector<std::string>{"Christmas", "New Year"}));
    const DATE_STRUCT newYear{2006, 1, 1};
    seen.clear();
    // The pairs need not follow the order of the columns, and all of them must hold: the date
    // alone would also match "New Year" of 7.
    for (int ok = TableFindByColumns(holiday, {{1, newYear}, {0, 8}}); ok; ok = holiday.next()) seen.push_back(holiday.holdesc);
    EXPECT_EQ(seen, std::vector<std::string>{"Other"});
    EXPECT_EQ(TableFindByColumns(holiday, {{2, "New Year"}}), 1);
    EXPECT_EQ(*holiday.holdefid, 7u);
    EXPECT_EQ(TableFindByColumns(holiday, {{0, 9}}), 0);
    EXPECT_EQ(TableFindByColumns(holiday, {{9, 7}}), 0);  // no such column
}

TEST_P(FindTest, WhereBindsEveryValueAndUsesTheTextAsItStands) {
    ConfigurationRecord config(conn_.get());
    ASSERT_EQ(config.Open(0), 1);
    ASSERT_EQ(TableFindWhere(config, "name = ? and majid = ? and minid = ?", {"O'Brien", 1, 2}), 1)
        << env_.get_error_text();
    EXPECT_STREQ(config.cvalue, "quoted");
    EXPECT_EQ(config.next(), 0);
    // A value that would change the statement if pasted is only a value.
    EXPECT_EQ(TableFindWhere(config, "name = ?", {"x' or '1'='1"}), 0);
    // A search without a match also drops the row left by the search before it, so old values
    // cannot be taken for a result.
    EXPECT_EQ(config.can_get(), 0);
    // No values: the text alone, its percent signs untouched.
    std::vector<std::string> names;
    // The text must not pass through printf-style formatting, where the percent sign would start a
    // conversion. The pattern matches both O and O'Brien, and the order by clause fixes which
    // comes first.
    for (int ok = TableFindWhere(config, "name like 'O%' order by cvalue"); ok; ok = config.next())
        names.push_back(config.cvalue);
    EXPECT_EQ(names, (std::vector<std::string>{"plain", "quoted"}));
    // A condition that matches nothing: 0 and no current row.
    EXPECT_EQ(TableFindWhere(config, "minid > ?", {1000}), 0);
    EXPECT_EQ(config.can_get(), 0);

    HolidayDateRecord holiday(conn_.get());
    ASSERT_EQ(holiday.Open(0), 1);
    const DATE_STRUCT christmas{2005, 12, 25};
    ASSERT_EQ(TableFindWhere(holiday, "holdate = ?", {christmas}), 1) << env_.get_error_text();
    EXPECT_STREQ(holiday.holdesc, "Christmas");
    MeteredDataRecord data(conn_.get());
    ASSERT_EQ(data.Open(0), 1);
    const TIMESTAMP_STRUCT from{2003, 7, 1, 9, 0, 0, 0};
    // Three values of different types are bound in the order of their placeholders. Both rows lie
    // after 9:00, and only the one with 99 is above 50.
    ASSERT_EQ(TableFindWhere(data, "eid = ? and metereddate > ? and meteredvalue > ? order by valuedescriptor",
                             {3, from, 50.0}),
              1)
        << env_.get_error_text();
    EXPECT_EQ(*data.meteredvalue, 99.0);
}

// Only the FindTest cases need a database and run once per back end; the string tests above run
// once.
INSTANTIATE_TEST_SUITE_P(Backends, FindTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         recordtest::BackendName);

}  // namespace
