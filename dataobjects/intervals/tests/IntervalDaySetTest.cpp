/*
 * These tests drive a set of day rows, each holding channel entries with values, pulses and status
 * arrays. Entries are made on demand through the create flag of the getters, and the pointers
 * handed out are then edited directly, while the set's own methods count, fill, convert and
 * re-divide the intervals. A channel's range, length and interval count have to be in place before
 * the array operations that depend on them. With spilling on, the arrays live in a stream of a
 * temporary file and have to be loaded, saved and released around each use. The last test cuts a
 * whole set to a time range and checks which rows and channels still take part.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dataobjects/intervals/IntervalDaySet.h"
#include "dataobjects/intervals/tests/TestDates.h"

namespace {

using intervals::ChannelEntry;
using intervals::ClipDaySetToRange;
using intervals::IntervalDaySet;
using intervals::kHalfSecond;
using intervals::NullableDouble;
using intervalstest::Date;

// Sets the range and the length but neither intervalCount nor the arrays, which a test adds
// itself. The entry belongs to the set, so the pointer is good only while the set lives.
ChannelEntry* GmtChannel(IntervalDaySet& set, int row, int chan, double start, double end, int length) {
    ChannelEntry* c = set.get_channel(row, chan, true);
    c->gmtStart = start;
    c->gmtEnd = end;
    c->intervallength.Set(length);
    return c;
}

TEST(IntervalDaySet, TemplatesAndMissingEntries) {
    IntervalDaySet set;
    EXPECT_EQ(set.get_day_count(), 0);
    // Row -1 and its channel -1 are the templates: they exist in an empty set, even with the
    // create flag off.
    ASSERT_NE(set.get_day(-1, false), nullptr);
    ASSERT_NE(set.get_channel(-1, -1, false), nullptr);
    EXPECT_EQ(set.get_channel(-1, 2, false), nullptr) << "the template row has no channel 2";
    EXPECT_EQ(set.get_day(0, false), nullptr);
    EXPECT_EQ(set.get_channel(0, 0, false), nullptr);
    // Numbers below the template row are refused even with the create flag on.
    EXPECT_EQ(set.get_day(-2, true), nullptr);
    // Defaults of a new entry, nullable fields null.
    const ChannelEntry* t = set.get_channel(-1, -1, false);
    // The null flag and the value are separate: the multiplier reads 1.0 and is still null, so a
    // reader has to test the flag and not the number.
    EXPECT_TRUE(t->pulsemult.null);
    EXPECT_EQ(t->pulsemult.value, 1.0);
    EXPECT_EQ(t->flow.value, 'D');
    EXPECT_EQ(t->commodity.value, 'E');
    EXPECT_EQ(t->intervallength.value, -1);
    EXPECT_EQ(t->localStartDst, -1);

    // Asking for row 2, channel 1 makes rows 0 to 2, and in row 2 the channels 0 and 1. Rows 0 and
    // 1 get no channels.
    set.get_channel(2, 1, true);
    EXPECT_EQ(set.get_day_count(), 3) << "the rows below it are made too";
    EXPECT_EQ(set.get_channel_count(2), 2);
    EXPECT_EQ(set.get_channel_count(0), 0);
    EXPECT_EQ(set.get_channel_count(7), 0);
    // Missing rows answer their fixed defaults.
    EXPECT_EQ(set.get_day_timezone(9).value, -1);
    // The defaults differ by field: a missing row's time zone is null, but its recorder is a plain
    // 0. A recorder that is not null therefore does not prove that the row exists.
    EXPECT_TRUE(set.get_day_timezone(9).null);
    EXPECT_EQ(set.get_day_recorder(9).value, 0);
    EXPECT_FALSE(set.get_day_recorder(9).null);
    EXPECT_FALSE(set.get_day_state(9).null);
    // The setter creates what it needs: the count goes from 3 to 5 and row 4 gets its channel 0.
    set.set_channel_cut_ref(4, 0, 17, false);
    EXPECT_EQ(set.get_day_count(), 5);
    EXPECT_EQ(set.get_channel(4, 0, false)->cutRef.value, 17);
    // The last argument makes the reference null, whatever number comes with it.
    set.set_day_cut_ref(1, 0, true);
    EXPECT_TRUE(set.get_day(1, false)->cutRef.null);
}

// An entry stays where it is while the set grows around it.
TEST(IntervalDaySet, EntriesStayPutWhileTheSetGrows) {
    IntervalDaySet set;
    intervals::DayEntry* day = set.get_day(0, true);
    ChannelEntry* chan = set.get_channel(0, 0, true);
    chan->values = {1.5, 2.5};
    for (int r = 1; r < 5000; ++r) {
        // Each call makes a row with channels 0 to 3, while the next line grows row 0 to 64
        // channels, so both levels grow many times under the held pointers.
        set.get_channel(r, 3, true);
        set.get_channel(0, r % 64, true);
    }
    EXPECT_EQ(set.get_day(0, false), day);
    EXPECT_EQ(set.get_channel(0, 0, false), chan);
    // Writing through the old pointers and reading through the set shows that they still reach the
    // live entries. The other tests rely on this when they keep a ChannelEntry pointer across
    // calls.
    day->texts[0] = "R-1";
    chan->values.push_back(3.5);
    EXPECT_EQ(set.get_day(0, false)->texts[0], "R-1");
    EXPECT_EQ(set.get_channel(0, 0, false)->values, (std::vector<double>{1.5, 2.5, 3.5}));
}

TEST(IntervalDaySet, IntervalCounts) {
    struct Case {
        const char* what;
        double start, end;
        int length;
        bool ok;
        int count;
    };
    const double day = Date(2005, 6, 1);
    // Dates are in days, so a second is 1/86400. A full day at 900 s gives 86400 / 900 = 96. At
    // 0.4 s short the quotient is 95.9996 and must still count 96, so plain truncation would break
    // it. An end before the start is forgiven at 0.4 s, as a count of 0, but not at 0.6 s.
    const Case kCases[] = {
        {"a day of 900 s", day, day + 1, 900, true, 96},
        {"a day of 300 s", day, day + 1, 300, true, 288},
        {"a day of an hour", day, day + 1, 3600, true, 24},
        {"0.4 s short of the day", day, day + 1 - 0.4 / 86400, 900, true, 96},
        {"end 0.4 s before start", day, day - 0.4 / 86400, 900, true, 0},
        {"end 0.6 s before start", day, day - 0.6 / 86400, 900, false, 0},
        {"no length", day, day + 1, -1, false, 0},
        {"a length of 0", day, day + 1, 0, false, 0},
        {"no start", 0, day + 1, 900, false, 0},
    };
    for (const Case& c : kCases) {
        IntervalDaySet set;
        ChannelEntry* ch = set.get_channel(0, 0, true);
        ch->gmtStart = c.start;
        ch->gmtEnd = c.end;
        // A length of -1 in the table leaves the field null, whereas 0 is really set. The two are
        // separate cases and both must fail.
        if (c.length != -1) ch->intervallength.Set(c.length);
        // A count no case expects, so a call that reports success without writing the result is
        // caught.
        ch->intervalCount = -7;
        EXPECT_EQ(set.compute_interval_count(0, 0, false, 0), c.ok) << c.what;
        // What a failed call leaves in intervalCount is not checked, so callers should not read
        // it.
        if (c.ok) {
            EXPECT_EQ(ch->intervalCount, c.count) << c.what;
        }
    }
}

// Local ranges end in standard time: the spring day has 23 hours, the
// autumn day 25.
TEST(IntervalDaySet, LocalCountsOverDaylightSavingDays) {
    struct Case {
        double start;
        int startState;
        double end;
        int endState;
        int zone;
        bool ok;
        int count;
    };
    // A state of -1 is worked out from the zone. The spring day then has 23 * 4 = 92 quarter hours
    // and the autumn day 25 * 4 = 100. With zone -1 there is nothing to work it out from: two
    // given states still count a plain 96, but an open end state fails.
    const Case kCases[] = {
        {Date(2005, 4, 3), 0, Date(2005, 4, 4), -1, 0, true, 92},
        {Date(2005, 10, 30), 1, Date(2005, 10, 31), -1, 0, true, 100},
        {Date(2007, 3, 11), -1, Date(2007, 3, 12), -1, 0, true, 92},
        {Date(2005, 6, 1), -1, Date(2005, 6, 2), -1, 0, true, 96},
        {Date(2005, 4, 3), 0, Date(2005, 4, 4), 0, -1, true, 96},
        {Date(2005, 4, 3), 0, Date(2005, 4, 4), -1, -1, false, 0},
        {0, 0, Date(2005, 4, 4), 0, 0, false, 0},
    };
    for (const Case& c : kCases) {
        IntervalDaySet set;
        ChannelEntry* ch = set.get_channel(0, 0, true);
        ch->localStart = c.start;
        ch->localStartDst = c.startState;
        ch->localEnd = c.end;
        ch->localEndDst = c.endState;
        ch->intervallength.Set(900);
        EXPECT_EQ(set.compute_interval_count(0, 0, true, c.zone), c.ok) << c.start;
        if (c.ok) {
            EXPECT_EQ(ch->intervalCount, c.count) << c.start;
        }
        // The channel's own dates are left as they were.
        EXPECT_EQ(ch->localEndDst, c.endState);
    }
}

TEST(IntervalDaySet, FillReplacesOrPads) {
    IntervalDaySet set;
    ChannelEntry* c = set.get_channel(0, 0, true);
    // The fill takes its size from intervalCount, so that has to be set first.
    c->intervalCount = 3;
    ASSERT_TRUE(set.fill_channel(0, 0, 0, 0, 64, false));
    EXPECT_EQ(c->status, (std::vector<int32_t>{64, 64, 64}));
    // This marks the old data: the padded fill below must keep the 9 and the two zeros and add
    // just the two intervals that are lacking.
    c->values[0] = 9;
    c->intervalCount = 5;
    ASSERT_TRUE(set.fill_channel(0, 0, 1, 2, 0, true));
    EXPECT_EQ(c->values, (std::vector<double>{9, 0, 0, 1, 1}));
    EXPECT_EQ(c->pulses, (std::vector<int32_t>{0, 0, 0, 2, 2}));
    // A negative count is refused, not taken as an empty channel.
    c->intervalCount = -1;
    EXPECT_FALSE(set.fill_channel(0, 0, 0, 0, 0, false));
    set.clear_channel(0, 0);
    EXPECT_TRUE(c->values.empty() && c->pulses.empty() && c->status.empty());
    EXPECT_FALSE(set.fill_channel(3, 0, 0, 0, 0, false)) << "no such channel";
}

TEST(IntervalDaySet, PulsesAndValues) {
    IntervalDaySet set;
    ChannelEntry* c = set.get_channel(0, 0, true);
    c->values = {0.5, 0.5, 0.5, 0.5};
    EXPECT_FALSE(set.convert_channel(0, 0, true)) << "a null multiplier";
    c->pulsemult.Set(1);
    ASSERT_TRUE(set.convert_channel(0, 0, true));
    // With a multiplier of 1, the first 0.5 gives 0 pulses and carries 0.5, and the second makes
    // 1.0 and gives 1. The total of 2 matches the sum of the values, where cutting each one alone
    // would give 0.
    EXPECT_EQ(c->pulses, (std::vector<int32_t>{0, 1, 0, 1})) << "the carry keeps the remainder";

    // Zero is refused like null, since making pulses divides by the multiplier.
    c->pulsemult.Set(0);
    EXPECT_FALSE(set.convert_channel(0, 0, true));
    c->pulsemult.Set(2);
    c->pulseoffset.Set(0.25);
    c->pulses = {1, 2, 3, 4};
    // A part of the range only, and the offset added one way.
    ASSERT_TRUE(set.convert_pulses(0, 0, false, NullableDouble::Null(0), 1, false, 3, false));
    // The null multiplier falls back on the channel's own 2, and the end bound is exclusive. Index
    // 1 becomes 2 * 2 + 0.25 = 4.25 and index 2 becomes 3 * 2 + 0.25 = 6.25, while 0 and 3 keep
    // their 0.5.
    EXPECT_EQ(c->values, (std::vector<double>{0.5, 4.25, 6.25, 0.5}));
    // A multiplier that is given replaces the channel's own: 1 * 10 + 0.25 = 10.25. Bounds of -5
    // and 99 are cut to the four intervals there are.
    ASSERT_TRUE(set.convert_pulses(0, 0, false, NullableDouble(10), -5, false, 99, false));
    EXPECT_EQ(c->values, (std::vector<double>{10.25, 20.25, 30.25, 40.25}));
    c->values = {4, 4, 3};
    // The flags after the two bounds are set, and the end of 0 is then not taken as a limit. The
    // offset is left out in this direction: 4 / 2 = 2, and 3 / 2 = 1.5 gives 1.
    ASSERT_TRUE(set.convert_pulses(0, 0, true, NullableDouble::Null(0), 0, true, 0, true));
    EXPECT_EQ(c->pulses, (std::vector<int32_t>{2, 2, 1, 4})) << "the fourth was outside the values";

    ChannelEntry* other = set.get_channel(1, 0, true);
    other->values = {1};
    EXPECT_FALSE(set.convert_all(true)) << "one channel without a multiplier";
    other->pulsemult.Set(1);
    EXPECT_TRUE(set.compute_all_pulses());
    EXPECT_EQ(other->pulses, (std::vector<int32_t>{1}));
}

TEST(IntervalDaySet, IntervalLengthChanges) {
    const double day = Date(2005, 6, 1);
    struct Case {
        const char* what;
        int from, to;
        int unit;  // 1 kWh summed, 2 kW averaged
        std::vector<double> values;
        std::vector<int32_t> status;
        std::vector<double> wantValues;
        std::vector<int32_t> wantStatus;
    };
    // The unit decides the rule. Splitting a sum shares it out (3 becomes 1, 1, 1), while an
    // average is repeated. Merging adds 1 + 2 + 3 = 6 or averages them to 2. Statuses 1, 0 and 4
    // merge to 5, so no flag is lost.
    const Case kCases[] = {
        {"kWh 900 to 300 divides", 900, 300, 1, {3, 6}, {0, 64}, {1, 1, 1, 2, 2, 2}, {0, 0, 0, 64, 64, 64}},
        {"kW 900 to 300 copies", 900, 300, 2, {3, 6}, {0, 0}, {3, 3, 3, 6, 6, 6}, {0, 0, 0, 0, 0, 0}},
        {"kWh 300 to 900 sums", 300, 900, 1, {1, 2, 3, 4, 5, 6}, {1, 0, 4, 0, 0, 0}, {6, 15}, {5, 0}},
        {"kW 300 to 900 averages", 300, 900, 2, {1, 2, 3, 4, 5, 6}, {0, 0, 0, 0, 0, 0}, {2, 5}, {0, 0}},
    };
    for (const Case& c : kCases) {
        IntervalDaySet set;
        // The end is derived from the number of values, so range, length and arrays agree: 2
        // values at 900 s span 1800 s.
        ChannelEntry* ch = GmtChannel(set, 0, 0, day, day + c.values.size() * c.from / 86400.0, c.from);
        ch->uom.Set(c.unit);
        ch->intervalCount = static_cast<int32_t>(c.values.size());
        ch->values = c.values;
        ch->status = c.status;
        // Pulses are not carried over to the new length. Starting them at 5 shows that they are
        // reset to 0.
        ch->pulses.assign(c.values.size(), 5);
        bool changed = false;
        ASSERT_TRUE(set.change_interval_length(0, 0, c.to, false, 0, false, &changed)) << c.what;
        // The flag reports a moved range, not a new length, so it stays false without alignment.
        EXPECT_FALSE(changed) << c.what;
        EXPECT_EQ(ch->intervallength.value, c.to);
        EXPECT_FALSE(ch->intervallength.null);
        EXPECT_EQ(ch->intervalCount, static_cast<int32_t>(c.wantValues.size())) << c.what;
        EXPECT_EQ(ch->values, c.wantValues) << c.what;
        EXPECT_EQ(ch->status, c.wantStatus) << c.what;
        EXPECT_EQ(ch->pulses, std::vector<int32_t>(c.wantValues.size(), 0)) << c.what;
    }

    // The same length does nothing; counts that are no multiples fail but
    // still replace the arrays.
    IntervalDaySet set;
    ChannelEntry* ch = GmtChannel(set, 0, 0, day, day + 2 * 900 / 86400.0, 900);
    ch->intervalCount = 2;
    ch->values = {1, 2};
    EXPECT_TRUE(set.change_interval_length(0, 0, 900, false, 0, false, nullptr));
    EXPECT_EQ(ch->values, (std::vector<double>{1, 2}));
    // The range of 1800 s does divide into 3 intervals of 600 s, but 900 is no multiple of 600.
    // Since the old values are gone after this failure, a caller who needs them has to copy them
    // first.
    EXPECT_FALSE(set.change_interval_length(0, 0, 600, false, 0, false, nullptr));
    EXPECT_EQ(ch->intervalCount, 3);
    EXPECT_EQ(ch->values, (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(ch->status, (std::vector<int32_t>{64, 64, 64}));

    // Intervals past the end of the arrays merge as missing.
    IntervalDaySet shortSet;
    ChannelEntry* cut = GmtChannel(shortSet, 0, 0, day, day + 2 * 900 / 86400.0, 900);
    cut->uom.Set(1);
    cut->intervalCount = 2;
    cut->values = {3};
    cut->status = {0};
    ASSERT_TRUE(shortSet.change_interval_length(0, 0, 300, false, 0, false, nullptr));
    EXPECT_EQ(cut->values, (std::vector<double>{1, 1, 1, 0, 0, 0}));
    EXPECT_EQ(cut->status, (std::vector<int32_t>{0, 0, 0, 64, 64, 64}));
}

// Aligning to an hour: the part of an hour before the start is filled with
// missing intervals, the part after the last whole hour is cut.
TEST(IntervalDaySet, AlignedLengthChange) {
    const double day = Date(2005, 6, 1);
    IntervalDaySet set;
    // 00:30 to 02:15 at 900 s: 7 intervals.
    ChannelEntry* ch = GmtChannel(set, 0, 0, day + 0.5 / 24, day + 2.25 / 24, 900);
    ch->uom.Set(1);
    ch->intervalCount = 7;
    ch->values = {1, 1, 1, 1, 1, 1, 1};
    ch->status.assign(7, 0);
    bool changed = false;
    // The start moves back to 00:00 and the end to 02:00. The first hour has two real quarters, 1
    // + 1 = 2, and two filled ones that give it status 64. The second has four and status 0, and
    // the seventh value is dropped.
    ASSERT_TRUE(set.change_interval_length(0, 0, 3600, false, 0, true, &changed));
    EXPECT_TRUE(changed);
    EXPECT_NEAR(ch->gmtStart, day, kHalfSecond);
    EXPECT_NEAR(ch->gmtEnd, day + 2.0 / 24, kHalfSecond);
    EXPECT_EQ(ch->intervalCount, 2);
    EXPECT_EQ(ch->values, (std::vector<double>{2, 4}));
    EXPECT_EQ(ch->status, (std::vector<int32_t>{64, 0}));
    EXPECT_FALSE(set.change_interval_length(0, 0, 900, true, 0, true, nullptr)) << "a local range cannot align";
}

// The spill file: a private file in the temporary folder, one stream a
// channel, gone with the set.
class SpillTest : public ::testing::Test {
protected:
    // The folder is found before TMPDIR is changed, so it lies in the usual temporary place. The
    // process id keeps parallel runs apart, and removing the folder first clears what an earlier
    // run with the same id left.
    void SetUp() override {
        const char* old = std::getenv("TMPDIR");
        if (old) oldTmp_ = old;
        hadTmp_ = old != nullptr;
        dir_ = std::filesystem::temp_directory_path() / ("kb_spill_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        ::setenv("TMPDIR", dir_.c_str(), 1);
    }
    // The variable belongs to the whole process, so later tests would see the change. One that was
    // not set before is removed, not set to an empty text.
    void TearDown() override {
        if (hadTmp_) ::setenv("TMPDIR", oldTmp_.c_str(), 1);
        else ::unsetenv("TMPDIR");
        std::filesystem::remove_all(dir_);
    }
    std::vector<std::string> Files() {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir_)) out.push_back(e.path().filename().string());
        return out;
    }
    std::filesystem::path dir_;
    std::string oldTmp_;
    bool hadTmp_ = false;
};

TEST_F(SpillTest, ArraysGoToAPrivateFileAndBack) {
    {
        // The inner block ends the set's life before the last check, which expects the folder to
        // be empty.
        IntervalDaySet set(true);
        EXPECT_TRUE(Files().empty()) << "no file before the first stream";
        ChannelEntry* c = set.get_channel(1, 2, true);
        c->intervalCount = 3;
        ASSERT_TRUE(set.fill_channel(1, 2, 0, 0, 64, false));
        EXPECT_TRUE(c->values.empty()) << "the fill goes to the stream";
        ASSERT_EQ(Files().size(), 1u);
        EXPECT_EQ(Files()[0].substr(0, 3), "ZQI");
        struct stat st {};
        ASSERT_EQ(::stat(set.SpillPath().c_str(), &st), 0);
        // The mask drops the file type bits. What is left must be read and write for the owner and
        // nothing for others.
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        // The last argument gives the direction: false loads the arrays from the stream, true
        // saves them to it.
        ASSERT_TRUE(set.sync_channel(1, 2, false));
        EXPECT_EQ(c->status, (std::vector<int32_t>{64, 64, 64}));
        c->values = {1.25, -2.5, 1e300};
        c->pulses = {7, -8, 9};
        c->status = {0, 4, 64};
        // Saving has to come before the release, which drops the arrays from memory and with them
        // any change not yet saved.
        ASSERT_TRUE(set.sync_channel(1, 2, true));
        set.release_channel(1, 2);
        EXPECT_TRUE(c->values.empty());
        // Capacity 0 shows that the memory itself is given back, which emptying a vector would not
        // do.
        EXPECT_EQ(c->values.capacity(), 0u);

        // Another channel between, then the first again.
        set.get_channel(0, 0, true)->intervalCount = 2;
        // Writing a second channel in between shows that its records do not disturb those of the
        // first.
        ASSERT_TRUE(set.fill_channel(0, 0, 3, 3, 0, false));
        ASSERT_TRUE(set.sync_channel(1, 2, false));
        EXPECT_EQ(c->values, (std::vector<double>{1.25, -2.5, 1e300}));
        EXPECT_EQ(c->pulses, (std::vector<int32_t>{7, -8, 9}));
        EXPECT_EQ(c->status, (std::vector<int32_t>{0, 4, 64}));
        set.release_channel(1, 2);

        // Padding appends only the records the stream lacks.
        c->intervalCount = 5;
        ASSERT_TRUE(set.fill_channel(1, 2, 0, 0, 64, true));
        ASSERT_TRUE(set.sync_channel(1, 2, false));
        // The stream held 3 records and the count is now 5, so two are added with value 0 and
        // status 64.
        EXPECT_EQ(c->values, (std::vector<double>{1.25, -2.5, 1e300, 0, 0}));
        EXPECT_EQ(c->status, (std::vector<int32_t>{0, 4, 64, 64, 64}));
        // Without pad the stream is written anew.
        ASSERT_TRUE(set.fill_channel(1, 2, 2, 0, 0, false));
        ASSERT_TRUE(set.sync_channel(1, 2, false));
        EXPECT_EQ(c->values, (std::vector<double>(5, 2)));
        // A count the stream does not hold fails the load.
        c->intervalCount = 6;
        // The stream holds 5 records, so whoever changes intervalCount has to fill the stream to
        // match before loading.
        EXPECT_FALSE(set.sync_channel(1, 2, false));

        // Conversions and length changes load and save the spilled channel.
        c->intervalCount = 5;
        c->pulsemult.Set(0.5);
        // Each value is 2, so 2 / 0.5 = 4 pulses. The result goes to the stream and the arrays are
        // released, which is why it is loaded again before the check.
        ASSERT_TRUE(set.convert_channel(1, 2, true));
        EXPECT_TRUE(c->pulses.empty()) << "released again";
        ASSERT_TRUE(set.sync_channel(1, 2, false));
        EXPECT_EQ(c->pulses, (std::vector<int32_t>(5, 4)));
        set.release_channel(1, 2);
        EXPECT_FALSE(set.open_stream(-1, -1, false)) << "the template spills nothing";
    }
    EXPECT_TRUE(Files().empty()) << "the set removes its file";
}

TEST_F(SpillTest, ASetWithoutSpillMakesNoFile) {
    IntervalDaySet set(false);
    set.get_channel(0, 0, true)->intervalCount = 4;
    ASSERT_TRUE(set.fill_channel(0, 0, 1, 1, 0, false));
    // Without spilling, the fill above works in memory, while opening or syncing a stream reports
    // false instead of quietly doing nothing.
    EXPECT_FALSE(set.open_stream(0, 0, true));
    EXPECT_FALSE(set.sync_channel(0, 0, true));
    EXPECT_TRUE(Files().empty());
}

}  // namespace

namespace {

// Local time five hours behind GMT, standard time only; zone 9 does not convert.
bool FixedOffset(double gmt, double* local, int32_t* dst, int32_t zone, bool) {
    // On failure the outputs are left unwritten, so a caller must not use them.
    if (zone == 9) return false;
    *local = gmt - 5.0 / 24;
    *dst = 0;
    return true;
}

TEST(ClipDaySetToRange, CutsChannelsToTheRangeOnTheirIntervals) {
    const double day = Date(2005, 6, 1);
    IntervalDaySet set;
    // Row 0: an hourly channel over the day and a 15-minute one over its first 6 hours.
    ChannelEntry* hourly = GmtChannel(set, 0, 0, day, day + 1, 3600);
    hourly->intervalCount = 24;
    // Each value is the number of its hour, so the values that remain show which hours were kept.
    for (int i = 0; i < 24; ++i) hourly->values.push_back(i);
    hourly->status.assign(24, 0);
    hourly->pulses.assign(24, 1);
    ChannelEntry* quarter = GmtChannel(set, 0, 1, day, day + 0.25, 900);
    quarter->intervalCount = 24;
    quarter->values.assign(24, 1);
    quarter->status.assign(24, 0);
    // Row 1: a channel wholly after the range; row 2: a zone that does not convert.
    GmtChannel(set, 1, 0, day + 2, day + 3, 3600)->intervalCount = 24;
    GmtChannel(set, 2, 0, day, day + 1, 3600)->intervalCount = 24;
    set.get_day(2, false)->timeZone.Set(9);
    // Row 3 is excluded already and left alone.
    GmtChannel(set, 3, 0, day, day + 1, 3600)->intervalCount = 24;
    set.get_day(3, false)->state.Set(-2);

    // 02:30 to 10:00: from the first whole hour after 02:30.
    EXPECT_FALSE(ClipDaySetToRange(set, day + 2.5 / 24, day + 10.0 / 24, &FixedOffset));
    // The call returned false although this row was clipped, so false does not mean that nothing
    // was done. The start of 02:30 falls inside an hour and moves up to 03:00, which leaves 7
    // hours up to 10:00.
    EXPECT_EQ(hourly->intervalCount, 7);
    EXPECT_EQ(hourly->values, (std::vector<double>{3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(hourly->pulses.size(), 7u);
    EXPECT_NEAR(hourly->gmtStart, day + 3.0 / 24, 1e-9);
    EXPECT_NEAR(hourly->gmtEnd, day + 10.0 / 24, 1e-9);
    // 03:00 less five hours is 22:00 of the day before, hence the minus 2 hours.
    EXPECT_NEAR(hourly->localStart, day - 2.0 / 24, 1e-9);
    EXPECT_EQ(hourly->localStartDst, 0);
    // 02:30 to 06:00 of the quarter-hour channel.
    EXPECT_EQ(quarter->intervalCount, 14);
    // 02:30 is already a quarter-hour boundary, so the start does not move. The channel's own end
    // of 06:00 comes before the range's, which gives 3.5 * 4 = 14 intervals.
    EXPECT_NEAR(quarter->gmtStart, day + 2.5 / 24, 1e-9);
    const intervals::DayEntry* row = set.get_day(0, false);
    // The row spans its kept channels: the earliest start comes from the quarter-hour one, the
    // latest end from the hourly one.
    EXPECT_NEAR(row->gmtStart, day + 2.5 / 24, 1e-9);
    EXPECT_NEAR(row->gmtEnd, day + 10.0 / 24, 1e-9);
    EXPECT_NEAR(row->localEnd, day + 5.0 / 24, 1e-9);
    EXPECT_TRUE(intervals::TakesPart(set.get_day_state(0)));

    EXPECT_EQ(set.get_channel(1, 0, false)->state.value, -1);
    EXPECT_EQ(set.get_day_state(1).value, -1) << "no channel kept";
    // A failed conversion excludes the channel, and its row with it, even though its GMT range
    // overlaps the one asked for.
    EXPECT_EQ(set.get_channel(2, 0, false)->state.value, -1);
    EXPECT_EQ(set.get_day_state(2).value, -1);
    // An excluded row keeps its count of 24 and its own state of -2, which is not overwritten with
    // -1.
    EXPECT_EQ(set.get_channel(3, 0, false)->intervalCount, 24);
    EXPECT_EQ(set.get_day_state(3).value, -2);
}

}  // namespace
