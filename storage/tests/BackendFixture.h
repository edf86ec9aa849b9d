#pragma once
// A connection to a fresh database on each back end: a temporary SQLite file,
// or a database of its own on the PostgreSQL test cluster.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/TestDatabases.h"
#include "storage/sulkan3.h"

namespace {

enum class Backend { Sqlite, Postgres };

// ODBC constants the tests use without pulling in the ODBC headers.
constexpr unsigned short kFetchNext = 1;
constexpr short kParamInput = 1;
constexpr short kSqlInteger = 4;
constexpr long kNts = -3;

std::string PgServer() { return testsupport::PgSocketDir(); }
std::string PgString(const std::string& database) { return testsupport::PgConnectString(database); }

// The back end's part of a test's name.
std::string BackendName(const ::testing::TestParamInfo<Backend>& i) {
    return i.param == Backend::Sqlite ? "Sqlite" : "Postgres";
}

struct Logged {
    SL_LOGTYPE kind;
    SL_ERROR code;
    std::string state;
    std::string text;
};

void Collect(void* user, SL_LOGTYPE kind, SL_ERROR code, const char* state, long, const char* text) {
    static_cast<std::vector<Logged>*>(user)->push_back({kind, code, state ? state : "", text ? text : ""});
}

class BackendTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        env_.display_errors(0);
        env_.display_warnings(1);
        env_.display_info(0);
        env_.set_log_callback(&log_, Collect);
        if (GetParam() == Backend::Sqlite) {
            file_ = (std::filesystem::temp_directory_path() /
                     ("kb_sulkan3_" + std::to_string(::getpid()) + ".db")).string();
            std::filesystem::remove(file_);
            // A test database outlives no crash: no disk flush per commit.
            constr_ = "Driver=SQLite3;Database=" + file_ + ";Timeout=5000;SyncPragma=OFF;";
        } else {
            // Unreachable is a failure: the fixture starts the server.
            ASSERT_FALSE(PgServer().empty()) << "KB_PG_SOCKET_DIR is not set (run through ctest)";
            database_ = "kbt_" + std::to_string(::getpid());
            SL_CONNECT admin(&env_);
            ASSERT_EQ(admin.connect(PgString("postgres").c_str()), 1) << env_.get_error_text();
            SL_STATEMENT s(&admin, 0, 1, 0);
            s.execute_direct("drop database if exists %s", database_.c_str());
            ASSERT_EQ(s.execute_direct("create database %s", database_.c_str()), 1) << env_.get_error_text();
            constr_ = PgString(database_);
        }
        conn_ = new SL_CONNECT(&env_);
        ASSERT_EQ(conn_->connect(constr_.c_str()), 1) << env_.get_error_text();
        log_.clear();
    }
    void TearDown() override {
        delete conn_;
        conn_ = nullptr;
        if (!file_.empty()) std::filesystem::remove(file_);
        if (!database_.empty()) {
            SL_CONNECT admin(&env_);
            if (admin.connect(PgString("postgres").c_str())) {
                SL_STATEMENT s(&admin, 0, 1, 0);
                s.execute_direct("drop database if exists %s", database_.c_str());
            }
        }
    }
    int Run(const char* sql) {
        SL_STATEMENT s(conn_, 0, 1, 0);
        return s.execute_no_fmt(sql);
    }
    // Rows (1, names[0]), (2, names[1]) … of a table (id integer, name
    // varchar), through one statement prepared once.
    void InsertNames(const char* table, const std::vector<std::string>& names) {
        SL_STATEMENT ins(conn_, 0, 1, 0);
        int32_t id = 0;
        char name[41] = {};
        long idInd = 0, nameInd = kNts;
        ASSERT_EQ(ins.prepare(("insert into " + std::string(table) + " values (?, ?)").c_str()), 1);
        ASSERT_EQ(ins.bind_param(1, kParamInput, SL_C_SLONG, kSqlInteger, 0, 0, &id, 0, &idInd), 1);
        ASSERT_EQ(ins.bind_param(2, kParamInput, SL_C_CHAR, 12, 40, 0, name, sizeof name, &nameInd), 1);
        for (const std::string& n : names) {
            ++id;
            std::snprintf(name, sizeof name, "%s", n.c_str());
            ASSERT_EQ(ins.execute(), 1) << n << ": " << env_.get_error_text();
        }
    }
    // The first column of the first row as text; "<none>" without a row.
    std::string Scalar(const char* sql) {
        SL_STATEMENT s(conn_, 0, 1, 0);
        if (!s.execute_no_fmt(sql) || !s.fetch(kFetchNext)) return "<none>";
        char buf[256] = {};
        long ind = 0;
        if (!s.get_data(1, SL_C_CHAR, buf, sizeof buf, &ind)) return "<error>";
        return ind == -1 ? "<null>" : buf;
    }
    bool pg() const { return GetParam() == Backend::Postgres; }

    SL_ENVIRON env_;
    SL_CONNECT* conn_ = nullptr;
    std::vector<Logged> log_;
    std::string constr_, file_, database_;
};

}  // namespace
