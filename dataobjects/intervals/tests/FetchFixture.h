#pragma once
// An intervaldata table on a test database, rows seeded with bound values
// (so each back end stores its timestamps in its own form), and the planned
// channel a fetch of one recorder channel starts from.
#include <cmath>
#include <string>
#include <vector>

#include "dataobjects/intervals/DataQuery.h"
#include "dataobjects/intervals/IntervalDaySet.h"
#include "dataobjects/intervals/RequestedChannels.h"
#include "platform/ado/Ado.h"

namespace intervalstest {

inline void CreateIntervalDataTable(ado::Connection* c) {
    // PostgreSQL reserves the word localtime.
    std::string sql =
        "create table intervaldata (rid integer not null, logicalchan smallint not null, gmt timestamp not null, "
        "\"localtime\" timestamp, numint integer";
    for (int i = 1; i <= 24; ++i)
        sql += ", value" + std::to_string(i) + " double precision, status" + std::to_string(i) + " integer";
    c->Execute(sql + ", primary key (rid, logicalchan, gmt))");
}

// The data query of recorder `rid`'s channel `chan` over [start, end) GMT;
// with `allChannels`, inactive channels too.
inline intervals::DataQuery ChannelQuery(int rid, int chan, double start, double end, bool allChannels = true) {
    intervals::DataQuery q;
    q.kind = 2;
    q.id = rid;
    q.logicalchan = chan;
    q.allChannels = allChannels ? 1 : 0;
    q.start = start;
    q.end = end;
    return q;
}

// The value the seed gives interval `i` (counted from the channel's first) of a channel.
inline double SeededValue(int chan, int i) { return chan * 1000.0 + i * 0.25; }

// Rows of 24 intervals of `length` s from GMT `start`, interval i holding
// SeededValue(chan, first + i) with status 0; interval `nullAt` NULL with status 7.
inline void SeedRows(ado::Connection* c, int rid, int chan, double start, int length, int intervals, int first = 0,
                     int nullAt = -1) {
    std::string sql = "insert into intervaldata values (?, ?, ?, NULL, ?";
    for (int i = 0; i < 24; ++i) sql += ", ?, ?";
    sql += ")";
    for (int r = 0; r * 24 < intervals; ++r) {
        const int n = std::min(24, intervals - r * 24);
        std::vector<Variant> p{Variant(static_cast<int32_t>(rid)), Variant(static_cast<int32_t>(chan)),
                               Variant::Date(start + r * 24.0 * length / 86400.0), Variant(static_cast<int32_t>(n))};
        for (int i = 0; i < 24; ++i) {
            const int k = r * 24 + i;
            if (i >= n) {
                p.push_back(Variant::Null());
                p.push_back(Variant(static_cast<int32_t>(64)));
            } else if (k == nullAt) {
                p.push_back(Variant::Null());
                p.push_back(Variant(static_cast<int32_t>(7)));
            } else {
                p.push_back(Variant(SeededValue(chan, first + k)));
                p.push_back(Variant(static_cast<int32_t>(0)));
            }
        }
        c->Execute(sql, p);
    }
}

// Result row `row` with one channel of `length` s over [start, end) GMT.
inline void PlanChannel(intervals::IntervalDaySet& set, int row, int rid, int chan, double start, double end,
                        int length, int zone = -1) {
    intervals::DayEntry* day = set.get_day(row, true);
    day->rid.Set(rid);
    day->texts[0] = "REC" + std::to_string(rid);
    if (zone != -1) day->timeZone.Set(zone);
    intervals::ChannelEntry* c = set.get_channel(row, 0, true);
    c->logicalchan.Set(chan);
    c->intervallength.Set(length);
    c->gmtStart = start;
    c->gmtEnd = end;
}

// The requested channel of (rid, chan) whose data go to the given rows' channel 0.
inline intervals::RequestedChannel& Request(intervals::RequestedChannelSet& channels, int rid, int chan,
                                            std::vector<int> rows, bool secondSet = false) {
    intervals::RequestedChannel& rc = channels[{rid, chan}];
    rc.rid = rid;
    rc.logicalchan = chan;
    rc.recorderText = "REC" + std::to_string(rid);
    for (int row : rows) {
        intervals::ResultChannel r;
        r.row = row;
        r.channels = {0};
        r.secondSet = secondSet;
        rc.cutResults.push_back(r);
    }
    return rc;
}

}  // namespace intervalstest
