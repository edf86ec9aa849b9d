#pragma once
// The metering database the download benchmarks read (a customer, an
// account, four recorders of four channels with years of 15-minute rows, a
// virtual channel, perhaps a meter change), and the wizard's steps over it:
// the pages before the last (login, customers, trees) and the last (the
// download of some channels). Shared by the in-process benchmark and the
// probe that times the download in a process of its own.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/download/ZentraData.h"
#include "app/download/tests/ZentraSchema.h"
#include "app/model/clsLoadshape.h"
#include "app/model/clsSourceZentra.h"
#include "bench/IntervalDataBench.h"
#include "dataobjects/entities/tests/ChannelsFixture.h"

namespace zentrabench {

constexpr int kFirstYear = 2015;  // intervalbench::kStart
constexpr int kRecorders = 4, kChannels = 4;
constexpr int kVirtual = 5;
constexpr int kLeft = 5;  // the recorder that left R1's meter socket

inline std::string RecorderName(int r) {
    std::string s = std::to_string(r);
    s.insert(s.begin(), 'R');
    return s;
}

// Customer C1, account A1, recorders R1..R4 (rid 1..4) of four channels each
// in a zone at GMT without daylight time, years of rows from 2015 (two unless
// asked for more) for every channel;
// R1 has a fifth, virtual, channel: the sum of its channels 1 and 2. Over a
// meter change: R1 and R5 (of two channels), sharing a socket. With
// `singleMeters`: that many recorders R1, R2 ... of one channel each instead.
// The channel history table is there, as in the metering schema, without rows.
struct Database {
    tessor::testing::ChannelsFixture f;
    std::string file;
    explicit Database(testsupport::Backend backend, bool meterChange = false, int years = 2, int singleMeters = 0)
        : f(backend, {.version = 134}) {
        const int days = static_cast<int>(oledate::DateSerial(kFirstYear + years, 1, 1) - intervalbench::kStart);
        f.AddCustomerAccount(1, 10, "C1", "A1");
        std::vector<int> recorders = meterChange ? std::vector<int>{1, kLeft} : std::vector<int>{1, 2, 3, 4};
        if (singleMeters > 0) {
            recorders.clear();
            for (int r = 1; r <= singleMeters; ++r) recorders.push_back(r);
        }
        // The wizard names a channel by its place on the recorder: R1 keeps its four.
        auto channels = [singleMeters](int r) { return singleMeters > 0 ? 1 : r == kLeft ? 2 : kChannels; };
        for (const int r : recorders) {
            f.AddRecorder(r, 10, RecorderName(r));
            for (int c = 1; c <= channels(r); ++c) f.AddChannel(r, c, {.description = "Main"});
        }
        f.AddChannel(1, kVirtual, {.description = "Sum"});
        std::vector<int> storeYears;
        for (int y = kFirstYear; y < kFirstYear + years; ++y) storeYears.push_back(y);
        zentratest::AddStoreTables(f.Db(), storeYears);
        f.Db().Execute("create table channelhistory (chanhistid integer primary key, entitytype integer, eid1 "
                       "integer, eid2 smallint, eid3 integer, datestart timestamp, dateend timestamp, "
                       "intervallength integer)");
        f.Db().Execute("update recorderchan set is_virtual = 1, onthefly = 1 where rid = 1 and logicalchan = 5");
        f.Db().Execute("drop table VirtualChannel");
        f.Db().Execute("create table virtualchannel (rid integer, channel smallint, datestart timestamp, dateend "
                       "timestamp, expr varchar(255), onthefly integer, calctype integer, calcparam1 integer, "
                       "calcparam2 integer, calcparam3 integer, disabled integer)");
        f.Db().Execute("insert into virtualchannel (rid, channel, expr, onthefly) values (1, 5, '\"1\" + \"2\"', 1)");
        f.Db().Execute("update chans set firstdata = ?, lastdata = ?",
                       {Variant::Date(intervalbench::kStart + 900 / 86400.0),
                        Variant::Date(intervalbench::kStart + days - 900 / 86400.0)});
        if (meterChange)
            for (const char* sql : {"create table recordersocket (sid integer, rid integer, datestart timestamp, "
                                    "dateend timestamp)",
                                    "insert into recordersocket values (1, 5, null, '2016-01-01 00:00:00'), "
                                    "(1, 1, '2016-01-01 00:00:00', null)",
                                    "insert into configuration (name, majid, minid, cvalue) values ('calculate', 0, "
                                    "4, 'Yes')"})
                f.Db().Execute(sql);
        file = zentratest::FileOf(f.ConnectString());
        intervalbench::Session s(f.ConnectString());
        intervalbench::CreateIntervalDataTable(s);
        intervalbench::BulkInsert(s, [&](intervalbench::RowWriter& w) {
            for (const int r : recorders)
                for (int c = 1; c <= channels(r); ++c)
                    for (int32_t row = 0; row < days * 4; ++row)
                        w.row(r, c, intervalbench::kStart + row * 0.25,
                              [row](int i) { return (row * 24 + i) * 0.25; });
        });
    }
};

using ChannelList = std::vector<std::pair<int, int>>;

// The channels of a download of n: R1 channel 1, or every channel of R1..R4.
inline ChannelList Channels(int n) {
    std::vector<std::pair<int, int>> out;
    for (int r = 1; r <= kRecorders; ++r)
        for (int c = 1; c <= kChannels; ++c)
            if (static_cast<int>(out.size()) < n) out.emplace_back(r, c);
    return out;
}

// The channels of n meters of one channel: channel 1 of R1 ... Rn.
inline ChannelList Meters(int n) {
    ChannelList out;
    for (int r = 1; r <= n; ++r) out.emplace_back(r, 1);
    return out;
}

// The wizard's pages before its last: the login, the customer list and the
// customer's tree. False when the login or a tree fails.
inline bool ConnectAndBrowse(zentra::Database& d, const std::string& file, const char* dsn, bool pg) {
    zentra::ConnectionSettings c;
    c.DSN = dsn;
    c.DBMain = c.DBID = file;
    if (d.Connect(c, pg ? "postgres" : "", "").result != zentra::ConnectResult::Connected) return false;
    std::string failure;
    for (const auto& customer : d.Customers()) {
        d.CustomerTree(customer.first, failure);
        if (!failure.empty()) return false;
    }
    return true;
}

// The wizard's last page as it reads: one download, a call a meter (its
// channels sharing one fetch), a profile a channel; the samples' count.
inline int64_t Download(zentra::Database& d, const ChannelList& channels) {
    std::vector<std::unique_ptr<clsLoadshape>> profiles;
    std::vector<std::shared_ptr<clsSourceZentra>> sources;
    std::vector<zentra::ChannelRequest> requests;
    for (const auto& [r, ch] : channels) {
        profiles.push_back(std::make_unique<clsLoadshape>());
        sources.push_back(std::make_shared<clsSourceZentra>());
        sources.back()->RecorderID = RecorderName(r);
        sources.back()->Channel = ch - 1;
        requests.push_back({profiles.back().get(), sources.back().get(), 0, 0});
    }
    std::string errors;
    const zentra::Database::DownloadScope download(d, sources);
    for (size_t i = 0; i < requests.size();) {
        size_t end = i + 1;
        while (end < requests.size() && requests[end].source->RecorderID == requests[i].source->RecorderID) ++end;
        std::vector<zentra::ChannelRequest> meter(requests.begin() + static_cast<std::ptrdiff_t>(i),
                                                  requests.begin() + static_cast<std::ptrdiff_t>(end));
        d.RequestChannels(meter, zentra::DownloadOptions{}, errors);
        std::copy(meter.begin(), meter.end(), requests.begin() + static_cast<std::ptrdiff_t>(i));
        i = end;
    }
    int64_t samples = 0;
    for (size_t i = 0; i < requests.size(); ++i) {
        if (!requests[i].ok) return -1;
        samples += profiles[i]->NumPoints(true, true);
    }
    return samples;
}

}  // namespace zentrabench
