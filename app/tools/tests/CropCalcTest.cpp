// The crop computations: picks, the crop of one profile and of a set.
#include <gtest/gtest.h>

#include "app/model/clsSourcePGE.h"
#include "app/tools/frmToolCropCalc.h"
#include "app/tools/tests/ToolsTestSupport.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/ScriptedPrompts.h"

using namespace toolstest;

namespace {
// Exercises the crop calculation without a dialog. A pick method turns one profile and its set
// into a start and an end time, CropLoadshape cuts a profile in place between two times, and
// CropSet runs either over a whole set and reports what changed, what was added and what failed.
// For hourly profiles built from T0, an expected time reads as T0 plus a zero-based sample index
// times H. Since a crop rewrites its argument, a test that needs the original values must build
// its profile again.
clsLoadshapeRef Six() { return Profile("A", T0, 3600, {1, 2, 3, 4, 5, 6}); }
}  // namespace

TEST(CropLoadshape, RangesTable) {
    struct Case {
        double start, end;
        std::vector<double> expect;
        double newStart;
        long error;
    };
    // Both bounds are inclusive: T0 + H to T0 + 3 * H keeps samples 2, 3 and 4. A range that
    // misses the data still leaves one sample, and only a start later than the end is an error.
    const Case cases[] = {
        {T0 - 5, T0 + 50, {1, 2, 3, 4, 5, 6}, T0, 0},
        {T0 - 5, T0 - 4, {1}, T0, 0},                 // wholly before: the first sample
        {T0 + 40, T0 + 50, {6}, T0 + 5 * H, 0},        // wholly after: the last sample
        {T0 + H, T0 + 3 * H, {2, 3, 4}, T0 + H, 0},
        {T0 + 1.5 * H, T0 + 3 * H, {3, 4}, T0 + 2 * H, 0},  // between samples: the kept sample's own time
        {T0 + 3 * H, T0 + H, {1, 2, 3, 4, 5, 6}, T0, crop::ErrZeroLength},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expect.size());
        // A fresh profile for each case, because the crop edits it in place.
        auto p = Six();
        EXPECT_EQ(testsupport::ErrorNumberOf([&] { crop::CropLoadshape(*p, c.start, c.end); }), c.error);
        // Checked after a failure too: the last case expects all six values and the old start, so
        // a refused crop must not have touched the profile.
        EXPECT_EQ(Values(*p), c.expect);
        EXPECT_NEAR(p->StartTime(), c.newStart, 1e-9);
    }
}

TEST(CropLoadshape, InactiveSamplesKeepValuesAndFlagsShifted) {
    auto p = Six();
    // -1 marks a sample inactive, here samples 3 and 5. Cropping to begin at sample 3 moves those
    // flags to positions 1 and 3, while the values 3 and 5 stay readable.
    p->CopyInactiveVectorIn({0, 0, -1, 0, -1, 0});
    crop::CropLoadshape(*p, T0 + 2 * H, T0 + 4 * H);
    EXPECT_EQ(Values(*p), (std::vector<double>{3, 4, 5}));
    EXPECT_TRUE(p->DataInactive(1));
    EXPECT_FALSE(p->DataInactive(2));
    EXPECT_TRUE(p->DataInactive(3));
}

TEST(CropPicks, MethodsTable) {
    // Sample 2 is missing and samples 1 and 8 are inactive, so the methods disagree about where
    // the data begins. Method 2 starts at sample 3 although its value is 0, whereas method 3
    // accepts the inactive zero in sample 1. The unknown method 99 takes the whole range.
    auto p = Profile("A", T0, 3600, {0, M, 0, 4, 0, 5, 0, 0});
    p->CopyInactiveVectorIn({-1, 0, 0, 0, 0, 0, 0, -1});
    const ProfileSet set = Keyed({p});
    struct Case {
        int32_t method;
        double start, end;
    };
    const Case cases[] = {
        {0, T0, T0 + 7 * H},
        {1, T0 + H, T0 + 6 * H},      // first and last active sample
        {2, T0 + 2 * H, T0 + 6 * H},  // an inactive sample reads as missing
        {3, T0, T0 + 7 * H},          // missing and inactive read as non-zero
        {99, T0, T0 + 7 * H},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        EXPECT_NEAR(crop::PickStartTime(*p, set, c.method), c.start, 1e-9);
        EXPECT_NEAR(crop::PickEndTime(*p, set, c.method), c.end, 1e-9);
    }
    // With a single non-zero sample both picks land on it, so start and end may be equal.
    auto zeros = Profile("Z", T0, 3600, {0, 0, 3, 0});
    EXPECT_NEAR(crop::PickStartTime(*zeros, set, 3), T0 + 2 * H, 1e-9);
    EXPECT_NEAR(crop::PickEndTime(*zeros, set, 3), T0 + 2 * H, 1e-9);
}

TEST(CropPicks, FullDaysWithPartialFirstAndLastDays) {
    // Hourly from Jan 10 13:00 to Jan 12 05:00, stamps at the end of intervals:
    // the only full day is Jan 11, 01:00 to 24:00.
    std::vector<double> v(41, 1.0);
    // The 41 samples split into 12 up to midnight, 24 for Jan 11 and 5 for Jan 12. The midnight
    // stamp closes the day before it, which is why the picked end is Jan 12 0:00.
    auto p = Profile("A", Day(2024, 1, 10, 13), 3600, v);
    const ProfileSet set = Keyed({p});
    EXPECT_NEAR(crop::PickStartTime(*p, set, 4), Day(2024, 1, 11, 1), 1e-9);
    EXPECT_NEAR(crop::PickEndTime(*p, set, 4), Day(2024, 1, 12, 0), 1e-9);
    // Both picks are evaluated as arguments, before the crop shortens the profile they read.
    crop::CropLoadshape(*p, crop::PickStartTime(*p, set, 4), crop::PickEndTime(*p, set, 4));
    EXPECT_EQ(p->NumPoints(true, true), 24);
    // No full day: the start falls after the end.
    auto q = Profile("B", Day(2024, 1, 10, 13), 3600, {1, 2, 3});
    const ProfileSet qs = Keyed({q});
    EXPECT_EQ(testsupport::ErrorNumberOf([&] {
                  crop::CropLoadshape(*q, crop::PickStartTime(*q, qs, 4), crop::PickEndTime(*q, qs, 4));
              }),
              crop::ErrZeroLength);
}

TEST(CropPicks, SetWideStartsAndEnds) {
    auto a = Profile("A", T0, 3600, {1, 2, 3, 4});
    // This profile runs from T0 + 2 * H to T0 + 5 * H, overlapping the first from T0 + 2 * H to T0
    // + 3 * H. Method 6 returns that overlap.
    auto b = Profile("B", T0 + 2 * H, 3600, {1, 2, 3, 4});
    const ProfileSet set = Keyed({a, b});
    // Method 5 compares days: both end on the same day, so the first profile's end.
    EXPECT_NEAR(crop::PickStartTime(*a, set, 5), T0, 1e-9);
    EXPECT_NEAR(crop::PickEndTime(*a, set, 5), T0 + 3 * H, 1e-9);
    // This sample lies on a later day than the other ends, so here method 5 does move on to it.
    auto c = Profile("C", T0 + 30 * H, 3600, {1});
    EXPECT_NEAR(crop::PickEndTime(*a, Keyed({a, b, c}), 5), T0 + 30 * H, 1e-9);
    EXPECT_NEAR(crop::PickStartTime(*a, set, 6), T0 + 2 * H, 1e-9);
    EXPECT_NEAR(crop::PickEndTime(*a, set, 6), T0 + 3 * H, 1e-9);
}

TEST(CropLoadshape, ADaylightSavingDay) {
    // Quarter hours over 10 March 2024 in New York, a day of 23 hours.
    std::vector<double> v(4 * 48, 1.0);
    // 192 quarter hours run past the end of the short day. The crop must keep 23 * 4 = 92 samples,
    // not the 96 of an ordinary day.
    auto p = Profile("A", Day(2024, 3, 9, 0, 15), 900, v);
    const ProfileSet set = Keyed({p});
    crop::CropLoadshape(*p, Day(2024, 3, 10, 0, 15), Day(2024, 3, 11));
    EXPECT_EQ(p->NumPoints(true, true), 92);
    EXPECT_NEAR(p->StartTime(), Day(2024, 3, 10, 0, 15), 1e-9);
}

TEST(CropLoadshape, DateRangeLabel) {
    auto p = Profile("A", Day(2024, 1, 10, 0, 15), 900, std::vector<double>(20, 1.0));
    // Both ends count: 1:00, 1:15, 1:30, 1:45 and 2:00 make 5 points.
    const std::string t = crop::DateRangeText(*p, Day(2024, 1, 10, 1), Day(2024, 1, 10, 2));
    EXPECT_NE(t.find(" (5 points)"), std::string::npos) << t;
}

TEST(CropSet, FailuresAreListedAndLeaveTheirProfileWhileLiveProfilesAreCopied) {
    auto a = Six();
    auto b = Profile("B", T0 + 10 * H, 3600, {1, 2, 3});
    auto live = Profile("C", T0, 3600, {7, 8, 9});
    live->Source(std::make_shared<clsSourcePGE>());
    const ProfileSet set = Keyed({a, b, live});
    auto out = crop::CropSet(set, 0, T0 + 12 * H, T0 + H, false);
    EXPECT_EQ(out.failed, 3);  // the end lies before the start in every profile
    EXPECT_EQ(Values(*a), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    EXPECT_NE(out.errors.find("Profile A -- Attempted to crop to zero length\r\n"), std::string::npos);
    EXPECT_EQ(out.lastSource, crop::ErrorSource);

    // The same set can be used again because the failed run changed nothing. The second profile
    // starts after this range, so it shrinks to its first sample and still counts as changed.
    out = crop::CropSet(set, 0, T0 + H, T0 + 2 * H, false);
    EXPECT_EQ(out.failed, 0);
    EXPECT_EQ(out.changed.Count(), 2);
    // The profile with a source is copied even though the last argument, which asks for new
    // profiles, is false. The copy carries no source.
    ASSERT_EQ(out.added.Count(), 1);
    EXPECT_EQ(Values(*live), (std::vector<double>{7, 8, 9}));  // never in place
    EXPECT_EQ(Values(*out.added.Item(1)), (std::vector<double>{8, 9}));
    EXPECT_FALSE(out.added.Item(1)->Source());
    EXPECT_EQ(Values(*a), (std::vector<double>{2, 3}));
}

TEST(CropSet, ASingleNewProfileIsNamedOrTheCropIsCancelled) {
    auto a = Six();
    const ProfileSet set = Keyed({a});
    ui::ScriptedPrompts prompts;
    // An empty title counts as cancelling, so nothing is added.
    prompts.answerInput("");
    auto out = crop::CropSet(set, 2, 0, 0, true);
    EXPECT_TRUE(out.cancelled);
    EXPECT_TRUE(out.added.Empty());
    prompts.answerInput("Cut");
    a->CopyInactiveVectorIn({-1, 0, 0, 0, 0, -1});
    // Method 1 skips the inactive samples 1 and 6, leaving 2 to 5. The zero times passed here are
    // not used, as the pick supplies both ends.
    out = crop::CropSet(set, 1, 0, 0, true);
    ASSERT_EQ(out.added.Count(), 1);
    EXPECT_EQ(out.added.Item(1)->Title1, "Cut");
    EXPECT_EQ(Values(*out.added.Item(1)), (std::vector<double>{2, 3, 4, 5}));  // the copy keeps the highlight
    EXPECT_EQ(Values(*a).size(), 6u);
}
