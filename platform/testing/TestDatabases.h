#pragma once
// A fresh database for one test on each back end: a temporary SQLite file, or
// a database of its own on the PostgreSQL test cluster that ctest starts once
// a run (scripts/pg-test-server; its socket folder in KB_PG_SOCKET_DIR). Tests
// that use it link platform_dao.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>

#include "platform/dao/Dao.h"

namespace testsupport {

enum class Backend { Sqlite, Postgres };

inline const char* BackendName(Backend b) { return b == Backend::Sqlite ? "Sqlite" : "Postgres"; }

inline std::string PgSocketDir() {
    const char* dir = std::getenv("KB_PG_SOCKET_DIR");
    return dir ? dir : "";
}

inline std::string PgConnectString(const std::string& database) {
    return "Driver={PostgreSQL Unicode};Servername=" + PgSocketDir() + ";Port=5432;Database=" + database +
           ";Username=postgres;UseDeclareFetch=0;";
}

// FNV-1a, so every process of a run names the same contents alike.
inline std::uint64_t StableHash(const std::string& text) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    return h;
}

// Whether the connect string names a database of the test cluster.
inline bool IsPgTestConnectString(const std::string& connect) {
    if (PgSocketDir().empty()) return false;
    const std::string any = PgConnectString("");
    const std::string prefix = any.substr(0, any.find(";Database=") + 10);
    return connect.rfind(prefix, 0) == 0;
}

// The database a test connect string names (see PgConnectString).
inline std::string PgDatabaseOf(const std::string& connect) {
    const std::string key = ";Database=";
    const size_t at = connect.find(key);
    if (at == std::string::npos) return {};
    const size_t from = at + key.size();
    return connect.substr(from, connect.find(';', from) - from);
}

// The one connection a process keeps to the test cluster's own database for
// making and dropping databases, opened on first use: a connection costs the
// server a process start, and tests make and drop several databases each.
// Held under its mutex while used; kept until the process ends (never
// closed), so a database dropped from a static's destructor still finds it.
struct PgAdmin {
    std::unique_lock<std::mutex> hold;
    dao::Database& db;
};
inline PgAdmin PgAdminConnection() {
    static std::mutex mutex;
    std::unique_lock<std::mutex> hold(mutex);
    static dao::Database* admin = new dao::Database(PgConnectString("postgres"));
    return {std::move(hold), *admin};
}

// Makes the database `name` on the admin connection (a copy of `from` when
// given). From PostgreSQL 15 on, a copy goes file by file: the default copies
// every block through the write-ahead log, several times the cost for a
// database of a few megabytes on a cluster that never flushes.
inline void PgCreateDatabase(dao::Database& admin, const std::string& name, const std::string& from = "") {
    static const bool fileCopy = std::stoi(admin.Scalar("show server_version_num").ToString()) >= 150000;
    admin.Execute("create database " + name + (from.empty() ? "" : " template " + from) +
                  (fileCopy ? " strategy file_copy" : ""));
}

// Waits (a tenth of a second at most) while sessions of `database` are still
// leaving: a test has often just closed its last connection, and a drop that
// finds its server process still there sleeps a tenth of a second before
// looking again. The drop that follows still decides. The count comes
// straight from the server's session table: the pg_stat_activity view costs
// a fresh server process several times as much to plan.
inline void PgAwaitLeaving(dao::Database& admin, const std::string& database) {
    const std::string sql = "select coalesce(sum(pg_stat_get_db_numbackends(oid)), 0) from pg_database where datname = '" +
                            database + "'";
    for (int i = 0; i < 20 && admin.Scalar(sql).ToString() != "0"; ++i) ::usleep(5000);
}

// The template database on the test cluster that holds what `build` puts
// into an empty database (given its connect string), for the contents
// `contents` names. Whichever process of the run comes first builds it, under
// an advisory lock so the others wait for it, and under another name until it
// is whole; the rest of the run clones it (create database … template …),
// which costs a file copy where building costs a statement a table. A process
// asks the cluster once a template: templates stay for the run.
inline std::string PgTemplate(const std::string& contents, const std::function<void(const std::string&)>& build) {
    const std::uint64_t hash = StableHash(contents);
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    const std::string name = std::string("kbtpl_") + hex;
    PgAdmin admin = PgAdminConnection();
    static std::set<std::string> known;
    if (known.count(name)) return name;
    // A template takes its name only once it is whole: found, it is ready.
    const std::string exists = "select count(*) from pg_database where datname = '" + name + "'";
    if (admin.db.Scalar(exists).ToString() != "0") {
        known.insert(name);
        return name;
    }
    const std::string lock = std::to_string(static_cast<std::int64_t>(hash));
    admin.db.Scalar("select pg_advisory_lock(" + lock + ")");
    try {
        if (admin.db.Scalar(exists).ToString() == "0") {
            const std::string building = name + "_part";
            admin.db.Execute("drop database if exists " + building + " with (force)");
            PgCreateDatabase(admin.db, building);
            build(PgConnectString(building));
            // Nothing may be connected to a template while it is cloned.
            admin.db.Execute("alter database " + building + " rename to " + name);
            admin.db.Execute("alter database " + name + " with allow_connections false");
        }
    } catch (...) {
        admin.db.Scalar("select pg_advisory_unlock(" + lock + ")");
        throw;
    }
    admin.db.Scalar("select pg_advisory_unlock(" + lock + ")");
    known.insert(name);
    return name;
}

// Makes the database `database` again as a copy of the template `from`;
// false (the database left as it is) while anyone is connected to it (the
// server gives a session that is closing a few seconds to go).
inline bool PgCloneInto(const std::string& database, const std::string& from) {
    PgAdmin admin = PgAdminConnection();
    try {
        PgAwaitLeaving(admin.db, database);
        admin.db.Execute("drop database if exists " + database);
    } catch (const dao::Error&) {
        return false;
    }
    PgCreateDatabase(admin.db, database, from);
    return true;
}

class FreshDatabase {
public:
    // `tag` keeps the names of different suites apart. On PostgreSQL the
    // database is a copy of `pgTemplate` when one is named (see PgTemplate).
    FreshDatabase(Backend backend, const std::string& tag, const std::string& pgTemplate = "") {
        const std::string name = tag + "_" + std::to_string(::getpid());
        if (backend == Backend::Sqlite) {
            file_ = (std::filesystem::temp_directory_path() / (name + ".db")).string();
            std::filesystem::remove(file_);
            // A test database outlives no crash: no disk flush per commit.
            connect_ = dao::Database::SqliteConnectString(file_) + "SyncPragma=OFF;";
            return;
        }
        if (PgSocketDir().empty()) throw std::runtime_error("KB_PG_SOCKET_DIR is not set (run through ctest)");
        database_ = name;
        PgAdmin admin = PgAdminConnection();
        try {
            PgCreateDatabase(admin.db, database_, pgTemplate);
        } catch (const dao::Error&) {
            // Left behind by a process of this number that did not end well.
            admin.db.Execute("drop database if exists " + database_ + " with (force)");
            PgCreateDatabase(admin.db, database_, pgTemplate);
        }
        connect_ = PgConnectString(database_);
    }
    ~FreshDatabase() {
        sql_.reset();
        if (!file_.empty()) std::filesystem::remove(file_);
        if (!database_.empty()) {
            try {
                PgAdmin admin = PgAdminConnection();
                PgAwaitLeaving(admin.db, database_);
                admin.db.Execute("drop database if exists " + database_ + " with (force)");
            } catch (const dao::Error&) {
                // The cluster goes with the run.
            }
        }
    }
    FreshDatabase(const FreshDatabase&) = delete;
    FreshDatabase& operator=(const FreshDatabase&) = delete;

    const std::string& ConnectString() const { return connect_; }

    // A connection of the test's own to the database, opened on first use and
    // kept until the database goes: each PostgreSQL connection costs the
    // server a process start.
    dao::Database& Sql() {
        if (!sql_) sql_ = std::make_unique<dao::Database>(connect_);
        return *sql_;
    }

private:
    std::string connect_, file_, database_;
    std::unique_ptr<dao::Database> sql_;
};

}  // namespace testsupport
