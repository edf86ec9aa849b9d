/*
 * Reads and writes addresses and alarm definitions through their collections, on both SQLite and
 * Postgres. Each test fills tables with plain SQL, asks a collection for items or an iterator, and
 * compares what comes back with the inserted rows. Addresses are looked up by type text within one
 * owner, while alarm definitions are narrowed by selection calls and listed by id. Edits go
 * through Edit, put and Update, or through an iterator's AddNew and Update, and are then read back
 * through another collection.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataobjects/entities/Addresses.gen.h"
#include "dataobjects/entities/tests/AccountsFixture.h"

using namespace tessor;
using accountstest::AccountsDatabase;
using accountstest::Backend;
using accountstest::Text;
using com::Ptr;

namespace {

class AddressesTest : public AccountsDatabase {
protected:
    void SetUp() override {
        AccountsDatabase::SetUp();
        Schema(135);
        Run("insert into Address (eid, addrtype, city) values (10, 'Bill', 'Oslo')");
        // The doubled quote is SQL escaping, so the stored type is it's 100% [x], which holds a
        // quote, a percent sign and brackets.
        Run("insert into Address (eid, addrtype, city) values (10, 'it''s 100% [x]', 'Bergen')");
        // Owner 11 has the same type as owner 10, so a lookup that ignored the owner could return
        // the wrong city.
        Run("insert into Address (eid, addrtype, city) values (11, 'Bill', 'Tromso')");
    }
};

TEST_P(AddressesTest, AnOwnersAddressIsFoundByItsTypeText) {
    Ptr<Addresses> of10 = Collection<Addresses>(10);
    struct Case {
        Variant key;
        HRESULT hr;
        const char* city;
    };
    // The fourth key would match rows if it were pasted unescaped into a condition, so no record
    // may be found. The number 10 is refused as a bad value rather than converted to text,
    // although it equals the owner's id.
    const Case cases[] = {
        {Variant("Bill"), com::S_OK, "Oslo"},
        {Variant("it's 100% [x]"), com::S_OK, "Bergen"},
        {Variant("Ship"), DBO_E_NORECORD, nullptr},
        {Variant("x' or '1'='1"), DBO_E_NORECORD, nullptr},
        {Variant(std::int32_t(10)), DBO_E_BADVALUE, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Text(c.key));
        Ptr<IAddress> a;
        EXPECT_EQ(of10->get_Item(c.key, a.Put()), c.hr);
        if (!c.city) {
            EXPECT_FALSE(a);
            continue;
        }
        ASSERT_TRUE(a);
        Variant city;
        EXPECT_EQ(a->get_City(&city), com::S_OK);
        EXPECT_EQ(Text(city), c.city);
        std::int32_t uid = 0;
        EXPECT_EQ(a->get_UID(&uid), com::S_OK);
        EXPECT_EQ(uid, 10);
    }
}

// Only the zip is put, so the city must still be Tromso after the save.
TEST_P(AddressesTest, AnEditedAddressIsWrittenToItsRow) {
    Ptr<Addresses> of11 = Collection<Addresses>(11);
    Ptr<IAddress> a;
    ASSERT_EQ(of11->get_Item(Variant("Bill"), a.Put()), com::S_OK);
    ASSERT_EQ(a->Edit(), com::S_OK);
    ASSERT_EQ(a->put_Zip(Variant("9000")), com::S_OK);
    ASSERT_EQ(a->Update(), com::S_OK);
    Ptr<IAddress> again;
    ASSERT_EQ(Collection<Addresses>(11)->get_Item(Variant("Bill"), again.Put()), com::S_OK);
    Variant zip, city;
    EXPECT_EQ(again->get_Zip(&zip), com::S_OK);
    EXPECT_EQ(again->get_City(&city), com::S_OK);
    EXPECT_EQ(Text(zip), "9000");
    EXPECT_EQ(Text(city), "Tromso");
}

class AlarmsTest : public AccountsDatabase {
protected:
    // Sorts the ids, so expectations don't depend on the order in which the iterator delivers
    // rows. A failed Begin gives an empty list.
    std::vector<int> Ids(AlarmDefinitions* c) {
        Ptr<IIterator> it;
        EXPECT_EQ(c->get_NewIterator(it.Put()), com::S_OK);
        std::vector<int> out;
        if (com::Failed(it->Begin(0))) return out;
        for (std::int32_t eof = 0; it->get_EOF(&eof) == com::S_OK && !eof; it->MoveNext()) {
            Ptr<com::IDispatch> d;
            it->get_Item(d.Put());
            Ptr<IAlarmDefinition> a = d.As<IAlarmDefinition>();
            Variant id;
            a->get_AlarmDefID(&id);
            out.push_back(id.ToInt32());
        }
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_P(AlarmsTest, SelectionsAndANewRowThroughItsId) {
    Schema(135);
    Run("insert into AlarmDefinition (alarmdefid, channeltype, aid, usertype) values (1, 5, 0, 1)");
    Run("insert into AlarmDefinition (alarmdefid, channeltype, aid, usertype) values (2, 5, 7, 1)");
    Run("insert into AlarmDefinition (alarmdefid, channeltype, aid, usertype) values (3, 6, 7, 2)");
    Ptr<AlarmDefinitions> all = Collection<AlarmDefinitions>();
    EXPECT_EQ(Ids(all.Get()), (std::vector<int>{1, 2, 3}));
    Ptr<AlarmDefinitions> some = Collection<AlarmDefinitions>();
    some->SetChannelTypeAid(5, 0);
    EXPECT_EQ(Ids(some.Get()), (std::vector<int>{1}));
    // A second selection on the same collection replaces the first: channel types 5 and 6 together
    // could match no row.
    some->SetChannelTypeAidUserType(6, 7, 2);
    EXPECT_EQ(Ids(some.Get()), (std::vector<int>{3}));
    std::int32_t first = 0;
    EXPECT_EQ(all->get_NewIDs(1, &first), DBO_E_FAIL) << "no table number";

    // A new row through an iterator's insert cursor, keyed by AlarmDefID.
    Ptr<IIterator> it;
    ASSERT_EQ(all->get_NewIterator(it.Put()), com::S_OK);
    // AddNew comes before get_Item, which then hands out the row being added. The iterator's
    // Update, not the item's, stores it.
    ASSERT_EQ(it->AddNew(), com::S_OK);
    Ptr<com::IDispatch> d;
    ASSERT_EQ(it->get_Item(d.Put()), com::S_OK);
    Ptr<IAlarmDefinition> a = d.As<IAlarmDefinition>();
    ASSERT_EQ(a->put_AlarmDefID(Variant(std::int32_t(9))), com::S_OK);
    ASSERT_EQ(a->put_ChannelType(Variant("8")), com::S_OK);
    ASSERT_EQ(a->put_ThreshholdMax(Variant(2.5)), com::S_OK);
    ASSERT_EQ(it->Update(), com::S_OK);
    Ptr<AlarmDefinitions> eight = Collection<AlarmDefinitions>();
    // The new row was never given an aid, and a selection with -1 still finds it. Its channel type
    // was put as the text "8" and is matched by the number 8.
    eight->SetChannelTypeAid(8, -1);
    EXPECT_EQ(Ids(eight.Get()), (std::vector<int>{9}));
}

INSTANTIATE_TEST_SUITE_P(Backends, AddressesTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         accountstest::BackendName);
INSTANTIATE_TEST_SUITE_P(Backends, AlarmsTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         accountstest::BackendName);

}  // namespace
