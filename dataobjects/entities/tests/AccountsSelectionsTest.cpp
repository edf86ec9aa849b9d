/*
 * Runs the row selections and account statements against a few hand-written rows on both back ends
 * and compares the integer keys that come back. A test creates the schema, inserts rows, builds a
 * selection or a statement from filter values, and lets a helper read one column of the result
 * into a vector. Order is part of most checks, so keys are inserted in an order that differs from
 * the expected one. In the filter arguments -1 stands for a criterion that is not given. The text
 * keys contain quotes, percent signs and brackets to show that they are compared as plain values.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataobjects/core/Records.h"
#include "dataobjects/entities/AccountsSelections.h"
#include "dataobjects/entities/tests/AccountsFixture.h"

using namespace tessor;
using accountstest::AccountsDatabase;
using accountstest::Backend;

namespace {

class SelectionTest : public AccountsDatabase {
protected:
    // The first column of each selected row, in order.
    template <class R>
    std::vector<int> Keys(const RowSelection& s, unsigned short column = 0) {
        // A table that does not open gives {-99}, a key no test inserts, so that failure cannot
        // pass for an empty result. A selection that fails to apply gives an empty vector, the
        // same as one without rows.
        R table(conn_.get());
        if (!table.Open(0)) return {-99};
        std::vector<int> out;
        for (int ok = ApplySelection(table, s) && table.can_get(); ok; ok = table.next()) {
            std::int32_t v = 0;
            table.get(column, SL_C_SLONG, &v);
            out.push_back(v);
        }
        return out;
    }
    std::vector<int> Accounts(const std::string& statement) {
        // The record is opened on the finished SQL statement instead of on a selection. The
        // statement carries its own conditions and order, so all() asks for every row of it. The
        // string is the caller's argument and outlives the table that was given its characters.
        AccountRecord table(conn_.get(), nullptr, statement.c_str());
        if (!table.Open(0)) return {-99};
        std::vector<int> out;
        for (int ok = table.all() && table.can_get(); ok; ok = table.next()) out.push_back(*table.aid);
        return out;
    }
};

TEST_P(SelectionTest, CustomersByCustidEntityClassAndGroupTag) {
    Schema(135);
    Run("insert into Customer (cid, custid, entityclass, GroupTag) values (1, 'C-3', 'C', 1)");
    Run("insert into Customer (cid, custid, entityclass, GroupTag) values (2, 'C-1', 'R', 0)");
    Run("insert into Customer (cid, custid, entityclass) values (3, 'C-2', 'C')");
    Run("insert into Customer (cid, custid, entityclass) values (4, 'it''s 100% [x]', 'C')");
    // The order is that of custid: C-1, C-2, C-3 and then the quoted one, which are cids 2, 3, 1
    // and 4.
    EXPECT_EQ(Keys<CustomerRecord>(CustomersSelection({})), (std::vector<int>{2, 3, 1, 4}));
    CustomersFilter commercial;
    commercial.entityClass = "Commercial";  // only its first character counts
    EXPECT_EQ(Keys<CustomerRecord>(CustomersSelection(commercial)), (std::vector<int>{3, 1, 4}));
    CustomersFilter tag0, tag5;
    tag0.groupTag = 0;
    tag5.groupTag = 5;
    // Tag 0 means untagged and takes null as well as 0: customer 2 holds 0, while 3 and 4 hold
    // null. Any other tag only asks for tagged rows, so 5 finds customer 1 although its tag is 1.
    EXPECT_EQ(Keys<CustomerRecord>(CustomersSelection(tag0)), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(Keys<CustomerRecord>(CustomersSelection(tag5)), (std::vector<int>{1}));
    // A negative cid makes the text the key. The quote, percent sign and brackets match only
    // themselves, and the text on the next line finds no row because it is compared whole. A cid
    // of 2 decides alone and the text is not looked at.
    EXPECT_EQ(Keys<CustomerRecord>(CustomerByKey(-1, "it's 100% [x]")), (std::vector<int>{4}));
    EXPECT_EQ(Keys<CustomerRecord>(CustomerByKey(-1, "x' or '1'='1")), (std::vector<int>{}));
    EXPECT_EQ(Keys<CustomerRecord>(CustomerByKey(2, "ignored")), (std::vector<int>{2}));
}

TEST_P(SelectionTest, AccountStatementsTakeTheFirstSelectionSet) {
    Schema(135);
    Run("insert into Customer (cid, custid) values (1, 'C-1')");
    Run("insert into Customer (cid, custid) values (2, 'C-2')");
    // aid, pid, cid, acctid, entityclass, billsolo, GroupTag
    Run("insert into Account (aid, pid, cid, acctid, entityclass, billsolo, GroupTag) values (10, 7, 1, 'B', 'C', 0, 1)");
    Run("insert into Account (aid, pid, cid, acctid, entityclass, billsolo, GroupTag) values (11, 7, 1, 'A', 'C', 1, 0)");
    Run("insert into Account (aid, pid, cid, acctid, entityclass, billsolo) values (12, 8, 2, 'C', 'S', 0)");
    Run("insert into Account (aid, pid, cid, acctid, entityclass, billsolo) values (13, 7, 2, 'it''s 100% [x]', 'S', 1)");
    const std::vector<int> none;
    EXPECT_EQ(Accounts(AccountsStatement({})), (std::vector<int>{11, 10}));  // entity class C by acctid
    AccountsFilter f;
    f.premise = 7;
    f.customer = 2;  // the premise outranks it
    // The premise selection keeps to entity class C: account 13 is on premise 7 too but has class
    // S and is absent.
    EXPECT_EQ(Accounts(AccountsStatement(f)), (std::vector<int>{11, 10}));
    f = {};
    f.customer = 2;
    // A customer's accounts are not limited to class C, since 12 and 13 both have class S. They
    // come by acctid.
    EXPECT_EQ(Accounts(AccountsStatement(f)), (std::vector<int>{12, 13}));
    f.billSoloMode = 0;  // summary accounts of customer 1 outrank the parent key
    f.billSoloCustomer = 1;
    // f.customer is still 2 here, yet the result is account 10 of customer 1. The bill-solo pair
    // decides alone: mode 0 takes rows with billsolo 0, mode 1 those with 1.
    EXPECT_EQ(Accounts(AccountsStatement(f)), (std::vector<int>{10}));
    f.billSoloMode = 1;
    f.billSoloCustomer = 2;
    EXPECT_EQ(Accounts(AccountsStatement(f)), (std::vector<int>{13}));
    f = {};
    f.groupTag = 0;
    // As for customers, 0 takes null and 0, and 3 takes a row tagged 1. The entity class plays no
    // part, because 12 and 13 have class S.
    EXPECT_EQ(Accounts(AccountsStatement(f)), (std::vector<int>{11, 12, 13}));
    f.groupTag = 3;
    EXPECT_EQ(Accounts(AccountsStatement(f)), (std::vector<int>{10}));
    EXPECT_EQ(Accounts(AccountStatementByUid(12)), (std::vector<int>{12}));
    // The rows do not come in the order of the ids passed in. An empty list still makes a
    // statement that opens and has no rows; otherwise the next check would see -99.
    EXPECT_EQ(Accounts(AccountStatementByIds({13, 10})), (std::vector<int>{10, 13}));
    EXPECT_EQ(Accounts(AccountStatementByIds({})), none);
}

TEST_P(SelectionTest, AnAccountTextKeyIsBoundAndFoundWithinItsCustomer) {
    Schema(135);
    Run("insert into Account (aid, cid, acctid) values (10, 1, 'it''s 100% [x]')");
    Run("insert into Account (aid, cid, acctid) values (11, 2, 'it''s 100% [x]')");
    Run("insert into Account (aid, cid, acctid) values (12, 2, 'other')");
    // The same acctid exists under two customers, so the text alone finds both accounts and a
    // customer of 2 narrows it to account 11. The lone percent sign below finds nothing, which
    // shows an exact comparison and not a pattern match.
    EXPECT_EQ(Keys<AccountRecord>(AccountIdsByKey("it's 100% [x]", -1)), (std::vector<int>{10, 11}));
    EXPECT_EQ(Keys<AccountRecord>(AccountIdsByKey("it's 100% [x]", 2)), (std::vector<int>{11}));
    EXPECT_EQ(Keys<AccountRecord>(AccountIdsByKey("x' or '1'='1", -1)), (std::vector<int>{}));
    EXPECT_EQ(Keys<AccountRecord>(AccountIdsByKey("%", -1)), (std::vector<int>{}));
}

TEST_P(SelectionTest, ReceivablesSelectionsAndOrders) {
    Schema(135);
    Run("insert into Account (aid, cid, acctid) values (10, 1, 'a')");
    Run("insert into Account (aid, cid, acctid) values (11, 1, 'b')");
    Run("insert into Account (aid, cid, acctid) values (12, 2, 'c')");
    Run("insert into AR_AccountTotal (aid, ar_type_id, total) values (10, 2, 1)");
    Run("insert into AR_AccountTotal (aid, ar_type_id, total) values (10, 1, 1)");
    Run("insert into AR_AccountTotal (aid, ar_type_id, total) values (11, 0, 1)");
    Run("insert into AR_AccountTotal (aid, ar_type_id, total) values (12, 3, 1)");
    // Column 1, the AR type, is compared because the aid repeats. Account 10 belongs to customer
    // 1, so getting its rows while customer 2 is also passed shows that the account outranks the
    // customer.
    EXPECT_EQ(Keys<AccountARTotalRecord>(AccountARTotalsSelection(10, 2), 1), (std::vector<int>{1, 2}));
    // Customer 1 has accounts 10 and 11. The rows are ordered by AR type across both, so type 0 of
    // account 11 comes before the types of account 10.
    EXPECT_EQ(Keys<AccountARTotalRecord>(AccountARTotalsSelection(-1, 1), 1), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Keys<AccountARTotalRecord>(AccountARTotalsSelection(-1, -1), 1), (std::vector<int>{0, 1, 2, 3}));

    Run("insert into AR_ARType (ar_type_id, ar_type) values (1, 'Tax')");
    Run("insert into AR_ARType (ar_type_id, ar_type) values (2, 'Energy')");
    // Types are listed by name, Energy before Tax, and not by id.
    EXPECT_EQ(Keys<ARTypeRecord>(ARTypesSelection()), (std::vector<int>{2, 1}));

    // bphid, bid, aid, billdate, ar_type_id, resolved
    Run("insert into AR_BillPayHistory (bphid, bid, aid, billdate, ar_type_id, resolved) values (1, 5, 10, '2020-02-01 00:00:00', 1, 0)");
    Run("insert into AR_BillPayHistory (bphid, bid, aid, billdate, ar_type_id, resolved) values (2, 4, 10, '2020-01-01 00:00:00', 2, 0)");
    Run("insert into AR_BillPayHistory (bphid, bid, aid, billdate, ar_type_id, resolved) values (3, 3, 10, '2020-01-01 00:00:00', 1, 0)");
    Run("insert into AR_BillPayHistory (bphid, bid, aid, billdate, ar_type_id, resolved) values (4, 2, 10, '2020-01-01 00:00:00', 1, 1)");
    Run("insert into AR_BillPayHistory (bphid, bid, aid, billdate, ar_type_id, resolved) values (5, 1, 11, '2019-01-01 00:00:00', 1, 0)");
    Run("insert into AR_BillPayHistory (bphid, bid, aid, billdate, ar_type_id, resolved) values (6, 1, 12, '2019-01-01 00:00:00', 1, 0)");
    // An account's unresolved rows do not come by bphid: the two January bills precede the
    // February one, and of those two AR type 1 precedes type 2. The selections below, with
    // resolved rows included or by customer, come in bphid order.
    EXPECT_EQ(Keys<BillPayHistoryRecord>(BillPayHistorysSelection(10, -1, 0)), (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(Keys<BillPayHistoryRecord>(BillPayHistorysSelection(10, -1, -1)), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(Keys<BillPayHistoryRecord>(BillPayHistorysSelection(-1, 1, 0)), (std::vector<int>{1, 2, 3, 5}));
    EXPECT_EQ(Keys<BillPayHistoryRecord>(BillPayHistorysSelection(-1, 1, -1)), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(Keys<BillPayHistoryRecord>(BillPayHistorysSelection(-1, -1, -1)), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST_P(SelectionTest, AddressesAndAlarmRules) {
    Schema(135);
    Run("insert into Address (eid, addrtype, city) values (10, 'Bill', 'X')");
    Run("insert into Address (eid, addrtype, city) values (10, 'Ship', 'Y')");
    Run("insert into Address (eid, addrtype, city) values (11, 'Bill', 'Z')");
    // Only the number of rows is checked, since the first column is the eid and repeats for an
    // entity with several addresses.
    EXPECT_EQ(Keys<AddressRecord>(AddressesSelection(10)).size(), 2u);
    EXPECT_EQ(Keys<AddressRecord>(AddressesSelection(-1)).size(), 3u);
    // alarmdefid, channeltype, aid, usertype
    Run("insert into AlarmDefinition (alarmdefid, channeltype, aid, usertype) values (1, 5, 0, 1)");
    Run("insert into AlarmDefinition (alarmdefid, channeltype, aid, usertype) values (2, 5, 7, 1)");
    Run("insert into AlarmDefinition (alarmdefid, channeltype, aid, usertype) values (3, 5, 7, 2)");
    Run("insert into AlarmDefinition (alarmdefid, channeltype, aid, usertype) values (4, 6, 7, 2)");
    struct Case {
        AlarmFilter filter;
        std::vector<int> ids;
    };
    // Each filter reads channel type, account, user type. Without a channel type the account and
    // user type are not applied, so {-1, 7, 2} also finds rule 2, whose user type is 1. Account 0
    // is a real value that matches rule 1, unlike -1.
    const Case cases[] = {
        {{5, 7, 2}, {3}}, {{5, 0, -1}, {1}}, {{5, -1, -1}, {1, 2, 3}}, {{-1, 7, 2}, {2, 3, 4}}, {{-1, -1, -1}, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        std::vector<int> got = Keys<AlarmDefinitionRecord>(AlarmDefinitionsSelection(c.filter));
        // Sorting first keeps the order of the rules out of the check.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.ids) << c.filter.channelType << " " << c.filter.account << " " << c.filter.userType;
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, SelectionTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         accountstest::BackendName);

}  // namespace
