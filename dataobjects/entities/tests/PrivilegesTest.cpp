// Privileges: the whole fixed list, and the rights a user holds directly or
// through its groups, on both back ends.
#include <gtest/gtest.h>

#include <string>

#include "dataobjects/entities/Privileges.gen.h"
#include "dataobjects/entities/tests/EngineFixture.h"
#include "dataobjects/entities/tests/WalkItems.h"

using namespace tessor;
using com::Ptr;

namespace {

// Checks two kinds of privilege list: the full one the engine hands out, and one narrowed to a
// user by its parent key. SetUp stores rights for a user, a group and an administrator; All and
// OfUser give the lists, and Codes flattens one into text so that order and duplicates can be
// compared at once. The full list is expected to be the same whatever the rights tables hold,
// while a user's list is read from them.
class PrivilegesTest : public entitytest::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // User 7 holds 2 and 70 itself, 70 and 120 through group 80; user 9 is
        // an administrator; user 8 holds nothing.
        Run("insert into SystemGroup (gentityid, uentityid) values (80, 7)");
        Run("insert into SystemRight (entityid, rightid) values (7, 2), (7, 70), (80, 70), (80, 120), (9, 1)");
    }
    Ptr<IPrivileges> All() { return Got<IPrivileges>(&DataEngine::get_Privileges); }
    Ptr<IPrivileges> OfUser(std::int32_t user) {
        Ptr<IPrivileges> p = Make<Privileges, IPrivileges>();
        // The cast is valid because Make built this very class. The key has to be set before the
        // list is read, as it selects whose rights are listed.
        static_cast<Privileges*>(p.Get())->SetParentKey(user);
        return p;
    }
    // Each code is followed by a semicolon, the last one too, so three rights read "2;70;120;" and
    // an empty list gives an empty string.
    static std::string Codes(IPrivileges* list) {
        return entitytest::WalkItems<IPrivilege>(list, [](IPrivilege* p) {
            std::int32_t uid = 0;
            p->get_UID(&uid);
            return std::to_string(uid);
        });
    }
};

TEST_P(PrivilegesTest, TheWholeListHas115RightsInItsOwnOrder) {
    Ptr<IPrivileges> all = All();
    std::int32_t count = 0;
    ASSERT_EQ(all->get_Count(&count), com::S_OK);
    EXPECT_EQ(count, 115);
    const std::string codes = Codes(all.Get());
    EXPECT_EQ(codes.substr(0, 12), "1;2;20;30;40");
    // 800 stands between 717 and 718: the list keeps an order of its own and must not be sorted by
    // code.
    EXPECT_NE(codes.find(";716;717;800;718;719;"), std::string::npos) << codes;
    EXPECT_EQ(codes.substr(codes.size() - 8), "738;807;");
    // One semicolon per item, so the walk has to yield as many rights as get_Count reports.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), ';'), 115);
    // The cached list is the same object on every call.
    EXPECT_EQ(All().Get(), all.Get());
}

TEST_P(PrivilegesTest, APrivilegeIsFoundByItsCodeWithItsNameAndProduct) {
    struct Case {
        std::int32_t code;
        const char* name;
        std::int32_t appliesTo;
    };
    // Names are compared exactly, so the tab that ends the name of 602 is part of the expected
    // value.
    const Case cases[] = {
        {1, "Administrator", -1},
        {51, "Edit Rate Structures", 2},
        {110, "Configure Validation Rules", 1},
        {602, "Group Accounts\t", 3},
        {807, "Edit Normalization Factors With Date", 3},
    };
    Ptr<IPrivileges> all = All();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Ptr<IPrivilege> p;
        ASSERT_EQ(all->get_Item(Variant(c.code), p.Put()), com::S_OK);
        std::string name, description;
        std::int32_t appliesTo = 0;
        EXPECT_EQ(p->get_Name(&name), com::S_OK);
        EXPECT_EQ(p->get_Description(&description), com::S_OK);
        EXPECT_EQ(p->get_AppliesTo(&appliesTo), com::S_OK);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(description, c.name);
        EXPECT_EQ(appliesTo, c.appliesTo);
        // Read-only: nothing can be changed.
        EXPECT_EQ(p->Edit(), DBO_E_READONLY);
    }
    Ptr<IPrivilege> none;
    // 3 falls in the gap between the codes 2 and 20.
    EXPECT_EQ(all->get_Item(Variant(std::int32_t{3}), none.Put()), DBO_E_NORECORD);
}

TEST_P(PrivilegesTest, AUserHoldsItsOwnRightsAndItsGroupsOnce) {
    Ptr<IPrivileges> mine = OfUser(7);
    std::int32_t count = 0;
    ASSERT_EQ(mine->get_Count(&count), com::S_OK);
    // Two rights of its own and two through the group make four rows, but 70 is in both, which
    // leaves three.
    EXPECT_EQ(count, 3);
    EXPECT_EQ(Codes(mine.Get()), "2;70;120;");
    Ptr<IPrivilege> p;
    ASSERT_EQ(mine->get_Item(Variant(std::int32_t{120}), p.Put()), com::S_OK);
    std::int32_t uid = 0;
    p->get_UID(&uid);
    EXPECT_EQ(uid, 120);
    // 51 exists in the full list, so this shows that the lookup stays within the user's own
    // rights.
    EXPECT_EQ(mine->get_Item(Variant(std::int32_t{51}), p.Put()), DBO_E_NORECORD);

    Ptr<IPrivileges> nothing = OfUser(8);
    ASSERT_EQ(nothing->get_Count(&count), com::S_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(Codes(nothing.Get()), "");
}

// User 9 is stored with right 1 alone. Asking for 602 succeeds but returns the item with code 1,
// so a caller may rely on the result code but not on the UID being the one it asked for.
TEST_P(PrivilegesTest, AnAdministratorIsFoundAsAdministratorForAnyRight) {
    Ptr<IPrivilege> p;
    ASSERT_EQ(OfUser(9)->get_Item(Variant(std::int32_t{602}), p.Put()), com::S_OK);
    std::int32_t uid = 0;
    p->get_UID(&uid);
    EXPECT_EQ(uid, 1);
    std::string name;
    p->get_Name(&name);
    EXPECT_EQ(name, "Administrator");
}

TEST_P(PrivilegesTest, ACountThatCannotBeReadIsAFailure) {
    Run("drop table SystemRight");
    // A start value no count can have, to show that a failed call leaves the output untouched.
    std::int32_t count = -5;
    EXPECT_EQ(OfUser(7)->get_Count(&count), DBO_E_FAIL);
    EXPECT_EQ(count, -5);
    EXPECT_EQ(engine_->LastResult(), DBO_E_FAIL);
}

INSTANTIATE_TEST_SUITE_P(Backends, PrivilegesTest, ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
                         entitytest::BackendName);

}  // namespace
