// An account asked by its text key (acctid), as a download asks for a
// meter's account: the rows the cursor stands on, in their order, and the
// statements it takes on each back end.
#include <gtest/gtest.h>

#include <string>

#include "dataobjects/entities/Accounts.gen.h"
#include "dataobjects/entities/Customers.gen.h"
#include "dataobjects/entities/tests/AccountsFixture.h"
#include "storage/sulkan3.h"

using namespace tessor;
using accountstest::AccountsDatabase;
using accountstest::Backend;
using accountstest::Text;
using com::Ptr;

namespace {

class AccountByKeyTest : public AccountsDatabase {
protected:
    void Rows() {
        Schema(135);
        Run("insert into Customer (cid, custid) values (1, 'C-1')");
        Run("insert into Customer (cid, custid) values (2, 'C-2')");
        Run("insert into Account (aid, cid, acctid, name) values (12, 2, 'A', 'Other')");
        Run("insert into Account (aid, cid, acctid, name) values (11, 1, 'A', 'First')");
        Run("insert into Account (aid, cid, acctid, name) values (13, 2, 'it''s 100% [x]', 'Quoted')");
        Run("insert into Account (aid, cid, acctid, name) values (14, 1, 'a?b', 'Marked')");
        Run("insert into Account (aid, cid, acctid, name) values (15, NULL, 'N 1', 'Orphan')");
    }
    // "aid:custid:name" of every row the record's cursor walks by next, and
    // the statements its open and walk sent.
    std::string CursorRows(std::int32_t parent, const char* acctid, unsigned long* statements) {
        Account* slot = nullptr;
        EXPECT_EQ(CreateChild<Account>(Engine(), &slot, nullptr), com::S_OK);
        Ptr<Account> account = Ptr<Account>::Attach(slot);
        account->SetKey(parent, Variant(acctid));
        const SL_STATEMENT_COUNTS before = sl_statement_counts();
        bool found = false;
        std::unique_ptr<TableCursorBase> cursor = account->OpenCursor(0, &found);
        std::string rows = cursor ? "" : "<no cursor>";
        for (bool more = cursor && found; more; more = cursor->next() && !cursor->eof()) {
            SL_TABLE* t = cursor->table();
            const unsigned short columns[] = {AccountRecordColumns::aid, t->get_colindex("custid"),
                                              AccountRecordColumns::name};
            for (const unsigned short i : columns) {
                Variant v = Variant::Null();
                if (i != SL_NOCOLUMN && !t->is_null(i)) t->get(i, SL_C_VARIANT, &v);
                rows += Text(v) + (i == AccountRecordColumns::name ? " " : ":");
            }
        }
        *statements = sl_statement_counts().executed - before.executed;
        return rows;
    }
};

// Within a call, after a first read has learned what the call keeps: on
// PostgreSQL a key that can be written as a literal takes the join alone,
// with the rows and order finding the ids first gives (several accounts
// sharing a key, by aid; a parent key narrowing them; none found; no
// customer); a key with a quote, a '?' or a trailing space is bound as
// before. SQLite keeps its two steps. Outside a call the rows are the same.
TEST_P(AccountByKeyTest, AnAcctidReadsTheRowsOfTheTwoStepsInOneSelectWhereItIsALiteral) {
    Rows();
    struct Case {
        std::int32_t parent;
        const char* acctid;
        const char* rows;
        unsigned long postgres, sqlite;  // statements
    };
    // A select without rows runs again to make sure; SQLite reads its
    // doubles exactly by running the join twice.
    const Case cases[] = {
        {-1, "A", "11:C-1:First 12:C-2:Other ", 1, 3},
        {1, "A", "11:C-1:First ", 1, 3},
        {2, "A", "12:C-2:Other ", 1, 3},
        {-1, "Z", "", 2, 4},
        {2, "it's 100% [x]", "13:C-2:Quoted ", 2, 3},
        {1, "it's 100% [x]", "", 3, 4},
        {-1, "a?b", "14:C-1:Marked ", 2, 3},
        {-1, "x' or '1'='1", "", 3, 4},
        {-1, "N 1", "15:<null>:Orphan ", 1, 3},
        {-1, "A ", "", 3, 4},
    };
    Engine()->BeginCall();
    unsigned long statements = 0;
    CursorRows(-1, "A", &statements);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.parent) + " " + c.acctid);
        EXPECT_EQ(CursorRows(c.parent, c.acctid, &statements), c.rows);
        EXPECT_EQ(statements, GetParam() == Backend::Postgres ? c.postgres : c.sqlite);
    }
    Engine()->EndCall();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("outside a call: ") + std::to_string(c.parent) + " " + c.acctid);
        EXPECT_EQ(CursorRows(c.parent, c.acctid, &statements), c.rows);
    }
}

// A download's account by its acctid, then its customer by the custid the
// account gives: the statements once the call has read the definitions.
TEST_P(AccountByKeyTest, AnAccountAndItsCustomerAsADownloadAsksThem) {
    Rows();
    auto read = [&](const char* acctid, std::string* seen) {
        const SL_STATEMENT_COUNTS before = sl_statement_counts();
        Ptr<IAccount> account;
        EXPECT_EQ(Collection<Accounts>()->get_Item(Variant(acctid), account.Put()), com::S_OK);
        Variant custid;
        if (account) {
            EXPECT_EQ(account->get_CustomerID(&custid), com::S_OK);
        }
        Ptr<ICustomer> customer;
        EXPECT_EQ(Collection<Customers>()->get_Item(custid, customer.Put()), com::S_OK);
        if (customer) {
            std::int32_t cid = -1;
            EXPECT_EQ(customer->get_UID(&cid), com::S_OK);
            *seen = Text(custid) + "/" + std::to_string(cid);
        }
        return sl_statement_counts().executed - before.executed;
    };
    Engine()->BeginCall();
    std::string seen;
    read("A", &seen);
    EXPECT_EQ(read("A", &seen), GetParam() == Backend::Postgres ? 2u : 4u);
    EXPECT_EQ(seen, "C-1/1");
    EXPECT_EQ(read("a?b", &seen), GetParam() == Backend::Postgres ? 3u : 4u) << "bound";
    EXPECT_EQ(seen, "C-1/1");
    Engine()->EndCall();
}

INSTANTIATE_TEST_SUITE_P(Backends, AccountByKeyTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         accountstest::BackendName);

}  // namespace
