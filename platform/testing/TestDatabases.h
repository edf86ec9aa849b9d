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

// The template database on the test cluster that holds what `build` puts
// into an empty database (given its connect string), for the contents
// `contents` names. Whichever process of the run comes first builds it, under
// an advisory lock so the others wait for it, and under another name until it
// is whole; the rest of the run clones it (create database … template …),
// which costs a file copy where building costs a statement a table.
inline std::string PgTemplate(const std::string& contents, const std::function<void(const std::string&)>& build) {
    const std::uint64_t hash = StableHash(contents);
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    const std::string name = std::string("kbtpl_") + hex;
    dao::Database admin(PgConnectString("postgres"));
    admin.Scalar("select pg_advisory_lock(" + std::to_string(static_cast<std::int64_t>(hash)) + ")");
    if (admin.Scalar("select count(*) from pg_database where datname = '" + name + "'").ToString() == "0") {
        const std::string building = name + "_part";
        admin.Execute("drop database if exists " + building + " with (force)");
        admin.Execute("create database " + building);
        build(PgConnectString(building));
        // Nothing may be connected to a template while it is cloned.
        admin.Execute("alter database " + building + " rename to " + name);
        admin.Execute("alter database " + name + " with allow_connections false");
    }
    // The lock goes with the connection.
    return name;
}

// Makes the database `database` again as a copy of the template `from`;
// false (the database left as it is) while anyone is connected to it (the
// server gives a session that is closing a few seconds to go).
inline bool PgCloneInto(const std::string& database, const std::string& from) {
    dao::Database admin(PgConnectString("postgres"));
    try {
        admin.Execute("drop database if exists " + database);
    } catch (const dao::Error&) {
        return false;
    }
    admin.Execute("create database " + database + " template " + from);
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
        dao::Database admin(PgConnectString("postgres"));
        admin.Execute("drop database if exists " + database_);
        admin.Execute("create database " + database_ + (pgTemplate.empty() ? "" : " template " + pgTemplate));
        connect_ = PgConnectString(database_);
    }
    ~FreshDatabase() {
        if (!file_.empty()) std::filesystem::remove(file_);
        if (!database_.empty()) {
            try {
                dao::Database admin(PgConnectString("postgres"));
                admin.Execute("drop database if exists " + database_ + " with (force)");
            } catch (const dao::Error&) {
                // The cluster goes with the run.
            }
        }
    }
    FreshDatabase(const FreshDatabase&) = delete;
    FreshDatabase& operator=(const FreshDatabase&) = delete;

    const std::string& ConnectString() const { return connect_; }

private:
    std::string connect_, file_, database_;
};

}  // namespace testsupport
