// A record's Edit and Update write back exactly what was read: values the
// client did not touch keep their bits, checked by a reader of the
// database's own (the SQLite library itself; PostgreSQL's own text).
#include <sqlite3.h>

#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "dataobjects/entities/Customers.gen.h"
#include "dataobjects/entities/tests/AccountsFixture.h"
#include "storage/sulkan3.h"

using namespace tessor;
using accountstest::AccountsDatabase;
using accountstest::Backend;
using com::Ptr;

namespace {

// "%a" prints a double in hexadecimal without rounding, so equal texts mean equal values to the
// last bit. For example 0.1 + 0.2 ends in ...334p-2 where 0.3 ends in ...333p-2, a difference that
// a short decimal print would hide.
std::string Hex(double d) {
    char text[64];
    std::snprintf(text, sizeof text, "%a", d);
    return text;
}

class RecordUpdate : public AccountsDatabase {
protected:
    bool Pg() const { return GetParam() == Backend::Postgres; }
    // The first column of the first row: on SQLite by the SQLite library from
    // the file (a REAL printed "%a"), on PostgreSQL as the server's text.
    std::string Stored(const std::string& sql, bool real) {
        std::string out = "<none>";
        if (Pg()) {
            SL_STATEMENT s(conn_.get(), 0, 1, 0);
            char buf[128] = {};
            long ind = 0;
            // An indicator of -1 marks a null. A real arrives as the server's decimal text and is
            // parsed and printed again by Hex, so both back ends return the same form.
            if (s.execute_no_fmt(sql.c_str()) && s.fetch(1) && s.get_data(1, SL_C_CHAR, buf, sizeof buf, &ind))
                out = ind == -1 ? "<null>" : real ? Hex(std::strtod(buf, nullptr)) : std::string(buf);
            return out;
        }
        const std::string& constr = ConnectString();
        // 9 is the length of "Database=", so `at` is where the path starts:
        // "Database=/tmp/a.db;X=1" gives "/tmp/a.db". Without a closing ';' the rest of the string
        // is taken. The key must be present in the connect string.
        const size_t at = constr.find("Database=") + 9;
        const std::string file = constr.substr(at, constr.find(';', at) - at);
        sqlite3* db = nullptr;
        // A separate read-only connection, so it sees what was committed to the file and not what
        // the engine holds in memory.
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
                out = sqlite3_column_type(st, 0) == SQLITE_NULL ? "<null>"
                      : real ? Hex(sqlite3_column_double(st, 0))
                             : reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            // Finalized before the close, because SQLite refuses to close a connection that still
            // has statements. A null statement is accepted here.
            sqlite3_finalize(st);
        }
        // Runs after a failed open too, since SQLite usually hands back a handle even then.
        sqlite3_close(db);
        return out;
    }
    // The balance written by a bound parameter, as a client would have it.
    void SetBalance(std::int32_t cid, double balance) {
        // The balance is bound as an 8-byte double instead of being spelled out in the SQL, where
        // decimal digits could change its last bits. The bound variables and their lengths in
        // `ind` must stay alive until execute.
        SL_STATEMENT s(conn_.get(), 0, 1, 0);
        long ind[2] = {8, 4};
        ASSERT_EQ(s.prepare_no_fmt("update customer set balance = ? where cid = ?"), 1);
        ASSERT_EQ(s.bind_param(1, 1, SL_C_DOUBLE, 8, 0, 0, &balance, 8, &ind[0]), 1);
        ASSERT_EQ(s.bind_param(2, 1, SL_C_SLONG, 4, 0, 0, &cid, 4, &ind[1]), 1);
        ASSERT_EQ(s.execute(), 1) << env_.get_error_text();
    }
};

// get_Customers → Item → Edit → Phone = "555" → Update, on customers whose
// balance and start date nobody changes: each keeps its bits.
TEST_P(RecordUpdate, LeavesUntouchedValuesBitIdentical) {
    Schema(135);
    // Values that a detour through short decimal text or a narrower type would alter: a sum that
    // is not quite 0.3, both ends of the range, the smallest normal and the smallest subnormal
    // number, and a repeating fraction.
    const double balances[] = {0.1 + 0.2,
                               DBL_MAX,
                               -DBL_MAX,
                               123456789.12345679,
                               DBL_MIN,
                               std::numeric_limits<double>::denorm_min(),
                               1.0 / 3};
    const char* const starts[] = {"2004-01-05 10:30:45.123", "2026-12-31 23:59:59.999", "1999-02-28 00:00:01.001"};
    const std::int32_t count = sizeof balances / sizeof balances[0];
    for (std::int32_t k = 0; k < count; ++k) {
        const std::int32_t cid = 10 + k;
        // Seven customers share three start dates in turn, so customer 13 (k = 3) gets the first
        // one again. The check below uses the same k % 3.
        Run("insert into Customer (cid, custid, compname, entityclass, datestart) values (" + std::to_string(cid) +
            ", 'C-" + std::to_string(cid) + "', 'Name', 'C', '" + starts[k % 3] + "')");
        SetBalance(cid, balances[k]);
    }
    // Both expressions print three digits of milliseconds in the layout of `starts`, so the texts
    // compare directly.
    const std::string startText = Pg() ? "to_char(datestart, 'YYYY-MM-DD HH24:MI:SS.MS')"
                                       : "strftime('%Y-%m-%d %H:%M:%f', datestart)";
    com::IDispatch* d = nullptr;
    ASSERT_EQ(Engine()->get_Customers(&d), com::S_OK);
    // Attach takes over the reference that get_Customers returned, without adding another.
    Ptr<ICustomers> customers = Ptr<com::IDispatch>::Attach(d).As<ICustomers>();
    ASSERT_TRUE(customers);
    for (std::int32_t k = 0; k < count; ++k) {
        const std::int32_t cid = 10 + k;
        SCOPED_TRACE(Hex(balances[k]));
        const std::string where = " from customer where cid = " + std::to_string(cid);
        // Checked before the edit, so a difference found afterwards can only come from the update
        // and not from SetBalance.
        ASSERT_EQ(Stored("select balance" + where, true), Hex(balances[k])) << "stored as given";
        Ptr<ICustomer> c;
        ASSERT_EQ(customers->get_Item(Variant("C-" + std::to_string(cid)), c.Put()), com::S_OK);
        ASSERT_TRUE(c);
        Variant balance;
        ASSERT_EQ(c->get_Balance(&balance), com::S_OK);
        EXPECT_EQ(Hex(balance.ToDouble()), Hex(balances[k])) << "read";
        ASSERT_EQ(c->Edit(), com::S_OK);
        ASSERT_EQ(c->put_Phone(Variant("555")), com::S_OK);
        ASSERT_EQ(c->Update(), com::S_OK) << env_.get_error_text();
        // Shows that the update did write this row; otherwise the two checks after it would pass
        // even if nothing had been saved.
        EXPECT_EQ(Stored("select phone" + where, false), "555");
        EXPECT_EQ(Stored("select balance" + where, true), Hex(balances[k])) << "kept";
        EXPECT_EQ(Stored("select " + startText + where, false), starts[k % 3]) << "kept";
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, RecordUpdate, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         accountstest::BackendName);

}  // namespace
