/*
 * Builds a scratch database in which a recorder's channels and interval rows can be set up by a
 * few calls and then read by the code under test. The base fixture comes up first, then a second
 * connection to the same database creates the further tables. A channel passes through both
 * connections, the base's for the dictionary and this one for the store's table, while interval
 * rows go in through this one alone. The tests add an account, a recorder and a channel, then seed
 * rows, and load the recorder through the engine last.
 */
#pragma once
// The channels fixture with what the interval-data store reads beside the
// data dictionary: the recorder channels in `recorderchan` (a channel is
// added to both tables), the tables a plan looks into, US Eastern as zone 5
// (the fixture's recorders' zone) and `intervaldata` with rows seeded as the
// store's tests seed them.
//
//   RecorderDataFixture f(Backend::Sqlite);
//   f.AddCustomerAccount(1, 10, "C1", "A1");
//   f.AddRecorder(100, 10, "R100");
//   f.AddStoredChannel(100, 1, {.ilen = 900});
//   f.Seed(100, 1, intervalstest::Date(2005, 10, 29, 4), 900, 96 * 3);   // from local midnight
#include <memory>
#include <string>

#include "dataobjects/entities/tests/ChannelsFixture.h"
#include "dataobjects/intervals/tests/FetchFixture.h"
#include "dataobjects/intervals/tests/TestDates.h"
#include "platform/ado/Ado.h"

namespace tessor::testing {

// Tests that hold an engine from this fixture release it before they destroy the fixture, as their
// TearDown does.
class RecorderDataFixture : public ChannelsFixture {
public:
    explicit RecorderDataFixture(testsupport::Backend backend) : ChannelsFixture(backend) {
        c_ = ado::Connection::Create();
        // ConnectString() comes from the base, which is fully constructed by now, so both
        // connections reach the same database.
        c_->Open(ConnectString());
        // The statements run one by one in this order, so a table exists before its rows are
        // inserted. Where "if not exists" finds a table already there, that table keeps its own
        // columns and the definition here has no effect; recorderchan has no such clause and must
        // not exist yet. Offsets are seconds from GMT and endgmt stays null, so a period is known
        // by its start only: 2005-10-30 06:00 GMT is 02:00 at -14400 and becomes 01:00 at -18000,
        // which repeats an hour. Changes are listed for 2005 and 2006 only; a summer date of
        // another year finds no daylight row of its own.
        for (const char* sql : {
                 "drop table if exists TimeZoneOffset",
                 "drop table if exists TimeZone",
                 "create table TimeZone (timeid integer primary key, doesdst integer, tzname varchar(64), "
                 "stdoffset integer, dstoffset integer)",
                 "create table TimeZoneOffset (timeid integer, startgmt timestamp, endgmt timestamp, "
                 "localoffset integer, isdst integer)",
                 "insert into TimeZone values (5, 1, 'Eastern', -18000, -14400)",
                 "insert into TimeZoneOffset (timeid, startgmt, localoffset, isdst) values "
                 "(5, '1970-01-01 00:00:00', -18000, 0), (5, '2005-04-03 07:00:00', -14400, 1), "
                 "(5, '2005-10-30 06:00:00', -18000, 0), (5, '2006-04-02 07:00:00', -14400, 1), "
                 "(5, '2006-10-29 06:00:00', -18000, 0)",
                 "create table recorderchan (rid integer not null, logicalchan integer not null, physicalchan "
                 "integer, uom integer, pulsemult float, pulseoffset float, datastart timestamp, dataend timestamp, "
                 "active integer, intervallength integer, metermult float, billset integer, meterid varchar(20), "
                 "numdials integer, flow char(1), description varchar(40), is_virtual integer, eff_start "
                 "timestamp, eff_end timestamp, commodity char(1), chantypeid integer, onthefly integer, primary "
                 "key (rid, logicalchan))",
                 "create table if not exists recordersocket (sid integer, rid integer, datestart timestamp, "
                 "dateend timestamp)",
                 "create table if not exists entitystream (eid integer, streamid integer)",
                 "create table if not exists virtualchannel (rid integer, channel integer, onthefly integer)",
                 "create table if not exists channelcalcstatus (ccsid integer, rid integer, logicalchan integer, "
                 "datestart timestamp, dateend timestamp, status integer)",
                 "create table if not exists EntityExportStatus (eesid integer, eid integer, eqid integer, "
                 "datestart timestamp, dateend timestamp, status integer)",
                 "create table if not exists ExportQueue (eqid integer, prohibitrecalc integer)",
                 "create table if not exists address (eid integer, address1 varchar(40), address2 varchar(40), "
                 "city varchar(40), state varchar(4), zip varchar(10))",
                 "create table if not exists entitycycle (eid integer, cycleid integer, datestart timestamp, "
                 "dateend timestamp)",
                 "create table if not exists cycle (cycleid integer, cycname varchar(40))",
                 "create table if not exists channelhistory (chanhistid integer primary key, entitytype integer, "
                 "eid1 integer, eid2 smallint, eid3 integer, datestart timestamp, dateend timestamp, physicalchan "
                 "integer, uom integer, pulsemult double precision, pulseoffset double precision, active smallint, "
                 "intervallength integer, metermult double precision, billset integer, meterid varchar(20), "
                 "numdials integer, flow char(1), threshholdmax double precision, threshholdmin double precision, "
                 "description varchar(40), is_virtual smallint, eff_start timestamp, eff_end timestamp, commodity "
                 "char(1), chantypeid integer)",
                 "create table if not exists datacut (rid integer, datestart timestamp, dateend timestamp, dcid "
                 "integer, cyccutid integer, custhdrtxt varchar(20), custhdrfmt integer)",
                 "create table if not exists channelcut (rid integer, channel integer, datestart timestamp, dcid "
                 "integer, dateend timestamp, uom integer, pulsemult double precision, pulseoffset double "
                 "precision, meterstart double precision, meterend double precision, metermult double precision, "
                 "chanhdrtxt varchar(20), chanhdrfmt integer, ccid integer)",
             })
            c_->Execute(sql);
        // A test may drop this table and create it again with other column types through Ado(), as
        // the damaged-status test does.
        intervalstest::CreateIntervalDataTable(c_.Get());
    }

    // The pointer is borrowed: the fixture keeps its reference, and the pointer must not be used
    // after the fixture is gone.
    ado::Connection* Ado() { return c_.Get(); }

    // The channel in the dictionary's table and in recorderchan.
    void AddStoredChannel(std::int32_t rid, std::int32_t logical, const ChannelRow& c = {}, bool isVirtual = false) {
        // The dictionary's row comes first because the update for a virtual channel below needs a
        // row to match.
        AddChannel(rid, logical, c);
        // Columns not named here, such as the dates and metermult, stay null. The primary key
        // (rid, logicalchan) refuses the same channel a second time.
        c_->Execute("insert into recorderchan (rid, logicalchan, physicalchan, uom, pulsemult, pulseoffset, active, "
                    "intervallength, is_virtual, chantypeid, onthefly) values (?, ?, ?, ?, 1.0, 0, ?, ?, ?, ?, 0)",
                    {Variant(rid), Variant(logical), Variant(c.physical), Variant(c.uom), Variant(c.active),
                     Variant(c.ilen), Variant(static_cast<std::int32_t>(isVirtual)), Variant(c.chanType)});
        // The insert above has already set recorderchan's flag, so only the dictionary's row is
        // left to mark. The channel number is narrowed to 16 bits here and must fit in them.
        if (isVirtual) Db().Execute("update chans set isvirtual = 1 where recid = ? and logchan = ?",
                                    {Variant(rid), Variant(static_cast<std::int16_t>(logical))});
    }
    // `count` intervals of `length` s from GMT `start`, interval i holding
    // intervalstest::SeededValue(chan, i) with status 0.
    void Seed(std::int32_t rid, std::int32_t chan, double start, int length, int count) {
        // The start is GMT, so a local day needs its offset added: 04:00 GMT on 1 July 2005 is
        // midnight at -14400, and 96 intervals of 900 s fill that day. The 25-hour day of 30
        // October 2005 takes 100.
        intervalstest::SeedRows(c_.Get(), rid, chan, start, length, count);
    }

private:
    // Released before the base fixture is destroyed, since members go before base classes.
    com::Ptr<ado::Connection> c_;
};

}  // namespace tessor::testing
