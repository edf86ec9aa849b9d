// An account's rate assignments (all of them, or the one in effect on a
// date), remittances and real-time-price contracts, and a customer's
// premises and remittances, on both back ends; each follows the row an
// iterator loads into its one item.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "dataobjects/entities/Accounts.gen.h"
#include "dataobjects/entities/Customers.gen.h"
#include "dataobjects/entities/Rates.gen.h"
#include "dataobjects/entities/RealTimePrices.gen.h"
#include "dataobjects/entities/References.gen.h"
#include "dataobjects/entities/Remittances.gen.h"
#include "dataobjects/entities/tests/EngineFixture.h"
#include "dataobjects/entities/tests/TestDays.h"
#include "dataobjects/entities/tests/WalkItems.h"
#include "platform/oleaut/OleDate.h"

using namespace tessor;
using com::Ptr;

namespace {

using entitytest::Day;


// Joins the bill rate ids in the order the collection yields them, each followed by a semicolon,
// so one string checks content, count and order together. Rates 1 and 2 read "1;2;" and an empty
// collection reads "".
std::string BillRates(IRateAssignments* c) {
    return entitytest::WalkItems<IRateAssignment>(c, [](IRateAssignment* a) {
        Variant v;
        a->get_BillRateID(&v);
        return v.ToString();
    });
}

// Seeds three accounts that the tests tell apart: 5 and 6 belong to customer 10, 7 to customer 20.
// Account 7 gets no rate assignment, so walks over every account also cover an empty child
// collection.
class AccountChildrenTest : public entitytest::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        Run("insert into Customer (cid, custid) values (10, 'C10'), (20, 'C20')");
        // The engine's accounts are those of entity class C.
        Run("insert into Account (aid, cid, acctid, entityclass) values (5, 10, 'A5', 'C'), (6, 10, 'A6', 'C'), "
            "(7, 20, 'A7', 'C')");
        // Account 5's open assignment (rate 2) is inserted before its earlier, closed one (rate
        // 1), so reading them as 1 then 2 proves an order by start date and not by insertion.
        // Account 6 has two open assignments that overlap and differ in service type, gas at rate
        // 3 and electricity at rate 4, so a date alone does not tell them apart.
        Run("insert into RateAssignment (eid, datestart, dateend, billrateid, servtype) values "
            "(5, '2021-01-01 00:00:00.000', NULL, 2, 'E'), (5, '2020-01-01 00:00:00.000', '2020-12-31 00:00:00.000', 1, 'E'), "
            "(6, '2020-01-01 00:00:00.000', NULL, 3, 'G'), (6, '2020-01-02 00:00:00.000', NULL, 4, 'E')");
        // Only account 6 is given a service, gas. A lookup through the account's services must
        // therefore pick rate 3 for it, although the electricity assignment starts a day later,
        // and must find nothing for account 5.
        Run("create table AccountService (eid integer, servtype varchar(255))");
        Run("insert into AccountService (eid, servtype) values (6, 'G')");
    }
    // Looks the account up by its numeric id. The check is an EXPECT because gtest's ASSERT macros
    // return without a value and so cannot be used in a function that returns one; a failed lookup
    // is reported here and the caller carries on with whatever the pointer holds.
    Ptr<IAccount> AccountOf(std::int32_t aid) {
        Ptr<IAccount> a;
        EXPECT_EQ(Got<IAccounts>(&DataEngine::get_Accounts)->get_Item(Variant(aid), a.Put()), com::S_OK);
        return a;
    }
    // The text of each account as the engine's accounts are walked.
    template <class Text>
    std::string EachAccount(Text text) {
        // The walk puts its own semicolon after each account's text, so nested lists show a
        // doubled one: "1;2;" for one account becomes "1;2;;", and an account with no children
        // adds a single ";".
        return entitytest::WalkItems<IAccount>(Got<IAccounts>(&DataEngine::get_Accounts).Get(), text);
    }
};

TEST_P(AccountChildrenTest, TheAssignmentInEffectOnADateByServiceTypeOrByTheAccountsServices) {
    // Selects which of the three getters a case calls; the serviceType column is passed on only
    // for ByServiceType.
    enum Form { Plain, ByServiceType, ByAccountService };
    // The dates probe both ends of account 5's closed assignment: 1 January and 31 December 2020
    // both give rate 1, so start and end are inclusive, while 31 December 2019 lies before every
    // start and gives DBO_E_NORECORD. Text that is no date gives DBO_E_FAIL instead, which keeps
    // bad input distinct from an empty result. A billRate of 0 marks cases that expect no
    // assignment.
    const struct {
        const char* what;
        std::int32_t aid;
        Form form;
        Variant date;
        Variant serviceType;
        HRESULT hr;
        std::int32_t billRate;
    } cases[] = {
        {"the first day of a closed one", 5, Plain, Day(2020, 1, 1), Variant(), com::S_OK, 1},
        {"its last day", 5, Plain, Day(2020, 12, 31), Variant(), com::S_OK, 1},
        {"an open one", 5, Plain, Day(2024, 6, 1), Variant(), com::S_OK, 2},
        {"before any", 5, Plain, Day(2019, 12, 31), Variant(), DBO_E_NORECORD, 0},
        {"a date that is none finds no row", 5, Plain, Variant("soon"), Variant(), DBO_E_FAIL, 0},
        {"electricity", 6, ByServiceType, Day(2022, 1, 1), Variant("E"), com::S_OK, 4},
        {"gas", 6, ByServiceType, Day(2022, 1, 1), Variant("G"), com::S_OK, 3},
        {"a service type is a value, never SQL", 6, ByServiceType, Day(2022, 1, 1), Variant("E' or '1'='1"),
         DBO_E_NORECORD, 0},
        {"a service type that is no text", 6, ByServiceType, Day(2022, 1, 1), Variant(), DBO_E_BADVALUE, 0},
        {"the account's own services", 6, ByAccountService, Day(2022, 1, 1), Variant(), com::S_OK, 3},
        {"another account's services are not its own", 5, ByAccountService, Day(2022, 1, 1), Variant(),
         DBO_E_NORECORD, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Ptr<IAccount> account = AccountOf(c.aid);
        // Declared inside the loop so that each case starts from a null pointer; an assignment
        // left from an earlier case would defeat the null check below.
        Ptr<IRateAssignment> a;
        const HRESULT hr = c.form == Plain           ? account->get_RateAssignment(c.date, a.Put())
                           : c.form == ByServiceType ? account->get_RateAssignmentByServiceType(c.date, c.serviceType, a.Put())
                                                     : account->get_RateAssignmentByAccountService(c.date, a.Put());
        EXPECT_EQ(hr, c.hr);
        // An object must come back exactly when the call succeeds. This is an ASSERT, so the first
        // mismatch ends the whole test and the remaining cases do not run.
        ASSERT_EQ(a.Get() != nullptr, c.hr == com::S_OK);
        if (a) {
            Variant rate;
            a->get_BillRateID(&rate);
            EXPECT_EQ(rate.ToInt32(), c.billRate);
        }
    }
    // An account made without loading a row has no id to select by, so all three getters answer
    // DBO_E_NOTSET, even with a valid date and service type, and leave the result pointer null.
    Ptr<IAccount> unloaded = Make<Account, IAccount>();
    Ptr<IRateAssignment> none;
    EXPECT_EQ(unloaded->get_RateAssignment(Day(2022, 1, 1), none.Put()), DBO_E_NOTSET);
    EXPECT_EQ(unloaded->get_RateAssignmentByServiceType(Day(2022, 1, 1), Variant("E"), none.Put()), DBO_E_NOTSET);
    EXPECT_EQ(unloaded->get_RateAssignmentByAccountService(Day(2022, 1, 1), none.Put()), DBO_E_NOTSET);
    EXPECT_FALSE(none);
}

TEST_P(AccountChildrenTest, AnAccountsRateAssignmentsByStartFollowEachRowLoaded) {
    Ptr<IRateAssignments> first, again;
    Ptr<IAccount> account = AccountOf(5);
    // Both calls must return the same object: the account keeps one child collection and hands it
    // out again.
    ASSERT_EQ(account->get_RateAssignments(first.Put()), com::S_OK);
    ASSERT_EQ(account->get_RateAssignments(again.Put()), com::S_OK);
    EXPECT_EQ(first.Get(), again.Get()) << "made once";
    EXPECT_EQ(BillRates(first.Get()), "1;2;");
    Ptr<IRateAssignment> inForce;
    // This collection is also keyed by date: 1 June 2020 lies between the start and end of rate
    // 1's assignment, so an item must be found.
    ASSERT_EQ(first->get_Item(Day(2020, 6, 1), inForce.Put()), com::S_OK);
    // Each account's assignments are read while the walk stands on that account. The expected text
    // splits into "1;2;" for account 5, "3;4;" for account 6 and nothing for account 7, each
    // closed by the outer semicolon.
    EXPECT_EQ(EachAccount([](IAccount* a) {
                  Ptr<IRateAssignments> r;
                  EXPECT_EQ(a->get_RateAssignments(r.Put()), com::S_OK);
                  return BillRates(r.Get());
              }),
              "1;2;;3;4;;;");
}

TEST_P(AccountChildrenTest, RemittancesOfAnAccountOrOfEveryAccountOfACustomerInRemidOrder) {
    // The ids are inserted out of order, and account 6's remittance 12 falls between account 5's 7
    // and 30. The customer's list must therefore merge the accounts by remid, giving T7, T12, T30,
    // and not list one account after the other.
    Run("insert into AR_Remittance (remid, aid, trans_num, r_amount) values (30, 5, 'T30', 5), (7, 5, 'T7', 1), "
        "(12, 6, 'T12', 2), (40, 7, 'T40', 3)");
    auto numbers = [](IRemittances* c) {
        return entitytest::WalkItems<IRemittance>(c, [](IRemittance* r) {
            Variant v;
            r->get_TransNum(&v);
            return v.ToString();
        });
    };
    Ptr<IRemittances> r;
    ASSERT_EQ(AccountOf(5)->get_Remittances(r.Put()), com::S_OK);
    EXPECT_EQ(numbers(r.Get()), "T7;T30;");
    EXPECT_EQ(EachAccount([&](IAccount* a) {
                  Ptr<IRemittances> own;
                  EXPECT_EQ(a->get_Remittances(own.Put()), com::S_OK);
                  return numbers(own.Get());
              }),
              "T7;T30;;T12;;T40;;");

    Ptr<ICustomers> customers = Got<ICustomers>(&DataEngine::get_Customers);
    Ptr<ICustomer> customer;
    ASSERT_EQ(customers->get_Item(Variant(std::int32_t{10}), customer.Put()), com::S_OK);
    ASSERT_EQ(customer->get_Remittances(r.Put()), com::S_OK);
    EXPECT_EQ(numbers(r.Get()), "T7;T12;T30;");
    // Customer 10 gathers the remittances of accounts 5 and 6, customer 20 only T40 of account 7,
    // so the child has to select again when the walk moves to the next customer.
    EXPECT_EQ(entitytest::WalkItems<ICustomer>(customers.Get(),
                                               [&](ICustomer* c) {
                                                   Ptr<IRemittances> own;
                                                   EXPECT_EQ(c->get_Remittances(own.Put()), com::S_OK);
                                                   return numbers(own.Get());
                                               }),
              "T7;T12;T30;;T40;;");
}

TEST_P(AccountChildrenTest, AnAccountsRealTimeContractsFollowEachRowLoaded) {
    Run("insert into RTPProgram (programid, name) values (1, 'Hourly'), (2, 'Day ahead')");
    // Contract 20 goes in before contract 10, so reading "10;20;" shows that the walk does not
    // follow insertion order. Account 7 has no contract and ends the text of all accounts with a
    // bare semicolon.
    Run("insert into RTPContract (contractid, aid, programid) values (20, 5, 2), (10, 5, 1), (30, 6, 1)");
    auto ids = [](IRTPContracts* c) {
        return entitytest::WalkItems<IRTPContract>(c, [](IRTPContract* x) {
            Variant v;
            x->get_ContractID(&v);
            return v.ToString();
        });
    };
    Ptr<IRTPContracts> contracts, again;
    Ptr<IAccount> account = AccountOf(5);
    ASSERT_EQ(account->get_RTPContracts(contracts.Put()), com::S_OK);
    ASSERT_EQ(account->get_RTPContracts(again.Put()), com::S_OK);
    EXPECT_EQ(contracts.Get(), again.Get()) << "made once";
    EXPECT_EQ(ids(contracts.Get()), "10;20;");
    EXPECT_EQ(EachAccount([&](IAccount* a) {
                  Ptr<IRTPContracts> own;
                  EXPECT_EQ(a->get_RTPContracts(own.Put()), com::S_OK);
                  return ids(own.Get());
              }),
              "10;20;;30;;;");
}

TEST_P(AccountChildrenTest, ACustomersPremisesFollowEachRowLoaded) {
    // Customer 10's premises go in as P3 then P1 and must be read as P1 then P3; P2 belongs to
    // customer 20 and must appear only under that customer.
    Run("insert into Premise (pid, cid, premid) values (3, 10, 'P3'), (1, 10, 'P1'), (2, 20, 'P2')");
    auto names = [](IPremises* c) {
        return entitytest::WalkItems<IPremise>(c, [](IPremise* p) {
            Variant v;
            p->get_PremiseID(&v);
            return v.ToString();
        });
    };
    Ptr<ICustomers> customers = Got<ICustomers>(&DataEngine::get_Customers);
    Ptr<ICustomer> customer;
    ASSERT_EQ(customers->get_Item(Variant(std::int32_t{10}), customer.Put()), com::S_OK);
    Ptr<IPremises> premises, again;
    ASSERT_EQ(customer->get_Premises(premises.Put()), com::S_OK);
    ASSERT_EQ(customer->get_Premises(again.Put()), com::S_OK);
    EXPECT_EQ(premises.Get(), again.Get()) << "made once";
    EXPECT_EQ(names(premises.Get()), "P1;P3;");
    EXPECT_EQ(entitytest::WalkItems<ICustomer>(customers.Get(),
                                               [&](ICustomer* c) {
                                                   Ptr<IPremises> own;
                                                   EXPECT_EQ(c->get_Premises(own.Put()), com::S_OK);
                                                   return names(own.Get());
                                               }),
              "P1;P3;;P2;;");
    // A customer with no row loaded has no id to select children by, so both getters answer
    // DBO_E_NOTSET.
    Ptr<ICustomer> unloaded = Make<Customer, ICustomer>();
    EXPECT_EQ(unloaded->get_Premises(premises.Put()), DBO_E_NOTSET);
    Ptr<IRemittances> remittances;
    EXPECT_EQ(unloaded->get_Remittances(remittances.Put()), DBO_E_NOTSET);
}

// Runs every test of the fixture once on SQLite and once on PostgreSQL, so the SQL text in these
// tests has to be valid on both.
INSTANTIATE_TEST_SUITE_P(Backends, AccountChildrenTest,
                         ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
                         entitytest::BackendName);

}  // namespace
