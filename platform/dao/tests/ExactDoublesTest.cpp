// Doubles read back bit for bit through every read of the layer, on SQLite
// (whose driver hands them over as text of 15 digits: the bits by our
// extension's function, and by the SQL formula where the extension is
// missing) and PostgreSQL, against what the database's own reader finds stored.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>

#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "platform/dao/Dao.h"
#include "platform/sql/DoubleBits.h"
#include "platform/testing/TestDatabases.h"
#include "platform/testing/TestHome.h"

namespace kb_test_paths {
extern const char* const KB_TEST_MODULES;  // the test modules' folder
}

namespace {

using testsupport::Backend;

uint64_t Bits(double d) {
    uint64_t b;
    std::memcpy(&b, &d, 8);
    return b;
}

std::string Hex(double d) {
    char text[64];
    std::snprintf(text, sizeof text, "%a", d);
    return text;
}

// Edge values: sums and quotients that 15 digits do not hold, 17-digit
// values, the extremes and the smallest denormal (-0.0 only off SQLite, which
// stores it as the integer 0).
std::vector<double> EdgeValues(Backend b) {
    std::vector<double> v{0.1 + 0.2,
                          1.0 / 3,
                          2.0 / 3,
                          1235.5678901234569,
                          123456789.1264568,
                          0.12345678901234568,
                          -1.0000000000000002,
                          4503599627370497.5,
                          DBL_MAX,
                          -DBL_MAX,
                          DBL_MIN,
                          std::numeric_limits<double>::denorm_min(),
                          -std::numeric_limits<double>::denorm_min(),
                          1e-300 / 3,
                          0.0,
                          1.5};
    if (b == Backend::Postgres) v.push_back(-0.0);
    return v;
}

// A back end, and on SQLite whether our extension is there.
struct Way {
    Backend backend;
    bool extension;
};
void PrintTo(const Way& w, std::ostream* os) {
    *os << testsupport::BackendName(w.backend) << (w.extension ? " with" : " without") << " the extension";
}

// Connections opened while it lives load the extension at `path` ("" none).
class ExtensionScope {
public:
    explicit ExtensionScope(std::string path) : before_(dao::UseSqliteBitsExtension(std::move(path))) {}
    ~ExtensionScope() { dao::UseSqliteBitsExtension(before_); }
    ExtensionScope(const ExtensionScope&) = delete;
    ExtensionScope& operator=(const ExtensionScope&) = delete;

private:
    std::string before_;
};

constexpr const char* kMissingExtension = "/nonexistent/libkb_double_bits.so";

class ExactDoubles : public ::testing::TestWithParam<Way> {
protected:
    static Backend backend() { return GetParam().backend; }
    void SetUp() override {
        dao::Database& d = db_.Sql();
        // A normal build finds the extension beside the library and uses it.
        EXPECT_EQ(d.ExactReads(), backend() == Backend::Postgres ? dao::ExactReadForm::None
                                  : GetParam().extension         ? dao::ExactReadForm::Function
                                                                 : dao::ExactReadForm::Formula);
        d.Execute("create table d (id integer primary key, v double precision, n numeric(20, 6), w integer)");
        const std::vector<double> values = EdgeValues(backend());
        auto insert = d.Prepare("insert into d (id, v, n, w) values (?, ?, ?, ?)");
        for (size_t i = 0; i < values.size(); ++i)
            insert->Execute({Variant(static_cast<int32_t>(i)), Variant(values[i]), Variant(12345678901234.123 + static_cast<double>(i)),
                             Variant(static_cast<int32_t>(i))});
    }
    // The stored bits of a column by id, read by the database's own reader:
    // the SQLite library on the file, or PostgreSQL's binary form of the value.
    // A NULL as sql::kNullBits; an aggregate (`ordered` false) gives one row.
    std::vector<uint64_t> Stored(const std::string& column, bool ordered = true) {
        const std::string order = ordered ? " order by id" : "";
        std::vector<uint64_t> out;
        if (backend() == Backend::Sqlite) {
            const std::string connect = db_.ConnectString();
            const size_t from = connect.find("Database=") + 9;
            const std::string file = connect.substr(from, connect.find(';', from) - from);
            sqlite3* db = nullptr;
            sqlite3_stmt* st = nullptr;
            EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
            EXPECT_EQ(sqlite3_prepare_v2(db, ("select " + column + " from d" + order).c_str(), -1, &st, nullptr),
                      SQLITE_OK);
            while (sqlite3_step(st) == SQLITE_ROW)
                out.push_back(sqlite3_column_type(st, 0) == SQLITE_NULL ? sql::kNullBits
                                                                          : Bits(sqlite3_column_double(st, 0)));
            sqlite3_finalize(st);
            sqlite3_close(db);
        } else {
            dao::Recordset r = db_.Sql().OpenRecordset("select encode(float8send(" + column +
                                                       "::float8), 'hex') from d" + order);
            for (; !r.IsEOF(); r.MoveNext())
                out.push_back(r.Field(0).IsNull() ? sql::kNullBits : std::stoull(r.Field(0).ToString(), nullptr, 16));
        }
        return out;
    }
    ExtensionScope extension_{GetParam().extension ? dao::SqliteBitsExtension() : kMissingExtension};
    testsupport::FreshDatabase db_{backend(), "kb_dao_exact"};
};

TEST_P(ExactDoubles, EveryReadGivesTheStoredBits) {
    const std::vector<uint64_t> want = Stored("v"), wantNumeric = Stored("n");
    ASSERT_EQ(want.size(), EdgeValues(backend()).size());
    for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(want[i], Bits(EdgeValues(backend())[i])) << i;
    dao::Database& d = db_.Sql();
    auto check = [&](const char* how, auto&& rows) {
        SCOPED_TRACE(how);
        size_t i = 0;
        for (; !rows.IsEOF(); rows.MoveNext(), ++i) {
            ASSERT_LT(i, want.size());
            EXPECT_EQ(rows.Field("id").ToInt32(), static_cast<int32_t>(i)) << "the rows keep their order";
            EXPECT_EQ(Bits(rows.Field("v").ToDouble()), want[i]) << i << " " << Hex(rows.Field("v").ToDouble());
            EXPECT_EQ(Bits(rows.Field("n").ToDouble()), wantNumeric[i]) << i;
            EXPECT_EQ(rows.Field("w").Type(), vtLong) << "an integer column stays one";
        }
        EXPECT_EQ(i, want.size());
    };
    const std::string all = "select id, v, n, w from d order by id";
    check("whole", d.OpenRecordset(all));
    check("forward", d.OpenForward(all));
    check("union", d.OpenRecordset("select * from d where id < 5 union select * from d where id >= 5 order by id"));
    auto kept = d.Prepare("select * from d where id >= ? order by id");
    check("prepared", kept->Open({Variant(int32_t(0))}));
    check("prepared forward", kept->OpenForward({Variant(int32_t(0))}));
    check("prepared again", kept->OpenForward({Variant(int32_t(0))}));
    EXPECT_EQ(Bits(d.Scalar("select v from d where id = ?", {Variant(int32_t(0))}).ToDouble()), want[0]);
}

TEST_P(ExactDoubles, NullsWholeNumbersAndSelectsOfRepeatedNamesRead) {
    dao::Database& d = db_.Sql();
    d.Execute("insert into d (id, v, n) values (100, NULL, 7)");
    dao::Recordset r = d.OpenRecordset("select v, n from d where id = 100");
    EXPECT_TRUE(r.Field("v").IsNull());
    EXPECT_EQ(r.Field("n").ToDouble(), 7.0);
    EXPECT_EQ(r.Field("n").Type(), vtDouble);
    // A name twice cannot be named in a select around it: read as the driver gives it.
    dao::Recordset twice = d.OpenRecordset("select v, v from d where id = 4");
    EXPECT_EQ(twice.FieldCount(), 2);
    EXPECT_EQ(twice.Field(1).ToDouble(), twice.Field(0).ToDouble());
    EXPECT_EQ(d.OpenRecordset("select count(*) from d").Field(0).ToInt32(), 17 + (backend() == Backend::Postgres));
}

// Computed columns read as the value the database computed, bit for bit,
// whatever type the driver names for the column: each expression of every
// row, and aggregates.
TEST_P(ExactDoubles, ComputedColumnsReadTheComputedBits) {
    const bool pg = backend() == Backend::Postgres;
    struct Case {
        const char* sqlite;
        const char* postgres;
    };
    const Case cases[] = {
        {"v * 1.0", "v * 1.0"},
        {"cast(v as real)", "cast(v as double precision)"},
        {"-v", "-v"},
        {"v * -1.0", "v * -1.0"},  // -0.0 of the row holding 0.0
        {"v - 0.1", "v - 0.1"},
        {"v + n", "v + cast(n as double precision)"},
        {"case when id > 3 then v end", "case when id > 3 then v end"},
    };
    dao::Database& d = db_.Sql();
    for (const Case& c : cases) {
        const std::string e = pg ? c.postgres : c.sqlite;
        SCOPED_TRACE(e);
        const std::vector<uint64_t> want = Stored(e);
        const std::string sql = "select id, " + e + " as x from d order by id";
        auto check = [&](const char* how, auto&& rows) {
            SCOPED_TRACE(how);
            size_t i = 0;
            for (; !rows.IsEOF(); rows.MoveNext(), ++i) {
                ASSERT_LT(i, want.size());
                const Variant x = rows.Field("x");
                if (x.IsNull()) {
                    EXPECT_EQ(want[i], sql::kNullBits) << i;
                    continue;
                }
                EXPECT_EQ(x.Type(), vtDouble) << i;
                EXPECT_EQ(Bits(x.ToDouble()), want[i]) << i << " " << Hex(x.ToDouble());
            }
            EXPECT_EQ(i, want.size());
        };
        check("whole", d.OpenRecordset(sql));
        check("forward", d.OpenForward(sql));
        check("prepared", d.Prepare(sql + "")->Open({}));
    }
    for (const char* aggregate : {"max(v)", "min(v)", "max(v * 1.0)", "min(-v)", "max(v * -0.0)"}) {
        SCOPED_TRACE(aggregate);
        const std::vector<uint64_t> want = Stored(aggregate, false);
        ASSERT_EQ(want.size(), 1u);
        const Variant x = d.Scalar(std::string("select ") + aggregate + " from d");
        EXPECT_EQ(x.Type(), vtDouble);
        EXPECT_EQ(Bits(x.ToDouble()), want[0]) << Hex(x.ToDouble());
    }
}

class ExactDoublesSqlite : public ::testing::TestWithParam<bool> {};

TEST_P(ExactDoublesSqlite, ATextADoubleColumnHoldsReadsAsTheDriverReadsIt) {
    const ExtensionScope extension(GetParam() ? dao::SqliteBitsExtension() : kMissingExtension);
    testsupport::FreshDatabase db(Backend::Sqlite, "kb_dao_exact_text");
    dao::Database& d = db.Sql();
    d.Execute("create table t (id integer, v double precision)");
    d.Execute("insert into t values (1, 'abc'), (2, 2.5), (3, 9e999), (4, -9e999), (5, 7), (6, NULL), (7, '5')");
    // A name twice is not wrapped: the driver's own reading.
    dao::Recordset plain = d.OpenRecordset("select v, v from t order by id");
    dao::Recordset r = d.OpenRecordset("select id, v from t order by id");
    EXPECT_TRUE(plain.Field(0).IsNull());
    EXPECT_TRUE(r.Field("v").IsNull()) << "no bits stand in for a text";
    // Numbers of every kind keep their bits beside it, infinities too; a
    // number given as text is stored (and read) as one.
    const double inf = std::numeric_limits<double>::infinity();
    for (const double want : {2.5, inf, -inf, 7.0}) {
        r.MoveNext();
        ASSERT_FALSE(r.IsEOF());
        EXPECT_EQ(r.Field("v").Type(), vtDouble);
        EXPECT_EQ(Bits(r.Field("v").ToDouble()), Bits(want)) << want;
    }
    r.MoveNext();
    EXPECT_TRUE(r.Field("v").IsNull());
    r.MoveNext();
    EXPECT_EQ(r.Field("v").ToDouble(), 5.0);
}

// The connect string names our extension after the caller's, so that the
// driver loads both; where it cannot be named safely, not at all.
TEST(SqliteBitsExtension, TheConnectStringLoadsItAfterTheCallersOwn) {
    const std::string base = "Driver=SQLite3;Database=/tmp/a.db;";
    struct Case {
        std::string connect, extension, want;
    };
    const Case cases[] = {
        {base, "/x/libkb_double_bits.so", "LoadExt=/x/libkb_double_bits.so;" + base},
        {base + "LoadExt=/y/a.so,/y/b.so;", "/x/e.so",
         "LoadExt=/y/a.so,/y/b.so,/x/e.so;" + base + "LoadExt=/y/a.so,/y/b.so;"},
        // The driver takes the first one of the string.
        {"loadext=/y/a.so;" + base + "LoadExt=/y/c.so", "/x/e.so",
         "LoadExt=/y/a.so,/x/e.so;loadext=/y/a.so;" + base + "LoadExt=/y/c.so"},
        {base + "LoadExt={/y/a.so};", "/x/e.so", ""},
        {base, "/x;y/e.so", ""},
        {base, "/x,y/e.so", ""},
        {base, "/x{y}/e.so", ""},
        {base, "/x\ny/e.so", ""},
        {base, "x/e.so", ""},
        {base, "", ""},
        {base, "/" + std::string(600, 'x') + ".so", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.connect + " + " + c.extension);
        EXPECT_EQ(dao::WithSqliteExtension(c.connect, c.extension), c.want);
    }
}

// A caller's own LoadExt stays in force beside ours: here it names our
// extension while the one found is missing, and the connection has it.
TEST(SqliteBitsExtension, ACallersOwnExtensionStillLoads) {
    const ExtensionScope missing(kMissingExtension);
    testsupport::FreshDatabase db(Backend::Sqlite, "kb_dao_ext_callers");
    dao::Database d("LoadExt=" + dao::SqliteBitsExtension() + ";" + db.ConnectString());
    EXPECT_EQ(d.ExactReads(), dao::ExactReadForm::Function);
    EXPECT_EQ(d.Scalar("select 1.5 * 2").ToDouble(), 3.0);
}

// SQL's load_extension() is off on every connection, whatever stands at the
// extension's place: the driver turns it on to load the module, and only our
// module's init turns it off. The reads stay exact either way.
TEST(SqliteBitsExtension, SqlCannotLoadExtensionsOnTheConnection) {
    const std::string modules = kb_test_paths::KB_TEST_MODULES;
    // Code SQL would load: it marks the process as soon as it is opened.
    const std::string loaded = modules + "/libkb_test_constructor.so";
    const std::string folder = testing_home::makeTempDir("ext");
    struct Case {
        const char* name;
        std::string module;
        bool removedAfterFirst;  // deleted once a connection has loaded it
        dao::ExactReadForm form;
    };
    const Case cases[] = {
        {"ours", dao::SqliteBitsExtension(), false, dao::ExactReadForm::Function},
        {"none named", "", false, dao::ExactReadForm::Formula},
        {"missing", kMissingExtension, false, dao::ExactReadForm::Formula},
        {"not an extension", modules + "/libkb_test_not_extension.so", false, dao::ExactReadForm::Formula},
        {"its init fails", modules + "/libkb_test_init_fails.so", false, dao::ExactReadForm::Formula},
        {"another extension", loaded, false, dao::ExactReadForm::Formula},
        {"removed after start", folder + "/libkb_double_bits.so", true, dao::ExactReadForm::Formula},
    };
    const double values[] = {0.1 + 0.2, 1.0 / 3, std::numeric_limits<double>::denorm_min(), -DBL_MAX};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ExtensionScope extension(c.module);
        testsupport::FreshDatabase db(Backend::Sqlite, "kb_dao_ext_sql");
        if (c.removedAfterFirst) {
            std::filesystem::copy_file(dao::SqliteBitsExtension(), c.module,
                                       std::filesystem::copy_options::overwrite_existing);
            {
                dao::Database first(db.ConnectString());
                EXPECT_EQ(first.ExactReads(), dao::ExactReadForm::Function);
            }
            std::filesystem::remove(c.module);
        }
        dao::Database d(db.ConnectString());
        EXPECT_EQ(d.ExactReads(), c.form);
        unsetenv("KB_TEST_MODULE_RAN");
        try {
            d.Scalar("select load_extension('" + loaded + "')");
            ADD_FAILURE() << "load_extension() ran";
        } catch (const dao::Error& e) {
            EXPECT_NE(std::string(e.what()).find("not authorized"), std::string::npos) << e.what();
        }
        EXPECT_EQ(getenv("KB_TEST_MODULE_RAN"), nullptr) << "the module's code ran";
        d.Execute("create table d (id integer primary key, v double precision)");
        auto insert = d.Prepare("insert into d (id, v) values (?, ?)");
        for (int i = 0; i < 4; ++i) insert->Execute({Variant(int32_t(i)), Variant(values[i])});
        dao::Recordset r = d.OpenRecordset("select v from d order by id");
        for (const double want : values) {
            ASSERT_FALSE(r.IsEOF());
            EXPECT_EQ(Bits(r.Field("v").ToDouble()), Bits(want)) << Hex(want);
            r.MoveNext();
        }
    }
}

// So on a connection another client of the process opens through ODBC
// itself, without LoadExt (as the storage library and reports do).
TEST(SqliteBitsExtension, SqlCannotLoadExtensionsOnAnotherClientsConnection) {
    testsupport::FreshDatabase db(Backend::Sqlite, "kb_dao_ext_raw");
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT st = SQL_NULL_HSTMT;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)));
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc)));
    std::string connect = db.ConnectString();
    ASSERT_TRUE(SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(connect.data()), SQL_NTS,
                                               nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)));
    ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st)));
    unsetenv("KB_TEST_MODULE_RAN");
    std::string select = "select load_extension('" + std::string(kb_test_paths::KB_TEST_MODULES) +
                         "/libkb_test_constructor.so')";
    EXPECT_FALSE(SQL_SUCCEEDED(SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(select.data()), SQL_NTS)));
    SQLCHAR state[6] = {}, text[512] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLGetDiagRec(SQL_HANDLE_STMT, st, 1, state, &native, text, sizeof text, &length);
    EXPECT_NE(std::string(reinterpret_cast<char*>(text)).find("not authorized"), std::string::npos) << text;
    EXPECT_EQ(getenv("KB_TEST_MODULE_RAN"), nullptr) << "the module's code ran";
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
}

INSTANTIATE_TEST_SUITE_P(Backends, ExactDoubles,
                         ::testing::Values(Way{Backend::Sqlite, true}, Way{Backend::Sqlite, false},
                                           Way{Backend::Postgres, false}),
                         [](const auto& info) {
                             return testsupport::BackendName(info.param.backend) +
                                    (info.param.backend == Backend::Sqlite && !info.param.extension
                                         ? std::string("WithoutExtension")
                                         : std::string());
                         });
INSTANTIATE_TEST_SUITE_P(Extension, ExactDoublesSqlite, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Found" : "Missing"; });

}  // namespace
