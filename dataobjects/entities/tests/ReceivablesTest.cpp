/*
 * Exercises account totals, payment history rows and receivable types through their COM-style
 * interfaces, on both back ends. Each test builds a schema of a chosen database version, seeds
 * rows with plain SQL, then reads or edits them through a collection and compares the values as
 * text. The totals test repeats this for four versions, because the table's columns depend on the
 * version. The schema has to exist before any row is inserted or any collection is asked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataobjects/entities/Receivables.gen.h"
#include "dataobjects/entities/tests/AccountsFixture.h"

using namespace tessor;
using accountstest::AccountsDatabase;
using accountstest::Backend;
using accountstest::Text;
using com::Ptr;

namespace {

class ReceivablesTest : public AccountsDatabase {
protected:
    // Looks a total up by account and type together. A result other than `expect` is recorded
    // without ending the test, so callers check the returned pointer before using it; for an
    // expected failure they check that it is null.
    Ptr<IAccountARTotal> Total(std::int32_t aid, const Variant& type, HRESULT expect = com::S_OK) {
        Ptr<IAccountARTotal> t;
        EXPECT_EQ(Collection<AccountARTotals>()->get_ItemByWholeKey(Variant(aid), type, t.Put()), expect);
        return t;
    }
};

TEST_P(ReceivablesTest, TotalsReadAndWriteTheColumnsOfTheirDatabaseVersion) {
    struct Case {
        int version;
        const char* unassigned;  // as read back after the update
        const char* initial;
    };
    // The versions sit on both sides of each change: 106 has neither extra column, 107 and 110
    // have unassigned, and 111 has initial_balance as well. "<empty>" is the text of a value whose
    // column the version lacks.
    const Case cases[] = {{106, "<empty>", "<empty>"}, {107, "2", "<empty>"}, {110, "2", "<empty>"}, {111, "2", "3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        Fresh();
        Schema(c.version);
        std::string columns = "aid, ar_type_id, total", values = "10, 1, 1.5";
        // A column is named only where the version has it, so the insert has three columns at 106,
        // four at 107 and 110, and five at 111. The seeds 0.5 and 0.25 differ from the 2 and 3
        // written later, so a write that was lost would show.
        if (c.version > 106) columns += ", unassigned", values += ", 0.5";
        if (c.version > 110) columns += ", initial_balance", values += ", 0.25";
        Run("insert into AR_AccountTotal (" + columns + ") values (" + values + ")");
        Ptr<IAccountARTotal> t = Total(10, Variant(std::int32_t(1)));
        ASSERT_TRUE(t);
        ASSERT_EQ(t->Edit(), com::S_OK);
        ASSERT_EQ(t->put_Total(Variant(1.0)), com::S_OK);
        // Both puts must succeed at every version, even at 106 where neither column exists; there
        // the value is simply not there when read back.
        ASSERT_EQ(t->put_Unassigned(Variant(2.0)), com::S_OK);
        ASSERT_EQ(t->put_InitialBalance(Variant(3.0)), com::S_OK);
        ASSERT_EQ(t->Update(), com::S_OK);
        // Fetched anew instead of reusing t, so the values come from a second lookup. The type is
        // given as text this time, and "1" must find the same row as the number 1.
        Ptr<IAccountARTotal> again = Total(10, Variant("1"));
        ASSERT_TRUE(again);
        Variant total, unassigned, initial;
        EXPECT_EQ(again->get_Total(&total), com::S_OK);
        again->get_Unassigned(&unassigned);
        again->get_InitialBalance(&initial);
        EXPECT_EQ(Text(total), "1");
        EXPECT_EQ(Text(unassigned), c.unassigned);
        EXPECT_EQ(Text(initial), c.initial);
    }
}

TEST_P(ReceivablesTest, AWholeKeyKeepsItsTypeIdWhole) {
    Schema(135);
    Run("insert into AR_AccountTotal (aid, ar_type_id, total) values (10, 1, 1)");
    // 65537 is 65536 + 1, so an id cut to 16 bits would become 1 and find the other row, whose
    // total is 1 instead of 2.
    Run("insert into AR_AccountTotal (aid, ar_type_id, total) values (10, 65537, 2)");
    Ptr<IAccountARTotal> t = Total(10, Variant(std::int32_t(65537)));
    ASSERT_TRUE(t);
    Variant total, type;
    EXPECT_EQ(t->get_Total(&total), com::S_OK);
    EXPECT_EQ(t->get_ARTypeID(&type), com::S_OK);
    EXPECT_EQ(Text(total), "2");
    EXPECT_EQ(Text(type), "65537");
    // An empty type id is refused as a bad value, while a well-formed key without a row gives "no
    // record"; neither hands out an object.
    EXPECT_FALSE(Total(10, Variant(), DBO_E_BADVALUE));
    EXPECT_FALSE(Total(10, Variant(std::int32_t(2)), DBO_E_NORECORD));
    std::int32_t first = 0;
    EXPECT_EQ(Collection<AccountARTotals>()->get_NewIDs(1, &first), DBO_E_FAIL) << "no table number";
}

TEST_P(ReceivablesTest, AHistoryRowNamesItsTypeAndATypeIsFoundByTheIdItSaved) {
    Schema(135);
    Run("insert into AR_ARType (ar_type_id, ar_type, ar_desc) values (4, 'Energy', 'kWh')");
    Run("insert into AR_BillPayHistory (bphid, bid, aid, ar_type_id, b_amount) values (1, 5, 10, 4, 9.5)");
    // Type 7 has no row in AR_ARType, which makes this history row the orphan read below.
    Run("insert into AR_BillPayHistory (bphid, bid, aid, ar_type_id, b_amount) values (2, 5, 10, 7, 1)");
    Ptr<IBillPayHistory> h, orphan;
    ASSERT_EQ(Collection<BillPayHistorys>()->get_Item(Variant(std::int32_t(1)), h.Put()), com::S_OK);
    Variant name, amount;
    EXPECT_EQ(h->get_ARType(&name), com::S_OK);
    EXPECT_EQ(Text(name), "Energy");
    EXPECT_EQ(h->get_BilledAmount(&amount), com::S_OK);
    EXPECT_EQ(Text(amount), "9.5");
    ASSERT_EQ(Collection<BillPayHistorys>()->get_Item(Variant(std::int32_t(2)), orphan.Put()), com::S_OK);
    // `name` still holds "Energy" from the first row, so the check after this one proves that the
    // failing call empties its output.
    EXPECT_EQ(orphan->get_ARType(&name), DBO_E_FAIL);
    EXPECT_EQ(Text(name), "<empty>");

    // A new type through an iterator's cursor, then edited by the id it wrote.
    Ptr<ARTypes> types = Collection<ARTypes>();
    Ptr<IIterator> it;
    ASSERT_EQ(types->get_NewIterator(it.Put()), com::S_OK);
    // The order matters: Begin opens the cursor, AddNew starts a row, get_Item hands out the
    // object for that row, and the iterator's own Update, not the object's, saves it.
    ASSERT_EQ(it->Begin(0), com::S_OK);
    ASSERT_EQ(it->AddNew(), com::S_OK);
    Ptr<com::IDispatch> d;
    ASSERT_EQ(it->get_Item(d.Put()), com::S_OK);
    Ptr<IARType> t = d.As<IARType>();
    ASSERT_EQ(t->put_ARTypeID(Variant(std::int32_t(8))), com::S_OK);
    ASSERT_EQ(t->put_ARTypeName(Variant("Tax")), com::S_OK);
    ASSERT_EQ(it->Update(), com::S_OK);
    Ptr<IARType> eight;
    // Asked of the same collection that made the iterator, by the id that the client put into the
    // new row.
    ASSERT_EQ(types->get_Item(Variant(std::int32_t(8)), eight.Put()), com::S_OK);
    Variant n;
    EXPECT_EQ(eight->get_ARTypeName(&n), com::S_OK);
    EXPECT_EQ(Text(n), "Tax");
}

INSTANTIATE_TEST_SUITE_P(Backends, ReceivablesTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         accountstest::BackendName);

}  // namespace
