// A calculation at locale -99 (each input in its own recorder's local time)
// run through the store: the inputs decide daylight saving. Over a channel of
// a zone that keeps it, the day the clocks go back has 25 hours, the repeated
// hour in its place; over one of a zone without it, 24.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dataobjects/calc/CalculateDaysEngine.h"
#include "dataobjects/core/Results.h"
#include "dataobjects/intervals/tests/FetchFixture.h"
#include "dataobjects/intervals/tests/PlanFixture.h"

namespace {

using intervalstest::Date;
using intervalstest::SeededValue;

// Recorder 100 (zone 5, US Eastern) channel 1 and recorder 300 (zone 7, no
// daylight saving) channel 2, both 900 s, seeded from 29 October 2005 GMT.
class LocalTimeCalculation : public intervalstest::PlanFixture {
protected:
    std::string Tag() const override { return "kb_localcalc"; }
    void SetUp() override {
        PlanFixture::SetUp();
        intervalstest::CreateIntervalDataTable(c_.Get());
        c_->Execute("update recorderchan set dataend = null where rid = 100");
        intervalstest::SeedRows(c_.Get(), 100, 1, kSeedStart, 900, 96 * 4);
        intervalstest::SeedRows(c_.Get(), 300, 2, kSeedStart, 900, 96 * 4);
    }
    static constexpr double kSeedStart = 38654.0;  // 2005-10-29 00:00 GMT
};

TEST_P(LocalTimeCalculation, TheInputsDecideDaylightSavingOfARunAtLocalTime) {
    struct Case {
        int rid, chan;
        int dayType;     // the day's daylight-saving boundary
        int intervals;   // of the whole day
        double gmtStart;  // of the local day
    };
    const Case cases[] = {
        {100, 1, 3, 100, Date(2005, 10, 30, 4)},  // EDT midnight; 25 hours to EST midnight
        {300, 2, 0, 96, Date(2005, 10, 30, 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rid);
        log_.clear();
        tessor::CalculateDaysEngine e(sl_.get(), &zones_, tessor::DBO_CALC_EXPR, 207, nullptr, nullptr);
        e.default_rid = c.rid;
        const std::string body = "\"" + std::to_string(c.chan) + "\"";
        ASSERT_EQ(e.set_expression(-1, "x", body.c_str(), 900), com::S_OK);
        ASSERT_EQ(e.full_calculate(&store_.fetcher, Date(2005, 10, 30), Date(2005, 10, 31), -99, false), com::S_OK)
            << (log_.empty() ? "" : log_.back().text);
        EXPECT_EQ(e.get_does_dst(), c.dayType == 3 ? 1 : 0);
        ASSERT_EQ(e.get_num_days(), 1);
        EXPECT_EQ(e.get_dst_boundary_type(0), c.dayType);
        std::vector<double> day(100);
        ASSERT_EQ(e.get_inserted(0, 0, day.data(), nullptr, 100), c.intervals);
        // The day's intervals in clock order, the repeated hour's two passes one after the other.
        const int first = static_cast<int>((c.gmtStart - kSeedStart) * 96 + 0.5);
        for (int i = 0; i < c.intervals; ++i)
            ASSERT_EQ(day[static_cast<size_t>(i)], SeededValue(c.chan, first + i)) << i;
    }
}

// What a run at local time cannot settle it answers: inputs that disagree
// on daylight saving, and a run whose inputs have no data, without a
// default.
TEST_P(LocalTimeCalculation, ARunAtLocalTimeAnswersWhatItsInputsCannotSettle) {
    struct Case {
        const char* body;
        int defaultDst;  // -1: not put
        HRESULT expected;
    };
    const Case cases[] = {
        {"\"R100.1\" + \"R300.2\"", -1, tessor::DBO_E_DOES_DST_VARIES},
        {"\"R100.9\"", -1, tessor::DBO_E_DOES_DST_UNKNOWN},
        {"\"R100.9\"", 1, com::S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.body) + " " + std::to_string(c.defaultDst));
        log_.clear();
        tessor::CalculateDaysEngine e(sl_.get(), &zones_, tessor::DBO_CALC_EXPR, 207, nullptr, nullptr);
        e.default_interval_length = 900;
        if (c.defaultDst >= 0) {
            ASSERT_EQ(e.set_default_does_dst(static_cast<std::uint8_t>(c.defaultDst)), com::S_OK);
        }
        ASSERT_EQ(e.set_expression(-1, "x", c.body, 900), com::S_OK);
        EXPECT_EQ(e.full_calculate(&store_.fetcher, Date(2005, 10, 30), Date(2005, 10, 31), -99, false), c.expected)
            << (log_.empty() ? "" : log_.back().text);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, LocalTimeCalculation,
                         ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
                         [](const auto& p) { return std::string(testsupport::BackendName(p.param)); });

}  // namespace
