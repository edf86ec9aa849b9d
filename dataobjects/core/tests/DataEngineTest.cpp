/*
 * Drives DataEngine through registry creation, dispatch by name and direct calls; the EngineTest
 * cases run once on SQLite and once on PostgreSQL. A typical test makes a schema, gives its
 * connect string to the engine, acts through the engine and checks the outcome on a separate
 * connection, which sees committed work only. The engine's session keeps its connections in slots,
 * 0 for the main database and 1 for the ID database, and slots that name one database are expected
 * to share a connection. Many checks first plant a different last result, so that a match proves
 * the call wrote it. Log messages are caught by a Sink advised on the engine's connection point.
 */
#include <sql.h>
#include <sqlext.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/UniqueIds.h"
#include "dataobjects/core/testing/Schema.h"
#include "dataobjects/core/tests/DictionaryRowsText.h"
#include "platform/registry/Registry.h"
#include "platform/testing/TestDatabases.h"
#include "platform/testing/TestPaths.h"

extern "C" {
// The module's own entry points, declared here so that the test can call them directly.
com::HRESULT DllCanUnloadNow();
com::HRESULT DllRegisterServer();
com::HRESULT DllUnregisterServer();
}

using namespace tessor;
using com::Counted;
using com::Ptr;

namespace {

using testsupport::Backend;

// ---- creation through the registry

bool KeyExists(const std::string& path) {
    // Opens the key for reading only and closes it again. A failure of any kind counts as a
    // missing key.
    reg::HKey key{};
    if (reg::OpenKey(reg::HKEY_CURRENT_USER, path, reg::KEY_READ, &key) != reg::ERROR_SUCCESS) return false;
    reg::CloseKey(key);
    return true;
}

// The order of the steps is the test: creation must fail before registration, work after it and
// fail again once the module is unregistered. It therefore needs a registry in which the class is
// not registered at the start.
TEST(DataEngineClass, AClientCreatesItByProgIdOnceTheModuleIsRegistered) {
    // The id with a version and the one without must both lead to the class.
    const char* const progIds[] = {"Tessor.DataEngine.1", "Tessor.DataEngine"};
    for (const char* id : progIds) {
        Ptr<IDataEngine> e;
        EXPECT_EQ(com::CreateInstance(std::string(id), IID_IDataEngine, e.PutVoid()), com::CO_E_CLASSSTRING) << id;
    }
    ASSERT_EQ(DllRegisterServer(), com::S_OK);
    const std::string clsidKey = "Software\\Classes\\CLSID\\{C1936483-17E8-11D1-B654-00A024CF1E78}";
    EXPECT_TRUE(KeyExists(clsidKey + "\\InprocServer32"));
    EXPECT_TRUE(KeyExists(clsidKey + "\\Programmable"));
    EXPECT_TRUE(KeyExists("Software\\Classes\\Tessor.DataEngine\\CurVer"));

    // Registering must not leave an object behind that keeps the module loaded.
    EXPECT_EQ(DllCanUnloadNow(), com::S_OK);
    for (const char* id : progIds) {
        SCOPED_TRACE(id);
        // Declared inside the loop so that each pass releases its engine; the unload check after
        // the loop depends on it.
        Ptr<IDataEngine> e;
        ASSERT_EQ(com::CreateInstance(std::string(id), IID_IDataEngine, e.PutVoid()), com::S_OK);
        ASSERT_TRUE(e);
        EXPECT_EQ(DllCanUnloadNow(), com::S_FALSE) << "an engine lives";
        // It answers exactly its four interfaces.
        EXPECT_TRUE(e.As<com::IDispatch>());
        EXPECT_TRUE(e.As<com::IUnknown>());
        EXPECT_TRUE(e.As<com::IConnectionPointContainer>());
        // These two belong to other objects, the class factory and the connection point, so the
        // engine must deny them.
        EXPECT_FALSE(e.As<com::IClassFactory>());
        EXPECT_FALSE(e.As<com::IConnectionPoint>());
        // Its dispatch side works by name.
        Variant level;
        // The value is put under the mixed-case name and read back in lower case, which shows that
        // names are matched without regard to case.
        ASSERT_EQ(com::InvokeByName(e.As<com::IDispatch>().Get(), "LogMessageLevel", com::DISPATCH_PROPERTYPUT,
                                    {Variant(std::int32_t{3})}),
                  com::S_OK);
        ASSERT_EQ(com::InvokeByName(e.As<com::IDispatch>().Get(), "logmessagelevel", com::DISPATCH_PROPERTYGET, {},
                                    &level),
                  com::S_OK);
        EXPECT_EQ(level.ToInt32(), 3);
    }
    EXPECT_EQ(DllCanUnloadNow(), com::S_OK) << "every engine is gone";
    ASSERT_EQ(DllUnregisterServer(), com::S_OK);
    // The whole class key must be gone, not just its subkeys.
    EXPECT_FALSE(KeyExists(clsidKey));
    Ptr<IDataEngine> e;
    EXPECT_EQ(com::CreateInstance(std::string("Tessor.DataEngine"), IID_IDataEngine, e.PutVoid()),
              com::CO_E_CLASSSTRING);
}

// ---- a client's log sink

struct Event {
    // What the engine's OwnerData held when the message was sent.
    std::int32_t owner;
    // The message's log class, such as kLogError or kLogInfo.
    std::int32_t cls;
    std::string text;
};

// A minimal event receiver: it records log events and accepts other calls without a trace.
class Sink : public com::IDispatch {
public:
    // Events arrive by their dispatch id, so no name ever needs to be resolved.
    HRESULT GetIDsOfNames(const std::string&, com::DISPID*) override { return com::DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(com::DISPID id, const com::Guid&, std::uint32_t, std::uint16_t, const com::DispParams& p,
                   Variant*) override {
        // A log event carries five arguments. Those at 1, 2 and 4 are the owner, the class and the
        // text; the ones at 0 and 3 are not kept.
        if (id == kLogEventDispid && p.Count() == 5)
            events.push_back({p.Arg(1).ToInt32(), p.Arg(2).ToInt32(), p.Arg(4).ToString()});
        return com::S_OK;
    }
    // Gives the distinct classes in ascending order, so a comparison depends neither on how often
    // a class was logged nor on the sequence: error, info, error yields two entries.
    std::vector<std::int32_t> Classes() const {
        std::vector<std::int32_t> r;
        for (const Event& e : events)
            if (std::find(r.begin(), r.end(), e.cls) == r.end()) r.push_back(e.cls);
        std::sort(r.begin(), r.end());
        return r;
    }
    std::vector<Event> events;

protected:
    // The event interface is a dispatch interface without methods of its own, so a request for it
    // is answered with the same IDispatch pointer.
    void* InterfaceFor(const com::Guid& iid) {
        if (iid == com::IUnknown::kIid || iid == com::IDispatch::kIid || iid == DIID_LogEvents)
            return static_cast<com::IDispatch*>(this);
        return nullptr;
    }
};

// ---- an engine over a fresh database on each back end

// A fresh database with the schema at `version` (none at 0), on PostgreSQL
// made straight from the schema's template.
std::unique_ptr<testsupport::FreshDatabase> SchemaDatabase(Backend backend, const std::string& tag, int version,
                                                           const tessor::testing::SchemaOptions& options,
                                                           std::string* error) {
    // Version 0 yields a database without any tables, for the cases that create their own.
    if (!version) return std::make_unique<testsupport::FreshDatabase>(backend, tag);
    return tessor::testing::FreshSchemaDatabase(backend, tag, version, options, error);
}

// Each test gets a new engine, a sink that is not yet advised, and at most one main database, held
// in db_.
class EngineTest : public ::testing::TestWithParam<Backend> {
protected:
    // The database is made when first asked for: by MakeSchema, on
    // PostgreSQL as one copy of the schema's template (not an empty database
    // dropped again for the copy); else empty.
    void SetUp() override { engine_ = Counted<DataEngine>::Create(); }
    // The engine goes first because it holds connections to the database, and PostgreSQL refuses
    // to drop a database that still has sessions.
    void TearDown() override {
        engine_.Reset();
        db_.reset();
    }
    // Creates an empty database if MakeSchema has not run yet, and afterwards keeps answering the
    // same connect string.
    std::string Main() const {
        if (!db_) db_ = std::make_unique<testsupport::FreshDatabase>(GetParam(), "kb_engine");
        return db_->ConnectString();
    }
    // A connection apart from the engine's, so what it reads has really been committed.
    dao::Database Direct() const { return dao::Database(Main()); }
    // The metering schema at a version, generated from the record classes.
    void MakeSchema(int version) {
        std::string error;
        // With no database yet, one is made with its schema in a single step. If Main() was called
        // earlier the database already exists and the schema is created inside it.
        if (!db_) {
            db_ = tessor::testing::FreshSchemaDatabase(GetParam(), "kb_engine", version, {}, &error);
            ASSERT_TRUE(db_) << error;
            return;
        }
        ASSERT_TRUE(tessor::testing::CreateSchema(Main(), version, {}, &error)) << error;
    }
    // A client's sink advised on the engine's log event, and the level.
    void AdviseSink(std::int32_t level) {
        // The cookie is dropped, so the sink stays advised until TearDown releases the engine;
        // sink_ itself lives on past that point. The assertions leave only this helper, not the
        // test that called it.
        Ptr<com::IConnectionPoint> point;
        ASSERT_EQ(engine_->FindConnectionPoint(DIID_LogEvents, point.Put()), com::S_OK);
        std::uint32_t cookie = 0;
        ASSERT_EQ(point->Advise(sink_.Get(), &cookie), com::S_OK);
        engine_->put_LogMessageLevel(level);
    }
    std::int32_t Accounts() const { return Direct().Scalar("select count(*) from account").ToInt32(); }
    bool Autocommit(SL_CONNECT* c) const {
        // The mode is read from the driver's connection handle instead of from the engine's own
        // bookkeeping. If the call fails, the initial 0 remains and reads as autocommit off.
        SQLUINTEGER on = 0;
        SQLGetConnectAttr(static_cast<SQLHDBC>(c->get_hdbc()), SQL_ATTR_AUTOCOMMIT, &on, SQL_IS_UINTEGER, nullptr);
        return on == SQL_AUTOCOMMIT_ON;
    }
    // An insert through the engine's main connection.
    bool InsertAccount(std::int32_t aid) {
        // Uses slot 0, so the row belongs to whatever transaction the engine has open there. An
        // aid of 1 gives the acctid 'A1'.
        SL_STATEMENT s(engine_->Session().GetConnection(0), 0, 1, 0);
        return s.execute("insert into account (aid, acctid) values (%ld, 'A%ld')", aid, aid) != 0;
    }

    // Mutable because the const Main() creates the database on demand.
    mutable std::unique_ptr<testsupport::FreshDatabase> db_;
    Ptr<Counted<DataEngine>> engine_;
    Ptr<Counted<Sink>> sink_ = Counted<Sink>::Create();
};

// Covers where the version is read from and the lowest version accepted, using a new database and
// a new engine for each case.
TEST_P(EngineTest, TheMainConnectStringIsTakenOnlyWithAReadableVersionFrom92) {
    struct Case {
        const char* what;
        int schema;  // the generated schema's version; 0: none
        tessor::testing::SchemaOptions options;
        std::vector<std::string> after;  // statements run on it
        HRESULT hr;
        // The version the engine reports afterwards, 0 when the string is refused for its version.
        std::int32_t version;
    };
    // Without the DB_VERSION table the version can come only from the configuration row.
    tessor::testing::SchemaOptions noVersionTable;
    noVersionTable.dbVersion = false;
    tessor::testing::SchemaOptions old95 = noVersionTable, old91 = noVersionTable, both = {};
    old95.configuration = {{"version", 0, 0, "95"}};
    old91.configuration = {{"version", 0, 0, "91"}};
    both.configuration = {{"version", 0, 0, "95"}};
    // The DB_VERSION row wins when it is there: 197 beats a configured 95. If the table is missing
    // or has no row, the configuration value counts, so 95 is taken and 91 refused. A table whose
    // Version column is missing is a failure even though the configuration says 95. The limit
    // itself is shown by the pair 91 and 92.
    const Case cases[] = {
        {"db_version 91", 91, {}, {}, DBO_E_DATABASEVERSION, 0},
        {"db_version 92", 92, {}, {}, com::S_OK, 92},
        {"db_version 135", 135, {}, {}, com::S_OK, 135},
        {"db_version 197 beside a configuration 'version' 95", 197, both, {}, com::S_OK, 197},
        {"no db_version, configuration 'version' 95", 95, old95, {}, com::S_OK, 95},
        {"no db_version, configuration 'version' 91", 95, old91, {}, DBO_E_DATABASEVERSION, 0},
        {"db_version without its row, configuration 'version' 95", 120, both, {"delete from db_version"}, com::S_OK, 95},
        {"db_version without a Version column",
         0,
         {},
         {"create table db_version (ID integer, Vers integer)", "insert into db_version values (0, 120)",
          "create table configuration (name varchar(255), majid integer, minid integer, cvalue varchar(255))",
          "insert into configuration values ('version', 0, 0, '95')"},
         DBO_E_DATABASEVERSION,
         0},
        {"no version anywhere", 0, {}, {}, DBO_E_DATABASEVERSION, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        const std::unique_ptr<testsupport::FreshDatabase> made =
            SchemaDatabase(GetParam(), "kb_engine_version", c.schema, c.options, &error);
        ASSERT_TRUE(made) << error;
        const testsupport::FreshDatabase& db = *made;
        // A SQLite database without a schema is made by its first connection.
        if (!c.after.empty() || !c.schema) {
            // Scoped to this block, so the connection is closed before the engine opens its own.
            dao::Database d(db.ConnectString());
            for (const std::string& sql : c.after) d.Execute(sql);
        }
        auto e = Counted<DataEngine>::Create();
        EXPECT_EQ(e->put_MainConnectString(db.ConnectString()), c.hr);
        // Starts at a value that no case expects, so a getter that writes nothing is noticed.
        HRESULT last = 1;
        EXPECT_EQ(e->get_LastResult(&last), com::S_OK);
        EXPECT_EQ(last, c.hr);
        EXPECT_EQ(e->DatabaseVersion(), c.version);
        std::string stored;
        EXPECT_EQ(e->get_MainConnectString(&stored), com::S_OK);
        EXPECT_EQ(stored, db.ConnectString()) << "kept whatever the version";
        // Giving the main string also fills slot 2.
        EXPECT_STREQ(e->Session().GetConnectString(2), db.ConnectString().c_str());
    }
}

TEST_P(EngineTest, AMainDatabaseThatCannotBeReachedIsAVersionFailure) {
    // The SQLite path lies in a folder that does not exist. In an existing folder the driver would
    // create an empty file and the connection would succeed.
    const std::string missing = GetParam() == Backend::Sqlite
                                    ? "Driver=SQLite3;Database=/nonexistent/folder/none.db;"
                                    : testsupport::PgConnectString("kb_no_such_database");
    EXPECT_EQ(engine_->put_MainConnectString(missing), DBO_E_DATABASEVERSION);
    // A failed main string must leave slot 0 without a connection.
    EXPECT_EQ(engine_->Session().GetConnection(0), nullptr);
    // A later string that works is taken.
    MakeSchema(120);
    // The same engine recovers: the earlier failure does not stick.
    EXPECT_EQ(engine_->put_MainConnectString(Main()), com::S_OK);
    EXPECT_EQ(engine_->DatabaseVersion(), 120);
    EXPECT_EQ(engine_->Session().GetConnection(2), engine_->Session().GetConnection(0))
        << "slots 0 and 2 name one database: one connection";
}

// Begins on all slots while the last one cannot change its commit mode, then checks that the slots
// begun before it are not left inside a transaction.
TEST_P(EngineTest, TransactBeginWhoseSlot2FailsEndsTheTransactionsBegunBeforeIt) {
    MakeSchema(120);
    testsupport::FreshDatabase other(GetParam(), "kb_engine_other");
    ASSERT_EQ(engine_->put_MainConnectString(Main()), com::S_OK);
    ASSERT_EQ(engine_->put_IDConnectString(Main()), com::S_OK);
    // Slot 2 on a database of its own, where a statement waits for its data:
    // the driver manager refuses to change the commit mode meanwhile.
    DboSession& s = engine_->Session();
    // Set on the session directly because giving the engine a main string points slot 2 at the
    // main database, while this test needs it on a connection of its own.
    s.SetConnectString(2, other.ConnectString().c_str());
    SL_CONNECT* c0 = s.GetConnection(0);
    SL_CONNECT* c2 = s.GetConnection(2);
    ASSERT_TRUE(c0 && c2 && c0 != c2);
    // Slots 0 and 1 both name the main database, so checking c0 later covers both.
    EXPECT_EQ(s.GetConnection(1), c0);
    SQLHSTMT waiting = SQL_NULL_HSTMT;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, static_cast<SQLHDBC>(c2->get_hdbc()), &waiting)));
    {
        // The table is created on a short-lived connection, closed again at the end of the block,
        // so that nothing else runs on c2.
        dao::Database(other.ConnectString()).Execute("create table w (v varchar(20))");
    }
    // This indicator tells the driver that the parameter's data will be supplied during execution.
    // SQLExecute then stops with SQL_NEED_DATA and the statement stays unfinished.
    SQLLEN atExec = SQL_DATA_AT_EXEC;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLPrepare(waiting, reinterpret_cast<SQLCHAR*>(const_cast<char*>("insert into w values (?)")), SQL_NTS)));
    // With data at execution the value pointer is only a token for the application and is not read
    // as an address, so a plain 1 will do.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLBindParameter(waiting, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0,
                                               reinterpret_cast<SQLPOINTER>(1), 0, &atExec)));
    ASSERT_EQ(SQLExecute(waiting), SQL_NEED_DATA);

    Ptr<com::IDispatch> none;
    // Called for its side effect: it leaves E_NOTIMPL as the last result, a value the failing
    // begin would not produce, so the check below can tell that the begin did not touch it.
    EXPECT_EQ(engine_->get_RightsGroups(none.Put()), com::E_NOTIMPL);
    // The argument -1 means every slot.
    EXPECT_EQ(engine_->TransactBegin(Variant(std::int32_t{-1})), com::E_FAIL);
    HRESULT last = 0;
    engine_->get_LastResult(&last);
    EXPECT_EQ(last, com::E_NOTIMPL) << "a failed begin leaves the last result";
    EXPECT_TRUE(Autocommit(c0)) << "slots 0 and 1 left their transaction mode";
    // A row inserted now must be visible to another connection without a commit. If slot 0 were
    // still in a transaction, the count would be 0.
    ASSERT_TRUE(InsertAccount(1));
    EXPECT_EQ(Accounts(), 1) << "committed at once";

    // Cancelled, the statement no longer stands in the way.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLCancel(waiting)));
    SQLFreeHandle(SQL_HANDLE_STMT, waiting);
    // With the obstacle gone the same call succeeds, which shows that the failed attempt left
    // nothing half begun.
    EXPECT_EQ(engine_->TransactBegin(Variant(std::int32_t{-1})), com::S_OK);
    EXPECT_FALSE(Autocommit(c0));
    EXPECT_FALSE(Autocommit(c2));
    EXPECT_EQ(engine_->TransactRollback(Variant()), com::S_OK) << "a missing argument means every slot";
    EXPECT_TRUE(Autocommit(c0));
    EXPECT_TRUE(Autocommit(c2));
}

// The cases run one after another on one engine and one database, so each starts from the rows the
// earlier ones left.
TEST_P(EngineTest, CommitAndRollbackOverOneSlotOrAll) {
    MakeSchema(120);
    ASSERT_EQ(engine_->put_MainConnectString(Main()), com::S_OK);
    struct Case {
        const char* what;
        Variant slot;
        bool commit;
        // A running total, not the change made by the case: commits raise it and rollbacks leave
        // it, giving 1, 1, 2, 2, 3, 3.
        std::int32_t accountsAfter;
    };
    const Case cases[] = {
        {"commit all", Variant(std::int32_t{-1}), true, 1},
        {"rollback all", Variant(std::int32_t{-1}), false, 1},
        {"commit slot 0", Variant(std::int32_t{0}), true, 2},
        {"rollback slot 0 given as a text", Variant("0"), false, 2},
        {"commit slot 2, which shares slot 0's connection", Variant(std::int32_t{2}), true, 3},
        {"rollback slot 2 given as a double", Variant(2.0), false, 3},
    };
    // Moves on after a rollback too, so no number is used twice. After the six cases the accounts
    // 1, 3 and 5 remain.
    std::int32_t aid = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(engine_->TransactBegin(c.slot), com::S_OK);
        ASSERT_TRUE(InsertAccount(++aid));
        EXPECT_EQ(c.commit ? engine_->TransactCommit(c.slot) : engine_->TransactRollback(c.slot), com::S_OK);
        HRESULT last = 1;
        engine_->get_LastResult(&last);
        EXPECT_EQ(last, com::S_OK);
        EXPECT_EQ(Accounts(), c.accountsAfter);
        // Ending the transaction must bring automatic commits back, whichever slot was named.
        EXPECT_TRUE(Autocommit(engine_->Session().GetConnection(0)));
    }
    // A slot that does not exist touches nothing.
    EXPECT_EQ(engine_->TransactBegin(Variant(std::int32_t{0})), com::S_OK);
    // Committing slot 5 reports success, yet the transaction on slot 0 has to stay open; the
    // rollback below then ends it.
    EXPECT_EQ(engine_->TransactCommit(Variant(std::int32_t{5})), com::S_OK);
    EXPECT_FALSE(Autocommit(engine_->Session().GetConnection(0)));
    EXPECT_EQ(engine_->TransactRollback(Variant(std::int32_t{0})), com::S_OK);
    // Ending what was never begun fails.
    EXPECT_EQ(engine_->TransactCommit(Variant(std::int32_t{0})), DBO_E_FAIL);
    HRESULT last = 0;
    engine_->get_LastResult(&last);
    EXPECT_EQ(last, DBO_E_FAIL);
}

// Follows one counter through a commit and a rollback, then a second one outside any transaction.
TEST_P(EngineTest, BeginOnAllSlotsNewIdInsertCommit) {
    MakeSchema(120);
    ASSERT_EQ(engine_->put_MainConnectString(Main()), com::S_OK);
    // The ID string names the main database, so the slots share a connection and the ids are
    // committed or rolled back together with the rows that use them.
    ASSERT_EQ(engine_->put_IDConnectString(Main()), com::S_OK);

    ASSERT_EQ(engine_->TransactBegin(Variant(std::int32_t{-1})), com::S_OK);
    // The database has no row for this counter yet, so it starts at 10000 and stands at 10001
    // afterwards.
    const std::int32_t aid = engine_->NewIds(TN_ACCOUNT, 1);
    EXPECT_EQ(aid, 10000);
    ASSERT_TRUE(InsertAccount(aid));
    // TN_CUSTOMER and TN_ACCOUNT are both 3. The block of two is 10001 and 10002, which leaves the
    // counter at 10003.
    const std::int32_t next = engine_->NewIds(TN_CUSTOMER, 2);
    EXPECT_EQ(next, 10001) << "customers count on the accounts' counter";
    ASSERT_EQ(engine_->TransactCommit(Variant(std::int32_t{-1})), com::S_OK);
    dao::Database d = Direct();
    EXPECT_EQ(d.Scalar("select aid from account").ToInt32(), 10000);
    EXPECT_EQ(d.Scalar("select next from uniqueid where uid = 3").ToInt32(), 10003);

    // Rolled back, the ids go back with the row.
    ASSERT_EQ(engine_->TransactBegin(Variant(std::int32_t{-1})), com::S_OK);
    // Inside the transaction the counter rises to 10004; the rollback takes it back to 10003, and
    // the same id can be handed out again.
    const std::int32_t rolled = engine_->NewIds(TN_ACCOUNT, 1);
    EXPECT_EQ(rolled, 10003);
    ASSERT_TRUE(InsertAccount(rolled));
    ASSERT_EQ(engine_->TransactRollback(Variant(std::int32_t{-1})), com::S_OK);
    EXPECT_EQ(d.Scalar("select next from uniqueid where uid = 3").ToInt32(), 10003);
    EXPECT_EQ(Accounts(), 1);

    // Outside a transaction each block is its own.
    EXPECT_EQ(engine_->NewIds(TN_BILLDETAIL, 10), 10000);
    // The first block covers 10000 to 10009, so the second starts at 10010 and leaves 10020.
    EXPECT_EQ(engine_->NewIds(TN_BILLDETAIL, 10), 10010);
    // Table number 0 and a count of 0 are both refused with -1, and neither may move the counter,
    // which is still 10020 at the end.
    EXPECT_EQ(engine_->NewIds(0, 1), -1);
    EXPECT_EQ(engine_->NewIds(TN_BILLDETAIL, 0), -1);
    EXPECT_EQ(d.Scalar("select next from uniqueid where uid = 27").ToInt32(), 10020);
}

// Makes the same connection failure at several log levels and compares which classes of message
// arrive.
TEST_P(EngineTest, ALogSinkSeesWhatItsLevelAdmitsThroughTheConnectionPoint) {
    // A sink of its own instead of the fixture's, because this test needs the cookie to unadvise
    // it.
    auto sink = Counted<Sink>::Create();
    Ptr<com::IConnectionPoint> point;
    ASSERT_EQ(engine_->FindConnectionPoint(DIID_LogEvents, point.Put()), com::S_OK);
    std::uint32_t cookie = 0;
    ASSERT_EQ(point->Advise(sink.Get(), &cookie), com::S_OK);
    // IID_IDataEngine is an interface the engine implements, not one it raises events on, so it
    // has no connection point.
    Ptr<com::IConnectionPoint> wrong;
    EXPECT_EQ(engine_->FindConnectionPoint(IID_IDataEngine, wrong.Put()), com::CONNECT_E_NOCONNECTION);

    // An unreachable database, so that connecting logs errors, with a password appended to see
    // that it is kept out of the messages.
    const std::string missing =
        (GetParam() == Backend::Sqlite ? std::string("Driver=SQLite3;Database=/nonexistent/folder/none.db;")
                                       : testsupport::PgConnectString("kb_no_such_database")) +
        "PWD=hunter2;";
    struct Case {
        std::int32_t level;
        std::vector<std::int32_t> classes;
    };
    // Level 1 admits errors only and 0x100 infos only, while 4 admits both and 0 silences the
    // engine.
    const Case cases[] = {
        {0, {}},
        {1, {kLogError}},
        {0x100, {kLogInfo}},
        {4, {kLogError, kLogInfo}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        sink->events.clear();
        ASSERT_EQ(engine_->put_LogMessageLevel(c.level), com::S_OK);
        // Differs from case to case, 296 for level 0x100 for instance, so an event carrying the
        // owner of an earlier case would be noticed.
        ASSERT_EQ(engine_->put_OwnerData(c.level + 40), com::S_OK);
        EXPECT_EQ(engine_->put_MainConnectString(missing), DBO_E_DATABASEVERSION);
        EXPECT_EQ(sink->Classes(), c.classes);
        for (const Event& e : sink->events) {
            EXPECT_EQ(e.owner, c.level + 40);
            // Holds for errors as well as infos: no text may repeat the password from the connect
            // string.
            EXPECT_EQ(e.text.find("hunter2"), std::string::npos) << e.text;
            if (e.cls == kLogError) {
                EXPECT_NE(e.text.find("SQL Error State:"), std::string::npos) << e.text;
            }
            // The info text shows asterisks where a value was masked.
            if (e.cls == kLogInfo) {
                EXPECT_NE(e.text.find("*****"), std::string::npos) << e.text;
            }
        }
    }
    ASSERT_EQ(point->Unadvise(cookie), com::S_OK);
    sink->events.clear();
    // The level still admits errors here, so silence can only come from the unadvise.
    engine_->put_MainConnectString(missing);
    EXPECT_TRUE(sink->events.empty()) << "unadvised";
}

// The first row's first column of a statement on one of the engine's connections, -1 when it fails.
long long FirstNumber(SL_CONNECT* c, const char* sql) {
    // Uses plain ODBC on the engine's own connection handle, because a database attached to that
    // connection is not visible from another one.
    SQLHSTMT st = SQL_NULL_HSTMT;
    if (!c || !SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, static_cast<SQLHDBC>(c->get_hdbc()), &st))) return -1;
    SQLBIGINT n = -1;
    SQLLEN indicator = 0;
    // The steps run in order and stop at the first that fails; the statement handle is freed
    // either way.
    if (!SQL_SUCCEEDED(SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), SQL_NTS)) ||
        !SQL_SUCCEEDED(SQLFetch(st)) || !SQL_SUCCEEDED(SQLGetData(st, 1, SQL_C_SBIGINT, &n, sizeof n, &indicator)))
        n = -1;
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    return n;
}

// On SQLite another database file serves as the ID database, attached to
// the main connection so that one statement joins both; on PostgreSQL one
// statement cannot, and the string is refused with the reason.
TEST_P(EngineTest, AnotherIdDatabaseIsAttachedOnSqliteAndRefusedOnPostgres) {
    MakeSchema(120);
    testsupport::FreshDatabase ids(GetParam(), "kb_engine_ids");
    // Level 1 lets errors through and keeps infos out, so a refusal shows up as exactly one event.
    AdviseSink(1);
    ASSERT_EQ(engine_->put_MainConnectString(Main()), com::S_OK);
    const bool sqlite = GetParam() == Backend::Sqlite;
    struct Step {
        const char* what;
        const char* statement;  // run in the ID database first
        HRESULT hr;
        const char* message;  // part of the one message the refusal logs
    };
    // The SQLite steps build on each other. The first needs the file to be absent, the second
    // creates it with a table of its own, and the third adds an Account table that clashes with
    // the main database's.
    const std::vector<Step> steps =
        sqlite ? std::vector<Step>{
                     // Attaching would make an empty file of a name that is not there.
                     {"a file that is not there", nullptr, DBO_E_BADVALUE, "does not exist"},
                     {"a database of its own", "create table idrows (k integer)", com::S_OK, nullptr},
                     // A plain name would read the main database's table instead.
                     {"a table name of both", "create table Account (x integer)", DBO_E_BADVALUE, "have the names"},
                 }
               : std::vector<Step>{{"another database", "create table idrows (k integer)", DBO_E_BADVALUE,
                                    "cannot join the tables of two databases"}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // The database is opened only when there is a statement to run; opening it in the first
        // step would create the very file that must be missing.
        if (step.statement) ids.Sql().Execute(step.statement);
        // Clears the string kept by the previous step, so that a refused one can be told from one
        // that is still stored.
        ASSERT_EQ(engine_->put_IDConnectString(""), com::S_OK);
        sink_->events.clear();
        EXPECT_EQ(engine_->put_IDConnectString(ids.ConnectString()), step.hr);
        HRESULT last = 0;
        engine_->get_LastResult(&last);
        EXPECT_EQ(last, step.hr);
        std::string id;
        engine_->get_IDConnectString(&id);
        if (step.hr != com::S_OK) {
            EXPECT_EQ(id, "") << "the refused string is not kept";
            ASSERT_EQ(sink_->events.size(), 1u);
            EXPECT_NE(sink_->events[0].text.find(step.message), std::string::npos) << sink_->events[0].text;
            // A refusal leaves slot 1 without a connection instead of falling back to the main
            // one.
            EXPECT_EQ(engine_->Session().GetConnection(1), nullptr);
            continue;
        }
        EXPECT_EQ(id, ids.ConnectString());
        EXPECT_TRUE(sink_->events.empty());
        ids.Sql().Execute("insert into idrows (k) values (7)");
        // One statement on the main connection joins a main table with an ID table.
        ASSERT_EQ(engine_->Session().GetConnection(1), engine_->Session().GetConnection(0));
        // The single idrows row has k = 7 and there is no account. The left join keeps the row, so
        // count 1 plus sum 7 gives 8.
        EXPECT_EQ(FirstNumber(engine_->Session().GetConnection(0),
                              "select count(*) + sum(k) from idrows left join account on account.aid = idrows.k"),
                  8);
        // The ADO side must follow the same rule: slots 0 and 1 are one connection, and it reads
        // the attached table.
        ado::Connection* adoIds = engine_->Session().GetAdoConnection(1);
        ASSERT_NE(adoIds, nullptr);
        EXPECT_EQ(adoIds, engine_->Session().GetAdoConnection(0));
        EXPECT_EQ(adoIds->Execute("select sum(k) from idrows").Field(0).ToInt32(), 7);
    }
}

// An ADO ID slot opened while the ID string named the main database reads
// the new ID database once the string names another file.
TEST_P(EngineTest, TheAdoIdSlotFollowsTheIdStringToAnotherFile) {
    // On the other back end the second ID string would be refused, leaving nothing to follow.
    if (GetParam() != Backend::Sqlite) GTEST_SKIP() << "PostgreSQL refuses another ID database";
    MakeSchema(120);
    testsupport::FreshDatabase ids(GetParam(), "kb_engine_ids");
    ids.Sql().Execute("create table idrows (k integer)");
    ids.Sql().Execute("insert into idrows (k) values (7)");
    ASSERT_EQ(engine_->put_MainConnectString(Main()), com::S_OK);
    ASSERT_EQ(engine_->put_IDConnectString(Main()), com::S_OK);
    // This check also opens the ADO connection for slot 1 while it still means the main database.
    // Without it the slot would first be opened after the change, and a stale connection could not
    // show.
    ASSERT_EQ(engine_->Session().GetAdoConnection(1), engine_->Session().GetAdoConnection(0));
    ASSERT_EQ(engine_->put_IDConnectString(ids.ConnectString()), com::S_OK);
    ado::Connection* adoIds = engine_->Session().GetAdoConnection(1);
    ASSERT_NE(adoIds, nullptr);
    // The idrows table exists only in the second file, so an ADO slot still tied to the old state
    // could not answer 7.
    EXPECT_EQ(adoIds->Execute("select sum(k) from idrows").Field(0).ToInt32(), 7);
}

// Covers both directions: a differently written string that names the main database, and an ID
// string left behind when the main database changes.
TEST_P(EngineTest, TheIdConnectStringOfTheMainDatabaseSharesItsConnection) {
    MakeSchema(120);
    testsupport::FreshDatabase other(GetParam(), "kb_engine_other");
    AdviseSink(1);
    ASSERT_EQ(engine_->put_MainConnectString(Main()), com::S_OK);

    // The same database written another way is the main database.
    std::string same = Main();
    ASSERT_EQ(same.rfind("Driver=", 0), 0u);
    // Only the case of the keyword changes, and both spellings are 7 characters long. The texts
    // differ while the database stays the same, so a plain text comparison would take them for
    // two.
    same.replace(0, 7, "DRIVER=");
    EXPECT_EQ(engine_->put_IDConnectString(same), com::S_OK);
    EXPECT_EQ(engine_->Session().GetConnection(1), engine_->Session().GetConnection(0));

    // A new main database leaves the ID slot on none: its string names the old one.
    std::string error;
    // The second database needs a schema too, since one without a readable version would be
    // refused as the main database.
    ASSERT_TRUE(tessor::testing::CreateSchema(other.ConnectString(), 120, {}, &error)) << error;
    // Drops earlier messages so that the one about the ID slot can be counted alone.
    sink_->events.clear();
    ASSERT_EQ(engine_->put_MainConnectString(other.ConnectString()), com::S_OK);
    EXPECT_EQ(engine_->Session().GetConnection(1), nullptr);
    ASSERT_EQ(sink_->events.size(), 1u);
    EXPECT_NE(sink_->events[0].text.find("another database"), std::string::npos) << sink_->events[0].text;
}

// Runs a chain of writes and reads on one engine; a read relies on the writes listed before it.
TEST_P(EngineTest, ConfigurationValuesAreReadAndWrittenByTheirKey) {
    MakeSchema(135);
    ASSERT_EQ(engine_->put_MainConnectString(Main()), com::S_OK);
    const Variant zero(std::int32_t{0});
    struct Step {
        const char* what;
        Variant name, majid, minid, value;  // value Empty: a read
        HRESULT hr;
        // An Empty value stands for a step that expects no result, which for a read means the
        // output must be emptied.
        Variant expected;                   // of a read
    };
    // Each row is found by name, major id and minor id together: after 62 is written, 63 is still
    // missing. Ids may come as texts or doubles. The names with quotes check that values are not
    // pasted into the statement; if they were, the name ending in '1'='1 would turn into a
    // condition that is true for every row, and the read would find something.
    const Step steps[] = {
        {"missing row", Variant("Import"), zero, Variant(std::int32_t{62}), Variant(), DBO_E_FAIL, Variant()},
        {"insert", Variant("Import"), zero, Variant(std::int32_t{62}), Variant("3"), com::S_OK, Variant()},
        {"read", Variant("Import"), zero, Variant(std::int32_t{62}), Variant(), com::S_OK, Variant("3")},
        {"change", Variant("Import"), zero, Variant(std::int32_t{62}), Variant("5"), com::S_OK, Variant()},
        {"read the change, ids given as texts and doubles", Variant("Import"), Variant("0"), Variant(62.0), Variant(),
         com::S_OK, Variant("5")},
        {"another minor id is another row", Variant("Import"), zero, Variant(std::int32_t{63}), Variant(), DBO_E_FAIL,
         Variant()},
        {"a name with quotes", Variant("O'Brien's \"list\""), Variant(std::int32_t{2}), zero, Variant("it's"),
         com::S_OK, Variant()},
        {"read it", Variant("O'Brien's \"list\""), Variant(std::int32_t{2}), zero, Variant(), com::S_OK,
         Variant("it's")},
        {"a quote does not end the name", Variant("O' OR '1'='1"), Variant(std::int32_t{2}), zero, Variant(),
         DBO_E_FAIL, Variant()},
        {"an empty value", Variant("blank"), zero, zero, Variant(""), com::S_OK, Variant()},
        {"read the empty value", Variant("blank"), zero, zero, Variant(), com::S_OK, Variant("")},
        {"a value that is no text", Variant("n"), zero, zero, Variant(std::int32_t{4}), DBO_E_FAIL, Variant()},
        {"no name", Variant(std::int32_t{1}), zero, zero, Variant("x"), DBO_E_FAIL, Variant()},
        {"no name read", Variant::Null(), zero, zero, Variant(), DBO_E_FAIL, Variant()},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // The value 1 is none of the expected results, so the final comparison fails if a call
        // forgets to store its own.
        engine_->StoreLastResult(1);
        if (!s.value.IsEmpty()) {
            EXPECT_EQ(engine_->put_Configuration(s.name, s.majid, s.minid, s.value), s.hr);
        } else {
            // Filled beforehand so that a failed read has to reset it; otherwise the type check
            // below would see a number where Empty is expected.
            Variant out(std::int32_t{99});
            EXPECT_EQ(engine_->get_Configuration(s.name, s.majid, s.minid, &out), s.hr);
            EXPECT_EQ(out.Type(), s.expected.Type());
            if (s.expected.IsString()) {
                EXPECT_EQ(out.ToString(), s.expected.ToString());
            }
        }
        EXPECT_EQ(engine_->LastResult(), s.hr);
    }
    dao::Database d = Direct();
    // The insert of "3" and the change to "5" share a key, so the second write must update the row
    // instead of adding another.
    EXPECT_EQ(d.Scalar("select count(*) from configuration where name = 'Import'").ToInt32(), 1);
    EXPECT_EQ(d.Scalar("select cvalue from configuration where name = ?", {Variant("O'Brien's \"list\"")}).ToString(),
              "it's");

    // Through dispatch: the value is the put's last argument.
    Ptr<com::IDispatch> disp = engine_.As<com::IDispatch>();
    // The three key parts come first in the argument list, followed by the value.
    ASSERT_EQ(com::InvokeByName(disp.Get(), "Configuration", com::DISPATCH_PROPERTYPUT,
                                {Variant("dst"), zero, zero, Variant("No")}),
              com::S_OK);
    Variant got;
    ASSERT_EQ(com::InvokeByName(disp.Get(), "Configuration", com::DISPATCH_PROPERTYGET, {Variant("dst"), zero, zero},
                                &got),
              com::S_OK);
    EXPECT_EQ(got.ToString(), "No");
}

// The key has five parts here: namespace, entity, group, major and minor id. The last three stay
// fixed while the first two vary.
TEST_P(EngineTest, EntityAttributesAreReadAndWrittenByTheirKey) {
    MakeSchema(135);
    ASSERT_EQ(engine_->put_MainConnectString(Main()), com::S_OK);
    const Variant eid(std::int32_t{10001}), g(std::int32_t{1}), maj(std::int32_t{2}), min(std::int32_t{3});
    Variant out;
    EXPECT_EQ(engine_->get_EntityAttribute(Variant("acct"), eid, g, maj, min, &out), DBO_E_FAIL);
    // A read that finds nothing leaves the output Empty.
    EXPECT_TRUE(out.IsEmpty());
    struct Write {
        const char* what;
        Variant ns, eid, value;
        HRESULT hr;
    };
    // Four of the six writes succeed and the second replaces the first, so three rows remain. The
    // last two are refused: one lacks a namespace, the other has a number where text is required.
    const Write writes[] = {
        {"insert", Variant("acct"), eid, Variant("red"), com::S_OK},
        {"change", Variant("acct"), eid, Variant("blue"), com::S_OK},
        {"a namespace with a quote", Variant("o'clock"), eid, Variant("x'y"), com::S_OK},
        {"another entity", Variant("acct"), Variant(std::int32_t{10002}), Variant("green"), com::S_OK},
        {"no namespace", Variant(), eid, Variant("z"), DBO_E_FAIL},
        {"no text", Variant("acct"), eid, Variant(1.5), DBO_E_FAIL},
    };
    for (const Write& w : writes) {
        SCOPED_TRACE(w.what);
        EXPECT_EQ(engine_->put_EntityAttribute(w.ns, w.eid, g, maj, min, w.value), w.hr);
        EXPECT_EQ(engine_->LastResult(), w.hr);
    }
    struct Read {
        Variant ns, eid;
        const char* value;
    };
    // The first read returns the changed value, not the inserted one. The last gives the entity id
    // as a text and must find the same row as the number.
    const Read reads[] = {
        {Variant("acct"), eid, "blue"},
        {Variant("o'clock"), eid, "x'y"},
        {Variant("acct"), Variant(std::int32_t{10002}), "green"},
        {Variant("acct"), Variant("10002"), "green"},
    };
    for (const Read& r : reads) {
        Variant v;
        EXPECT_EQ(engine_->get_EntityAttribute(r.ns, r.eid, g, maj, min, &v), com::S_OK) << r.value;
        EXPECT_EQ(v.ToString(), r.value);
    }
    // Counted on a separate connection, which also shows that the refused writes added nothing.
    EXPECT_EQ(Direct().Scalar("select count(*) from ENTITYATTRIBUTE").ToInt32(), 3);
}

// A missing or unreadable number is not an error here: the id becomes -1 and the call still
// succeeds.
TEST_P(EngineTest, TheSystemHolidayDefinitionIsAConfigurationNumber) {
    MakeSchema(135);
    ASSERT_EQ(engine_->put_MainConnectString(Main()), com::S_OK);
    const Variant zero(std::int32_t{0});
    struct Case {
        const char* stored;  // null: no row
        std::int32_t id;
    };
    // The case without a row has to come first, because the later ones write the row and then
    // overwrite it. Blanks around a number are ignored, so " 12 " gives 12.
    const Case cases[] = {{nullptr, -1}, {"7", 7}, {" 12 ", 12}, {"abc", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "no row");
        if (c.stored) {
            ASSERT_EQ(engine_->put_Configuration(Variant("holiday"), zero, zero, Variant(c.stored)), com::S_OK);
        }
        // A failure is planted because the read of a missing configuration row reports one itself;
        // the property must end with success all the same.
        engine_->StoreLastResult(DBO_E_FAIL);
        Variant id;
        EXPECT_EQ(engine_->get_SystemHolidayDefinitionID(&id), com::S_OK);
        // The result is a long in every case, even when nothing is stored.
        EXPECT_EQ(id.Type(), vtLong);
        EXPECT_EQ(id.ToInt32(), c.id);
        EXPECT_EQ(engine_->LastResult(), com::S_OK);
    }
}

// ---- time zones, dictionary and daylight-saving generation

TEST_P(EngineTest, TheMainConnectStringLoadsTheTimeZonesWithTheImportZoneAsDefault) {
    // Each case names a database to switch to and what the zone cache must hold afterwards.
    struct Case {
        const char* what;
        int version;
        std::vector<std::string> rows;
        const char* importZone;  // null: no row
        // The zone used when none is named; it need not be among the loaded ones, as the second
        // case shows.
        std::int32_t defaultZone;
        // A zone that the case's own rows define, with its name below.
        std::int32_t zone;
        const char* name;
    };
    // From 135 on the zones come from TimeZone and TimeZoneOffset, at 120 from DaylightSavings.
    // The Import value "5" makes zone 5 the default; a missing row and the text "abc" both give 1.
    const Case cases[] = {
        {"new tables, Import 5", 135,
         {"insert into TimeZone (timeid, doesdst, tzname, stdoffset, dstoffset) values (5, 1, 'Eastern', -18000, -14400)",
          "insert into TimeZoneOffset (timeid, startgmt, localoffset, isdst) values (5, '2003-04-06 07:00:00', -14400, 1)"},
         "5", 5, 5, "Eastern"},
        {"old table, no Import row", 120,
         {"insert into DaylightSavings (timechgid, year, localoffset, doesdst, springdate, falldate, tzname) values "
          "(7, 2003, -25200, 0, '2003-04-06', '2003-10-26', 'Mountain')"},
         nullptr, 1, 7, "Mountain"},
        {"Import is no number", 135,
         {"insert into TimeZone (timeid, doesdst, tzname, stdoffset, dstoffset) values (2, 0, 'Gmt', 0, 0)"},
         "abc", 1, 2, "Gmt"},
    };
    AdviseSink(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tessor::testing::SchemaOptions o;
        // The default zone is stored under the name Import with major id 0 and minor id 62.
        if (c.importZone) o.configuration = {{"Import", 0, 62, c.importZone}};
        std::string error;
        const std::unique_ptr<testsupport::FreshDatabase> made =
            SchemaDatabase(GetParam(), "kb_engine_zones", c.version, o, &error);
        ASSERT_TRUE(made) << error;
        const testsupport::FreshDatabase& db = *made;
        {
            // The block closes this connection before the engine reads the rows.
            dao::Database d(db.ConnectString());
            for (const std::string& r : c.rows) d.Execute(r);
        }
        // The fixture's engine is used for all the cases on purpose, so that every later one
        // replaces the zones of a database already loaded.
        ASSERT_EQ(engine_->put_MainConnectString(db.ConnectString()), com::S_OK);
        TimeZoneCache& zones = engine_->TimeZones();
        EXPECT_EQ(zones.Version(), c.version);
        EXPECT_EQ(zones.DefaultZone(), c.defaultZone);
        std::string name;
        EXPECT_TRUE(zones.GetZoneName(c.zone, &name));
        EXPECT_EQ(name, c.name);
        // An unknown zone answers false but still fills in a name that can be shown.
        EXPECT_FALSE(zones.GetZoneName(42, &name));
        EXPECT_EQ(name, "Unknown timezone 42");
        // The first case has no predecessor. For the others the element before this one in the
        // array gives the zone that must be gone: 5 in the second case, 7 in the third.
        if (&c != cases) {
            EXPECT_FALSE(zones.HasZone((&c - 1)->zone)) << "the zones of the last main database are forgotten";
        }
        // The cache's errors reach the client's sink.
        sink_->events.clear();
        double gmt = 0;
        // Zone 42 is in none of the databases, so the conversion fails before the date matters and
        // logs one event.
        EXPECT_FALSE(zones.LocalToGmt(40000.0, &gmt, 0, 42));
        ASSERT_EQ(sink_->events.size(), 1u);
        EXPECT_EQ(sink_->events[0].cls, kLogTimeZone);
        EXPECT_NE(sink_->events[0].text.find("'42' does not exist"), std::string::npos) << sink_->events[0].text;
    }
}

// Message boxes of the library, answered here.
std::vector<std::string> g_boxes;
// Stands in for the user: it stores caption and text and answers at once, so a test never waits on
// a box.
int32_t AnswerBox(void*, const char* text, const char* caption, int32_t) {
    g_boxes.push_back(std::string(caption) + ": " + text);
    return 1;
}

// Catches the library's message boxes for as long as the object lives.
class RoutedBoxes {
public:
    RoutedBoxes() : saved_(tk_get_message_routing()) {
        // Static, so the callback record stays valid however long the library holds its address.
        static const TK_MESSAGE_CALLBACK route{1, AnswerBox};
        tk_set_message_routing(2, &route);
        // The list is global, so boxes from an earlier test are dropped here.
        g_boxes.clear();
    }
    // Puts back the mode found at construction, with no callback attached.
    ~RoutedBoxes() { tk_set_message_routing(saved_, nullptr); }

private:
    int32_t saved_;
};

// Loads the shared dictionary fixture and swaps in the given text for one value, so that two cases
// can differ in nothing but the pulses setting.
std::vector<tessor::testing::ConfigurationRow> DictionaryRows(const char* pulses) {
    std::ifstream in(std::string(KB_TEST_FIXTURES) + "/dictionary-rows.txt");
    std::stringstream text;
    text << in.rdbuf();
    std::vector<tessor::testing::ConfigurationRow> rows;
    for (const auto& r : tessor::testing::RowsFromText(text.str())) {
        rows.push_back({r.name, r.majid, r.minid, r.cvalue});
        // The row idwdescription with ids 0 and 1 is the one that decides what DataIsPulses
        // answers.
        if (r.name == "idwdescription" && r.majid == 0 && r.minid == 1) rows.back().cvalue = pulses;
    }
    return rows;
}

TEST_P(EngineTest, TheDictionaryIsReadOnceOnFirstRequest) {
    RoutedBoxes boxes;
    // A value that none of the cases expects.
    std::int32_t pulses = 7;
    EXPECT_EQ(engine_->get_DataIsPulses(&pulses), DBO_E_NOTSET) << "no main database";
    EXPECT_EQ(engine_->LastResult(), DBO_E_NOTSET);

    struct Case {
        const char* what;
        std::vector<tessor::testing::ConfigurationRow> rows;
        // The property is an automation boolean, so true is -1 and not 1.
        std::int32_t pulses;
        bool valid;
    };
    // Without rows the property still succeeds with 0; the failure shows in Valid() and in a
    // message box instead.
    const Case cases[] = {
        {"pulses", DictionaryRows("1"), -1, true},
        {"no pulses", DictionaryRows("0"), 0, true},
        {"no description", {}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_boxes.clear();
        tessor::testing::SchemaOptions o;
        o.configuration = c.rows;
        std::string error;
        const std::unique_ptr<testsupport::FreshDatabase> made =
            SchemaDatabase(GetParam(), "kb_engine_dictionary", 135, o, &error);
        ASSERT_TRUE(made) << error;
        const testsupport::FreshDatabase& db = *made;
        // A new engine for each case, since an engine keeps the dictionary it has read.
        auto e = Counted<DataEngine>::Create();
        ASSERT_EQ(e->put_MainConnectString(db.ConnectString()), com::S_OK);
        e->StoreLastResult(DBO_E_FAIL);
        EXPECT_EQ(e->get_DataIsPulses(&pulses), com::S_OK);
        EXPECT_EQ(pulses, c.pulses);
        EXPECT_EQ(e->LastResult(), com::S_OK);
        ASSERT_NE(e->GetDataDictionary(), nullptr);
        EXPECT_EQ(e->GetDataDictionary()->Valid(), c.valid);
        // A box appears exactly when the dictionary is not valid.
        EXPECT_EQ(g_boxes.empty(), c.valid) << "a reading error is shown";
        const size_t shown = g_boxes.size();
        // Kept: a change of the rows is not read again, nor an error shown again.
        dao::Database(db.ConnectString()).Execute("delete from configuration");
        EXPECT_EQ(e->get_DataIsPulses(&pulses), com::S_OK);
        EXPECT_EQ(pulses, c.pulses);
        EXPECT_EQ(g_boxes.size(), shown);
    }
}

// Follows the row count of one zone through three runs: the first fills the table, the second must
// do nothing, and the third restores a missing year.
TEST_P(EngineTest, DaylightSavingsAreGeneratedOnceForTheOldTable) {
    MakeSchema(120);
    dao::Database d = Direct();
    d.Execute("insert into DaylightSavings (timechgid, year, localoffset, doesdst, springdate, falldate, tzname) "
              "values (5, 2003, -18000, 1, '2003-04-06', '2003-10-26', 'Eastern')");
    // The zone's first row is inserted before this call, because the main string loads the zones.
    ASSERT_EQ(engine_->put_MainConnectString(Main()), com::S_OK);
    engine_->GenerateDaylightSavings();
    // The single row inserted above has grown to 62.
    EXPECT_EQ(d.Scalar("select count(*) from DaylightSavings where timechgid = 5").ToInt32(), 62);
    Variant dst;
    ASSERT_EQ(engine_->get_Configuration(Variant("dst"), Variant(std::int32_t{0}), Variant(std::int32_t{0}), &dst),
              com::S_OK);
    EXPECT_EQ(dst.ToString(), "No") << "written through the engine's configuration";
    // "No" stops a second run.
    d.Execute("delete from DaylightSavings where year = 2010");
    engine_->GenerateDaylightSavings();
    // One year was deleted, leaving 61, and the run did not bring it back because the
    // configuration says "No".
    EXPECT_EQ(d.Scalar("select count(*) from DaylightSavings where timechgid = 5").ToInt32(), 61);
    ASSERT_EQ(engine_->put_Configuration(Variant("dst"), Variant(std::int32_t{0}), Variant(std::int32_t{0}),
                                         Variant("Yes")),
              com::S_OK);
    engine_->GenerateDaylightSavings();
    // Once the value is "Yes" the missing year returns and the count is 62 again, so the years
    // already there were not doubled.
    EXPECT_EQ(d.Scalar("select count(*) from DaylightSavings where timechgid = 5").ToInt32(), 62);
}

// Needs no main database: the properties are put and read through dispatch on an engine that has
// not been connected.
TEST_P(EngineTest, PlainPropertiesKeepTheirValuesAndSetTheLastResult) {
    Ptr<com::IDispatch> d = engine_.As<com::IDispatch>();
    ASSERT_TRUE(d);
    struct Case {
        const char* name;
        Variant put;
        Variant expected;
    };
    // What comes back can differ from what was put: SimpleSuccessResult turns 5 into -1, the
    // automation value for true, and keeps 0. The ID string is stored as given, since there is no
    // main database yet to compare it with.
    const Case cases[] = {
        {"DSTExtraHourMode", Variant(std::int32_t{2}), Variant(std::int32_t{2})},
        {"LogMessageLevel", Variant(std::int32_t{0x20}), Variant(std::int32_t{0x20})},
        {"OwnerData", Variant(std::int32_t{-9}), Variant(std::int32_t{-9})},
        {"SimpleSuccessResult", Variant(std::int32_t{5}), Variant(std::int32_t{-1})},
        {"SimpleSuccessResult", Variant(std::int32_t{0}), Variant(std::int32_t{0})},
        {"IDConnectString", Variant("Driver=SQLite3;Database=/x.db;"), Variant("Driver=SQLite3;Database=/x.db;")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine_->StoreLastResult(DBO_E_FAIL);
        ASSERT_EQ(com::InvokeByName(d.Get(), c.name, com::DISPATCH_PROPERTYPUT, {c.put}), com::S_OK);
        EXPECT_EQ(engine_->LastResult(), com::S_OK);
        // Planted a second time so that the get has to report its own success instead of leaning
        // on the put's.
        engine_->StoreLastResult(DBO_E_FAIL);
        Variant got;
        ASSERT_EQ(com::InvokeByName(d.Get(), c.name, com::DISPATCH_PROPERTYGET, {}, &got), com::S_OK);
        EXPECT_EQ(got.Type(), c.expected.Type());
        EXPECT_EQ(got.ToString(), c.expected.ToString());
        EXPECT_EQ(engine_->LastResult(), com::S_OK);
    }
    // The last result itself is read without changing it.
    engine_->StoreLastResult(DBO_E_NOTSET);
    // Reading LastResult is the exception: were it to store its own success, the caller could
    // never see the code asked for.
    Variant last;
    ASSERT_EQ(com::InvokeByName(d.Get(), "LastResult", com::DISPATCH_PROPERTYGET, {}, &last), com::S_OK);
    EXPECT_EQ(last.ToInt32(), DBO_E_NOTSET);
    EXPECT_EQ(engine_->LastResult(), DBO_E_NOTSET);
    // The helper stores the code and also returns it, so a method can do both in its return
    // statement.
    EXPECT_EQ(SetLastResult(engine_.Get(), DBO_S_NORECORD), DBO_S_NORECORD);
    EXPECT_EQ(engine_->LastResult(), DBO_S_NORECORD);

    EXPECT_EQ(com::InvokeByName(d.Get(), "RightsGroups", com::DISPATCH_PROPERTYGET, {}), com::E_NOTIMPL);
    EXPECT_EQ(engine_->LastResult(), com::E_NOTIMPL);
    // Not built: the caller's pointer is left as it was.
    engine_->StoreLastResult(com::S_OK);
    // A plain pointer with a known value, used only to see whether the call overwrites it; it
    // holds no reference.
    com::IDispatch* rights = d.Get();
    EXPECT_EQ(engine_->get_RightsGroups(&rights), com::E_NOTIMPL);
    EXPECT_EQ(rights, d.Get());
    EXPECT_EQ(engine_->LastResult(), com::E_NOTIMPL);
    EXPECT_EQ(com::InvokeByName(d.Get(), "DefinitionFilename", com::DISPATCH_PROPERTYPUT, {Variant("dict.def")}),
              com::S_OK);
    // The two refusals differ: a name nobody knows fails the name lookup, while LastResult exists
    // but cannot be put.
    EXPECT_EQ(com::InvokeByName(d.Get(), "NoSuchMember", com::DISPATCH_METHOD, {}), com::DISP_E_UNKNOWNNAME);
    EXPECT_EQ(com::InvokeByName(d.Get(), "LastResult", com::DISPATCH_PROPERTYPUT, {Variant(std::int32_t{1})}),
              com::DISP_E_MEMBERNOTFOUND);
    std::string unit;
    // An unknown code is a success with an empty name, not an error.
    EXPECT_EQ(engine_->get_UnitName(Variant(std::int32_t{127}), &unit), com::S_OK);
    EXPECT_EQ(unit, "") << "a code the unit table does not name";

    // An element in no group of the function (this schema has no func column): a failure.
    Variant group;
    // A text element and a numeric one are refused with different codes, and the output stays
    // Empty after both.
    EXPECT_EQ(engine_->get_GroupIDByElement(Variant("x"), Variant(std::int32_t{1}), &group), DBO_E_BADVALUE);
    EXPECT_EQ(engine_->get_GroupIDByElement(Variant(std::int32_t{5}), Variant(std::int32_t{1}), &group), DBO_E_FAIL);
    EXPECT_TRUE(group.IsEmpty());
}

// The third argument names each instance after its back end, so a failing test shows which one it
// ran on.
INSTANTIATE_TEST_SUITE_P(Backends, EngineTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return std::string(testsupport::BackendName(info.param)); });

}  // namespace
