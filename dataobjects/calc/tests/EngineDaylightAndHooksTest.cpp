// The toolkit rule's day types, the time-of-use window of a fixed-mode
// profile type without its end, and the exclusion function of a profile's
// result days through the engine's input providers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "dataobjects/calc/CalculateDaysEngine.h"
#include "dataobjects/calc/tests/CalcTestDates.h"
#include "dataobjects/calc/tests/ProfileDriverRun.h"
#include "dataobjects/calc/InputProviderThunk.h"

using namespace tessor;
using calctest::Date;
using calctest::ProfileRun;

namespace {

// Without inputs, at locale -99 with DefaultDoesDST: the toolkit's rule set
// types every day, daylight days as 1 like the zone tables do.
TEST(ToolkitRuleDays, EveryDayAroundBothChangesHasItsType) {
    const struct {
        double first;
        std::vector<int> types;
    } spans[] = {
        // 2023-03-10 ... 03-16: the spring change on Sunday 03-12.
        {Date(2023, 3, 10), {0, 0, 2, 1, 1, 1, 1}},
        // 2023-06-30 ... 07-01: daylight all day.
        {Date(2023, 6, 30), {1, 1}},
        // 2023-11-03 ... 11-07: the autumn change on Sunday 11-05.
        {Date(2023, 11, 3), {1, 1, 3, 0, 0}},
        // 2023-12-30 ... 2024-01-01: standard time over the year's end.
        {Date(2023, 12, 30), {0, 0, 0}},
    };
    for (const auto& span : spans) {
        CalculateDaysEngine e(nullptr, nullptr, DBO_CALC_EXPR, 202, nullptr, nullptr);
        ASSERT_EQ(e.set_expression(-1, "h", "a", 900), com::S_OK);
        ASSERT_EQ(e.set_default_does_dst(1), com::S_OK);
        const int n = static_cast<int>(span.types.size());
        ASSERT_EQ(e.set_calc_range(span.first, span.first + n, -99), com::S_OK);
        ASSERT_EQ(e.prepare_days(), com::S_OK);
        for (int d = 0; d < n; ++d) {
            EXPECT_EQ(e.get_dst_boundary_type(d), span.types[static_cast<std::size_t>(d)]) << span.first + d;
            // Only change days have a transition, and only they (of kind 3) an extra hour.
            double at = -1;
            ASSERT_TRUE(e.get_day_transition_time(d, at));
            EXPECT_EQ(at != 0, span.types[static_cast<std::size_t>(d)] >= 2) << span.first + d;
            std::vector<double> extra(4);
            EXPECT_EQ(e.get_extra_hour_intervals(d, 0, extra.data(), 4),
                      span.types[static_cast<std::size_t>(d)] == 3 ? 4 : 0);
        }
    }
}

// Weekday references ranked by their mean within the time-of-use window, so
// that the window decides which days make the profile.
void TouWindow(ProfileRun& run, int touMode, const NullableDouble& fixedEnd) {
    run.type.selmethod = PC_SM_HIGH_AVG_T;
    run.type.numinclude = 4;
    run.type.numselect = 8;
    run.type.toumode = touMode;
    run.type.fixedtoustart = {8 * 3600 / 86400.0, false};
    run.type.fixedtouend = fixedEnd;
}

struct ProfileFigures {
    std::vector<std::vector<double>> values;
    std::vector<std::vector<double>> included;
    std::vector<int> status;
};

ProfileFigures Figures(CalculateDaysEngine& e) {
    ProfileFigures f;
    for (int d = 0; d < e.get_num_days(); ++d) {
        std::vector<double> v(96);
        EXPECT_EQ(e.get_intervals(d, 0, v.data(), 96), 96);
        f.values.push_back(v);
        std::vector<double> days(static_cast<std::size_t>(e.get_num_included_days(d, 0)));
        EXPECT_TRUE(e.get_included_days(d, 0, -1, days.data()));
        f.included.push_back(days);
        f.status.push_back(e.get_day_status(d));
    }
    return f;
}

// toumode 1 with fixedtouend NULL: the end is the calculation's setting (its
// SetProfileTOUTimes end, else the day's end), as the same type with that end.
TEST(FixedTimeOfUse, ANullFixedEndTakesTheCalculationsEnd) {
    const double first = Date(2023, 3, 6), end = Date(2023, 3, 9);
    const struct {
        NullableDouble paramEnd;
        double expectedEnd;
    } cases[] = {{{1.0, true}, 1.0}, {{18 * 3600 / 86400.0, false}, 18 * 3600 / 86400.0}};
    for (const auto& c : cases) {
        ProfileRun open;
        TouWindow(open, PC_TM_FIXED, {0, true});
        open.engine.set_profile_tou_times({0.5, false}, c.paramEnd);
        ASSERT_EQ(open.Calculate(first, end), com::S_OK) << open.Messages();
        ProfileRun closed;
        TouWindow(closed, PC_TM_FIXED, {c.expectedEnd, false});
        closed.engine.set_profile_tou_times({0.5, false}, c.paramEnd);
        ASSERT_EQ(closed.Calculate(first, end), com::S_OK) << closed.Messages();

        const ProfileFigures a = Figures(open.engine), b = Figures(closed.engine);
        ASSERT_EQ(a.values.size(), 3u);
        for (std::size_t d = 0; d < a.values.size(); ++d) {
            EXPECT_EQ(a.status[d], DBO_CDS_FINAL) << d;
            EXPECT_EQ(a.included[d].size(), 4u) << d;
            EXPECT_EQ(a.included[d], b.included[d]) << d;
            EXPECT_EQ(a.values[d], b.values[d]) << d;
        }
    }
    // The fixed start stays the type's even with the calculation's own start.
    ProfileRun own;
    TouWindow(own, PC_TM_FIXED, {0, true});
    own.engine.set_profile_tou_times({0.5, false}, {1.0, true});
    ProfileRun fixedStart;
    TouWindow(fixedStart, PC_TM_PARAM_FIXED, {0, true});
    fixedStart.engine.set_profile_tou_times({1.0 / 3, false}, {1.0, true});
    ASSERT_EQ(own.Calculate(first, end), com::S_OK);
    ASSERT_EQ(fixedStart.Calculate(first, end), com::S_OK);
    EXPECT_EQ(Figures(own.engine).included, Figures(fixedStart.engine).included);
}

TEST(FixedTimeOfUse, TheWindowOfEachModeAndNullCombination) {
    const NullableDouble none{0, true};
    const struct {
        int mode;
        NullableDouble paramStart, paramEnd, fixedStart, fixedEnd;
        int startSec, endSec;
    } cases[] = {
        {PC_TM_FIXED, none, none, {0.25, false}, none, 21600, 86400},
        {PC_TM_FIXED, {0.5, false}, {0.75, false}, {0.25, false}, none, 21600, 64800},
        {PC_TM_FIXED, {0.5, false}, {0.75, false}, none, {0.625, false}, 43200, 54000},
        {PC_TM_FIXED, {0.5, false}, none, {0.25, false}, {0.625, false}, 21600, 54000},
        {PC_TM_PARAM_FIXED, {0.5, false}, none, {0.25, false}, {0.625, false}, 43200, 54000},
        {PC_TM_PARAM_FIXED, none, none, none, none, 0, 86400},
    };
    for (const auto& c : cases) {
        ProfileCalcDay day;
        day.set_tou(c.paramStart, c.paramEnd, c.fixedStart, c.fixedEnd, c.mode);
        EXPECT_EQ(day.tou_start_sec, c.startSec) << &c - cases;
        EXPECT_EQ(day.tou_end_sec, c.endSec) << &c - cases;
    }
}

// What the provider was asked, and its answer: true for the intervals of one date.
struct Provider {
    double date = 0;
    int calls = 0, length = 0;
    bool daylight = true;
    double firstEnd = 0;
    static bool Ask(void* context, double end, bool daylight, int length, double, std::uint32_t) {
        auto* self = static_cast<Provider*>(context);
        if (self->calls++ == 0) self->firstEnd = end;
        self->length = length;
        self->daylight = self->daylight && daylight;
        return end > self->date + HALF_SECOND && end < self->date + 1 + HALF_SECOND;
    }
};

bool Listed(const CalculateDaysEngine& e, int day, double date) {
    for (int list = 0; list < 3; ++list) {
        const std::vector<double>* dates = e.profile_day_list(list, day, 0);
        if (dates && std::find(dates->begin(), dates->end(), date) != dates->end()) return true;
    }
    return false;
}

const DayResult* ResultOn(const CalculateDaysEngine& e, int day, double date) {
    for (int k = 0; k < e.get_num_day_results(day, 0); ++k)
        if (e.find_day_result(day, 0, k)->refdaydate == date) return e.find_day_result(day, 0, k);
    return nullptr;
}

TEST(ExclusionHook, AProviderThatAnswersTrueForADayDropsThatDayOnly) {
    const double first = Date(2023, 3, 8), end = Date(2023, 3, 9);
    const double dropped = Date(2023, 3, 3);  // a Friday among the ten weekdays before 03-08
    ProfileRun plain;
    ASSERT_EQ(plain.Calculate(first, end), com::S_OK) << plain.Messages();
    const ProfileFigures today = Figures(plain.engine);
    ASSERT_EQ(today.included[0].size(), 10u);
    ASSERT_NE(std::find(today.included[0].begin(), today.included[0].end(), dropped), today.included[0].end());

    const struct {
        int index;           // where the provider is registered; -1 none
        bool expectDropped;  // the day of `dropped` rejected as custom
    } cases[] = {{-1, false}, {0, true}, {1, false}};
    for (const auto& c : cases) {
        ProfileRun run;
        Provider provider;
        provider.date = dropped;
        if (c.index >= 0) run.engine.set_input_provider(c.index, &Provider::Ask, &provider);
        ASSERT_EQ(run.Calculate(first, end), com::S_OK) << run.Messages();
        const ProfileFigures got = Figures(run.engine);
        const DayResult* r = ResultOn(run.engine, 0, dropped);
        ASSERT_NE(r, nullptr) << c.index;
        if (!c.expectDropped) {
            EXPECT_EQ(got.values, today.values) << c.index;
            EXPECT_EQ(got.included, today.included) << c.index;
            EXPECT_EQ(r->decision, PC_RDD_INCLUDED) << c.index;
            EXPECT_EQ(provider.calls, 0) << c.index;
            continue;
        }
        EXPECT_EQ(r->decision, PC_RDD_EXCLUDE_CUSTOM);
        EXPECT_EQ(r->qualifieddatastatus, -1) << "not tested";
        EXPECT_FALSE(Listed(run.engine, 0, dropped)) << "in none of the three lists";
        // The next weekday back takes its place.
        ASSERT_EQ(got.included[0].size(), 10u);
        EXPECT_EQ(calctest::Sorted(got.included[0]), calctest::WeekdaysBefore(first, 10, {dropped}));
        EXPECT_NE(got.values, today.values);
        // Asked per interval with the interval's end, its length and the daylight flag (none at locale 0).
        EXPECT_GT(provider.calls, 96 * 9);
        EXPECT_EQ(provider.length, 900);
        EXPECT_FALSE(provider.daylight);
        EXPECT_NEAR(provider.firstEnd - std::floor(provider.firstEnd), 900 / 86400.0, 1e-9);
    }
}

// The flag the exclusion function gets: daylight time at the interval, by the day's kind.
TEST(ExclusionHook, EachIntervalIsAskedWithItsEndAndDaylightFlag) {
    struct Asked {
        std::vector<double> ends;
        std::vector<bool> daylight;
        static bool Record(void* context, int line, double end, bool daylight, int length, double, std::uint32_t) {
            auto* self = static_cast<Asked*>(context);
            EXPECT_EQ(line, 0);
            EXPECT_EQ(length, 900);
            self->ends.push_back(end);
            self->daylight.push_back(daylight);
            return false;
        }
    };
    const double date = Date(2023, 3, 12);
    std::vector<double> values(96, 1.0);
    std::vector<StatusCell> cells(96, StatusCell{0, true, false});
    const struct {
        int kind;
        double time, shift;
        int asked, firstDaylight, lastDaylight;  // [first, last) of the intervals asked with true
    } kinds[] = {{0, 0, 0, 96, 0, 0}, {1, 0, 0, 96, 0, 96}, {2, 2.0 / 24, 1.0 / 24, 92, 8, 92}, {3, 2.0 / 24, -1.0 / 24, 96, 0, 8}};
    for (const auto& k : kinds) {
        ProfileCalcDay day;
        day.lines.resize(1);
        day.ilensec = 900;
        day.exintvisc = DBOISC_MISSING;
        day.selmethod = PC_SM_HIGH_AVG_T;
        Asked asked;
        day.exclusion_hook = {&Asked::Record, &asked};
        ProfileInputView input;
        input.num_days = input.num_lines = 1;
        input.day_date = [&](int) { return date; };
        input.transition = [&](int, int& kind, double& time, double& shift) {
            kind = k.kind;
            time = k.time;
            shift = k.shift;
        };
        input.line_day = [&](int, int, ProfileInputLineDay& out) {
            out.values = values.data();
            out.status = cells.data();
            return true;
        };
        input.interval_length = [](int) { return 900; };
        input.accumulate = [](int) { return false; };
        ASSERT_TRUE(EvaluateReferenceDay(day, 0, input, 0, 0, [](int, const std::string&) {}));
        ASSERT_EQ(static_cast<int>(asked.ends.size()), k.asked) << k.kind;
        for (int n = 0; n < k.asked; ++n) {
            EXPECT_EQ(asked.daylight[static_cast<std::size_t>(n)], n >= k.firstDaylight && n < k.lastDaylight)
                << k.kind << " " << n;
        }
        // Ends of the intervals asked: after the skipped hour of a kind-2 day they move on by it.
        EXPECT_NEAR(asked.ends.front(), date + 900 / 86400.0, 1e-9);
        EXPECT_NEAR(asked.ends.back(), date + 1, 1e-9);
        EXPECT_EQ(day.lines[0].candidates.size(), 1u) << "nobody dropped the day";
    }
}

TEST(ExclusionHook, TheForwardingFunctionAsksTheEnginesProviders) {
    CalculateDaysEngine e(nullptr, nullptr, DBO_CALC_PROFILE, 202, nullptr, nullptr);
    EXPECT_FALSE(e.call_input_provider(0, 45000, false, 900, 1.0, 0)) << "no providers";
    EXPECT_FALSE(intervals::InputProviderThunk(&e, 0, 45000, false, 900, 1.0, 0));
    EXPECT_FALSE(intervals::InputProviderThunk(nullptr, 0, 45000, false, 900, 1.0, 0));
    Provider p;
    p.date = 45000;
    e.set_input_provider(2, &Provider::Ask, &p);
    EXPECT_FALSE(e.call_input_provider(1, 45000.5, false, 900, 1.0, 0)) << "index 1 has none";
    EXPECT_FALSE(e.call_input_provider(-1, 45000.5, false, 900, 1.0, 0));
    EXPECT_TRUE(intervals::InputProviderThunk(&e, 2, 45000.5, true, 900, 1.0, 0));
    EXPECT_FALSE(e.call_input_provider(2, 45002.5, false, 900, 1.0, 0));
    EXPECT_EQ(p.calls, 2);
    // Clear keeps the providers.
    e.clear(DBO_CALC_PROFILE);
    EXPECT_TRUE(e.call_input_provider(2, 45000.5, false, 900, 1.0, 0));
    // Every result day of a profile keeps the forwarding function with the engine.
    std::vector<ProfileCalcDay> days;
    ProfileDateSet holidays, curtail;
    std::vector<ProfileOverrideRow> overrides;
    e.profile_type_id = 5;
    e.profile_tables.profile_type = [](int, ProfileTypeParameters& out) {
        out.ilensec = 900;
        return ProfileTypeRead::Read;
    };
    e.profile_tables.overrides = [](int, std::vector<ProfileOverrideRow>&) { return true; };
    ASSERT_EQ(e.build_profile_days(days, 45000, 45002, holidays, curtail, nullptr, overrides), com::S_OK);
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(days[1].exclusion_hook.function, &intervals::InputProviderThunk);
    EXPECT_EQ(days[1].exclusion_hook.context, &e);
    EXPECT_TRUE(days[1].exclusion_hook(2, 45000.5, false, 900, 1.0, 0));
}

}  // namespace
