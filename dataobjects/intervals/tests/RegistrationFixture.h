/*
 * Gives a test its own database and wires a store to it through two connections: c_ runs the
 * statements, and sl_ loads the zones. The order in SetUp matters, since the zone tables must be
 * filled before LoadTimeZones reads them. A derived fixture calls this SetUp first and then adds
 * its tables with Exec. Messages of the store collect in log_, which tests read directly or
 * through Texts.
 */
#pragma once
// A fresh database on either back end with the zone tables (zone 5: US
// Eastern with its 2005 and 2007 daylight periods; zone 7: -7 h all year),
// a loaded zone cache and a store attached to it; tests add their tables.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dataobjects/core/TimeZoneCache.h"
#include "dataobjects/intervals/IntervalDataStore.h"
#include "dataobjects/intervals/tests/CaptureLog.h"
#include "dataobjects/intervals/tests/StoreConnection.h"
#include "dataobjects/intervals/tests/TestDates.h"
#include "platform/ado/Ado.h"
#include "platform/ado/Recordset.h"
#include "platform/testing/TestDatabases.h"
#include "storage/sulkan3.h"
#include "toolkit/runtime/tk.h"

namespace intervalstest {

class StoreDatabase : public ::testing::TestWithParam<testsupport::Backend> {
protected:
    void SetUp() override {
        db_ = std::make_unique<testsupport::FreshDatabase>(GetParam(), Tag());
        c_ = intervalstest::OpenStoreConnection(db_->ConnectString());
        database_ = c_->DefaultDatabase();
        // Period starts are in GMT and offsets in seconds: 2005-04-03 07:00 is 02:00 local at
        // -18000, and 2005-10-30 06:00 is 02:00 local at -14400, the offset in force until then.
        for (const char* sql : {
                 "create table configuration (name varchar(64), majid integer, minid integer, cvalue varchar(255))",
                 "create table TimeZone (timeid integer primary key, doesdst integer, tzname varchar(64), "
                 "stdoffset integer, dstoffset integer)",
                 "create table TimeZoneOffset (timeid integer, startgmt timestamp, endgmt timestamp, "
                 "localoffset integer, isdst integer)",
                 "insert into TimeZone values (5, 1, 'Eastern', -18000, -14400), (7, 0, 'Mountain', -25200, -25200)",
                 "insert into TimeZoneOffset (timeid, startgmt, localoffset, isdst) values "
                 "(5, '1970-01-01 00:00:00', -18000, 0), (5, '2005-04-03 07:00:00', -14400, 1), "
                 "(5, '2005-10-30 06:00:00', -18000, 0), (5, '2007-03-11 07:00:00', -14400, 1), "
                 "(5, '2007-11-04 06:00:00', -18000, 0), (7, '1970-01-01 00:00:00', -25200, 0)",
             })
            c_->Execute(sql);
        env_.display_errors(0);
        env_.display_warnings(0);
        env_.display_info(0);
        sl_ = std::make_unique<SL_CONNECT>(&env_);
        if (!sl_->connect(db_->ConnectString().c_str())) throw std::runtime_error(env_.get_error_text());
        zones_.LoadTimeZones(sl_.get(), 207);
        store_.init(c_.Get(), c_.Get(), sl_.get(), &zones_, &CaptureLog, &log_, false, 207);
    }
    void TearDown() override {
        // The cache was loaded through sl_, so it is closed while that connection still exists.
        zones_.Close();
        sl_.reset();
    }
    virtual std::string Tag() const { return "kb_store"; }

    // Runs each statement; a {ts '...'} literal is written in the form the
    // back end stores a bound timestamp in (SQLite: text with milliseconds).
    void Exec(const std::vector<std::string>& statements) {
        for (std::string sql : statements) {
            // For SQLite, {ts '2005-03-10 00:07:00'} becomes '2005-03-10 00:07:00.000'. The
            // replacement no longer holds the opening mark, so each pass removes one literal and
            // the loop ends.
            for (size_t at; (at = sql.find("{ts '")) != std::string::npos;) {
                const size_t end = sql.find("'}", at + 5);
                std::string value = sql.substr(at + 5, end - at - 5);
                if (GetParam() == testsupport::Backend::Sqlite) value += ".000";
                sql.replace(at, end + 2 - at, "'" + value + "'");
            }
            c_->Execute(sql);
        }
    }
    // The log's texts, in order.
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const intervals::LogMessage& m : log_) out.push_back(m.text);
        return out;
    }

    // Declared before c_ and so destroyed after it: the connection is released before its database
    // object goes.
    std::unique_ptr<testsupport::FreshDatabase> db_;
    com::Ptr<ado::Connection> c_;
    std::string database_;
    SL_ENVIRON env_;
    std::unique_ptr<SL_CONNECT> sl_;
    tessor::TimeZoneCache zones_;
    std::vector<intervals::LogMessage> log_;
    // Declared last and so destroyed first, while the log and the zone cache it was given by
    // address still exist.
    intervals::IntervalDataStore store_;
};

}  // namespace intervalstest
