/*
 * Supplies table definitions, a ready-made edited day and a gtest fixture whose tests run once on
 * SQLite and once on PostgreSQL. SetUp opens the same database twice, as an ADO connection and as
 * a storage connection, and passes both to the store; tests then write through store_ and check
 * the outcome with the query helpers. What the store logs is searched through log_. SetUp creates
 * only the uniqueid table, so a derived SetUp calls this one first and then runs the definitions
 * it needs.
 */
#pragma once
// A store on a fresh database of either back end with the tables its writers
// touch, for the tests of the writing code.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dataobjects/intervals/AdoFields.h"
#include "dataobjects/intervals/IntervalDataStore.h"
#include "dataobjects/intervals/tests/CaptureLog.h"
#include "dataobjects/intervals/tests/ChannelHistoryDdl.h"
#include "dataobjects/intervals/tests/RangeMergeFixture.h"
#include "dataobjects/intervals/tests/StoreConnection.h"
#include "dataobjects/intervals/tests/TestDates.h"
#include "platform/ado/Recordset.h"
#include "platform/testing/TestDatabases.h"
#include "storage/sulkan3.h"
#include "toolkit/runtime/tk.h"

namespace intervalstest {

using testsupport::Backend;

inline std::string IntervalDataDdl() {
    // PostgreSQL reserves the word localtime.
    std::string sql =
        "create table intervaldata (rid integer not null, logicalchan smallint not null, gmt timestamp not null, "
        "\"localtime\" timestamp, numint integer";
    for (int i = 1; i <= 24; ++i)
        sql += ", value" + std::to_string(i) + " double precision, status" + std::to_string(i) + " integer";
    // The key allows one row per channel and start time, so inserting a second row at the same gmt
    // fails.
    return sql + ", primary key (rid, logicalchan, gmt))";
}

inline constexpr const char* kRecorderChanDdl =
    "create table recorderchan (rid integer not null, logicalchan smallint not null, physicalchan integer, uom "
    "integer, pulsemult double precision, pulseoffset double precision, datastart timestamp, dataend timestamp, "
    "active smallint, intervallength integer, metermult double precision, billset integer, meterid varchar(20), "
    "numdials integer, flow char(1), description varchar(40), is_virtual smallint, eff_start timestamp, eff_end "
    "timestamp, commodity char(1), chantypeid integer, threshholdmax double precision, threshholdmin double "
    "precision, primary key (rid, logicalchan))";

// No primary key here, unlike the other tables, so several rows may carry the same versionid.
inline constexpr const char* kVersionLogDdl =
    "create table intervalversionlog (versionid integer, entitytype integer, eid1 integer, eid2 integer, eid3 "
    "integer, updatestart timestamp, updateend timestamp, actualstart timestamp, actualend timestamp, updatetime "
    "timestamp, eventid integer, anychanged smallint, numdatachanged integer, numiscchanged integer, activity "
    "integer, comment varchar(255))";

// Day `day` of March 2007 for recorder 7, channel 1 on row `row`: 96 intervals of 900 s, value base + i.
inline void EditedDay(intervals::IntervalDaySet& set, int row, int day, double base) {
    intervals::DayEntry* d = set.get_day(row, true);
    d->rid.Set(7);
    intervals::ChannelEntry* c = set.get_channel(row, 0, true);
    c->logicalchan.Set(1);
    c->intervallength.Set(900);
    c->uom.Set(5);
    c->gmtStart = Date(2007, 3, day);
    c->gmtEnd = Date(2007, 3, day + 1);
    // 96 intervals of 900 s make 86,400 s, exactly the span from gmtStart to gmtEnd; change
    // length, count and end together, and size the three arrays to the count.
    c->intervalCount = 96;
    c->values.resize(96);
    c->status.assign(96, 0);
    c->pulses.assign(96, 0);
    for (int i = 0; i < 96; ++i) c->values[static_cast<size_t>(i)] = base + i;
}

class WriteFixture : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        env_.display_errors(0);
        env_.display_warnings(0);
        env_.display_info(0);
        db_ = std::make_unique<testsupport::FreshDatabase>(GetParam(), "kb_write");
        c_ = intervalstest::OpenStoreConnection(db_->ConnectString());
        c_->Execute("create table uniqueid (uid smallint primary key, next integer)");
        storage_ = std::make_unique<SL_CONNECT>(&env_);
        // connect gives 1 on success. A failed assertion leaves only this SetUp: a derived SetUp
        // still carries on with store_ not initialised, then gtest skips the test body and runs
        // TearDown.
        ASSERT_EQ(storage_->connect(db_->ConnectString().c_str()), 1) << env_.get_error_text();
        store_.init(c_.Get(), c_.Get(), storage_.get(), nullptr, &CaptureLog, &log_, false, 207);
    }
    // Both connections end before db_, which holds the database they are open on. Close throws on
    // a closed connection, so a test must leave c_ open.
    void TearDown() override {
        storage_.reset();
        c_->Close();
        db_.reset();
    }
    com::Ptr<ado::Recordset> Open(const std::string& sql, long lock = ado::adLockOptimistic) {
        com::Ptr<ado::Recordset> rs = ado::Recordset::Create();
        rs->Open(sql, c_.Get(), ado::adOpenStatic, lock);
        return rs;
    }
    // Reads use db_'s own dao handle, so checks do not pass through the ADO connection the store
    // writes on.
    Variant Scalar(const std::string& sql) { return db_->Sql().Scalar(sql); }
    int Count(const std::string& sql) { return Scalar(sql).ToInt32(); }
    // A stored date as the driver reads it back; -1 for none.
    double DateAt(const std::string& sql) {
        double v = -1;
        return intervals::DateOfValue(Scalar(sql), v) ? v : -1;
    }
    std::string AllLogged() const {
        std::string out;
        for (const auto& m : log_) out += m.text + "\n";
        return out;
    }
    // Finds text inside a single message, matching case; text spread over two messages is not
    // found.
    bool Logged(const std::string& text) const {
        for (const auto& m : log_)
            if (m.text.find(text) != std::string::npos) return true;
        return false;
    }

    // storage_ keeps to the address of env_, so env_ is declared first and destroyed after it.
    SL_ENVIRON env_;
    std::unique_ptr<testsupport::FreshDatabase> db_;
    com::Ptr<ado::Connection> c_;
    std::unique_ptr<SL_CONNECT> storage_;
    intervals::IntervalDataStore store_;
    std::vector<intervals::LogMessage> log_;
};

// Goes at namespace scope once per suite, with a semicolon after it; a suite's TEST_P bodies do
// not run until it is instantiated.
#define KB_WRITE_BACKENDS(Suite)                                                                            \
    INSTANTIATE_TEST_SUITE_P(Backends, Suite, ::testing::Values(Backend::Sqlite, Backend::Postgres),         \
                             [](const auto& info) { return testsupport::BackendName(info.param); })

}  // namespace intervalstest
