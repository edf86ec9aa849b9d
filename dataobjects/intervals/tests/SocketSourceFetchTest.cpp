// A recorder read both as itself and as the source of the meter socket it
// left: its rows reach its own result row and the sink row, however the
// fetch cuts its batches.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dataobjects/intervals/DataQuery.h"
#include "dataobjects/intervals/IntervalDataStore.h"
#include "dataobjects/intervals/tests/FetchFixture.h"
#include "dataobjects/intervals/tests/PlanFixture.h"

namespace {

using intervals::DataQuery;
using intervalstest::Date;
using intervalstest::SeededValue;

// Intervals of a channel that hold data, and those that hold the seeded value
// of the channel's own time (recorder 200's rows run on into 201's).
struct Counted {
    size_t size = 0;
    int present = 0, seeded = 0;
};

Counted Count(const intervals::ChannelEntry& c, double seedStart) {
    Counted n;
    n.size = c.values.size();
    const int offset = static_cast<int>(std::lround((c.gmtStart - seedStart) * 96));
    for (size_t i = 0; i < c.values.size(); ++i) {
        if (c.status[i] & 64) continue;
        ++n.present;
        if (c.values[i] == SeededValue(1, offset + static_cast<int>(i))) ++n.seeded;
    }
    return n;
}

struct SocketCase {
    const char* name;
    double start, end;
    int32_t mostRowsPerQuery;
    bool ownRow;  // recorder 200 asked for itself (mode 0) as well
    size_t size;
    int ownPresent, sinkPresent;
};

class SocketSourceFetch : public intervalstest::PlanFixture {
protected:
    void SetUp() override {
        PlanFixture::SetUp();
        intervalstest::CreateIntervalDataTable(c_.Get());
        // Zone 7 is GMT-7: local midnight of 5 March is 07:00 GMT. Recorder
        // 200 holds 5 to 10 March local, 201 (its successor) 10 to 15 March.
        intervalstest::SeedRows(c_.Get(), 200, 1, Date(2005, 3, 5, 7), 900, 96 * 5);
        intervalstest::SeedRows(c_.Get(), 201, 1, Date(2005, 3, 10, 7), 900, 96 * 5, 480);
    }
};

TEST_P(SocketSourceFetch, TheSourceRowsReachItsOwnRowAndTheSinkWhateverTheBatches) {
    const double seedStart = Date(2005, 3, 5, 7);
    const std::vector<SocketCase> cases = {
        {"default batches", Date(2005, 3, 6), Date(2005, 3, 14), 10000, true, 768, 384, 768},
        {"one channel a batch", Date(2005, 3, 6), Date(2005, 3, 14), 1, true, 768, 384, 768},
        {"from 1998", Date(1998, 1, 1), Date(2005, 3, 14), 10000, true, 252384, 480, 864},
        {"a pure socket source", Date(2005, 3, 6), Date(2005, 3, 14), 10000, false, 768, 0, 768},
        {"a pure socket source, one channel a batch", Date(2005, 3, 6), Date(2005, 3, 14), 1, false, 768, 0, 768},
    };
    for (const SocketCase& k : cases) {
        SCOPED_TRACE(k.name);
        store_.settings.mostRowsPerQuery = k.mostRowsPerQuery;
        std::vector<DataQuery> q(k.ownRow ? 2 : 1);
        DataQuery& own = q.front();
        own.kind = 0;
        own.id = 200;
        own.start = k.start;
        own.end = k.end;
        DataQuery& socket = q.back();
        socket.kind = 0;
        socket.id = 201;
        socket.start = k.start;
        socket.end = k.end;
        socket.mode = 1;
        socket.mode2 = 2;
        intervals::IntervalDaySet set;
        intervals::RequestedChannelSet channels;
        ASSERT_EQ(store_.fetcher.fetch_data_query(true, static_cast<int32_t>(q.size()), q.data(), &set, &channels,
                                                  false, nullptr),
                  com::S_OK);
        ASSERT_EQ(channels.count({200, 1}), 1u);
        ASSERT_EQ(channels.count({201, 1}), 1u);
        const intervals::RequestedChannel& source = channels.at({200, 1});
        ASSERT_EQ(source.cutResults.size(), k.ownRow ? 1u : 0u);
        if (k.ownRow) {
            const intervals::ResultChannel& r = source.cutResults.front();
            const Counted own = Count(*set.get_channel(r.row, r.channels.at(0), false), seedStart);
            EXPECT_EQ(own.size, k.size);
            EXPECT_EQ(own.present, k.ownPresent);
            EXPECT_EQ(own.seeded, k.ownPresent);
        }
        const intervals::ResultChannel& s = channels.at({201, 1}).cutResults.at(0);
        const Counted sink = Count(*set.get_channel(s.row, s.channels.at(0), false), seedStart);
        EXPECT_EQ(sink.size, k.size);
        EXPECT_EQ(sink.present, k.sinkPresent);
        EXPECT_EQ(sink.seeded, k.sinkPresent);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, SocketSourceFetch,
                         ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
                         [](const auto& info) { return testsupport::BackendName(info.param); });

}  // namespace
