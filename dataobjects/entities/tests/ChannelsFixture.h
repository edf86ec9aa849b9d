/*
 * Builds a database of its own for each fixture and hands out engines connected to it. The options
 * are turned into dictionary rows and passed, with the statements that create the ID tables, to
 * FreshSchemaDatabase; the Add methods then insert rows through the fixture's own connection. The
 * dictionary, the create statements and the inserts spell out the same tables and columns
 * separately, so a change to one has to be made in the others. The unit and the place of the
 * interval length change only the dictionary, which leaves it to the caller to store lengths that
 * fit.
 */
#pragma once
// A metering database whose ID tables (in the same database) describe
// channels with every role the channel classes read: table `chans` (one row
// a recorder's logical channel), `recs` (one row a recorder, with its channel
// counter), the interval, map and note tables the dictionary requires. The
// interval length lives in `chans.ilen` or in `recs.ilen`, in the unit given.
//
//   ChannelsFixture f(Backend::Sqlite, {.version = 135, .unit = "INTPERHOUR"});
//   f.AddCustomerAccount(1, 10, "C1", "A1");
//   f.AddRecorder(100, 10, "R100", 4);                  // recs.ilen 4
//   f.AddChannel(100, 1, {.ilen = 4});
//   engine = f.Engine();
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/testing/Schema.h"
#include "dataobjects/framework/Dbo.h"
#include "platform/dao/Dao.h"
#include "platform/oleaut/OleDate.h"
#include "platform/testing/TestDatabases.h"

namespace tessor::testing {

// A date Variant, as the tests bind and compare dates.
inline Variant Date(int year, int month, int day) { return Variant::Date(oledate::DateSerial(year, month, day)); }

// A new object of the engine as its class T.
template <class T>
com::Ptr<T> Make(DataEngine* engine) {
    // CreateChild leaves a reference in slot and Attach takes it over without adding another, so
    // the returned pointer is the sole owner on this side.
    T* slot = nullptr;
    EXPECT_EQ(CreateChild<T>(engine, &slot, nullptr), com::S_OK);
    return com::Ptr<T>::Attach(slot);
}

// Tests fill this with designated initialisers, which C++ accepts only in declaration order, so
// moving a field breaks callers that name several.
struct ChannelsFixtureOptions {
    std::int32_t version = 135;
    // Only the pointer is copied into the fixture, so the text must outlive it, as a string
    // literal does.
    const char* unit = "SECPERINT";
    // Both tables have an ilen column whatever is chosen here; the flag decides which of the two
    // the dictionary points to.
    bool lengthInRecorderTable = false;
    // When false, the ID tables are still created and can be filled; only their description is
    // left out.
    bool dictionary = true;  // false: no description of the ID tables
    bool newerColumns = false;  // the tables also hold the columns of later versions
};

struct ChannelRow {
    // Channels added with the defaults all get physical channel 1, so a test that tells them apart
    // by it must set it.
    std::int32_t physical = 1;
    std::int32_t uom = 1;
    // Goes into chans.ilen as given, without conversion. It has to suit the unit option, as the 4
    // with INTPERHOUR in the example above does.
    std::int32_t ilen = 900;
    std::int32_t active = 1;
    std::string description = "channel";
    std::int32_t chanType = 1;
};

inline std::vector<ConfigurationRow> ChannelDictionaryRows(const ChannelsFixtureOptions& o) {
    std::vector<ConfigurationRow> rows;
    // Writes one table's description: entry 0 is its name, entry 1 the number of columns, and the
    // columns follow from entry 2. For notes that gives "notes", "2", then recid as entry 2 and
    // note as entry 3. The count is taken from the list, so it can't drift from it.
    auto table = [&rows](int majid, const char* name, std::vector<const char*> columns) {
        rows.push_back({"idw", majid, 0, name});
        rows.push_back({"idw", majid, 1, std::to_string(columns.size())});
        for (size_t j = 0; j < columns.size(); ++j)
            rows.push_back({"idw", majid, static_cast<std::int32_t>(j + 2), columns[j]});
    };
    // The number of tables described below; it must be raised with each further call of table.
    rows.push_back({"idw", 0, 0, "5"});
    // An ARRAY column is one entry here but 24 columns in the database, value1 to value24 and
    // status1 to status24.
    table(1, "intervals", {"recid, SLONG, KEY", "chan, SSHORT, KEY", "readtime, TIMESTAMP, KEY",
                           "value, DOUBLE, ARRAY, 24", "status%d, SSHORT, ARRAY, 24", "version, SLONG, NORMAL",
                           "editor, CHAR, NORMAL, 8"});
    // recid and logchan are marked KEY in this description only; the table itself is created
    // without a key.
    table(2, "chans", {"recid, SLONG, KEY", "logchan, SSHORT, KEY", "physchan, SSHORT, NORMAL",
                       "uom, SSHORT, NORMAL", "ilen, SLONG, NORMAL", "firstdata, TIMESTAMP, NORMAL",
                       "lastdata, TIMESTAMP, NORMAL", "pulsemult, DOUBLE, NORMAL", "pulseoffset, DOUBLE, NORMAL",
                       "metermult, DOUBLE, NORMAL", "active, SSHORT, NORMAL", "billset, SSHORT, NORMAL",
                       "descr, CHAR, NORMAL, 40", "isvirtual, SSHORT, NORMAL", "effstart, TIMESTAMP, NORMAL",
                       "effend, TIMESTAMP, NORMAL", "commodity, SSHORT, NORMAL", "chantype, SLONG, NORMAL"});
    table(3, "recs", {"recid, SLONG, KEY", "rname, CHAR, NORMAL, NTS", "rtype, SSHORT, NORMAL",
                      "ilen, SLONG, NORMAL", "raid, SLONG, NORMAL", "nchans, SSHORT, NORMAL"});
    table(4, "recmap", {"rid, SLONG, KEY", "recid, SLONG, NORMAL"});
    table(5, "notes", {"recid, SLONG, KEY", "note, CHAR, NORMAL, 80"});
    // Each pair is a role number and the name or setting that fills it. The number is stored with
    // the row, so the order of the list carries no meaning. Roles 23 and 25 are the two that
    // follow the options.
    const std::pair<int, const char*> roles[] = {
        {0, "24"}, {1, "0"}, {2, "0"}, {25, o.unit},
        {3, "intervals"}, {4, "value"}, {5, "status"}, {6, "recid"}, {7, "version"}, {8, "readtime"}, {9, "chan"},
        {10, "editor"},
        {11, "chans"}, {12, "logchan"}, {13, "physchan"}, {14, "recid"}, {15, "uom"}, {16, "firstdata"},
        {17, "lastdata"}, {18, "pulsemult"}, {19, "pulseoffset"}, {20, "metermult"}, {21, "active"},
        {22, "billset"}, {37, "descr"}, {38, "isvirtual"}, {40, "effstart"}, {41, "effend"}, {42, "commodity"},
        {43, "chantype"},
        {23, o.lengthInRecorderTable ? "recs" : "chans"}, {24, "ilen"},
        {26, "recs"}, {27, "recid"}, {28, "rname"}, {29, "rtype"}, {36, "raid"}, {39, "nchans"},
        {30, "recmap"}, {31, "rid"}, {32, "recid"},
        {33, "notes"}, {34, "recid"}, {35, "note"},
    };
    for (const auto& [role, value] : roles) rows.push_back({"idwdescription", 0, role, value});
    return rows;
}

class ChannelsFixture {
public:
    ChannelsFixture(testsupport::Backend backend, ChannelsFixtureOptions o = {}) : options_(o) {
        SchemaOptions s;
        s.newerColumns = o.newerColumns;
        if (o.dictionary) s.configuration = ChannelDictionaryRows(o);
        // These settings are part of the schema request and must be complete before
        // FreshSchemaDatabase is called.
        s.uniqueIds = {{3, 5000}, {5, 6000}, {9, 7000}, {20, 8000}, {23, 9000}, {51, 10000}};
        // The ID tables go into the schema's template too.
        s.statements = {
            "create table intervals (recid integer, chan smallint, readtime timestamp, version integer, "
            "editor varchar(8), " + Repeat("value%d double precision", 24) + ", " +
                Repeat("status%d smallint", 24) + ", primary key (recid, chan, readtime))",
            "create table chans (recid integer, logchan smallint, physchan smallint, uom smallint, "
            "ilen integer, firstdata timestamp, lastdata timestamp, pulsemult double precision, "
            "pulseoffset double precision, metermult double precision, active smallint, billset smallint, "
            "descr varchar(40), isvirtual smallint, effstart timestamp, effend timestamp, commodity smallint, "
            "chantype integer)",  // no key: the server returns rows as they were added
            "create table recs (recid integer primary key, rname varchar(40), rtype smallint, ilen integer, "
            "raid integer, nchans smallint)",
            "create table recmap (rid integer primary key, recid integer)",
            "create table notes (recid integer primary key, note varchar(80))"};
        std::string error;
        db_ = FreshSchemaDatabase(backend, "kb_tessor_chan" + std::to_string(Next()), o.version, s, &error);
        // A constructor can't use gtest's fatal assertions, so a database that could not be made
        // is reported by an exception, and no test goes on with a null db_.
        if (!db_) throw std::runtime_error(error);
    }

    const std::string& ConnectString() const { return db_->ConnectString(); }
    const ChannelsFixtureOptions& Options() const { return options_; }
    // The connection belongs to db_, so the reference is good only while the fixture lives.
    dao::Database& Db() { return db_->Sql(); }

    void AddCustomerAccount(std::int32_t cid, std::int32_t aid, const std::string& custid,
                            const std::string& acctid) {
        // The account row refers to the customer by cid, so the customer is inserted first.
        Db().Execute("insert into Customer (cid, custid) values (?, ?)", {Variant(cid), Variant(custid)});
        Db().Execute("insert into Account (aid, cid, acctid) values (?, ?, ?)",
                     {Variant(aid), Variant(cid), Variant(acctid)});
    }
    // The recorder row of both databases; `ilen` goes into recs.ilen.
    void AddRecorder(std::int32_t rid, std::int32_t aid, const std::string& recid, std::int32_t ilen = 900,
                     std::int32_t counter = 0) {
        // The column names cross over between the two tables: the number rid is stored in
        // recs.recid and the text recid in recs.rname, while Recorder keeps them as rid and recid.
        // The nchans counter is whatever the caller passes; AddChannel doesn't raise it.
        Db().Execute("insert into recs (recid, rname, rtype, ilen, raid, nchans) values (?, ?, 3, ?, ?, ?)",
                     {Variant(rid), Variant(recid), Variant(ilen), Variant(aid),
                      Variant(static_cast<std::int16_t>(counter))});
        Db().Execute("insert into Recorder (rid, recid, aid, timeid, description) values (?, ?, ?, 5, 'meter')",
                     {Variant(rid), Variant(recid), Variant(aid)});
    }
    void AddChannel(std::int32_t rid, std::int32_t logical, const ChannelRow& c = {}) {
        // The rid is the number AddRecorder stored in recs.recid, which ties the two rows
        // together. Adding the same logical channel twice makes two rows, as the table has no key.
        // The casts to 16 bits match the smallint columns.
        Db().Execute("insert into chans (recid, logchan, physchan, uom, ilen, firstdata, lastdata, pulsemult, "
                     "pulseoffset, metermult, active, billset, descr, isvirtual, effstart, effend, commodity, "
                     "chantype) values (?, ?, ?, ?, ?, '2020-01-01 00:00:00', '2026-01-01 00:00:00', 1.5, 0.25, "
                     "2.0, ?, 0, ?, 0, '2020-01-01 00:00:00', '2030-01-01 00:00:00', 1, ?)",
                     {Variant(rid), Variant(static_cast<std::int16_t>(logical)),
                      Variant(static_cast<std::int16_t>(c.physical)), Variant(static_cast<std::int16_t>(c.uom)),
                      Variant(c.ilen), Variant(static_cast<std::int16_t>(c.active)), Variant(c.description),
                      Variant(c.chanType)});
    }

    // A new engine on the database (both connect strings).
    com::Ptr<com::Counted<DataEngine>> Engine() {
        // Each call makes a separate engine. Both strings name the same database because the ID
        // tables were created beside the main ones. An engine should be released before the
        // fixture that owns its database.
        auto engine = com::Counted<DataEngine>::Create();
        engine->put_MainConnectString(db_->ConnectString());
        engine->put_IDConnectString(db_->ConnectString());
        return engine;
    }

private:
    // Fixtures alive together in one process need databases of their own.
    static int Next() {
        // Counts up for the life of the process and is never reset, so the first fixture gets
        // kb_tessor_chan0 and the next kb_tessor_chan1, even after the first is gone.
        static int n = 0;
        return n++;
    }
    static std::string Repeat(const char* pattern, int n) {
        std::string s;
        for (int i = 1; i <= n; ++i) {
            // Room for 63 characters, after which snprintf cuts the text off; the longest piece
            // used, "value24 double precision", has 24.
            char b[64];
            std::snprintf(b, sizeof b, pattern, i);
            // The separator goes in front of every piece but the first, so the list can be
            // followed by more columns without a doubled comma.
            if (!s.empty()) s += ", ";
            s += b;
        }
        return s;
    }

    ChannelsFixtureOptions options_;
    std::unique_ptr<testsupport::FreshDatabase> db_;
};

}  // namespace tessor::testing
