#pragma once
// A fresh database for one test on each back end: a temporary SQLite file, or
// a database of its own on the PostgreSQL test cluster that ctest starts
// (scripts/pg-test-server; its socket folder in KB_PG_SOCKET_DIR). Tests that
// use it link platform_dao.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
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

class FreshDatabase {
public:
    // `tag` keeps the names of different suites apart.
    FreshDatabase(Backend backend, const std::string& tag) {
        const std::string name = tag + "_" + std::to_string(::getpid());
        if (backend == Backend::Sqlite) {
            file_ = (std::filesystem::temp_directory_path() / (name + ".db")).string();
            std::filesystem::remove(file_);
            connect_ = dao::Database::SqliteConnectString(file_);
            return;
        }
        if (PgSocketDir().empty()) throw std::runtime_error("KB_PG_SOCKET_DIR is not set (run through ctest)");
        database_ = name;
        dao::Database admin(PgConnectString("postgres"));
        admin.Execute("drop database if exists " + database_);
        admin.Execute("create database " + database_);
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
