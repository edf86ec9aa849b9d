// Highlighting: the window dates and the inactive flags they give.
#include <gtest/gtest.h>

#include <vector>

#include "app/core/modTimeZone.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modHighlight.h"
#include "app/model/modInterval.h"
#include "platform/oleaut/Locale.h"
#include "platform/oleaut/OleDate.h"

using oledate::DateSerial;
using oledate::TimeSerial;

namespace {

std::shared_ptr<clsLoadshape> HighlightProfile(double start, int32_t rate, int32_t count,
                                               int32_t measurementType, clsTimeZoneRef zone = nullptr) {
    auto ls = std::make_shared<clsLoadshape>();
    ls->TimeZone(zone ? zone : modTimeZone::GetUTCTimeZone());
    ls->SampleRate(rate);
    ls->MeasurementType(measurementType);
    ls->StartTime(start);
    std::vector<double> v(static_cast<size_t>(count), 1.0);
    ls->CopyYVectorIn(v, DemandFlag::Raw, true);
    return ls;
}

// The wall-clock beginning of each sample's interval.
double Beginning(const clsLoadshape& ls, int32_t i) {
    return ls.MeasurementType() == 1 ? ls.SampleTime(i - 1) : ls.SampleTime(i);
}

class HighlightTest : public ::testing::Test {
protected:
    void SetUp() override { Locale::SetCurrent("en_US"); }
    void TearDown() override { Locale::SetCurrent("en_US"); }
};

}  // namespace

TEST_F(HighlightTest, NothingHighlightedLeavesEverySampleActive) {
    auto ls = HighlightProfile(DateSerial(2005, 1, 1) + TimeSerial(0, 15, 0), 900, 14 * 96, 1);
    std::vector<int16_t> flags(14 * 96, -1);
    ls->CopyInactiveVectorIn(flags);
    ls->HighlightDOW(3, true);
    EXPECT_TRUE(ls->Modified());
    EXPECT_FALSE(ls->IsHighlighted());
    ls->UpdateHighlighting();
    EXPECT_FALSE(ls->Modified());
    EXPECT_EQ(ls->NumPoints(false, true), 14 * 96);
}

// A one-day window leaves exactly that day's 96 samples active.
TEST_F(HighlightTest, OneDayWindow) {
    for (int32_t mt : {0, 1}) {
        SCOPED_TRACE(mt);
        auto ls = HighlightProfile(DateSerial(2005, 1, 1) + (mt == 1 ? TimeSerial(0, 15, 0) : 0), 900, 14 * 96, mt);
        ls->HighlightInterval(modInterval::itDateRange);
        ls->HighlightStartDate(DateSerial(2005, 1, 5));
        ls->HighlightEndDate(DateSerial(2005, 1, 5));
        EXPECT_TRUE(ls->IsHighlighted());
        ls->UpdateHighlighting();
        EXPECT_EQ(ls->NumPoints(false, true), 96);
        for (int32_t i = 1; i <= 14 * 96; ++i) {
            const bool onDay = oledate::DatePart(Beginning(*ls, i)) == DateSerial(2005, 1, 5);
            ASSERT_EQ(ls->DataInactive(i), !onDay) << i;
        }
    }
    // The window of a calendar month holding the stored date; the profile's start while none is stored.
    auto ls = HighlightProfile(DateSerial(2005, 1, 20), 3600, 60 * 24, 0);
    ls->HighlightInterval(modInterval::itMonth);
    EXPECT_EQ(ls->HighlightStartDate(), DateSerial(2005, 1, 1));
    EXPECT_EQ(ls->HighlightEndDate(), DateSerial(2005, 1, 31));
    ls->HighlightStartDate(DateSerial(2005, 2, 10));
    EXPECT_EQ(ls->HighlightStartDate(), DateSerial(2005, 2, 1));
    EXPECT_EQ(ls->HighlightEndDate(), DateSerial(2005, 2, 28));
    ls->UpdateHighlighting();
    EXPECT_EQ(ls->NumPoints(false, true), 28 * 24);
    EXPECT_TRUE(ls->SampleTimeInactive(DateSerial(2005, 1, 31) + 0.5));
    EXPECT_FALSE(ls->SampleTimeInactive(DateSerial(2005, 2, 28) + 0.5));
    ls->HighlightInterval(modInterval::itOverall);
    EXPECT_EQ(ls->HighlightStartDate(), ls->StartDate());
    EXPECT_EQ(ls->HighlightEndDate(), ls->EndDate());
}

// Sunday off: every Sunday sample inactive, whatever day the locale's week starts on.
TEST_F(HighlightTest, SundayOffUnderEitherFirstDayOfWeek) {
    for (const char* locale : {"en_US", "de_DE"}) {
        Locale::SetCurrent(locale);
        for (int32_t mt : {0, 1}) {
            SCOPED_TRACE(std::string(locale) + " " + std::to_string(mt));
            // From a Wednesday, three weeks.
            auto ls = HighlightProfile(DateSerial(2005, 1, 5) + (mt == 1 ? TimeSerial(0, 15, 0) : 0), 900, 21 * 96, mt);
            ls->HighlightDOW(1, false);
            EXPECT_TRUE(ls->IsHighlighted());
            ls->UpdateHighlighting();
            EXPECT_EQ(ls->NumPoints(false, true), 18 * 96);
            for (int32_t i = 1; i <= 21 * 96; ++i) {
                const bool sunday = oledate::Weekday(Beginning(*ls, i), 1) == 1;
                ASSERT_EQ(ls->DataInactive(i), sunday) << i;
            }
            EXPECT_TRUE(ls->SampleTimeInactive(DateSerial(2005, 1, 9) + 0.5));
            EXPECT_FALSE(ls->SampleTimeInactive(DateSerial(2005, 1, 10) + 0.5));
        }
    }
    Locale::SetCurrent("en_US");
}

// Hour flags follow the wall clock across the daylight-saving changes.
TEST_F(HighlightTest, HoursAcrossDaylightSaving) {
    auto eastern = modTimeZone::LoadTimeZone("Eastern Standard Time");
    for (int32_t mt : {0, 1}) {
        // The last start is the spring change itself: its first sample is already on daylight time.
        for (double start : {DateSerial(2007, 3, 9), DateSerial(2007, 11, 2), DateSerial(2006, 12, 1),
                             DateSerial(2007, 3, 11) + TimeSerial(3, 0, 0)}) {
            SCOPED_TRACE(std::to_string(mt) + " " + std::to_string(start));
            const int32_t count = start == DateSerial(2006, 12, 1) ? 400 * 96 : 4 * 96;
            auto ls = HighlightProfile(start + (mt == 1 ? TimeSerial(0, 15, 0) : 0), 900, count, mt, eastern);
            ASSERT_TRUE(ls->ObserveDST());
            ls->HighlightHour(1, false);
            ls->HighlightHour(13, false);
            ls->UpdateHighlighting();
            int wrong = 0;
            for (int32_t i = 2; i <= count; ++i) {
                const int hour = oledate::Hour(Beginning(*ls, i));
                if (ls->DataInactive(i) != (hour == 1 || hour == 13)) ++wrong;
            }
            EXPECT_EQ(wrong, 0);
        }
    }
}

// Samples longer than an hour: each by the hour it begins in.
TEST_F(HighlightTest, SamplesLongerThanAnHour) {
    auto ls = HighlightProfile(DateSerial(2005, 1, 2), 7200, 7 * 12, 0);
    ls->HighlightHour(2, false);
    ls->HighlightDOW(7, false);
    ASSERT_NO_THROW(ls->UpdateHighlighting());
    for (int32_t i = 1; i <= 7 * 12; ++i) {
        const double t = ls->SampleTime(i);
        EXPECT_EQ(ls->DataInactive(i), oledate::Hour(t) == 2 || oledate::Weekday(t, 1) == 7) << i;
    }
    EXPECT_FALSE(ls->Modified());
}

// Reading the window's start while none is stored stores the profile's start
// date: the window then stays on that day when the profile's start moves.
TEST_F(HighlightTest, StartGetterStoresTheProfilesStartDate) {
    auto ls = HighlightProfile(DateSerial(2005, 3, 10) + TimeSerial(0, 15, 0), 900, 96, 1);
    ls->HighlightInterval(modInterval::itMonth);
    ls->Modified(false);
    ASSERT_EQ(ls->StoredHighlightStartDate(), 0);
    EXPECT_EQ(ls->HighlightStartDate(), DateSerial(2005, 3, 1));
    EXPECT_EQ(ls->StoredHighlightStartDate(), DateSerial(2005, 3, 10));
    EXPECT_FALSE(ls->Modified());  // not a change of the settings

    ls->StartTime(DateSerial(2005, 5, 10) + TimeSerial(0, 15, 0));
    EXPECT_EQ(ls->HighlightStartDate(), DateSerial(2005, 3, 1));
    ls->HighlightInterval(modInterval::itDateRange);
    EXPECT_EQ(ls->HighlightStartDate(), DateSerial(2005, 3, 10));

    // The profile's own window and a date range store nothing.
    auto other = HighlightProfile(DateSerial(2005, 3, 10), 900, 96, 0);
    other->HighlightInterval(modInterval::itOverall);
    EXPECT_EQ(other->HighlightStartDate(), DateSerial(2005, 3, 10));
    other->HighlightInterval(modInterval::itDateRange);
    EXPECT_EQ(other->HighlightStartDate(), 0);
    EXPECT_EQ(other->StoredHighlightStartDate(), 0);
}
