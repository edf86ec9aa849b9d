/*
 * Checks that edits made through an account cursor reach the account table and nothing else. A
 * test builds the schema at a chosen version, inserts rows, opens a cursor on one account and
 * starts an edit with change or insert. It then sets columns on the cursor's table and stores them
 * with update; del removes the row without an update. The results are read back over a separate
 * connection, so the checks see what was stored and not the cursor's own buffer.
 */
#include <gtest/gtest.h>

#include <string>

#include "dataobjects/entities/AccountsCursor.h"
#include "dataobjects/entities/AccountsSelections.h"
#include "dataobjects/entities/tests/AccountsFixture.h"
#include "platform/dao/Dao.h"

using namespace tessor;
using accountstest::AccountsDatabase;
using accountstest::Backend;

namespace {

class AccountCursorTest : public AccountsDatabase {
protected:
    std::string Text(const std::string& sql) {
        dao::Database db(ConnectString());
        dao::Recordset rs = db.OpenRecordset(sql);
        if (rs.IsEOF()) return "<none>";
        const Variant v = rs.Field(0);
        return v.IsNull() ? "<null>" : v.ToString();
    }
    // Gives null when the select cannot be opened, so callers assert on the result first. The
    // cursor takes over the select but only borrows the connection, so it must be gone before the
    // fixture resets conn_; the tests keep it in a local variable for that.
    std::unique_ptr<AccountCursor> Cursor(const std::string& statement) {
        std::unique_ptr<AccountRecord> select = OpenAccountSelect(conn_.get(), statement, 0);
        if (!select) return nullptr;
        return std::make_unique<AccountCursor>(std::move(select), conn_.get());
    }
};

TEST_P(AccountCursorTest, ChangeWritesTheAccountColumnsThroughTheTableAndNeverTheCustomer) {
    Schema(139);
    Run("insert into Customer (cid, custid) values (1, 'C-1')");
    Run("insert into Account (aid, cid, acctid, name, title, GroupTag, SIC) values (10, 1, 'A', 'Old', 'Dr', 0, 'x')");
    std::unique_ptr<AccountCursor> cursor = Cursor(AccountStatementByUid(10));
    ASSERT_TRUE(cursor);
    ASSERT_EQ(cursor->eof(), 0);
    SL_TABLE& select = *cursor->table();
    ASSERT_EQ(cursor->change(), 1);
    ASSERT_EQ(select.set(7, SL_C_CHAR, "New"), 1);
    // The cast gives the literal an address, since set takes a pointer to the value; the temporary
    // lasts until the end of this statement.
    ASSERT_EQ(select.set(select.get_colindex("account.GroupTag"), SL_C_SLONG, &(const std::int32_t&)1), 1);
    ASSERT_EQ(select.set(select.get_colindex("account.SIC"), SL_C_CHAR, "1234"), 1);
    // Setting the joined customer column succeeds and the update still returns 1, yet the stored
    // custid stays C-1.
    ASSERT_EQ(select.set(select.get_colindex("custid"), SL_C_CHAR, "C-9"), 1);
    ASSERT_EQ(cursor->update(), 1) << env_.get_error_text();
    EXPECT_EQ(Text("select name from account where aid = 10"), "New");
    EXPECT_EQ(Text("select title from account where aid = 10"), "Dr");  // as it was read
    EXPECT_EQ(Text("select GroupTag from account where aid = 10"), "1");
    EXPECT_EQ(Text("select SIC from account where aid = 10"), "1234");
    EXPECT_EQ(Text("select custid from customer where cid = 1"), "C-1");
    EXPECT_EQ(cursor->update(), 0);  // no change started
}

TEST_P(AccountCursorTest, ColumnsOfNewerDatabasesAreLeftAloneBelowTheirVersion) {
    Schema(137, true);  // the table holds SIC already
    Run("insert into Account (aid, cid, acctid, GroupTag, SIC) values (10, 1, 'A', 0, 'x')");
    std::unique_ptr<AccountCursor> cursor = Cursor(AccountStatementByUid(10));
    ASSERT_TRUE(cursor);
    SL_TABLE& select = *cursor->table();
    ASSERT_EQ(cursor->change(), 1);
    ASSERT_EQ(select.set(select.get_colindex("account.GroupTag"), SL_C_SLONG, &(const std::int32_t&)1), 1);
    // SIC exists in the table, but the schema is at version 137. Both set and update report
    // success, so only the stored value, still "x", shows that the column was left out; GroupTag
    // is written in the same update.
    ASSERT_EQ(select.set(select.get_colindex("SIC"), SL_C_CHAR, "1234"), 1);
    ASSERT_EQ(cursor->update(), 1) << env_.get_error_text();
    EXPECT_EQ(Text("select GroupTag from account where aid = 10"), "1");
    EXPECT_EQ(Text("select SIC from account where aid = 10"), "x");
}

TEST_P(AccountCursorTest, InsertStartsFromAnEmptyRowAndDeleteRemovesTheRow) {
    Schema(135);
    Run("insert into Account (aid, cid, acctid, name, title) values (10, 1, 'A', 'First', 'Dr')");
    std::unique_ptr<AccountCursor> cursor = Cursor(AccountStatementByUid(10));
    ASSERT_TRUE(cursor);
    SL_TABLE& select = *cursor->table();
    ASSERT_EQ(cursor->insert(), 1);
    const std::int32_t aid = 11, cid = 1;
    // Columns 0, 2 and 3 are aid, cid and acctid. Title is not set, so it must be stored as null
    // and not as the "Dr" of account 10, on which the cursor was opened.
    ASSERT_EQ(select.set(0, SL_C_SLONG, &aid), 1);
    ASSERT_EQ(select.set(2, SL_C_SLONG, &cid), 1);
    ASSERT_EQ(select.set(3, SL_C_CHAR, "B"), 1);
    ASSERT_EQ(cursor->update(), 1) << env_.get_error_text();
    EXPECT_EQ(Text("select acctid from account where aid = 11"), "B");
    EXPECT_EQ(Text("select title from account where aid = 11"), "<null>");

    std::unique_ptr<AccountCursor> other = Cursor(AccountStatementByUid(10));
    ASSERT_TRUE(other);
    // The count shows that one row is left and the next check that it is the inserted account 11,
    // so the delete removed only the row its cursor was opened on.
    ASSERT_EQ(other->del(), 1) << env_.get_error_text();
    EXPECT_EQ(Text("select count(*) from account"), "1");
    EXPECT_EQ(Text("select aid from account"), "11");
}

INSTANTIATE_TEST_SUITE_P(Backends, AccountCursorTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         accountstest::BackendName);

}  // namespace
