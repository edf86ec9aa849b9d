/*
 * Gives a test a store that writes to a database of its own, and the means to prepare its input
 * and inspect its output. SetUp makes the database first, then the storage connection and the ADO
 * connection, and hands both to the store along with the log. Tests create their tables with Exec,
 * build written rows in memory with WrittenRow, run the store, and compare tables and messages
 * through ExpectRows and the log helpers. TearDown lets go of the connections before the database.
 */
#pragma once
// A store on a fresh SQLite or PostgreSQL database with a `uniqueid` table,
// for the status-table suites: its log kept, and helpers that make written
// rows and read tables back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dataobjects/intervals/AdoFields.h"
#include "dataobjects/intervals/IntervalDataStore.h"
#include "dataobjects/intervals/tests/CaptureLog.h"
#include "dataobjects/intervals/tests/RegistrationFixture.h"
#include "dataobjects/intervals/tests/StoreConnection.h"
#include "platform/ado/Recordset.h"
#include "platform/testing/TestDatabases.h"
#include "storage/sulkan3.h"

namespace intervalstest {

class StoreFixture : public ::testing::TestWithParam<testsupport::Backend> {
protected:
    void SetUp() override {
        // The environment's own display of messages is switched off; the text of a failed connect
        // is still read from it for the assertion.
        env_.display_errors(0);
        env_.display_warnings(0);
        env_.display_info(0);
        db_ = std::make_unique<testsupport::FreshDatabase>(GetParam(), "kb_status");
        // The table must exist before the store needs a new id, since its ids are numbered from
        // there.
        Exec("create table uniqueid (uid smallint primary key, next integer)");
        storage_ = std::make_unique<SL_CONNECT>(&env_);
        ASSERT_EQ(storage_->connect(db_->ConnectString().c_str()), 1) << env_.get_error_text();
        main_ = intervalstest::OpenStoreConnection(db_->ConnectString());
        // One ADO connection serves as both of the store's connections. The storage connection is
        // passed too, so this store can obtain ids for new rows.
        store_.init(main_.Get(), main_.Get(), storage_.get(), nullptr, &CaptureLog, &log_, false, 207);
    }
    void TearDown() override {
        // Both connections are closed before the database object goes, so that none is open on it
        // by then. The store still refers to them and must not be used from here on.
        main_ = nullptr;
        storage_.reset();
        db_.reset();
    }
    // validationwarning and eventlog (its ids numbered by the database).
    void CreateWarningTables() {
        Exec("create table validationwarning (vwid integer primary key, priority integer, rid integer, datecycleend "
             "timestamp, channel integer, datestart timestamp, dateend timestamp, wtype integer, wmessage "
             "varchar(80), status integer, is_superseded integer, cyclemax double precision, real1 double precision, "
             "real2 double precision, validationtype integer)");
        // The two databases spell a self-numbering key differently, so this column's type depends
        // on the backend.
        Exec(std::string("create table eventlog (eventid ") +
             (Postgres() ? "serial primary key" : "integer primary key autoincrement") +
             ", eventtime timestamp, severity char(1), source varchar(50), category varchar(50), eventcode integer, "
             "uimessage varchar(254), username varchar(16), computer varchar(16), applogid integer, idkey integer, "
             "idtext varchar(32), resolved integer)");
    }
    bool Postgres() const { return GetParam() == testsupport::Backend::Postgres; }
    void Exec(const std::string& sql) { db_->Sql().Execute(sql); }
    Variant Scalar(const std::string& sql) { return db_->Sql().Scalar(sql); }
    // Every row of the query, each value as a double (dates as OLE dates,
    // NULL as -1).
    std::vector<std::vector<double>> Rows(const std::string& sql) {
        // Reads over the store's own connection, whereas Exec and Scalar go through the database
        // object's.
        com::Ptr<ado::Recordset> rs = ado::Recordset::Create();
        rs->Open(sql, main_.Get(), ado::adOpenStatic, ado::adLockReadOnly);
        std::vector<std::vector<double>> out;
        for (; !rs->IsEOF(); rs->MoveNext()) {
            std::vector<double> row;
            for (int i = 0; i < rs->FieldCount(); ++i) {
                const Variant& v = rs->Fields(i).Value();
                double d = -1;
                // A date is tried first, then a number, and what is neither becomes -1. A stored
                // -1 therefore looks the same as NULL.
                if (!intervals::DateOfValue(v, d)) {
                    std::optional<double> n = rs->Fields(i).Double();
                    d = n ? *n : -1;
                }
                row.push_back(d);
            }
            out.push_back(row);
        }
        return out;
    }
    // A written row `r` of recorder `rid` with channels of the given numbers over [start, end].
    void WrittenRow(intervals::IntervalDaySet& set, intervals::RequestedChannelSet& channels, int r, int rid,
                    std::vector<int> chans, double start, double end, const std::string& text = "REC") {
        intervals::DayEntry* day = set.get_day(r, true);
        day->state.Set(0);
        day->rid.Set(rid);
        day->texts[0] = text;
        day->timeZone.Set(-1);
        intervals::ResultChannel rc;
        rc.row = r;
        // A channel's position in the row and its number are separate: numbers {3, 5} get
        // positions 0 and 1, and it is the positions that the result lists.
        for (size_t i = 0; i < chans.size(); ++i) {
            intervals::ChannelEntry* c = set.get_channel(r, static_cast<int>(i), true);
            c->logicalchan.Set(chans[i]);
            c->intervallength.Set(900);
            c->gmtStart = start;
            c->gmtEnd = end;
            rc.channels.push_back(static_cast<int>(i));
        }
        // One item per channel, the shape that planned results have.
        rc.items.resize(chans.size());
        // Filed under the recorder and the first channel number, or 0 without channels. A second
        // call with the same pair adds another result to that entry.
        channels[{rid, chans.empty() ? 0 : chans[0]}].cutResults.push_back(rc);
    }
    // The rows of a query against the wanted ones; a wanted -2 stands for a
    // new id (10000 or more).
    void ExpectRows(const std::string& sql, const std::vector<std::vector<double>>& want) {
        const auto got = Rows(sql);
        // Stops this helper before it reads rows that are not there; the calling test goes on. A
        // wanted row may have fewer columns than the query but not more.
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i)
            for (size_t j = 0; j < want[i].size(); ++j) {
                if (want[i][j] == -2) {
                    EXPECT_GE(got[i][j], 10000) << "a new row, " << i;
                } else {
                    // Dates are in days, so 1e-8 allows a little under a millisecond.
                    EXPECT_NEAR(got[i][j], want[i][j], 1e-8) << "row " << i << " column " << j;
                }
            }
    }
    bool Logged(const std::string& text) const {
        for (const auto& m : log_)
            if (m.text == text) return true;
        return false;
    }
    // For messages that must appear an exact number of times, where Logged would accept repeats.
    int CountLogged(const std::string& text) const {
        int n = 0;
        for (const auto& m : log_) n += m.text == text;
        return n;
    }

    // Members are destroyed in reverse order, so the environment outlives the storage connection
    // made from its address, and the log outlives the store that writes to it.
    SL_ENVIRON env_;
    std::unique_ptr<testsupport::FreshDatabase> db_;
    std::unique_ptr<SL_CONNECT> storage_;
    com::Ptr<ado::Connection> main_;
    std::vector<intervals::LogMessage> log_;
    intervals::IntervalDataStore store_;
};

}  // namespace intervalstest
