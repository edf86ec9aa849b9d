// Real-time pricing contracts of an account and their programs, on both
// back ends.
#include <gtest/gtest.h>

#include <string>

#include "dataobjects/entities/RealTimePrices.gen.h"
#include "dataobjects/entities/tests/EngineFixture.h"
#include "dataobjects/entities/tests/WalkItems.h"

using namespace tessor;
using com::Ptr;

namespace {

// Account 5 owns contracts 20 and 10, inserted with the higher id first, and account 6 owns
// contract 30. A list ordered by insertion, or one that ignores the account, therefore can't match
// what the tests expect.
class RealTimePricesTest : public entitytest::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        Run("insert into RTPProgram (programid, name) values (1, 'Hourly'), (2, 'Day ahead'), (3, 'Critical')");
        Run("insert into RTPContract (contractid, aid, programid) values (20, 5, 2), (10, 5, 1), (30, 6, 3)");
    }
    // SetAccount is called on the concrete class, hence the cast down from the interface pointer;
    // it is valid because Make has just built an RTPContracts. The account is set before any
    // caller walks the list or looks up an item.
    Ptr<IRTPContracts> OfAccount(std::int32_t aid) {
        Ptr<IRTPContracts> c = Make<RTPContracts, IRTPContracts>();
        static_cast<RTPContracts*>(c.Get())->SetAccount(aid);
        return c;
    }
    static std::string Names(IRTPPrograms* programs) {
        return entitytest::WalkItems<IRTPProgram>(programs, [](IRTPProgram* p) {
            Variant v;
            p->get_Name(&v);
            return v.ToString();
        });
    }
};

TEST_P(RealTimePricesTest, AnAccountsContractsComeByIdAndAContractGivesItsProgram) {
    // Contract 20 was inserted before 10 but must come second, and contract 30 of account 6 must
    // not appear.
    EXPECT_EQ(entitytest::WalkItems<IRTPContract>(OfAccount(5).Get(),
                                                  [](IRTPContract* c) {
                                                      Variant v;
                                                      c->get_ContractID(&v);
                                                      return v.ToString();
                                                  }),
              "10;20;");
    Ptr<IRTPContract> contract;
    ASSERT_EQ(OfAccount(5)->get_Item(Variant(std::int32_t{20}), contract.Put()), com::S_OK);
    Ptr<IRTPPrograms> programs;
    ASSERT_EQ(contract->get_RTPPrograms(programs.Put()), com::S_OK);
    // Contract 20 was inserted with programid 2, so walking its list gives that one program.
    EXPECT_EQ(Names(programs.Get()), "Day ahead;");
    Ptr<IRTPProgram> program;
    // Program 3 is not among the items just walked, yet get_Item on the same list must find it:
    // the contract's selection limits the walk, not a lookup by id.
    ASSERT_EQ(programs->get_Item(Variant(std::int32_t{3}), program.Put()), com::S_OK);
    ASSERT_EQ(program->Edit(), com::S_OK);
    ASSERT_EQ(program->put_Name(Variant(std::string("Peak"))), com::S_OK);
    ASSERT_EQ(program->Update(), com::S_OK);
    // Read with plain SQL rather than through the object, so it shows that Update reached the
    // table.
    EXPECT_EQ(Scalar("select name from RTPProgram where programid = 3"), "Peak");
}

TEST_P(RealTimePricesTest, ASecondCallKeepsTheFirstSelection) {
    Ptr<IRTPContract> contract;
    ASSERT_EQ(OfAccount(5)->get_Item(Variant(std::int32_t{10}), contract.Put()), com::S_OK);
    Ptr<IRTPPrograms> first;
    ASSERT_EQ(contract->get_RTPPrograms(first.Put()), com::S_OK);
    EXPECT_EQ(Names(first.Get()), "Hourly;");
    // The contract moves to another program; its program list stays as made.
    ASSERT_EQ(contract->Edit(), com::S_OK);
    ASSERT_EQ(contract->put_ProgramID(Variant(std::int32_t{3})), com::S_OK);
    ASSERT_EQ(contract->Update(), com::S_OK);
    EXPECT_EQ(Scalar("select programid from RTPContract where contractid = 10"), "3");
    Ptr<IRTPPrograms> second;
    ASSERT_EQ(contract->get_RTPPrograms(second.Put()), com::S_OK);
    // The same object is expected, not an equal copy: the contract hands out the list it made on
    // the first call.
    EXPECT_EQ(second.Get(), first.Get());
    // The row now says program 3, but the kept list still walks program 1.
    EXPECT_EQ(Names(second.Get()), "Hourly;");
    // A contract without a program lists every program.
    Run("insert into RTPContract (contractid, aid) values (40, 7)");
    // The insert names no programid, so this contract's program is null and its list is not
    // narrowed.
    Ptr<IRTPContract> open;
    ASSERT_EQ(OfAccount(7)->get_Item(Variant(std::int32_t{40}), open.Put()), com::S_OK);
    Ptr<IRTPPrograms> every;
    ASSERT_EQ(open->get_RTPPrograms(every.Put()), com::S_OK);
    EXPECT_EQ(Names(every.Get()), "Hourly;Day ahead;Critical;");
}

INSTANTIATE_TEST_SUITE_P(Backends, RealTimePricesTest,
                         ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
                         entitytest::BackendName);

}  // namespace
