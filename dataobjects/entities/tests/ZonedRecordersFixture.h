#pragma once
// Three recorders in three zones with two stored 15-minute channels each, a
// profile type of ten weekdays and a curtailment program with one contract
// per recorder, and the raw rows as the tests compute their figures from:
//
//   R100 (rid 100, account 10) zone 6, GMT-6 all year;
//   R300 (rid 300, account 30) zone 9, US Eastern with 2023's changes
//        (-5 h, -4 h from 2023-03-12 07:00 GMT, -5 h from 2023-11-05 06:00 GMT);
//   R400 (rid 400, account 40) zone 10, EU-like (+1 h, +2 h from 2023-03-26
//        01:00 GMT, +1 h from 2023-10-29 01:00 GMT).
//
// Rows hold 24 intervals and start at 00:00, 06:00, 12:00 and 18:00 GMT over
// two spans (spring and autumn, Blocks), so a range's first GMT day always
// starts with a row.
// About 1 % of the intervals are NULL with status 64; channel 1 of R100 has
// no rows for its local day 2023-03-15.
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dataobjects/entities/tests/RecorderDataFixture.h"
#include "platform/oleaut/OleDate.h"
#include "toolkit/runtime/tk.h"

namespace tessor::testing {

struct ZoneRule {
    std::int32_t id;
    double standard, daylight;  // offsets from GMT, hours
    double from, to;            // GMT moments of daylight time; 0, 0 for none
};

class ZonedRecorders {
public:
    static constexpr int kMissingCode = 64;
    static inline const double kFirstRow = oledate::DateSerial(2023, 2, 25);
    static inline const double kEndRow = oledate::DateSerial(2023, 4, 1);
    // The GMT spans that have rows: the spring one and one around both autumn changes.
    static const std::vector<std::pair<double, double>>& Blocks() {
        static const std::vector<std::pair<double, double>> blocks = {
            {kFirstRow, kEndRow}, {oledate::DateSerial(2023, 10, 26), oledate::DateSerial(2023, 11, 9)}};
        return blocks;
    }
    static inline const double kGoneDay = oledate::DateSerial(2023, 3, 15);  // R100 channel 1, local

    struct Recorder {
        std::int32_t rid, aid;
        const char* recid;
        ZoneRule zone;
    };
    static const std::vector<Recorder>& Recorders() {
        static const std::vector<Recorder> list = {
            {100, 10, "R100", {6, -6, -6, 0, 0}},
            {300, 30, "R300", {9, -5, -4, Gmt(2023, 3, 12, 7), Gmt(2023, 11, 5, 6)}},
            {400, 40, "R400", {10, 1, 2, Gmt(2023, 3, 26, 1), Gmt(2023, 10, 29, 1)}},
        };
        return list;
    }
    static const Recorder& Of(std::int32_t rid) {
        for (const Recorder& r : Recorders())
            if (r.rid == rid) return r;
        return Recorders().front();
    }

    explicit ZonedRecorders(testsupport::Backend backend) : f_(backend) {
        dao::Database& db = f_.Db();
        for (const Recorder& r : Recorders()) {
            const ZoneRule& z = r.zone;
            const bool dst = z.from != 0;
            db.Execute("insert into TimeZone values (?, ?, ?, ?, ?)",
                       {Variant(z.id), Variant(std::int32_t{dst}), Variant(std::string(r.recid)),
                        Variant(static_cast<std::int32_t>(z.standard * 3600)),
                        Variant(static_cast<std::int32_t>(z.daylight * 3600))});
            Offset(z.id, oledate::DateSerial(1970, 1, 1), z.standard, 0);
            if (dst) {
                Offset(z.id, z.from, z.daylight, 1);
                Offset(z.id, z.to, z.standard, 0);
            }
            f_.AddCustomerAccount(r.aid, r.aid, std::string("C") + r.recid, std::string("A") + r.recid);
            f_.AddRecorder(r.rid, r.aid, r.recid);
            db.Execute("update Recorder set timeid = ? where rid = ?", {Variant(z.id), Variant(r.rid)});
            for (std::int32_t chan : {1, 2}) {
                f_.AddStoredChannel(r.rid, chan, {.ilen = 900});
                Seed(r, chan);
            }
        }
        // Ten weekdays back, at most twenty looked through, every interval of the day.
        db.Execute("insert into ProfileType (ptid, name, numinclude, numselect, maxlook, seltype, selmethod, selorder, "
                   "dtinsel, dtexsel, dtinmaxlook, dtexmaxlook, exdayisc, exintvisc, calctype, ilensec, outtype, "
                   "toumode) values (1, 'ten weekdays', 10, 10, 20, 0, 0, 0, 4063232, 0, 4063232, 0, 0, 0, 0, 900, 0, "
                   "0)");
        db.Execute("create table curtailprogram (programid integer primary key, BaselineCalcEnergyID varchar(16), "
                   "BaselineGroupID integer)");
        db.Execute("create table curtailcontract (contractid integer primary key, programid integer, aid integer, "
                   "gid integer, datestart timestamp, dateend timestamp)");
        db.Execute("create table curtailevent (eventid integer primary key, contractid integer, EventDate timestamp, "
                   "EventTimeStart timestamp, EventTimeEnd timestamp, Status integer)");
        db.Execute("create table curtailparams (paramid integer primary key, EnergyPTID integer, EnergyPDSID integer, "
                   "BaselineHOLDEFID integer, AvailTimeStart timestamp, AvailTimeEnd timestamp, AdjustMin double "
                   "precision, AdjustOffset integer, FirmOffset integer, ActualLoadRID integer, ActualLoadChan "
                   "integer, BaselineRID integer, BaselineChan integer)");
        db.Execute("insert into curtailprogram (programid) values (1)");
        for (const Recorder& r : Recorders()) {
            db.Execute("insert into curtailcontract (contractid, programid, aid) values (?, 1, ?)",
                       {Variant(r.rid), Variant(r.aid)});
            // Actual load on channel 1, the baseline on channel 2, the whole day.
            db.Execute("insert into curtailparams (paramid, ActualLoadRID, ActualLoadChan, BaselineRID, BaselineChan, "
                       "AvailTimeStart, AvailTimeEnd) values (?, ?, 1, ?, 2, ?, ?)",
                       {Variant(r.rid), Variant(r.rid), Variant(r.rid),
                        Variant::Date(oledate::DateSerial(2023, 3, 15)),
                        Variant::Date(oledate::DateSerial(2023, 3, 15) + 23.75 / 24)});
        }
        engine_ = f_.Engine();
    }

    DataEngine* Engine() { return engine_.Get(); }
    RecorderDataFixture& Base() { return f_; }

    static double Gmt(int y, int m, int d, int h) { return oledate::DateSerial(y, m, d) + h / 24.0; }

    // The raw value of an interval counted in 15-minute steps from kFirstRow (GMT).
    static double Value(std::int32_t rid, std::int32_t chan, std::int64_t k) {
        return chan * 100.0 + static_cast<double>(k % 96) * 0.5 + static_cast<double>((k / 96) % 11) * 3.0 + rid / 100.0;
    }
    static bool IsNull(std::int32_t rid, std::int32_t chan, std::int64_t k) {
        return (k * 37 + rid + chan) % 97 == 0;
    }
    // Whether the row of the interval was left out.
    static bool IsGone(std::int32_t rid, std::int32_t chan, std::int64_t k) {
        if (rid != 100 || chan != 1) return false;
        const double from = kGoneDay + 6.0 / 24, to = from + 1;  // local midnight at GMT-6
        const double at = kFirstRow + static_cast<double>(k) / 96;
        return at > from - 1e-6 && at < to - 1e-6;
    }
    // The stored interval at a GMT moment: (value, status), or nothing before
    // the first row, after the last or in a row that is not there.
    struct Raw {
        bool stored = false;
        double value = 0;
        std::int32_t status = 0;
    };
    static Raw At(std::int32_t rid, std::int32_t chan, double gmt) {
        const auto k = static_cast<std::int64_t>(std::llround((gmt - kFirstRow) * 96));
        Raw r;
        bool inside = false;
        for (const auto& [from, to] : Blocks()) inside = inside || (gmt > from - 1e-6 && gmt < to - 1e-6);
        if (!inside || IsGone(rid, chan, k)) return r;
        r.stored = true;
        if (IsNull(rid, chan, k)) {
            r.status = kMissingCode;
            return r;
        }
        r.value = Value(rid, chan, k);
        return r;
    }

private:
    void Offset(std::int32_t zone, double start, double hours, int dst) {
        f_.Ado()->Execute("insert into TimeZoneOffset (timeid, startgmt, localoffset, isdst) values (?, ?, ?, ?)",
                          {Variant(zone), Variant::Date(start), Variant(static_cast<std::int32_t>(hours * 3600)),
                           Variant(std::int32_t{dst})});
    }
    // One insert of every row of the channel.
    void Seed(const Recorder& r, std::int32_t chan) {
        std::string sql = "insert into intervaldata values ";
        bool first = true;
        for (const auto& [from, to] : Blocks()) {
            const auto begin = static_cast<std::int64_t>(std::llround((from - kFirstRow) * 4));
            const auto end = static_cast<std::int64_t>(std::llround((to - kFirstRow) * 4));
            for (std::int64_t row = begin; row < end; ++row) {
                if (IsGone(r.rid, chan, row * 24)) continue;
                TK_TIMESTAMP_STRUCT ts{};
                tk_date_to_timestamp(kFirstRow + static_cast<double>(row) / 4, &ts);
                char head[128];
                std::snprintf(head, sizeof head, "%s(%d, %d, '%04d-%02d-%02d %02d:%02d:00.000', NULL, 24", first ? "" : ", ",
                              r.rid, chan, ts.year, ts.month, ts.day, ts.hour, ts.minute);
                sql += head;
                for (int i = 0; i < 24; ++i) {
                    const std::int64_t k = row * 24 + i;
                    char cell[64];
                    if (IsNull(r.rid, chan, k))
                        std::snprintf(cell, sizeof cell, ", NULL, %d", kMissingCode);
                    else
                        std::snprintf(cell, sizeof cell, ", %.6f, 0", Value(r.rid, chan, k));
                    sql += cell;
                }
                sql += ")";
                first = false;
            }
        }
        f_.Ado()->Execute(sql);
    }

    RecorderDataFixture f_;
    com::Ptr<com::Counted<DataEngine>> engine_;
};

}  // namespace tessor::testing
