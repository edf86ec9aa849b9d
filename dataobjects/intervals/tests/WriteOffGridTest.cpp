// Rows another program stored on its own layout (24 intervals from 04:00 GMT,
// as a store in a zone 4 hours behind GMT keeps them) rewritten over a range:
// every interval outside the range reads back as it was, and each interval is
// held by one row only.
#include <cmath>
#include <map>

#include "dataobjects/intervals/tests/WriteIntervalsFixture.h"
#include "dataobjects/intervals/tests/TestDates.h"

namespace {

using namespace intervals;
using namespace intervalstest;

using intervalstest::kHour;

class WriteOffGrid : public WriteFixture {
protected:
    void SetUp() override {
        WriteFixture::SetUp();
        c_->Execute(IntervalDataDdl());
        c_->Execute(kRecorderChanDdl);
    }
    // Rows of 24 intervals of `length` seconds from `first`, one every 24
    // intervals, up to `last`; each interval's value is its hour count from
    // `base` times 100 plus its minute.
    void Seed(double first, double last, int length, double base) {
        std::string insert = "insert into intervaldata (rid, logicalchan, gmt, numint";
        for (int i = 1; i <= 24; ++i) insert += ", value" + std::to_string(i) + ", status" + std::to_string(i);
        insert += ") values (7, 1, ?, 24";
        for (int i = 0; i < 24; ++i) insert += ", ?, 0";
        insert += ")";
        for (double g = first; g < last + 1e-6; g += 24.0 * length / 86400) {
            std::vector<Variant> args{Variant::Date(g)};
            for (int i = 0; i < 24; ++i) args.push_back(Variant(Original(g + i * length / 86400.0, base)));
            c_->Execute(insert, args);
        }
    }
    static double Original(double t, double base) {
        const long long minutes = std::llround((t - base) * 1440);
        return static_cast<double>(minutes / 60 * 100 + minutes % 60);
    }
    // Recorder 7 channel 1 edited from `from` to `to`: interval i gets -1 - i.
    static void Edit(IntervalDaySet& set, double from, double to, int length) {
        const int count = static_cast<int>(std::lround((to - from) * 86400 / length));
        set.get_day(0, true)->rid.Set(7);
        ChannelEntry* c = set.get_channel(0, 0, true);
        c->logicalchan.Set(1);
        c->intervallength.Set(length);
        c->uom.Set(5);
        c->gmtStart = from;
        c->gmtEnd = to;
        c->intervalCount = count;
        c->values.assign(static_cast<size_t>(count), 0);
        c->status.assign(static_cast<size_t>(count), 0);
        c->pulses.assign(static_cast<size_t>(count), 0);
        for (int i = 0; i < count; ++i) c->values[static_cast<size_t>(i)] = -1 - i;
    }
    // The stored intervals by second from `base`; an interval held by two rows counts in `twice`.
    std::map<long long, double> Stored(int length, double base, int& twice) {
        dao::Database& d = db_->Sql();
        std::string cols = "select gmt, numint";
        for (int i = 1; i <= 24; ++i) cols += ", value" + std::to_string(i);
        dao::Recordset r = d.OpenRecordset(cols + " from intervaldata where rid = 7 and logicalchan = 1");
        std::map<long long, double> out;
        twice = 0;
        for (; !r.IsEOF(); r.MoveNext()) {
            double g = 0;
            DateOfValue(r.Field(0), g);
            const int n = std::min(24, r.Field(1).ToInt32());
            for (int i = 0; i < n; ++i) {
                const long long at = std::llround((g - base) * 86400) + static_cast<long long>(i) * length;
                if (!out.emplace(at, r.Field(2 + i).ToDouble()).second) ++twice;
            }
        }
        return out;
    }
};

TEST_P(WriteOffGrid, IntervalsOutsideTheWrittenRangeStayAsTheyWere) {
    struct Case {
        const char* name;
        int length;
    };
    const double base = Date(2007, 2, 27);
    for (const Case& k : {Case{"rows of 24 hours", 3600}, Case{"rows of 6 hours", 900}}) {
        SCOPED_TRACE(k.name);
        c_->Execute("delete from intervaldata");
        c_->Execute("delete from recorderchan");
        Seed(base + 4 * kHour, Date(2007, 3, 5), k.length, base);
        int twice = 0;
        const std::map<long long, double> before = Stored(k.length, base, twice);
        ASSERT_EQ(twice, 0);

        // One local day of the zone: 04:00 GMT to 04:00 GMT.
        const double from = Date(2007, 3, 1) + 4 * kHour, to = Date(2007, 3, 2) + 4 * kHour;
        // Written twice: the second write meets the rows the first one left.
        for (int pass = 0; pass < 2; ++pass) {
            IntervalDaySet set;
            Edit(set, from, to, k.length);
            ASSERT_EQ(store_.writer.update_intervals(set, true, true, true, 99), com::S_OK) << pass << AllLogged();
        }

        const std::map<long long, double> after = Stored(k.length, base, twice);
        EXPECT_EQ(twice, 0);
        const long long a = std::llround((from - base) * 86400), b = std::llround((to - base) * 86400);
        int lost = 0, changed = 0, wrong = 0;
        for (const auto& [at, value] : before) {
            const auto found = after.find(at);
            if (found == after.end()) {
                ++lost;
            } else if (at >= a && at < b) {
                if (found->second != -1 - static_cast<double>((at - a) / k.length)) ++wrong;
            } else if (found->second != value) {
                ++changed;
            }
        }
        EXPECT_EQ(lost, 0);
        EXPECT_EQ(changed, 0);
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(after.size(), before.size());
    }
}

TEST_P(WriteOffGrid, RowsThatDoNotLineUpWithTheNewRowsFailTheWriteAndStayAsTheyWere) {
    // 900 s intervals from 04:05: none begins on a quarter hour of the new rows.
    const double base = Date(2007, 2, 27);
    Seed(base + 4 * kHour + 5.0 / 1440, Date(2007, 3, 5), 900, base);
    int twice = 0;
    const std::map<long long, double> before = Stored(900, base, twice);
    IntervalDaySet set;
    Edit(set, Date(2007, 3, 1) + 4 * kHour + 5.0 / 1440, Date(2007, 3, 2) + 4 * kHour + 5.0 / 1440, 900);
    EXPECT_NE(store_.writer.update_intervals(set, true, true, true, 99), com::S_OK);
    EXPECT_TRUE(Logged("The stored intervals of recorder 7 channel 1 do not line up with the rows that replace them"))
        << AllLogged();
    EXPECT_EQ(Stored(900, base, twice), before);
    EXPECT_EQ(twice, 0);
}

KB_WRITE_BACKENDS(WriteOffGrid);

}  // namespace
