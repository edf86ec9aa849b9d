// A baseline whose result days cross a daylight-saving change: the averaged
// 24-hour profile goes out into every day, the repeated hour of an autumn day
// into both of its occurrences and the lost hour of a spring day as missing.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "dataobjects/calc/CalculateDaysEngine.h"
#include "dataobjects/calc/tests/CalcTestDates.h"
#include "dataobjects/calc/tests/ProfileDriverRun.h"
#include "dataobjects/core/Results.h"

using namespace tessor;
using calctest::Date;
using calctest::ProfileRun;

namespace {

struct ChangeCase {
    const char* name;
    double inputStart, first;  // the result days run first .. first + 4
    std::vector<int> kinds;    // each result day's daylight-saving kind
};

// Ten weekdays before each day of Friday .. Tuesday around the change (a
// Sunday, never a reference day itself), 15-minute data under the toolkit's
// rule: the change is at 02:00 local, so the repeated hour of an autumn day
// and the lost hour of a spring day are intervals 4-7 and 8-11.
TEST(ProfileDaylight, EachDayAroundAChangeHoldsTheMeanOfItsReferenceDays) {
    const ChangeCase cases[] = {
        {"autumn 2024-11-03", Date(2024, 9, 1), Date(2024, 11, 1), {1, 1, 3, 0, 0}},
        {"spring 2024-03-10", Date(2024, 1, 1), Date(2024, 3, 8), {0, 0, 2, 1, 1}},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        ProfileRun run;
        run.daylight = true;
        run.inputStart = c.inputStart;
        run.inputEnd = c.first + 5;
        const com::HRESULT hr = run.Calculate(c.first, c.first + 5);
        EXPECT_EQ(hr, com::S_OK) << run.Messages();
        if (hr != com::S_OK) continue;
        CalculateDaysEngine& e = run.engine;
        ASSERT_EQ(e.get_num_days(), 5);
        for (int d = 0; d < 5; ++d) {
            SCOPED_TRACE(d);
            const int kind = c.kinds[static_cast<std::size_t>(d)];
            EXPECT_EQ(e.get_dst_boundary_type(d), kind);
            EXPECT_EQ(e.get_day_status(d), DBO_CDS_FINAL);
            const auto back = calctest::WeekdaysBefore(c.first + d, 10);
            EXPECT_EQ(calctest::Sorted(*e.profile_day_list(CalculateDaysEngine::kIncludedDays, d, 0)), back);
            std::vector<double> values(96);
            std::vector<std::int32_t> status(96);
            ASSERT_EQ(e.get_intervals(d, 0, values.data(), 96), 96);
            ASSERT_EQ(e.get_status(d, 0, status.data(), 96), 96);
            for (int i = 0; i < 96; ++i) {
                const bool lost = kind == 2 && i >= 8 && i < 12;
                EXPECT_NEAR(values[static_cast<std::size_t>(i)], lost ? 0.0 : run.HandMean(back, i), 1e-9) << i;
                EXPECT_EQ(status[static_cast<std::size_t>(i)], lost ? static_cast<std::int32_t>(DBOISC_MISSING) : 0)
                    << i;
            }
            // The repeated hour's second occurrence is the same mean as its first.
            std::vector<double> extra(4);
            std::vector<std::int32_t> extraStatus(4);
            ASSERT_EQ(e.get_extra_hour_intervals(d, 0, extra.data(), 4), kind == 3 ? 4 : 0);
            ASSERT_EQ(e.get_extra_hour_status(d, 0, extraStatus.data(), 4), kind == 3 ? 4 : 0);
            for (int i = 0; kind == 3 && i < 4; ++i) {
                EXPECT_NEAR(extra[static_cast<std::size_t>(i)], run.HandMean(back, 4 + i), 1e-9) << i;
                EXPECT_EQ(extraStatus[static_cast<std::size_t>(i)], 0) << i;
            }
        }
        EXPECT_FALSE(run.Has("Cannot copy profile data"));
    }
}

}  // namespace
