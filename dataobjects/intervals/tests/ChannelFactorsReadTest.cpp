/*
 * Checks reading channel factors from attribute rows, looking them up by time, multiplying
 * interval values by them and caching the loaded sets, then the day selection and date text
 * helpers. Attribute stores a raw "factor,local date" text, load turns it into starts in GMT, and
 * factor_at, factors_in_range and apply work on those starts. The messages captured in log_ are
 * compared as well as the answers, since a failed load or a partly covered range still leaves
 * usable results.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataobjects/intervals/ChannelFactorsRead.h"
#include "dataobjects/intervals/tests/RegistrationFixture.h"
#include "dataobjects/intervals/tests/TestDates.h"

namespace {

using intervalstest::Date;
using intervals::ChannelFactorSet;

using intervalstest::kEps;

class ChannelFactorsRead : public intervalstest::StoreDatabase {
protected:
    std::string Tag() const override { return "kb_chfactors"; }
    void SetUp() override {
        StoreDatabase::SetUp();
        Exec({"create table entityattribute (eid integer, namespace varchar(64), groupnum integer, majid integer, "
              "minid integer, value varchar(255))"});
    }
    // The group is the channel number and the next argument the factor number that factor_at later
    // asks for; minid tells apart the several starts of one factor.
    void Attribute(int eid, int group, int number, int minid, const std::string& value) {
        Exec({"insert into entityattribute values (" + std::to_string(eid) + ", 'Channel Factor', " +
              std::to_string(group) + ", " + std::to_string(number) + ", " + std::to_string(minid) + ", '" + value +
              "')"});
    }
};

// One bad row makes load answer false, yet the good rows stay usable. A value without a readable
// date and a date that cannot exist, such as 13/45/05, have different messages.
TEST_P(ChannelFactorsRead, LoadingConvertsLocalStartsAndReportsEachBadRowWhileKeepingTheGoodOnes) {
    Attribute(100, 1, 1, 0, "1.25,3/1/05 0:00");
    Attribute(100, 1, 1, 1, "2,7/1/05 0:00");
    Attribute(100, 1, 2, 0, "1.5");
    Attribute(100, 1, 2, 1, "1.5,abc");
    Attribute(100, 1, 2, 2, "1.5,13/45/05");
    Attribute(100, 2, 1, 0, "0.5,1/1/69 0:00");
    Attribute(100, 2, 1, 1, "3,1/1/99 0:00");
    Attribute(101, 1, 1, 0, "9,1/1/05 0:00");

    ChannelFactorSet set(&store_.context);
    const std::string recorder = "R100";
    EXPECT_FALSE(set.load(100, 5, recorder));
    EXPECT_EQ(Texts(), (std::vector<std::string>{
                           "Invalid channel factor value '1.5' (eid=100, groupnum=1, attrid=2)",
                           "Invalid channel factor value '1.5,abc' (eid=100, groupnum=1, attrid=2)",
                           "Invalid date in channel factor for recorder 'R100': '13/45/05'",
                       }));
    for (const auto& m : log_) {
        EXPECT_EQ(m.level, 0x1000);
        EXPECT_STREQ(m.recorderText, "R100");
        EXPECT_EQ(m.channel, 100);
    }
    double f = 0;
    // 3/1/05 0:00 Eastern standard time is 05:00 GMT; 7/1/05 0:00 daylight time 04:00 GMT.
    EXPECT_FALSE(set.factor_at(1, 1, Date(2005, 3, 1, 4, 58), &f));
    // A start counts as reached one second early but not two minutes early, so the rounding of a
    // converted date cannot hide a factor at its own start.
    ASSERT_TRUE(set.factor_at(1, 1, Date(2005, 3, 1, 4, 59, 59), &f)) << "within a second of the start";
    EXPECT_EQ(f, 1.25);
    ASSERT_TRUE(set.factor_at(1, 1, Date(2005, 7, 1, 3, 59, 59), &f));
    EXPECT_EQ(f, 2.0);
    // Five hours before the July start the March factor still holds: a factor lasts until the next
    // start of the same channel and number.
    ASSERT_TRUE(set.factor_at(1, 1, Date(2005, 6, 30, 23, 0), &f));
    EXPECT_EQ(f, 1.25);
    EXPECT_FALSE(set.factor_at(1, 2, Date(2005, 6, 30), &f)) << "no row of number 2 read";
    EXPECT_FALSE(set.factor_at(3, 1, Date(2005, 6, 30), &f)) << "no channel 3";
    // Two-digit years: 69 is 2069, 99 is 1999.
    EXPECT_FALSE(set.factor_at(2, 1, Date(1999, 1, 1, 4, 58), &f));
    // With 99 read as 1999 and 69 as 2069, the factor 3 holds in 2030 and 0.5 takes over at 05:00
    // GMT on 1 January 2069.
    ASSERT_TRUE(set.factor_at(2, 1, Date(2030, 1, 1), &f));
    EXPECT_EQ(f, 3.0);
    ASSERT_TRUE(set.factor_at(2, 1, Date(2069, 1, 1, 5), &f));
    EXPECT_EQ(f, 0.5);

    ChannelFactorSet::Changes changes;
    ASSERT_TRUE(set.factors_in_range(1, 1, Date(2005, 2, 1), Date(2005, 8, 1), &changes));
    ASSERT_EQ(changes.size(), 2u) << "none in force at the start: the earliest first";
    EXPECT_NEAR(changes[0].first, Date(2005, 3, 1, 5), kEps);
    EXPECT_NEAR(changes[1].first, Date(2005, 7, 1, 4), kEps);
    // An empty range answers false and must also clear the list, which still holds the two changes
    // of the call before.
    EXPECT_FALSE(set.factors_in_range(1, 1, Date(2005, 2, 1), Date(2005, 2, 1), &changes));
    EXPECT_TRUE(changes.empty());

    ChannelFactorSet other(&store_.context);
    EXPECT_TRUE(other.load(101, 5, "R101"));
    // The set already holds the factor of 101 here, so finding it empty afterwards shows that a
    // load replaces the old contents even when it reads no rows.
    EXPECT_TRUE(other.load(999, 5, "none")) << "no rows is a success";
    EXPECT_TRUE(other.empty());
}

TEST_P(ChannelFactorsRead, AnUnknownZoneFailsTheRowWithItsMessage) {
    Attribute(100, 1, 1, 0, "1.25,3/1/05 0:00");
    ChannelFactorSet set(&store_.context);
    // The local start cannot be converted without a known zone, so the row is refused; the message
    // gives the raw value and the zone id to find it by.
    EXPECT_FALSE(set.load(100, 42, "R100"));
    EXPECT_EQ(Texts(), (std::vector<std::string>{
                           "Cannot convert channel factor timestamp from local to GMT (channel factor='1.25,3/1/05 "
                           "0:00', eid=100, groupnum=1, attrid=1, timeid=42)"}));
}

TEST_P(ChannelFactorsRead, ApplyingMultipliesFromEachStartAndReportsTheStretchBefore) {
    Attribute(100, 1, 1, 0, "1.25,3/1/05 0:00");
    Attribute(100, 1, 1, 1, "2,7/1/05 0:00");
    ChannelFactorSet set(&store_.context);
    ASSERT_TRUE(set.load(100, 5, "R100"));

    // Hourly intervals from 2/28/05 0:00 local (05:00 GMT), two days.
    std::vector<double> v(48, 1.0);
    // The March factor starts at 05:00 GMT on 1 March, 24 hours into the range. Values 0 to 23
    // have no factor and stay as they were, 24 to 47 become 1.25, and the uncovered stretch makes
    // the answer false.
    EXPECT_FALSE(set.apply(1, 1, Date(2005, 2, 28, 5), 3600, 48, v.data(), "R100", false, 5, 100));
    for (int i = 0; i < 24; ++i) EXPECT_EQ(v[i], 1.0) << i;
    for (int i = 24; i < 48; ++i) EXPECT_EQ(v[i], 1.25) << i;
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_EQ(log_[0].level, 0x2000);
    EXPECT_EQ(log_[0].channel, 100);
    char from[64] = {}, to[64] = {};
    // The message gives the uncovered stretch in local time, from the start of the range to the
    // first factor, although apply was given GMT.
    tk_format_date(from, 32, Date(2005, 2, 28), 0x030003E7, 0);
    tk_format_date(to, 32, Date(2005, 3, 1), 0x030003E7, 0);
    EXPECT_EQ(log_[0].text, std::string("Cannot adjust by channel factor 1: R100 chan. 1 ") + from + " - " + to);

    // Quiet: the same answer, no message.
    std::vector<double> quiet(48, 1.0);
    EXPECT_FALSE(set.apply(1, 1, Date(2005, 2, 28, 5), 3600, 48, quiet.data(), "R100", true, 5, 100));
    EXPECT_EQ(quiet, v);
    EXPECT_EQ(log_.size(), 1u);

    // Across the second start: 6/30 22:00 to 7/1 02:00 local (GMT 02:00 to 06:00),
    // the interval holding no change split at 04:00 GMT.
    std::vector<double> w(4, 10.0);
    // The intervals start at 02:00, 03:00, 04:00 and 05:00 GMT, so the first two take 1.25 and the
    // last two take 2.
    EXPECT_TRUE(set.apply(1, 1, Date(2005, 7, 1, 2), 3600, 4, w.data(), "R100", false, 5, 100));
    EXPECT_EQ(w, (std::vector<double>{12.5, 12.5, 20, 20}));

    // A change inside a 15-minute interval: that interval keeps the factor before it.
    set.add(3, 1, Date(2005, 1, 1, 0, 0), 2.0);
    // With starts at 0:00 and 0:20, the interval from 0:15 to 0:30 keeps factor 2 and the one from
    // 0:30 is the first to take 3.
    set.add(3, 1, Date(2005, 1, 1, 0, 20), 3.0);
    std::vector<double> q(3, 1.0);
    EXPECT_TRUE(set.apply(3, 1, Date(2005, 1, 1), 900, 3, q.data(), "R100", true, 5, 100));
    EXPECT_EQ(q, (std::vector<double>{2, 2, 3}));

    // No factor at all: the whole range is reported.
    std::vector<double> none(2, 1.0);
    EXPECT_FALSE(set.apply(1, 9, Date(2005, 8, 1), 3600, 2, none.data(), "R100", false, 5, 100));
    EXPECT_EQ(none, (std::vector<double>{1, 1}));
    EXPECT_EQ(log_.size(), 2u);
}

// The same pointer on a second request shows that the loaded set is kept. A failed load must leave
// no entry under its id, or the corrected row would not be read at the next request.
TEST_P(ChannelFactorsRead, TheStoreKeepsALoadedSetAndTriesAFailedOneAgain) {
    Attribute(100, 1, 1, 0, "1.25,3/1/05 0:00");
    Attribute(200, 1, 1, 0, "bad");
    intervals::ChannelFactorSet* a = store_.definitions.get_channel_factors(100, 5, "R100");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(store_.definitions.get_channel_factors(100, 5, "R100"), a);
    EXPECT_EQ(store_.definitions.get_channel_factors(200, 5, "R200"), nullptr);
    EXPECT_EQ(store_.definitions.channelFactors.count(200), 0u);
    Exec({"update entityattribute set value = '2,1/1/05 0:00' where eid = 200"});
    EXPECT_NE(store_.definitions.get_channel_factors(200, 5, "R200"), nullptr);
}

// The database tests run once for each backend listed here; the plain tests below need no
// database.
INSTANTIATE_TEST_SUITE_P(Backends, ChannelFactorsRead,
                         ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
                         [](const auto& info) { return testsupport::BackendName(info.param); });

// A holiday is selected by bit 0x80 and no longer by its weekday: Sunday 2 January is left out by
// the weekend mask 0x41 but taken by 0x80. SetHolidays drops the time of day, so any hour of that
// date counts as the holiday.
TEST(DaySelection, MasksWeekdaysAndHolidays) {
    std::vector<double> holidays;
    const double dates[] = {Date(2005, 1, 2, 13), Date(2005, 1, 5)};  // a Sunday (afternoon) and a Wednesday
    intervals::SetHolidays(holidays, dates);
    EXPECT_EQ(holidays, (std::vector<double>{Date(2005, 1, 2), Date(2005, 1, 5)}));
    EXPECT_TRUE(intervals::IsHoliday(holidays, Date(2005, 1, 2, 23)));
    struct Case {
        double date;
        int32_t mask;
        bool selected;
    };
    const Case cases[] = {
        {Date(2005, 1, 1), 0x41, true},    // Saturday
        {Date(2005, 1, 9), 0x41, true},    // Sunday
        {Date(2005, 1, 2), 0x41, false},   // a holiday on a Sunday
        {Date(2005, 1, 3), 0x41, false},   // Monday
        {Date(2005, 1, 2), 0x80, true},    // holidays only
        {Date(2005, 1, 5), 0x08, false},   // a holiday on a Wednesday
        {Date(2005, 1, 5), 0xFF, true},    // every day
        {Date(2005, 1, 12), 0x08, true},   // Wednesday
    };
    for (const Case& c : cases) EXPECT_EQ(intervals::IsDaySelected(holidays, c.date, c.mask), c.selected) << c.date;
}

TEST(DateTexts, FixedFormAndInvalidDates) {
    EXPECT_EQ(intervals::FormatDate(Date(2005, 3, 1, 4, 5, 6), true, false), "03/01/2005 04:05:06");
    EXPECT_EQ(intervals::FormatDate(Date(2005, 3, 1, 4, 5, 6), false, false), "03/01/2005 04:05");
    EXPECT_EQ(intervals::FormatDate(0, false, false), "(invalid date)");
    TK_TIMESTAMP_STRUCT bad{2005, 13, 45, 0, 0, 0, 0};
    // Month 13 and day 45 must give the fixed text in this form too, not a failure or a partly
    // filled date.
    EXPECT_EQ(intervals::FormatTimestamp(bad, false, true), "(invalid date)");
    // The exact text is not compared here, just its length: at most 31 characters.
    EXPECT_LE(intervals::FormatDate(Date(2005, 3, 1, 4, 5, 6), true).size(), 31u);
}

}  // namespace
