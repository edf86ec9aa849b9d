/*
 * Checks the conversions between local time and GMT that use the rows of DAYLIGHTSAVINGS, on
 * SQLite and on Postgres. A test inserts its rows through db_, then opens a DaylightSavingsRecord
 * on conn_ and hands it to the conversion functions with a zone id. The zone id and the year of
 * the time together pick the row, and a time without a row fails to convert. The last test starts
 * from an empty table and then lets GenerateDaylightSavings add the years that are missing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "dataobjects/core/DaylightSavings.h"
#include "dataobjects/core/DstTable.h"
#include "dataobjects/core/Records.h"
#include "dataobjects/core/testing/Schema.h"
#include "platform/testing/TestDatabases.h"
#include "storage/sulkan3.h"

using namespace tessor;
using testsupport::Backend;

namespace {

// The casts are needed because a braced initializer doesn't allow narrowing from int. Seconds and
// fraction are left at 0.
TK_TIMESTAMP_STRUCT At(int y, int mo, int d, int h, int mi) {
    return {static_cast<int16_t>(y), static_cast<uint16_t>(mo), static_cast<uint16_t>(d), static_cast<uint16_t>(h),
            static_cast<uint16_t>(mi), 0, 0};
}

// The OLE date as "yyyy-mm-dd hh:mm", to the nearest minute.
std::string Text(double date) {
    TK_TIMESTAMP_STRUCT ts{};
    // Half a minute is added before the seconds are cut off. A time held as a fraction of a day
    // can fall just short of the minute, and 15:59:59.999 would otherwise print as 15:59 instead
    // of 16:00.
    if (!tk_date_to_timestamp(date + 30.0 / 86400.0, &ts)) return "(none)";
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", ts.year, ts.month, ts.day, ts.hour, ts.minute);
    return text;
}

class DstTableTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        env_.display_errors(0);
        env_.display_warnings(0);
        env_.display_info(0);
        std::string error;
        db_ = tessor::testing::FreshSchemaDatabase(GetParam(), "kb_dsttable", 135, {}, &error);
        ASSERT_TRUE(db_) << error;
        conn_ = std::make_unique<SL_CONNECT>(&env_);
        ASSERT_EQ(conn_->connect(db_->ConnectString().c_str()), 1) << env_.get_error_text();
    }
    // Takes one or more bracketed rows in the column order below; the offset is in seconds east of
    // GMT, so -18000 is five hours behind.
    void Rows(const char* values) {
        db_->Sql()
            .Execute(std::string("insert into DAYLIGHTSAVINGS (timechgid, year, localoffset, doesdst, springdate, "
                                 "falldate, tzname) values ") +
                     values);
    }
    std::unique_ptr<DaylightSavingsRecord> Open() {
        auto t = std::make_unique<DaylightSavingsRecord>(conn_.get());
        // EXPECT rather than ASSERT, because ASSERT returns without a value and can't be used in a
        // function that returns one.
        EXPECT_TRUE(t->Open(0));
        return t;
    }

    SL_ENVIRON env_;
    std::unique_ptr<testsupport::FreshDatabase> db_;
    std::unique_ptr<SL_CONNECT> conn_;
};

TEST_P(DstTableTest, LocalTimesConvertByTheRowOfTheirYear) {
    // 5: Eastern, 2005; 9: no daylight time; 7: a southern zone (daylight
    // from October to March).
    Rows("(5, 2005, -18000, 1, '2005-04-03', '2005-10-30', 'Eastern'), "
         "(5, 2004, -18000, 1, '2004-04-04', '2004-10-31', 'Eastern'), "
         "(9, 2005, 3600, 0, '2005-03-27', '2005-10-30', 'Plain'), "
         "(7, 2005, 36000, 1, '2005-10-30', '2005-03-27', 'South')");
    auto t = Open();
    struct Case {
        std::int32_t id;
        TK_TIMESTAMP_STRUCT local;
        std::int32_t isdst;
        const char* gmt;  // null: fails
    };
    // Zone 5 is 5 hours behind GMT, or 4 in daylight time: noon is 17:00 GMT in January and 16:00
    // in July. 01:30 on 30 October happens twice, so -1 fails and the caller must say 1 (05:30) or
    // 0 (06:30). Zone 9 has doesdst 0, so its dates are ignored. Zone 7 is 10 hours ahead, and 11
    // in January because its spring date comes after its fall date.
    const Case cases[] = {
        {5, At(2005, 7, 1, 12, 0), -1, "2005-07-01 16:00"},
        {5, At(2005, 1, 15, 12, 0), -1, "2005-01-15 17:00"},
        {5, At(2005, 10, 30, 1, 30), -1, nullptr},  // the repeated hour
        {5, At(2005, 10, 30, 1, 30), 1, "2005-10-30 05:30"},
        {5, At(2005, 10, 30, 1, 30), 0, "2005-10-30 06:30"},
        {5, At(2005, 4, 3, 2, 30), -1, "2005-04-03 07:30"},  // the skipped hour reads as standard
        {5, At(2005, 4, 3, 3, 0), -1, "2005-04-03 07:00"},
        {5, At(2004, 7, 1, 12, 0), -1, "2004-07-01 16:00"},
        {5, At(2006, 7, 1, 12, 0), -1, nullptr},  // no row for the year
        {9, At(2005, 7, 1, 12, 0), -1, "2005-07-01 11:00"},
        {7, At(2005, 1, 15, 12, 0), -1, "2005-01-15 01:00"},
        {7, At(2005, 7, 15, 12, 0), -1, "2005-07-15 02:00"},
        {8, At(2005, 7, 1, 12, 0), -1, nullptr},  // no such zone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " " + std::to_string(c.local.month) + "/" + std::to_string(c.local.day) +
                     " " + std::to_string(c.local.hour) + ":" + std::to_string(c.local.minute) + " isdst " +
                     std::to_string(c.isdst));
        double gmt = -1.0;
        const bool ok = DstTableLocalToGmt(c.local, &gmt, c.isdst, *t, c.id);
        EXPECT_EQ(ok, c.gmt != nullptr);
        if (c.gmt) {
            EXPECT_EQ(Text(gmt), c.gmt);
        }
    }
}

TEST_P(DstTableTest, GmtConvertsToLocalWithItsState) {
    Rows("(5, 2005, -18000, 1, '2005-04-03', '2005-10-30', 'Eastern'), "
         "(9, 2005, 3600, 0, '2005-03-27', '2005-10-30', 'Plain')");
    auto t = Open();
    struct Case {
        std::int32_t id;
        TK_TIMESTAMP_STRUCT gmt;
        const char* local;
        std::int32_t state;
    };
    // From GMT the repeated hour is not ambiguous: 05:30 and 06:30 both become 01:30 local, and
    // only the state, 1 or 0, tells them apart.
    const Case cases[] = {
        {5, At(2005, 7, 1, 16, 0), "2005-07-01 12:00", 1},
        {5, At(2005, 1, 15, 17, 0), "2005-01-15 12:00", 0},
        {5, At(2005, 10, 30, 5, 30), "2005-10-30 01:30", 1},
        {5, At(2005, 10, 30, 6, 30), "2005-10-30 01:30", 0},
        {9, At(2005, 7, 1, 11, 0), "2005-07-01 12:00", 0},
    };
    for (const Case& c : cases) {
        double local = 0.0;
        // Neither 0 nor 1, so a state that was never written can't pass.
        std::int32_t state = -5;
        ASSERT_TRUE(DstTableGmtToLocal(c.gmt, &local, &state, *t, c.id)) << c.local;
        EXPECT_EQ(Text(local), c.local);
        EXPECT_EQ(state, c.state) << c.local;
        // Asked for the same GMT times, the state function has to agree with the conversion.
        EXPECT_EQ(DstTableState(*t, c.id, c.gmt, false, 0), c.state) << c.local;
    }
    double local = 0.0;
    // The state pointer may be null. The call fails because zone 5 has no row for 2007.
    EXPECT_FALSE(DstTableGmtToLocal(At(2007, 7, 1, 0, 0), &local, nullptr, *t, 5));
}

TEST_P(DstTableTest, AnEmptyTableConvertsNothingAndTheGenerationFillsMissingYears) {
    {
        // The inner block closes this table before rows are added; a new one is opened after the
        // generation.
        auto t = Open();
        double gmt = -1.0;
        EXPECT_FALSE(DstTableLocalToGmt(At(2005, 7, 1, 12, 0), &gmt, -1, *t, 5));
        EXPECT_EQ(gmt, -1.0) << "nothing written without a row";
        EXPECT_FALSE(DstTableLocalToGmt(At(2005, 7, 1, 12, 0), &gmt, 0, *t, 5));
        EXPECT_EQ(DstTableState(*t, 5, At(2005, 7, 1, 12, 0), true, -1), -1);
    }
    // One row of the zone: the generation adds the other years with the
    // toolkit's dates (2007: 11 March and 4 November).
    Rows("(5, 2004, -18000, 1, '2004-04-04', '2004-10-31', 'Eastern')");
    std::string dst = "Yes";
    // The first callback turns any message into a test failure. The other two stand in for a
    // stored setting, reading and writing the local variable, and report success.
    GenerateDaylightSavings(
        conn_.get(), [](std::int32_t, const std::string& text) { ADD_FAILURE() << text; },
        [&](std::string* v) {
            *v = dst;
            return true;
        },
        [&](const std::string& v) {
            dst = v;
            return true;
        });
    auto t = Open();
    double gmt = 0.0;
    // 20 March tells the generated dates from the older ones: with daylight time from 11 March
    // noon is 16:00 GMT, while a start in April would give 17:00.
    ASSERT_TRUE(DstTableLocalToGmt(At(2007, 3, 20, 12, 0), &gmt, -1, *t, 5));
    EXPECT_EQ(Text(gmt), "2007-03-20 16:00");
    ASSERT_TRUE(DstTableLocalToGmt(At(2007, 11, 4, 1, 30), &gmt, 0, *t, 5));
    EXPECT_EQ(Text(gmt), "2007-11-04 06:30");
    // Failing here shows that 4 November is the generated end date, since 01:30 is ambiguous only
    // on the day the clocks go back.
    EXPECT_FALSE(DstTableLocalToGmt(At(2007, 11, 4, 1, 30), &gmt, -1, *t, 5));
}

INSTANTIATE_TEST_SUITE_P(Backends, DstTableTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return std::string(testsupport::BackendName(info.param)); });

}  // namespace
