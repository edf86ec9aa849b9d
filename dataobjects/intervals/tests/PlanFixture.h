/*
 * Builds the database that planning tests run against and gives them two helpers for the channel
 * table. SetUp lets the store fixture prepare its part first, then runs a fixed list of statements
 * through the shared connection c_, tables before the rows that go into them. A derived fixture
 * calls this SetUp from its own and adds rows afterwards. KeyRecorderChan swaps the channel table
 * for a keyed one when a test needs it, and Channels reads rows back from whichever of the two is
 * in place.
 */
#pragma once
// A small metering database for the planning tests, over the store fixture's
// zones (5: US Eastern, 7: seven hours behind GMT all year): two accounts,
// recorders with 900 s and 300 s channels (one inactive), two recorders that
// shared a meter socket, a recorder with a stored virtual channel, and the
// tables the calculation-status writer fills.
#include <gtest/gtest.h>

#include <string>

#include "dataobjects/intervals/tests/RegistrationFixture.h"

namespace intervalstest {

// The rows refer to each other by plain numbers, with no foreign keys to catch a mistake:
// recorder.aid must name an account, account.cid a customer, and recorderchan.rid a recorder. A
// derived fixture that adds rows has to keep these links itself and pick ids that are not yet
// taken, as account 10 with recorder 400 would be.
class PlanFixture : public StoreDatabase {
protected:
    // A derived fixture with its own data overrides this, so that its tag differs from the one
    // used here.
    std::string Tag() const override { return "kb_plan"; }
    void SetUp() override {
        // The base fixture comes first because the statements below already need c_, and because
        // the recorders refer to its zones 5 and 7 by timeid.
        StoreDatabase::SetUp();
        // The statements run one by one in the order listed, so an insert must stay below the
        // create of its table. The rows differ on purpose: channel 1 of recorder 100 has data up
        // to 10 January 2005, channel 2 is the inactive one, recorder 101 has the 300 s channel,
        // and channel 1 of recorder 300 is the virtual one. Recorder 200 leaves socket 3 at the
        // very moment recorder 201 enters it, 10 March 2005 00:00, so the two stays meet without a
        // gap. Columns the channel insert does not name, such as datastart and metermult, stay
        // null.
        for (const char* sql : {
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
                 "create table channelcalcstatus (ccsid integer, rid integer, logicalchan integer, datestart "
                 "timestamp, dateend timestamp, status integer)",
                 "create table EntityExportStatus (eesid integer, eid integer, eqid integer, datestart timestamp, "
                 "dateend timestamp, status integer)",
                 "create table ExportQueue (eqid integer, prohibitrecalc integer)",
                 "create table uniqueid (uid smallint primary key, next integer)",
                 "create table ChannelTimeRange (ctrid integer primary key, rid integer, logicalchan integer, "
                 "datestart timestamp, dateend timestamp)",
                 "create table address (eid integer, address1 varchar(40), address2 varchar(40), city varchar(40), "
                 "state varchar(4), zip varchar(10))",
                 "create table entitycycle (eid integer, cycleid integer, datestart timestamp, dateend timestamp)",
                 "create table cycle (cycleid integer, cycname varchar(40))",
                 "create table channelhistory (chanhistid integer primary key, entitytype integer, eid1 integer, "
                 "eid2 smallint, eid3 integer, datestart timestamp, dateend timestamp, physicalchan integer, uom "
                 "integer, pulsemult double precision, pulseoffset double precision, active smallint, intervallength "
                 "integer, metermult double precision, billset integer, meterid varchar(20), numdials integer, flow "
                 "char(1), threshholdmax double precision, threshholdmin double precision, description varchar(40), "
                 "is_virtual smallint, eff_start timestamp, eff_end timestamp, commodity char(1), chantypeid integer)",
                 "create table datacut (rid integer, datestart timestamp, dateend timestamp, dcid integer, cyccutid "
                 "integer, custhdrtxt varchar(20), custhdrfmt integer)",
                 "create table channelcut (rid integer, channel integer, datestart timestamp, dcid integer, dateend "
                 "timestamp, uom integer, pulsemult double precision, pulseoffset double precision, meterstart double "
                 "precision, meterend double precision, metermult double precision, chanhdrtxt varchar(20), chanhdrfmt "
                 "integer, ccid integer)",
                 "create table GroupHdr (gid integer, name varchar(40), type integer, func integer)",
                 "create table GroupElement (gid integer, elementid integer)",
                 "insert into customer values (1, 'C1', 'First Co')",
                 "insert into account values (7, 1, 'A1', 'First', 3), (8, 1, 'A2', 'Second', 4), "
                 "(9, 1, 'A3', 'Third', 5)",
                 "insert into recorder values (100, 7, 'R100', 'main', 'E100', 5, 'M'), "
                 "(101, 7, 'R101', 'check', 'E101', 5, 'M'), (200, 8, 'R200', 'old', 'E200', 7, 'M'), "
                 "(201, 8, 'R201', 'new', 'E201', 7, 'M'), (300, 9, 'R300', 'sums', 'E300', 7, 'M')",
                 "insert into recorderchan (rid, logicalchan, physicalchan, uom, pulsemult, pulseoffset, dataend, "
                 "active, intervallength, is_virtual, chantypeid, onthefly) values "
                 "(100, 1, 1, 1, 1.0, 0, '2005-01-10 00:00:00', 1, 900, 0, 2, 0), "
                 "(100, 2, 2, 1, 1.0, 0, null, 0, 900, 0, 3, 0), "
                 "(101, 1, 1, 1, 1.0, 0, null, 1, 300, 0, 2, 0), "
                 "(200, 1, 1, 1, 1.0, 0, null, 1, 900, 0, 2, 0), "
                 "(201, 1, 1, 1, 1.0, 0, null, 1, 900, 0, 2, 0), "
                 "(300, 1, 1, 1, 1.0, 0, null, 1, 900, 1, 2, 0), (300, 2, 2, 1, 1.0, 0, null, 1, 900, 0, 2, 0)",
                 "insert into recordersocket values (3, 200, null, '2005-03-10 00:00:00'), "
                 "(3, 201, '2005-03-10 00:00:00', null)",
             })
            c_->Execute(sql);
    }

    // The channel table keyed as the store's writes find its rows (a table
    // without a key is matched on every column, and SQLite gives dates back
    // in another form than it compares them in).
    void KeyRecorderChan() {
        // The rows are parked in rc_keyed while the table is dropped and created again. rc_keyed
        // is left in place, so this can run only once per database. Call it after adding channels
        // by hand only if their (rid, logicalchan) pairs are unique and not null, since the new
        // primary key refuses others.
        c_->Execute("create table rc_keyed as select * from recorderchan");
        c_->Execute("drop table recorderchan");
        c_->Execute("create table recorderchan (rid integer not null, logicalchan integer not null, physicalchan "
                    "integer, uom integer, pulsemult float, pulseoffset float, datastart timestamp, dataend timestamp, "
                    "active integer, intervallength integer, metermult float, billset integer, meterid varchar(20), "
                    "numdials integer, flow char(1), description varchar(40), is_virtual integer, eff_start "
                    "timestamp, eff_end timestamp, commodity char(1), chantypeid integer, onthefly integer, primary "
                    "key (rid, logicalchan))");
        // select * copies by position, so the column list above has to keep the order of the table
        // in SetUp. A column added to one must be added at the same place in the other.
        c_->Execute("insert into recorderchan select * from rc_keyed");
    }
    // A recordset over the channel rows the condition picks, bound for reading.
    com::Ptr<ado::Recordset> Channels(const std::string& where) {
        // The condition goes into the statement as it is and must not be empty. For example, "rid
        // = 100" gives two rows, logicalchan 1 and then 2, because the order is fixed by recorder
        // and channel.
        com::Ptr<ado::Recordset> rs = ado::Recordset::Create();
        // A static cursor is a snapshot: rows written after this call do not show up in it, so a
        // test that checks a write has to call Channels again afterwards.
        rs->Open("select * from recorderchan where " + where + " order by rid, logicalchan", c_.Get(),
                 ado::adOpenStatic, ado::adLockReadOnly);
        return rs;
    }
};

}  // namespace intervalstest
