/*
 * Gives each parameterised test a fresh database on the backend under test and a storage-library
 * connection to it. SetUp creates the schema, widens two profile tables, adds the curtailment
 * tables and only then connects; TearDown lets go in the reverse order. Tests write rows with Sql,
 * and the code under test reads them through conn_.
 */
#pragma once
// A metering database of one schema version with the profile tables the
// records declare (plus the columns the engine reads by name) and the
// curtailment tables, and a storage-library connection on it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dataobjects/core/testing/Schema.h"
#include "platform/dao/Dao.h"
#include "platform/testing/TestDatabases.h"
#include "storage/sulkan3.h"

namespace calctest {

// Supplies the readable suffix of a parameterised test's name. GoogleTest wants these names to be
// unique and made of letters, digits and underscores.
inline std::string BackendName(const ::testing::TestParamInfo<testsupport::Backend>& info) {
    return std::string(testsupport::BackendName(info.param));
}

class ProfileTablesFixture : public ::testing::TestWithParam<testsupport::Backend> {
protected:
    // Virtual so that a derived fixture can pick another schema version; the override takes effect
    // because GoogleTest calls SetUp after construction.
    virtual int Version() const { return 202; }
    void SetUp() override {
        env_.display_errors(0);
        env_.display_warnings(0);
        env_.display_info(0);
        std::string error;
        db_ = tessor::testing::FreshSchemaDatabase(GetParam(), "kb_calc_tables", Version(), {}, &error);
        // A fatal failure leaves SetUp at once. GoogleTest then skips the test body but still runs
        // TearDown, which copes with a conn_ that was not yet made.
        ASSERT_TRUE(db_) << error;
        dao::Database& d = db_->Sql();
        // One statement per column, since SQLite adds a single column per ALTER TABLE.
        for (const char* c : {"firmoffset integer", "firmsec integer"})
            d.Execute(std::string("alter table ProfileType add column ") + c);
        for (const char* c : {"outtype integer", "seltype integer", "selmethod integer", "selorder integer",
                              "calctype integer", "outiter integer", "outmin double precision",
                              "outmax double precision", "outsec integer", "numskip integer", "outseed integer",
                              "firmoffset integer", "firmsec integer", "faillevel integer"})
            d.Execute(std::string("alter table ProfileOverride add column ") + c);
        // BaselineCalcEnergyID as text, so that a row can hold an id that is no number.
        d.Execute("create table curtailprogram (programid integer primary key, BaselineCalcEnergyID varchar(16), "
                  "BaselineGroupID integer)");
        d.Execute("create table curtailcontract (contractid integer primary key, programid integer, aid integer, "
                  "gid integer, datestart timestamp, dateend timestamp)");
        d.Execute("create table curtailevent (eventid integer primary key, contractid integer, EventDate timestamp, "
                  "EventTimeStart timestamp, EventTimeEnd timestamp, Status integer)");
        d.Execute("create table curtailparams (paramid integer primary key, EnergyPTID integer, EnergyPDSID integer, "
                  "BaselineHOLDEFID integer, AvailTimeStart timestamp, AvailTimeEnd timestamp, AdjustMin double "
                  "precision, AdjustOffset integer, FirmOffset integer, ActualLoadRID integer, ActualLoadChan integer, "
                  "BaselineRID integer, BaselineChan integer)");
        d.Execute("create table curtailmessage (eventid integer, msgtype integer, MessageDateTime timestamp)");
        conn_ = std::make_unique<SL_CONNECT>(&env_);
        ASSERT_EQ(conn_->connect(db_->ConnectString().c_str()), 1) << env_.get_error_text();
    }
    void TearDown() override {
        // The connection goes before the database it is open on.
        conn_.reset();
        db_.reset();
    }
    void Sql(const std::string& text, const std::vector<Variant>& values = {}) {
        db_->Sql().Execute(text, values);
    }

    // Declared before conn_, which is built with its address: members are destroyed in reverse
    // order, so the environment outlives the connection.
    SL_ENVIRON env_;
    std::unique_ptr<testsupport::FreshDatabase> db_;
    std::unique_ptr<SL_CONNECT> conn_;
};

}  // namespace calctest
