/*
 * Checks RecorderUnit, which looks up the unit of a recorder's channel and hands back the
 * recorder's text, against small tables made on each back end. In the table of cases, a lookup
 * that finds no unit gives null and leaves the caller's text alone.
 */
#include <gtest/gtest.h>

#include <string>

#include "dataobjects/intervals/MissingIntervals.h"
#include "dataobjects/intervals/tests/RangeMergeFixture.h"

namespace {

class RecorderUnitTest : public intervalstest::StoreFixture {};

TEST_P(RecorderUnitTest, AChannelsUnitAndItsRecorder) {
    // The column is wider than 40, so the text of 50 characters is stored whole and the cut seen
    // below is made by RecorderUnit.
    Exec("create table recorder (rid integer primary key, recid varchar(60))");
    Exec("create table recorderchan (rid integer, logicalchan integer, uom integer)");
    Exec("insert into recorder values (5, 'METER-0005'), (6, '" + std::string(50, 'x') + "')");
    Exec("insert into recorderchan values (5, 1, 2), (5, 2, null), (6, 1, 3)");
    struct Case {
        const char* what;
        int32_t rid, chan;
        bool null;
        int32_t unit;
        std::string text;  // the recorder text handed back ("-" untouched)
    };
    const Case cases[] = {
        {"a channel with a unit", 5, 1, false, 2, "METER-0005"},
        {"a recorder text is cut at 40 characters", 6, 1, false, 3, std::string(40, 'x')},
        {"no unit stored", 5, 2, true, -1, "-"},
        {"no such channel", 5, 9, true, -1, "-"},
        {"a recorder id of -1 asks nothing", -1, 1, true, -1, "-"},
        {"a channel of -1 asks nothing", 5, -1, true, -1, "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = "-";
        const intervals::NullableLong unit = intervals::RecorderUnit(main_.Get(), c.rid, c.chan, &text);
        EXPECT_EQ(unit.null, c.null);
        // The -1 in the null rows only fills the field and is not compared.
        if (!c.null) {
            EXPECT_EQ(unit.value, c.unit);
        }
        EXPECT_EQ(text, c.text);
    }
    EXPECT_TRUE(intervals::RecorderUnit(nullptr, 5, 1).null) << "without a connection";
    // Dropped last, because no later lookup on this database could find a unit. The failing query
    // must come back as null, not as an exception.
    Exec("drop table recorderchan");
    EXPECT_TRUE(intervals::RecorderUnit(main_.Get(), 5, 1).null) << "a failing query";
}

INSTANTIATE_TEST_SUITE_P(Backends, RecorderUnitTest,
                         ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
                         [](const auto& info) { return testsupport::BackendName(info.param); });

}  // namespace
