#pragma once
// A small customer and interval-data database on SQLite, reached through a
// data source of a private odbc.ini (ODBCINI), as the ODBC wizard reaches one.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <memory>
#include <string>
#include <utility>

#include "app/download/OdbcRules.h"
#include "platform/dao/Dao.h"
#include "platform/testing/TestDatabases.h"
#include "platform/testing/TestSupport.h"

namespace odbcfixture {

inline constexpr const char* Dsn = "KbDownloadTest";
inline constexpr const char* PgDsn = "KbDownloadPg";

// Writes the private odbc.ini once per process: the SQLite driver, and the
// test cluster when ctest started one.
inline void UsePrivateDataSources() {
    static const bool done = [] {
        const std::string ini = testing_home::makeTempDir("odbcini") + "/odbc.ini";
        std::ofstream out(ini);
        out << "[" << Dsn << "]\nDriver=" << dao::SqliteDriver << "\n";
        if (!testsupport::PgSocketDir().empty())
            out << "[" << PgDsn << "]\nDriver=PostgreSQL Unicode\nServername=" << testsupport::PgSocketDir()
                << "\nPort=5432\nUseDeclareFetch=0\nBoolsAsChar=0\n";
        out.close();
        setenv("ODBCINI", ini.c_str(), 1);
        return true;
    }();
    (void)done;
}

// The fixture's tables and rows; the same statements on both servers.
inline void FillDatabase(dao::Database& db) {
    for (const char* sql : {
             "CREATE TABLE Customers (ID INTEGER PRIMARY KEY, CustomerName VARCHAR(80), MinDate TIMESTAMP, "
             "MaxDate TIMESTAMP, City VARCHAR(40), RateClass INTEGER, Connected DATE, SqFeet DOUBLE PRECISION, "
             "Electric BOOLEAN)",
             "CREATE TABLE CustomersFields (ID INTEGER PRIMARY KEY, FieldName VARCHAR(40), Name VARCHAR(40), "
             "Description VARCHAR(80), IsSearchable BOOLEAN, IsLookup BOOLEAN, ShowUnique BOOLEAN, "
             "LookupTable VARCHAR(40), LoadshapeProperty INTEGER)",
             "CREATE TABLE RateClasses (ID INTEGER PRIMARY KEY, Name VARCHAR(40))",
             "INSERT INTO RateClasses VALUES (1, 'Residential'), (3, 'Small commercial')",
             "INSERT INTO CustomersFields VALUES (4, 'RateClass', 'Rate class', 'Tariff class', TRUE, TRUE, FALSE, "
             "'RateClasses', 0), (5, 'City', 'City', NULL, TRUE, NULL, TRUE, NULL, 0), "
             "(6, 'Connected', 'Connected on', 'Service start', TRUE, FALSE, FALSE, NULL, 0), "
             "(7, 'SqFeet', 'Floor area', NULL, FALSE, FALSE, FALSE, NULL, 0), "
             "(8, 'Electric', 'Electric heat', NULL, TRUE, FALSE, FALSE, NULL, 0)",
             "INSERT INTO Customers VALUES (1, 'Adams', '2004-01-01', '2004-12-31', 'San Jose', 3, '1990-05-01', "
             "1200, TRUE), (2, 'Baker', '2004-03-01', '2005-06-30', 'Sandy', 1, '1985-01-01', 800, FALSE), "
             "(3, 'Cole', '2003-06-01', '2004-06-30', 'Oakland', 3, '2001-09-09', 2500, TRUE)",
         })
        db.Execute(sql);
}

// Customers with a lookup column (RateClass over RateClasses), a date column
// (Connected) and a Boolean one, and the catalogue describing them.
inline std::string MakeSqliteDatabase(const std::string& hint = "odbcdb") {
    UsePrivateDataSources();
    const std::string path = testing_home::makeTempDir(hint) + "/download.db";
    FillDatabase(*dao::Database::OpenSqlite(path));
    return path;
}

// The same on a database of its own on the test cluster, dropped at the end.
class PgDatabase {
public:
    explicit PgDatabase(const std::string& tag, void (*fill)(dao::Database&) = FillDatabase)
        : name_(tag + "_" + std::to_string(::getpid())) {
        UsePrivateDataSources();
        dao::Database admin(testsupport::PgConnectString("postgres"));
        admin.Execute("drop database if exists " + name_ + " with (force)");
        admin.Execute("create database " + name_);
        dao::Database db(testsupport::PgConnectString(name_));
        fill(db);
    }
    ~PgDatabase() {
        try {
            dao::Database(testsupport::PgConnectString("postgres"))
                .Execute("drop database if exists " + name_ + " with (force)");
        } catch (const dao::Error&) {
            // The cluster goes with the run.
        }
    }
    PgDatabase(const PgDatabase&) = delete;
    PgDatabase& operator=(const PgDatabase&) = delete;
    const std::string& Name() const { return name_; }

private:
    std::string name_;
};

inline constexpr const char* Role = "kbdl_ann";
inline constexpr const char* RolePassword = "p;w}x {y";

// The role (a superuser when asked, to read every database) logs in only with its password: a line ahead of the cluster's
// trust lines, written once (through a temporary file) and reloaded.
inline void RequirePasswordForRole(const std::string& role, const std::string& password, bool superuser = false) {
    dao::Database admin(testsupport::PgConnectString("postgres"));
    if (admin.Scalar("SELECT count(*) FROM pg_roles WHERE rolname = ?", {Variant(role)}).ToInt32() == 0) {
        try {
            admin.Execute("CREATE ROLE " + role + (superuser ? " LOGIN SUPERUSER" : " LOGIN") + " PASSWORD '" +
                          password + "'");
        } catch (const dao::Error&) {
            // Another test process of the run made it first.
        }
    }
    const std::string hba = admin.Scalar("SELECT current_setting('hba_file')").ToString();
    const std::string line = "local all " + role + " scram-sha-256\n";
    {
        // Test programs of one run edit the file at once: one at a time, or a
        // line another just wrote is lost.
        const int lock = ::open((hba + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lock < 0 || ::flock(lock, LOCK_EX) != 0) throw std::runtime_error("cannot lock " + hba);
        std::stringstream old;
        old << std::ifstream(hba).rdbuf();
        if (old.str().find(line) == std::string::npos) {
            const std::string tmp = hba + ".new";
            std::ofstream(tmp) << line << old.str();
            std::rename(tmp.c_str(), hba.c_str());
        }
        ::close(lock);
    }
    admin.Scalar("SELECT pg_reload_conf()");
    // The server reads the file when it takes the signal; wait until a login
    // without the password is refused.
    for (int i = 0; i < 500; ++i) {
        try {
            dao::Database probe(testsupport::PgConnectString("postgres") + "UID=" + role + ";");
        } catch (const dao::Error&) {
            return;
        }
    }
    throw std::runtime_error("the server kept the old client rules");
}

inline void RequirePasswordForRole() { RequirePasswordForRole(Role, RolePassword); }

// A rule on the catalogue entry of that ID.
inline odbcdl::clsODBCRule MakeRule(const odbcdl::FieldCatalogue& catalogue, const char* id, int32_t op, Variant value,
                                    int32_t mode = 0) {
    odbcdl::clsODBCRule r;
    r.SetODBCField(*catalogue.Find(id));
    r.Operation = op;
    r.ComparisonValue = std::move(value);
    r.SQLQueryMode = mode;
    return r;
}

}  // namespace odbcfixture
