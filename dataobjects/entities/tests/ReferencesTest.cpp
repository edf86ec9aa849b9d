// Premises, vendors, service types and SIC/NAICS codes, on both back ends.
#include <gtest/gtest.h>

#include <string>

#include "dataobjects/entities/Accounts.gen.h"
#include "dataobjects/entities/Addresses.gen.h"
#include "dataobjects/entities/References.gen.h"
#include "dataobjects/entities/tests/EngineFixture.h"
#include "dataobjects/entities/tests/WalkItems.h"

using namespace tessor;
using com::Ptr;

namespace {

// The few rows are chosen so that ids, positions and sort orders disagree; a lookup by the wrong
// one gives a different record.
class ReferencesTest : public entitytest::EngineFixture {
protected:
    // The base's SetUp runs first and the rows follow, so they are in place before a test asks for
    // its first collection.
    void SetUp() override {
        EngineFixture::SetUp();
        // Customer 10 owns premises 1 and 3 with 2 between them belonging to customer 20, so a
        // missing customer filter would show in the walk.
        Run("insert into Premise (pid, cid, premid, region) values (1, 10, 'P1', 1), (2, 20, 'P2', 2), "
            "(3, 10, 'P3', 3)");
        Run("insert into Vendor (vid, shortname) values (1, 'Zeta'), (2, 'Alpha'), (3, 'Mid')");
        // In SQL the doubled quote stands for one, so the stored code is G'X. A lookup that pasted
        // it unescaped into a statement would break on it.
        Run("insert into ServiceType (servtype, servname, servicetypeid) values ('E', 'Electric', 7), "
            "('G''X', 'Gas', 8)");
        Run("insert into Sicnaic (sicnaicid, sic, sicdescription) values (1, 1011, 'Mining'), (2, 2011, 'Meat')");
    }
};

TEST_P(ReferencesTest, ACustomersPremisesAreItsOwn) {
    Ptr<IPremises> premises = Make<Premises, IPremises>();
    // The key is set through the class and before the walk, since it decides which customer's
    // premises the collection selects.
    static_cast<Premises*>(premises.Get())->SetParentKey(10);
    EXPECT_EQ(entitytest::WalkItems<IPremise>(premises.Get(),
                                              [](IPremise* p) {
                                                  Variant v;
                                                  p->get_PremiseID(&v);
                                                  return v.ToString();
                                              }),
              "P1;P3;");
    // 3 is a pid and not a position: this collection has only two members.
    Ptr<IPremise> p;
    ASSERT_EQ(premises->get_Item(Variant(std::int32_t{3}), p.Put()), com::S_OK);
    ASSERT_EQ(p->Edit(), com::S_OK);
    ASSERT_EQ(p->put_Region(Variant(std::int32_t{4})), com::S_OK);
    ASSERT_EQ(p->Update(), com::S_OK);
    EXPECT_EQ(Scalar("select region from Premise where pid = 3"), "4");
}

TEST_P(ReferencesTest, APremisesAccountsAndAddressesFollowThePremiseLoaded) {
    // Accounts 7 and 9 are on premise 1 and account 8 on premise 3, all of one customer, so only
    // the premise can tell them apart.
    Run("insert into Account (aid, cid, pid, acctid, entityclass) values (7, 10, 1, 'A7', 'C'), "
        "(8, 10, 3, 'A8', 'C'), (9, 10, 1, 'A9', 'C')");
    Run("insert into Address (eid, addrtype, city) values (1, 'M', 'One'), (3, 'M', 'Three'), (3, 'B', 'Three b')");
    // A walk loads each premise into the one item: the children follow its row.
    Ptr<IPremises> premises = Make<Premises, IPremises>();
    Ptr<IIterator> it;
    ASSERT_EQ(premises->get_NewIterator(it.Put()), com::S_OK);
    ASSERT_EQ(it->Begin(), com::S_OK);
    Ptr<com::IDispatch> d;
    ASSERT_EQ(it->get_Item(d.Put()), com::S_OK);
    Ptr<IPremise> p = d.As<IPremise>();
    // Both helpers ask the premise for its collection afresh on each call; holding on to the first
    // one would miss whether the premise renews its children.
    const auto accounts = [&] {
        Ptr<IAccounts> a;
        EXPECT_EQ(p->get_Accounts(a.Put()), com::S_OK);
        return entitytest::WalkItems<IAccount>(a.Get(), [](IAccount* x) {
            std::int32_t aid = -1;
            x->get_UID(&aid);
            return std::to_string(aid);
        });
    };
    const auto cities = [&] {
        Ptr<IAddresses> a;
        EXPECT_EQ(p->get_Addresses(a.Put()), com::S_OK);
        return entitytest::WalkItems<IAddress>(a.Get(), [](IAddress* x) {
            Variant v;
            x->get_City(&v);
            return v.ToString();
        });
    };
    EXPECT_EQ(accounts(), "7;9;");
    EXPECT_EQ(cities(), "One;");
    // No parent key is set, so the walk covers all three premises, and two steps lead from premise
    // 1 over 2 to 3.
    ASSERT_EQ(it->MoveNext(), com::S_OK);
    ASSERT_EQ(it->MoveNext(), com::S_OK);
    ASSERT_EQ(it->get_Item(d.Put()), com::S_OK);
    // The same object now carries the row of premise 3, which is why p can be used below without
    // being fetched again.
    ASSERT_EQ(d.As<IPremise>().Get(), p.Get()) << "the walk's one item";
    EXPECT_EQ(accounts(), "8;");
    // The order of the two addresses is left open, so only the length is compared: "Three;" and
    // "Three b;" make 14 characters either way round.
    EXPECT_EQ(cities().size(), std::string("Three;Three b;").size()) << "both addresses of premise 3";
    it->End();

    Ptr<IPremise> unloaded = Make<Premise, IPremise>();
    Ptr<IAccounts> none;
    EXPECT_EQ(unloaded->get_Accounts(none.Put()), DBO_E_NOTSET);
}

TEST_P(ReferencesTest, VendorsComeByShortNameAndAreFoundByTheirIdAsText) {
    Ptr<IVendors> vendors = Got<IVendors>(&DataEngine::get_Vendors);
    // The vendors were inserted as Zeta, Alpha, Mid, so this order can come neither from the ids
    // nor from insertion.
    EXPECT_EQ(entitytest::WalkItems<IVendor>(vendors.Get(),
                                             [](IVendor* v) {
                                                 Variant s;
                                                 v->get_ShortName(&s);
                                                 return s.ToString();
                                             }),
              "Alpha;Mid;Zeta;");
    Ptr<IVendor> v;
    // The text "3" is taken as the vid, which is Mid; the third vendor by name would be Zeta.
    ASSERT_EQ(vendors->get_Item(Variant(std::string("3")), v.Put()), com::S_OK);
    Variant name;
    v->get_ShortName(&name);
    EXPECT_EQ(name.ToString(), "Mid");
    // The whole text must be a number. Reading just its leading digit would find Mid, and using it
    // as a condition would match every vendor; no record is the expected answer.
    EXPECT_EQ(vendors->get_Item(Variant(std::string("3 or 1=1")), v.Put()), DBO_E_NORECORD);
}

TEST_P(ReferencesTest, AServiceTypeIsFoundAndSavedByItsCode) {
    Ptr<IServiceTypes> types = Got<IServiceTypes>(&DataEngine::get_ServiceTypes);
    Ptr<IServiceType> t;
    ASSERT_EQ(types->get_Item(Variant(std::string("G'X")), t.Put()), com::S_OK);
    Variant v;
    t->get_ServName(&v);
    EXPECT_EQ(v.ToString(), "Gas");
    t->get_ServiceTypeId(&v);
    EXPECT_EQ(v.ToInt32(), 8);
    ASSERT_EQ(t->Edit(), com::S_OK);
    ASSERT_EQ(t->put_ServName(Variant(std::string("Natural gas"))), com::S_OK);
    // The put itself succeeds, so a caller gets no sign that Update will leave this column out.
    ASSERT_EQ(t->put_ServiceTypeId(Variant(std::int32_t{99})), com::S_OK);
    ASSERT_EQ(t->Update(), com::S_OK);
    // Shows that the quote in the code is handled when saving as well: the update has to find the
    // row by G'X.
    EXPECT_EQ(Scalar("select servname from ServiceType where servtype = 'G''X'"), "Natural gas");
    EXPECT_EQ(Scalar("select servicetypeid from ServiceType where servtype = 'G''X'"), "8") << "never written";
    EXPECT_EQ(types->get_Item(Variant(std::string("W")), t.Put()), DBO_E_NORECORD);
}

TEST_P(ReferencesTest, AnIndustryCodeRefusesACodeThatIsNoNumber) {
    Ptr<ISicnaics> codes = Got<ISicnaics>(&DataEngine::get_Sicnaics);
    Ptr<ISicnaic> c;
    // 2 is the sicnaicid, the key of the row, and not the SIC code, which is 2011.
    ASSERT_EQ(codes->get_Item(Variant(std::int32_t{2}), c.Put()), com::S_OK);
    Variant v;
    ASSERT_EQ(c->get_SIC(&v), com::S_OK);
    EXPECT_EQ(v.ToInt32(), 2011);
    ASSERT_EQ(c->get_SicNaicID(&v), com::S_OK);
    EXPECT_EQ(v.ToInt32(), 2);
    // The refused value does not leave the old one in place: the property is empty afterwards and
    // 2011 is gone from the object.
    EXPECT_EQ(c->put_SIC(Variant(std::string("12a"))), DBO_E_BADVALUE);
    ASSERT_EQ(c->get_SIC(&v), com::S_OK);
    EXPECT_TRUE(v.IsEmpty());
    // Text made up of digits is accepted and converted, so the getter returns a long and not the
    // string put in.
    ASSERT_EQ(c->put_SIC(Variant(std::string("3011"))), com::S_OK);
    ASSERT_EQ(c->get_SIC(&v), com::S_OK);
    EXPECT_EQ(v.Type(), vtLong);
    EXPECT_EQ(v.ToInt32(), 3011);
}

INSTANTIATE_TEST_SUITE_P(Backends, ReferencesTest, ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
                         entitytest::BackendName);

// The engine's getter of every premise, at a newer schema.
class EngineTest : public entitytest::EngineFixture {
protected:
    std::int32_t Version() const override { return 207; }
};

TEST_P(EngineTest, GetPremisesIsACachedGetterOfEveryPremise) {
    // The premises are spread over customers 10 and 11, so a count of 3 is reached only without a
    // customer filter.
    Run("insert into Premise (pid, cid, premid) values (1, 10, 'P1'), (2, 11, 'P2'), (3, 10, 'P3')");
    // Raw pointers, so that the two results can be compared before anything takes ownership of
    // them.
    com::IDispatch* first = nullptr;
    com::IDispatch* second = nullptr;
    ASSERT_EQ(engine_->GetPremises(&first), com::S_OK);
    ASSERT_EQ(engine_->GetPremises(&second), com::S_OK);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second) << "the same object after the first call";
    // Each call handed out a reference of its own, although the object is the same, so both are
    // attached and both released.
    Ptr<com::IDispatch> one = Ptr<com::IDispatch>::Attach(first), two = Ptr<com::IDispatch>::Attach(second);
    Ptr<IPremises> premises = one.As<IPremises>();
    ASSERT_TRUE(premises);
    Ptr<IIterator> it;
    ASSERT_EQ(premises->get_NewIterator(it.Put()), com::S_OK);
    // Only a failure is ruled out here; a success code other than S_OK would pass.
    ASSERT_FALSE(com::Failed(it->Begin(1)));
    std::int32_t count = 0, eof = 0;
    // Stops at the end or as soon as get_EOF does not return S_OK, so an error ends the loop with
    // a short count instead of running on.
    for (; it->get_EOF(&eof) == com::S_OK && !eof; it->MoveNext()) ++count;
    it->End();
    EXPECT_EQ(count, 3) << "parent key -1: every customer's premises";
    // Checked after the collection is cached: a null out pointer must be refused even when there
    // is an object ready to return.
    EXPECT_EQ(engine_->GetPremises(nullptr), com::E_POINTER);
}

INSTANTIATE_TEST_SUITE_P(Backends, EngineTest, ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
                         entitytest::BackendName);

}  // namespace
