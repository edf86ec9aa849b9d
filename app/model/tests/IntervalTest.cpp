// Interval periods: boundaries, sample ranges, counts and labels.
#include <gtest/gtest.h>

#include <memory>

#include "app/core/AppCalendar.h"
#include "app/core/modTimeZone.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modInterval.h"
#include "platform/oleaut/Collection.h"
#include "platform/oleaut/Locale.h"
#include "platform/oleaut/OleDate.h"
#include "app/model/testing/TestHelpers.h"

using namespace modInterval;
using oledate::DateSerial;
using oledate::TimeSerial;

namespace {

// A profile in a zone without daylight saving.
std::shared_ptr<clsLoadshape> IntervalProfile(double start, int32_t rate, int32_t count, int32_t measurementType,
                                              int16_t readDay = 0) {
    // The samples are all 1.0 because these tests look only at times and counts. With
    // measurementType 1 a stamp closes its interval, so quarter-hour data that begins at midnight
    // is passed a start of 00:15; with 0 the stamp opens the interval and the start is 00:00.
    auto ls = std::make_shared<clsLoadshape>();
    ls->TimeZone(modTimeZone::GetUTCTimeZone());
    ls->SampleRate(rate);
    ls->MeasurementType(measurementType);
    ls->StartTime(start);
    // The read day is the last day of a billing month: 15 gives bills from the 16th to the 15th.
    // Zero makes billing months fall back to calendar months.
    ls->ReadDate = readDay;
    std::vector<double> v(static_cast<size_t>(count), 1.0);
    ls->CopyYVectorIn(v, DemandFlag::Raw, true);
    return ls;
}

// The current locale outlives a single test, and some tests switch it to de_DE. Resetting it on
// both sides keeps the first day of the week from leaking into another test, even when an ASSERT
// ends the body early.
class IntervalTest : public ::testing::Test {
protected:
    void SetUp() override { Locale::SetCurrent("en_US"); }
    void TearDown() override { Locale::SetCurrent("en_US"); }
};

}  // namespace

// The billing-month, midnight and week cases as one table of start, end and count.
TEST_F(IntervalTest, BoundaryTable) {
    // Two profiles have read day 15 and two have read day 0, each pair with one end-stamped and
    // one beginning-stamped. The table keeps raw pointers to them, so these shared pointers have
    // to stay in scope until the loop is done.
    auto endR15 = IntervalProfile(DateSerial(2005, 1, 1) + TimeSerial(0, 15, 0), 900, 96, 1, 15);
    auto beginR15 = IntervalProfile(DateSerial(2005, 1, 1), 900, 96, 0, 15);
    auto endR0 = IntervalProfile(DateSerial(2005, 1, 1) + TimeSerial(0, 15, 0), 900, 96, 1, 0);
    auto begin = IntervalProfile(DateSerial(2005, 1, 1), 900, 96, 0);
    const double mar15noon = DateSerial(2005, 3, 15) + 0.5, mar16noon = DateSerial(2005, 3, 16) + 0.5;
    const double apr15noon = DateSerial(2005, 4, 15) + 0.5;

    struct Row {
        const char* what;
        int32_t type;
        double d1, d2;
        const clsLoadshape *ls1, *ls2;
        double start1, end1;  // interval of d1 (start 0: not checked)
        // The number of interval boundaries crossed from d1 to d2, so 0 means both lie in the same
        // interval.
        int32_t between;
        const char* locale = "en_US";
    };
    // Read day 15 as an example: noon on 15 March lies in the bill of 16 February to 15 March and
    // noon on 16 March in the next, giving 1. From 16 March to 15 April no bill closes in between,
    // giving 0.
    const Row rows[] = {
        {"read day 15: 15 Mar", 3, mar15noon, mar16noon, endR15.get(), endR15.get(), DateSerial(2005, 2, 16),
         DateSerial(2005, 3, 15), 1},
        {"read day 15: 16 Mar", 3, mar16noon, apr15noon, endR15.get(), endR15.get(), DateSerial(2005, 3, 16),
         DateSerial(2005, 4, 15), 0},
        {"read day 15, beginning stamps", 3, mar15noon, mar16noon, beginR15.get(), beginR15.get(), 0, 0, 1},
        {"read day 0: calendar months", 3, DateSerial(2005, 3, 15), DateSerial(2005, 3, 16), endR0.get(),
         endR0.get(), DateSerial(2005, 3, 1), DateSerial(2005, 3, 31), 0},
        {"read day 0 across months", 3, DateSerial(2005, 3, 31), DateSerial(2005, 4, 1) + 0.5, endR0.get(),
         endR0.get(), 0, 0, 1},
        // Midnight of an end-of-interval profile closes the day before.
        {"day: 00:00 to 00:15, end stamps", 0, DateSerial(2005, 3, 1), DateSerial(2005, 3, 1) + TimeSerial(0, 15, 0),
         endR0.get(), endR0.get(), DateSerial(2005, 3, 1), DateSerial(2005, 3, 1), 1},
        {"day: 00:00 to 00:15, beginning stamps", 0, DateSerial(2005, 3, 1),
         DateSerial(2005, 3, 1) + TimeSerial(0, 15, 0), begin.get(), begin.get(), 0, 0, 0},
        {"day: 00:00 to 00:15, no profile", 0, DateSerial(2005, 3, 1), DateSerial(2005, 3, 1) + TimeSerial(0, 15, 0),
         nullptr, nullptr, 0, 0, 0},
        {"month: end stamp at 1 Feb 00:00", 2, DateSerial(2005, 1, 1) + TimeSerial(0, 15, 0), DateSerial(2005, 2, 1),
         endR0.get(), endR0.get(), DateSerial(2005, 1, 1), DateSerial(2005, 1, 31), 0},
        {"month: beginning stamp at 1 Feb 00:00", 2, DateSerial(2005, 1, 1), DateSerial(2005, 2, 1), begin.get(),
         begin.get(), 0, 0, 1},
        // A midnight stamp on the day after the read day still closes the billing month before.
        {"read day 15: 16 Mar 00:00, end stamps", 3, mar15noon, DateSerial(2005, 3, 16), endR15.get(), endR15.get(),
         0, 0, 0},
        {"read day 15: 16 Mar 00:00, beginning stamps", 3, mar15noon, DateSerial(2005, 3, 16), beginR15.get(),
         beginR15.get(), 0, 0, 1},
        {"week: Saturday to Sunday", 1, DateSerial(2005, 1, 8), DateSerial(2005, 1, 9), nullptr, nullptr,
         DateSerial(2005, 1, 2), DateSerial(2005, 1, 8), 1},
        // With Monday as the first day, Sunday 9 January closes the week of Monday 3 January.
        {"week: Monday first, Sunday to Monday", 1, DateSerial(2005, 1, 9), DateSerial(2005, 1, 10), nullptr,
         nullptr, DateSerial(2005, 1, 3), DateSerial(2005, 1, 9), 1, "de_DE"},
        {"week: Monday first, Saturday to Sunday", 1, DateSerial(2005, 1, 8), DateSerial(2005, 1, 9), nullptr,
         nullptr, DateSerial(2005, 1, 3), DateSerial(2005, 1, 9), 0, "de_DE"},
        {"quarter: 31 Mar to 1 Apr", 5, DateSerial(2005, 3, 31), DateSerial(2005, 4, 1) + 0.5, nullptr, nullptr,
         DateSerial(2005, 1, 1), DateSerial(2005, 3, 31), 1},
        {"year: 1 Jan 00:00 end stamps", 6, DateSerial(2005, 1, 1), DateSerial(2005, 6, 1), endR0.get(),
         endR0.get(), 0, 0, 1},
        {"overall", 7, DateSerial(2005, 1, 1), DateSerial(2009, 1, 1), nullptr, nullptr, 0, 0, 0},
        {"date range", 8, DateSerial(2005, 1, 1), DateSerial(2009, 1, 1), nullptr, nullptr, DateSerial(2005, 1, 1),
         DateSerial(2005, 1, 1), 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // The locale is set for each row, not just for the German ones, so that a de_DE row does
        // not change the week of the rows after it.
        Locale::SetCurrent(r.locale);
        if (r.start1 != 0) {
            // Start and end take d1 as a calendar day, whatever the stamps mean, while the count
            // below treats it as a stamp. So 1 March 00:00 with end stamps has 1 March as its day
            // here, yet counts as 28 February there, and 00:15 is one day on.
            EXPECT_EQ(IntervalStart(r.type, r.d1, r.ls1), r.start1);
            EXPECT_EQ(IntervalEnd(r.type, r.d1, r.ls1), r.end1);
        }
        EXPECT_EQ(IntervalsBetween(r.type, r.d1, r.d2, r.ls1, r.ls2), r.between);
    }
}

TEST_F(IntervalTest, MondayFirstWeek) {
    const double sunday = DateSerial(2005, 1, 9);
    // With Sunday first, 9 January opens the week that runs to Saturday the 15th. The same date is
    // asked again below under the other locale, where it closes a week instead.
    EXPECT_EQ(IntervalStart(itWeek, sunday), sunday);
    EXPECT_EQ(IntervalEnd(itWeek, sunday), DateSerial(2005, 1, 15));
    Locale::SetCurrent("de_DE");
    // Weekdays are numbered from Sunday as 1, so 2 is Monday. The expectations after this line
    // hold only for a Monday start, hence the ASSERT.
    ASSERT_EQ(Locale::Current().firstDayOfWeek, 2);
    EXPECT_EQ(IntervalStart(itWeek, sunday), DateSerial(2005, 1, 3));
    EXPECT_EQ(IntervalEnd(itWeek, sunday), sunday);
    // The table counts 1 for this same pair under en_US; here Saturday and Sunday share the week
    // of 3 January.
    EXPECT_EQ(IntervalsBetween(itWeek, DateSerial(2005, 1, 8), sunday, nullptr, nullptr), 0);
    EXPECT_EQ(IntervalsBetween(itWeek, sunday, DateSerial(2005, 1, 10), nullptr, nullptr), 1);
}

// Billing months of every read day tile the calendar: each day lies in exactly
// one, the next starts the day after the last ends, and the counts agree.
TEST_F(IntervalTest, BillingMonthsTileTheCalendar) {
    for (int16_t readDay : {1, 15, 27, 28, 29, 30, 31}) {
        SCOPED_TRACE(readDay);
        // Only the read day and the stamp kind matter here; the single day of samples lies before
        // the days walked. Beginning stamps are needed because the loop passes midnights, which
        // end stamps would count to the day before.
        auto ls = IntervalProfile(DateSerial(2003, 12, 1), 3600, 24, 0, readDay);
        // The two years walked hold a February of 29 days and one of 28, so read days 29 and 30
        // meet both a month that has them and one that is too short.
        const double first = DateSerial(2004, 1, 1);
        int32_t expected = 0;
        // Seeds the walk with the bill that holds the first day, which is number 0. For read day
        // 15 it ends on 15 January 2004.
        double previousEnd = IntervalEnd(itBillingMonth, first, ls.get());
        for (double d = first; d <= DateSerial(2005, 12, 31); d += 1) {
            const double start = IntervalStart(itBillingMonth, d, ls.get());
            const double end = IntervalEnd(itBillingMonth, d, ls.get());
            ASSERT_LE(start, d);
            ASSERT_GE(end, d);
            // The first day past the known end must itself open the next bill; a gap or an overlap
            // would make its start differ from previousEnd + 1. For read day 15 this first happens
            // on 16 January 2004, when expected becomes 1.
            if (d > previousEnd) {
                ASSERT_EQ(start, previousEnd + 1);
                ++expected;
                previousEnd = end;
            }
            ASSERT_EQ(IntervalsBetween(itBillingMonth, first, d, ls.get(), ls.get()), expected);
        }
        // With read day 15 the walk goes from the bill ending in January 2004 to the one ending in
        // January 2006, 24 steps. With 31 the last day still belongs to December 2005, one step
        // fewer.
        EXPECT_EQ(expected, readDay == 31 ? 23 : 24);  // read day 31: calendar months
    }
    // A read day past February's end: February's bill ends on its last day.
    auto r30 = IntervalProfile(DateSerial(2005, 1, 1), 3600, 24, 0, 30);
    // With read day 30 February closes on the 28th, so March's bill opens on 1 March and not on
    // the 31st of an earlier month.
    EXPECT_EQ(IntervalStart(itBillingMonth, DateSerial(2005, 3, 15), r30.get()), DateSerial(2005, 3, 1));
    EXPECT_EQ(IntervalEnd(itBillingMonth, DateSerial(2005, 2, 15), r30.get()), DateSerial(2005, 2, 28));
}

// The N-th billing month is the one N - 1 months after the start's, whatever
// the read day: late read days neither repeat nor skip a month.
TEST_F(IntervalTest, BillingMonthsCountOnFromTheStart) {
    for (int16_t readDay : {0, 1, 15, 27, 28, 29, 30, 31}) {
        for (int startDay : {1, 15, 28, 29, 30, 31}) {
            SCOPED_TRACE(std::to_string(readDay) + " " + std::to_string(startDay));
            // 400 days of hourly samples carry the bills past the end of the year, so the month
            // arithmetic below has to wrap.
            auto ls = IntervalProfile(DateSerial(2005, 1, startDay), 3600, 24 * 400, 0, readDay);
            const double endOfFirst = IntervalEnd(itBillingMonth, ls->StartTime(), ls.get());
            // A bill is named by the month it ends in. Starting on 28 January with read day 15,
            // the first bill ends on 15 February, so firstMonth is 2.
            const int firstMonth = oledate::Split(endOfFirst).month;
            const int32_t count = IntervalCount(itBillingMonth, *ls);
            for (int32_t n = 1; n <= count; ++n) {
                // Months are counted from January 2005 as 0. With firstMonth 2 and n = 12 this
                // gives 12, which is year 2005 + 1 and month 1: January 2006.
                const int months = firstMonth - 1 + n - 1;
                ASSERT_EQ(NthIntervalStart(itBillingMonth, ls.get(), n), DateSerial(2005 + months / 12, months % 12 + 1, 1))
                    << n;
            }
            // The last bill is the one that holds the profile's end.
            const oledate::Parts last = oledate::Split(IntervalEnd(itBillingMonth, ls->EndTime(), ls.get()));
            // The loop above trusts count and would also pass if it were too small; this ties the
            // last number to the profile's end.
            EXPECT_EQ(NthIntervalStart(itBillingMonth, ls.get(), count), DateSerial(last.year, last.month, 1));
        }
    }
}

TEST_F(IntervalTest, CountsAndSampleRanges) {
    // 15-minute samples from 1 Jan 00:15 to 1 Feb 00:00: one month with end stamps, two with beginning stamps.
    auto endStamped = IntervalProfile(DateSerial(2005, 1, 1) + TimeSerial(0, 15, 0), 900, 31 * 96, 1);
    auto beginStamped = IntervalProfile(DateSerial(2005, 1, 1), 900, 31 * 96 + 1, 0);
    ASSERT_EQ(endStamped->EndTime(), DateSerial(2005, 2, 1));
    ASSERT_EQ(beginStamped->EndTime(), DateSerial(2005, 2, 1));
    EXPECT_EQ(IntervalCount(itMonth, Of({endStamped})), 1);
    EXPECT_EQ(IntervalCount(itMonth, Of({beginStamped})), 2);
    EXPECT_EQ(IntervalCount(itDay, Of({endStamped})), 31);
    EXPECT_EQ(IntervalCount(itOverall, Of({endStamped})), 1);
    EXPECT_EQ(IntervalCount(itDateRange, Of({endStamped, beginStamped})), 1);
    EXPECT_EQ(IntervalCount(itMonth, Collection()), 0);
    {
        // Without standard seasons "by season" spans nothing, for one profile or several.
        auto saved = appCalendar().Seasons;
        // The calendar is shared, so its seasons are swapped for an empty collection and put back
        // afterwards. The checks between are EXPECTs, which let a failure run on to the restoring
        // line; an ASSERT would return before it.
        appCalendar().Seasons = std::make_shared<Collection>();
        EXPECT_EQ(IntervalCount(itSeason, *endStamped), 0);
        EXPECT_EQ(IntervalCount(itSeason, Of({endStamped})), 0);
        EXPECT_EQ(IntervalCount(itSeason, Of({endStamped, beginStamped})), 0);
        appCalendar().Seasons = saved;
    }

    // The day's samples: 00:15 .. 24:00 with end stamps, 00:00 .. 23:45 with beginning stamps.
    const double jan2 = DateSerial(2005, 1, 2);
    // Sample numbers start at 1: 1 to 96 belong to 1 January, so 2 January has 97 to 192. Both
    // profiles give the same numbers because their starts differ by exactly the quarter-hour that
    // the stamp kinds differ by.
    EXPECT_EQ(IntervalStartSample(itDay, *endStamped, jan2), 97);
    EXPECT_EQ(IntervalEndSample(itDay, *endStamped, jan2), 192);
    EXPECT_EQ(IntervalStartSample(itDay, *beginStamped, jan2), 97);
    EXPECT_EQ(IntervalEndSample(itDay, *beginStamped, jan2), 192);
    EXPECT_EQ(IntervalStartSample(itOverall, *endStamped, jan2), 1);
    EXPECT_EQ(IntervalEndSample(itOverall, *endStamped, jan2), endStamped->NumPoints(true, true));

    // The earliest and latest of equal profiles is the first; none for no profiles.
    auto twin = IntervalProfile(DateSerial(2005, 1, 1) + TimeSerial(0, 15, 0), 900, 31 * 96, 1);
    auto later = IntervalProfile(DateSerial(2005, 3, 1), 900, 96, 0);
    // The twin starts and ends with endStamped, so comparing pointers shows which of two equals
    // was picked. Below, the later profile stands in the middle, so neither the first nor the last
    // place could win by position alone.
    EXPECT_EQ(EarliestIntervalProfile(itMonth, Of({endStamped, twin, later}), true), endStamped);
    EXPECT_EQ(LatestIntervalProfile(itMonth, Of({endStamped, twin}), true), endStamped);
    EXPECT_EQ(LatestIntervalProfile(itMonth, Of({endStamped, later, twin}), true), later);
    EXPECT_EQ(EarliestIntervalProfile(itMonth, Collection(), true), nullptr);
    EXPECT_EQ(LatestIntervalProfile(itMonth, Collection(), true), nullptr);
    // The count spans from the earliest profile to the latest, whatever their order in the
    // collection. January to March makes 3, including February, in which neither profile has an
    // interval.
    EXPECT_EQ(IntervalCount(itMonth, Of({later, endStamped})), 3);
}

TEST_F(IntervalTest, NthIntervalAndLabels) {
    auto ls = IntervalProfile(DateSerial(2005, 1, 15), 3600, 24 * 400, 0, 15);
    // A missing profile or an unknown type number, such as 9, gives the sentinel date and does not
    // throw.
    EXPECT_EQ(NthIntervalStart(itQuarter, nullptr, 1), NoIntervalDate);
    EXPECT_EQ(NthIntervalStart(9, ls.get(), 1), NoIntervalDate);
    // Numbers count calendar periods from the one that holds the profile's start: 15 January lies
    // in the first quarter, so number 2 opens on 1 April.
    EXPECT_EQ(NthIntervalStart(itQuarter, ls.get(), 2), DateSerial(2005, 4, 1));
    // The last argument chooses the short form when true and the long one when false. The day and
    // month wording below relies on the en_US locale set before each test.
    EXPECT_EQ(IntervalLabel(itQuarter, ls.get(), 2, true), "Q2-05");
    EXPECT_EQ(IntervalLabel(itQuarter, ls.get(), 2, false), "2nd Quarter 2005");
    EXPECT_EQ(IntervalLabel(itMonth, ls.get(), 3, true), "Mar 2005");
    EXPECT_EQ(IntervalLabel(itMonth, ls.get(), 3, false), "March 2005");
    // Billing months are named by the month they end in: 15 Jan closes the January bill.
    EXPECT_EQ(NthIntervalStart(itBillingMonth, ls.get(), 1), DateSerial(2005, 1, 1));
    // The second bill runs from 16 January to 15 February, but the date returned is the first of
    // the month that names it, not the day the bill opens.
    EXPECT_EQ(NthIntervalStart(itBillingMonth, ls.get(), 2), DateSerial(2005, 2, 1));
    EXPECT_EQ(IntervalLabel(itDay, ls.get(), 2, true), "1/16/2005");
    EXPECT_EQ(IntervalLabel(itDay, ls.get(), 2, false), "Sunday, January 16, 2005");
    EXPECT_EQ(IntervalLabel(itYear, ls.get(), 2, true), "2006");
    EXPECT_EQ(IntervalLabel(itOverall, ls.get(), 1, false), "Overall");
    // Unknown type numbers give empty text, for labels as well as for type names.
    EXPECT_EQ(IntervalLabel(12, ls.get(), 1, false), "");
    EXPECT_EQ(IntervalTypeName(itWeek, false), "Week of");
    EXPECT_EQ(IntervalTypeName(itBillingMonth, true), "Monthly Billing");
    EXPECT_EQ(IntervalTypeName(9, true), "");
}
