#pragma once
// A small metering database for the planning tests: two accounts, recorders
// with 900 s and 300 s channels (one inactive), two recorders that shared a
// meter socket, and two zones (5: US Eastern with 2005's daylight time,
// 7: seven hours behind GMT all year).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dataobjects/core/TimeZoneCache.h"
#include "dataobjects/intervals/IntervalDataStore.h"
#include "dataobjects/intervals/tests/CaptureLog.h"
#include "platform/ado/Ado.h"
#include "platform/ado/Recordset.h"
#include "platform/testing/TestDatabases.h"
#include "storage/sulkan3.h"
#include "toolkit/runtime/tk.h"

namespace intervalstest {

// An OLE date of a calendar time.
inline double Ole(int y, int mo, int d, int h = 0, int mi = 0) {
    TK_TIMESTAMP_STRUCT ts{};
    ts.year = static_cast<int16_t>(y);
    ts.month = static_cast<uint16_t>(mo);
    ts.day = static_cast<uint16_t>(d);
    ts.hour = static_cast<uint16_t>(h);
    ts.minute = static_cast<uint16_t>(mi);
    double v = 0;
    tk_timestamp_to_date(&ts, &v);
    return v;
}

class PlanFixture : public ::testing::TestWithParam<testsupport::Backend> {
protected:
    void SetUp() override {
        env_.display_errors(0);
        env_.display_warnings(0);
        env_.display_info(0);
        db_ = std::make_unique<testsupport::FreshDatabase>(GetParam(), "kb_plan");
        c_ = ado::Connection::Create();
        c_->Open(db_->ConnectString());
        database_ = c_->DefaultDatabase();
        for (const char* sql : {
                 "create table TimeZone (timeid integer, doesdst integer, tzname varchar(64), stdoffset integer, "
                 "dstoffset integer)",
                 "create table TimeZoneOffset (timeid integer, startgmt timestamp, endgmt timestamp, localoffset "
                 "integer, isdst integer)",
                 "insert into TimeZone values (5, 1, 'Eastern', -18000, -14400), (7, 0, 'Mountain', -25200, -25200)",
                 "insert into TimeZoneOffset values (5, '1970-01-01 00:00:00', '2005-04-03 07:00:00', -18000, 0), "
                 "(5, '2005-04-03 07:00:00', '2005-10-30 06:00:00', -14400, 1), "
                 "(5, '2005-10-30 06:00:00', '2030-01-01 00:00:00', -18000, 0), "
                 "(7, '1970-01-01 00:00:00', '2030-01-01 00:00:00', -25200, 0)",
                 "create table configuration (name varchar(64), majid integer, minid integer, cvalue varchar(255))",
                 "create table customer (cid integer, custid varchar(20), compname varchar(40))",
                 "create table account (aid integer, cid integer, acctid varchar(20), name varchar(40), pid integer)",
                 "create table recorder (rid integer, aid integer, recid varchar(20), description varchar(40), "
                 "erecid varchar(20), timeid integer, entityclass char(1))",
                 "create table recorderchan (rid integer, logicalchan integer, physicalchan integer, uom integer, "
                 "pulsemult float, pulseoffset float, datastart timestamp, dataend timestamp, active integer, "
                 "intervallength integer, metermult float, billset integer, meterid varchar(20), numdials integer, "
                 "flow char(1), description varchar(40), is_virtual integer, eff_start timestamp, eff_end timestamp, "
                 "commodity char(1), chantypeid integer, onthefly integer)",
                 "create table recordersocket (sid integer, rid integer, datestart timestamp, dateend timestamp)",
                 "create table entitystream (eid integer, streamid integer)",
                 "create table virtualchannel (rid integer, channel integer, onthefly integer)",
                 "create table GroupHdr (gid integer, name varchar(40), type integer, func integer)",
                 "create table GroupElement (gid integer, elementid integer)",
                 "insert into customer values (1, 'C1', 'First Co')",
                 "insert into account values (7, 1, 'A1', 'First', 3), (8, 1, 'A2', 'Second', 4)",
                 "insert into recorder values (100, 7, 'R100', 'main', 'E100', 5, 'M'), "
                 "(101, 7, 'R101', 'check', 'E101', 5, 'M'), (200, 8, 'R200', 'old', 'E200', 7, 'M'), "
                 "(201, 8, 'R201', 'new', 'E201', 7, 'M')",
                 "insert into recorderchan (rid, logicalchan, physicalchan, uom, pulsemult, pulseoffset, dataend, "
                 "active, intervallength, is_virtual, chantypeid, onthefly) values "
                 "(100, 1, 1, 1, 1.0, 0, '2005-01-10 00:00:00', 1, 900, 0, 2, 0), "
                 "(100, 2, 2, 1, 1.0, 0, null, 0, 900, 0, 3, 0), "
                 "(101, 1, 1, 1, 1.0, 0, null, 1, 300, 0, 2, 0), "
                 "(200, 1, 1, 1, 1.0, 0, null, 1, 900, 0, 2, 0), "
                 "(201, 1, 1, 1, 1.0, 0, null, 1, 900, 0, 2, 0)",
                 "insert into recordersocket values (3, 200, null, '2005-03-10 00:00:00'), "
                 "(3, 201, '2005-03-10 00:00:00', null)",
             })
            c_->Execute(sql);
        conn_ = std::make_unique<SL_CONNECT>(&env_);
        if (!conn_->connect(db_->ConnectString().c_str())) throw std::runtime_error(env_.get_error_text());
        zones_.LoadTimeZones(conn_.get(), 207);
        store_.init(c_.Get(), c_.Get(), conn_.get(), &zones_, &CaptureLog, &log_, false, 207);
    }

    // A recordset over the channel rows the condition picks, bound for reading.
    com::Ptr<ado::Recordset> Channels(const std::string& where) {
        com::Ptr<ado::Recordset> rs = ado::Recordset::Create();
        rs->Open("select * from recorderchan where " + where + " order by rid, logicalchan", c_.Get(),
                 ado::adOpenStatic, ado::adLockReadOnly);
        return rs;
    }

    SL_ENVIRON env_;
    std::unique_ptr<testsupport::FreshDatabase> db_;
    com::Ptr<ado::Connection> c_;
    std::unique_ptr<SL_CONNECT> conn_;
    std::string database_;
    tessor::TimeZoneCache zones_;
    std::vector<intervals::LogMessage> log_;
    intervals::IntervalDataStore store_;
};

}  // namespace intervalstest
