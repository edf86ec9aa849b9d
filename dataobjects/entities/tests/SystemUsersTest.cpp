// System users (their password check and rights) and their typed
// preferences, on both back ends.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dataobjects/entities/Privileges.gen.h"
#include "dataobjects/entities/SystemUsers.gen.h"
#include "dataobjects/entities/tests/EngineFixture.h"
#include "dataobjects/entities/tests/WalkItems.h"
#include "toolkit/runtime/tk.h"
#include "platform/testing/StoredRows.h"

using namespace tessor;
using com::Ptr;
using Clock = std::chrono::steady_clock;

namespace {

// Covers logging in, reading and saving system users, and preferences that are spread over several
// rows each. A failed password check waits until a deadline; the user tests replace that wait with
// a function that stores the deadline in this variable, so they can check the delay without
// spending it. Whoever expects a wait, or none, must reset the variable just before the call.
// Saves are checked by looking the entity up again, by SQL, and by comparing stored rows before
// and after. The preference tests use a fixture of their own and do not touch the wait.
std::optional<Clock::time_point> waitedUntil;
// Returns at once, so a refused password costs the test no time. A later wait overwrites an
// earlier one.
void RecordWait(Clock::time_point deadline) { waitedUntil = deadline; }

// The user name is passed in along with the password, so a digest belongs to one user. The buffer
// starts zeroed and is read as text up to its first zero byte.
std::string Digest(const char* user, const char* password) {
    char out[16] = {};
    tk_password_digest(0, user, password, out);
    return out;
}

class SystemUsersTest : public entitytest::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // The hook is set on the class and not on one user, so it applies to every user the tests
        // load until TearDown takes it off.
        SystemUser::SetWaitUntil(&RecordWait);
        waitedUntil.reset();
        // One user for each way a password is kept: alice in clear text, bob as a digest, carol
        // with a NULL flag. The quote in o'brien tests lookups by name.
        Run("insert into SystemUser (username, userpass, fullname, entityid, is_cleartext) values "
            "('alice', 's3cret', 'Alice', 7, 1), ('bob', '" + Digest("bob", "pw") + "', 'Bob', 8, 0), "
            "('carol', 'plain', 'Carol', 9, NULL), ('o''brien', 'x', 'O''Brien', 10, 1)");
        Run("insert into SystemRight (entityid, rightid) values (7, 70), (7, 120)");
    }
    void TearDown() override {
        // Passing null removes the recorder, so it does not stay in place for tests that follow.
        SystemUser::SetWaitUntil(nullptr);
        EngineFixture::TearDown();
    }
    // Also used after an Update, to check a save through a newly looked-up user instead of the
    // object that was edited.
    Ptr<ISystemUser> ByName(const std::string& name) {
        Ptr<ISystemUsers> users = Got<ISystemUsers>(&DataEngine::get_SystemUsers);
        Ptr<ISystemUser> user;
        EXPECT_EQ(users->get_Item(Variant(name), user.Put()), com::S_OK) << name;
        return user;
    }
};

TEST_P(SystemUsersTest, APasswordIsCheckedInClearTextOrAsItsDigest) {
    struct Case {
        const char* user;
        std::optional<std::string> typed;  // nullopt: NULL
        HRESULT expected;
    };
    // The near misses differ in case or drop the last letter, so the comparison must be exact. The
    // text of 256 characters is refused as a bad value and not as a wrong password, but it waits
    // like the others.
    const Case cases[] = {
        {"alice", "s3cret", com::S_OK},
        {"alice", "S3cret", DBO_E_AUTHENTICATIONFAILED},
        {"alice", "s3cre", DBO_E_AUTHENTICATIONFAILED},
        {"bob", "pw", com::S_OK},
        {"bob", "pW", DBO_E_AUTHENTICATIONFAILED},
        {"bob", Digest("bob", "pw"), DBO_E_AUTHENTICATIONFAILED},  // the digest typed is no password
        {"carol", "plain", com::S_OK},                              // NULL flag: clear text
        {"carol", std::nullopt, DBO_E_AUTHENTICATIONFAILED},
        {"alice", std::string(256, 'a'), DBO_E_BADVALUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + " " + c.typed.value_or("(null)").substr(0, 20));
        Ptr<ISystemUser> user = ByName(c.user);
        // Cleared after the lookup, so that a recorded deadline can come only from the password
        // check.
        waitedUntil.reset();
        const Clock::time_point before = Clock::now();
        EXPECT_EQ(user->AuthenticatePassword(c.typed ? Variant(*c.typed) : Variant::Null()), c.expected);
        // The engine keeps the same result the call returned, for clients that ask it afterwards.
        EXPECT_EQ(engine_->LastResult(), c.expected);
        if (c.expected == com::S_OK) {
            EXPECT_FALSE(waitedUntil) << "a right password does not wait";
        } else {
            // Must stop the test here, since the next lines read the value.
            ASSERT_TRUE(waitedUntil) << "a failure waits";
            // The deadline is set at some moment during the call, so it is bounded from both
            // sides. If the call starts at 0 ms, sets the deadline at 5 ms and is measured again
            // at 8 ms, the deadline is 2005: at least 2000 after the start and 1997, so at most
            // 2000, from now.
            EXPECT_GE(*waitedUntil - before, std::chrono::milliseconds(2000));
            EXPECT_LE(*waitedUntil - Clock::now(), std::chrono::milliseconds(2000));
        }
    }
}

TEST_P(SystemUsersTest, AUserWithoutAStoredPasswordLetsNobodyIn) {
    // The same NULL password under each state of the flag: NULL, clear text and digest.
    Run("insert into SystemUser (username, userpass, fullname, entityid, is_cleartext) values "
        "('eve', NULL, 'Eve', 11, NULL), ('frank', NULL, 'Frank', 12, 1), ('gina', NULL, 'Gina', 13, 0)");
    for (const char* name : {"eve", "frank", "gina"}) {
        // An empty and a NULL typed password are the ones that could be taken as equal to a stored
        // NULL; "x" is the ordinary wrong one.
        for (const std::optional<std::string>& typed : {std::optional<std::string>(""), std::optional<std::string>(),
                                                        std::optional<std::string>("x")}) {
            SCOPED_TRACE(std::string(name) + " " + typed.value_or("(null)"));
            Ptr<ISystemUser> user = ByName(name);
            ASSERT_TRUE(user);
            waitedUntil.reset();
            EXPECT_EQ(user->AuthenticatePassword(typed ? Variant(*typed) : Variant::Null()), DBO_E_AUTHENTICATIONFAILED);
            EXPECT_EQ(engine_->LastResult(), DBO_E_AUTHENTICATIONFAILED);
            EXPECT_TRUE(waitedUntil) << "a refusal waits like any other";
        }
    }
}

TEST_P(SystemUsersTest, TheStoredPasswordNeverLeavesAndLongTextsAreRefused) {
    Ptr<ISystemUser> user = ByName("alice");
    // Filled beforehand, so the empty text below shows that the getter wrote it. The getter
    // answers S_OK but never gives the real password.
    Variant pass(std::string("unchanged"));
    ASSERT_EQ(user->get_UserPass(&pass), com::S_OK);
    EXPECT_EQ(pass.ToString(), "");
    Variant rights;
    EXPECT_EQ(user->get_RightsID(&rights), com::E_NOTIMPL);
    // Text of 256 characters is refused by the put itself, before Edit is even called. The user
    // name read back further down is still alice, so the refused value was not kept for the save.
    EXPECT_EQ(user->put_UserName(Variant(std::string(256, 'n'))), DBO_E_BADVALUE);
    EXPECT_EQ(user->put_UserPass(Variant(std::string(256, 'p'))), DBO_E_BADVALUE);
    ASSERT_EQ(user->Edit(), com::S_OK);
    ASSERT_EQ(user->put_UserPass(Variant(std::string("n3w"))), com::S_OK);
    ASSERT_EQ(user->put_FullName(Variant(std::string("Alice B"))), com::S_OK);
    ASSERT_EQ(user->Update(), com::S_OK);
    EXPECT_EQ(Scalar("select fullname from SystemUser where entityid = 7"), "Alice B");
    EXPECT_EQ(Scalar("select username from SystemUser where entityid = 7"), "alice");
    // Alice is flagged as clear text, and the new password is accepted after a fresh lookup, so it
    // was stored in the form her flag calls for.
    EXPECT_EQ(ByName("alice")->AuthenticatePassword(Variant(std::string("n3w"))), com::S_OK);
}

// A client that reads a user and writes every property back (an edit form,
// a copy) hands the empty password it read back in: the stored password or
// digest stays, cell by cell, and still admits its owner alone. Clearing a
// password is putting Null; an empty typed password matches a stored empty one only.
TEST_P(SystemUsersTest, WritingBackWhatWasReadKeepsThePassword) {
    // Adds the cases where an empty password read back could be mistaken for a real one: no
    // password, a stored empty text, and the digest of an empty text.
    Run("insert into SystemUser (username, userpass, fullname, entityid, is_cleartext) values "
        "('dan', NULL, 'Dan', 11, 1), ('emptyclear', '', 'E', 12, 1), ('emptydigest', '" + Digest("emptydigest", "") +
        "', 'E', 13, 0)");
    const std::string all = "select * from SystemUser order by entityid";
    // Taken before any edit. One comparison after all six saves then covers every column of every
    // user, including o'brien, who is not saved.
    const std::vector<std::string> before = testsupport::StoredRows(*db_, GetParam(), all);
    using Get = HRESULT (ISystemUser::*)(Variant*);
    using Put = HRESULT (ISystemUser::*)(const Variant&);
    // Getter and setter of each property as member pointers, so one loop can copy them all. A
    // property is covered by this test only if its pair is listed here.
    const std::pair<Get, Put> properties[] = {
        {&ISystemUser::get_UserName, &ISystemUser::put_UserName},
        {&ISystemUser::get_UserPass, &ISystemUser::put_UserPass},
        {&ISystemUser::get_EntityID, &ISystemUser::put_EntityID},
        {&ISystemUser::get_FullName, &ISystemUser::put_FullName},
        {&ISystemUser::get_Description, &ISystemUser::put_Description},
        {&ISystemUser::get_IsGroup, &ISystemUser::put_IsGroup},
        {&ISystemUser::get_UserCanChange, &ISystemUser::put_UserCanChange},
        {&ISystemUser::get_IsEnabled, &ISystemUser::put_IsEnabled},
        {&ISystemUser::get_IsClearText, &ISystemUser::put_IsClearText},
        {&ISystemUser::get_EID, &ISystemUser::put_EID},
        {&ISystemUser::get_DateStart, &ISystemUser::put_DateStart},
        {&ISystemUser::get_DateEnd, &ISystemUser::put_DateEnd},
        {&ISystemUser::get_Email, &ISystemUser::put_Email},
        {&ISystemUser::get_Phone, &ISystemUser::put_Phone},
        {&ISystemUser::get_UserType, &ISystemUser::put_UserType},
    };
    for (const char* name : {"alice", "bob", "carol", "dan", "emptyclear", "emptydigest"}) {
        SCOPED_TRACE(name);
        Ptr<ISystemUser> user = ByName(name);
        ASSERT_EQ(user->Edit(), com::S_OK);
        for (const auto& [get, put] : properties) {
            Variant v;
            // Each value goes straight back in as it was read. For the password that is the empty
            // text, which put_UserPass must not treat as a new password.
            ASSERT_EQ(((*user.Get()).*get)(&v), com::S_OK);
            ASSERT_EQ(((*user.Get()).*put)(v), com::S_OK);
        }
        ASSERT_EQ(user->Update(), com::S_OK);
    }
    EXPECT_EQ(testsupport::StoredRows(*db_, GetParam(), all), before);

    struct Case {
        const char* user;
        const char* typed;
        HRESULT expected;
    };
    // The empty password is tried for alice and bob because it is what was just written back: had
    // it been stored, these two cases would succeed.
    const Case cases[] = {
        {"alice", "s3cret", com::S_OK},
        {"alice", "", DBO_E_AUTHENTICATIONFAILED},
        {"bob", "pw", com::S_OK},
        {"bob", "", DBO_E_AUTHENTICATIONFAILED},
        {"emptyclear", "", com::S_OK},  // a stored empty password admits an empty typed one
        {"emptyclear", "x", DBO_E_AUTHENTICATIONFAILED},
        {"emptydigest", "", com::S_OK},  // and so does the digest of one
        {"emptydigest", "x", DBO_E_AUTHENTICATIONFAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + " '" + c.typed + "'");
        waitedUntil.reset();
        EXPECT_EQ(ByName(c.user)->AuthenticatePassword(Variant(std::string(c.typed))), c.expected);
        EXPECT_EQ(waitedUntil.has_value(), c.expected != com::S_OK) << "only a refusal waits";
    }

    // Null clears the password on purpose: nobody is admitted any more.
    Ptr<ISystemUser> alice = ByName("alice");
    ASSERT_EQ(alice->Edit(), com::S_OK);
    // Null is told apart from the empty text: it is saved and removes the password, whereas the
    // empty text leaves it as it was.
    ASSERT_EQ(alice->put_UserPass(Variant::Null()), com::S_OK);
    ASSERT_EQ(alice->Update(), com::S_OK);
    // A row whose single cell is NULL reads "()" as PostgreSQL row text and "null|" in the cell
    // format used for SQLite. An empty text would look different in both.
    EXPECT_EQ(testsupport::StoredRows(*db_, GetParam(), "select userpass from SystemUser where entityid = 7"),
              std::vector<std::string>{GetParam() == testsupport::Backend::Postgres ? "()" : "null|"});
    EXPECT_EQ(ByName("alice")->AuthenticatePassword(Variant(std::string("s3cret"))), DBO_E_AUTHENTICATIONFAILED);
    // A cleared password is not an empty one, so typing nothing is refused too.
    EXPECT_EQ(ByName("alice")->AuthenticatePassword(Variant(std::string())), DBO_E_AUTHENTICATIONFAILED);
}

TEST_P(SystemUsersTest, AUserIsFoundByNameOrIdAndHasItsRights) {
    Ptr<ISystemUser> quoted = ByName("o'brien");
    Variant name;
    ASSERT_EQ(quoted->get_FullName(&name), com::S_OK);
    EXPECT_EQ(name.ToString(), "O'Brien");
    // The quoted name also has to survive the password check, not just the lookup.
    EXPECT_EQ(quoted->AuthenticatePassword(Variant(std::string("x"))), com::S_OK);

    Ptr<ISystemUsers> users = Got<ISystemUsers>(&DataEngine::get_SystemUsers);
    Ptr<ISystemUser> byId;
    // An integer key is matched against entityid, so 8 is bob.
    ASSERT_EQ(users->get_Item(Variant(std::int32_t{8}), byId.Put()), com::S_OK);
    ASSERT_EQ(byId->get_UserName(&name), com::S_OK);
    EXPECT_EQ(name.ToString(), "bob");
    // Reached by id, the user goes by its row's name.
    EXPECT_EQ(byId->AuthenticatePassword(Variant(std::string("pw"))), com::S_OK);
    Ptr<ISystemUser> missing;
    EXPECT_EQ(users->get_Item(Variant(std::string("nobody")), missing.Put()), DBO_E_NORECORD);

    // The rights come from SystemRight by the user's entityid, and each shows its rightid as the
    // UID.
    Ptr<IPrivileges> rights;
    ASSERT_EQ(ByName("alice")->get_Privileges(rights.Put()), com::S_OK);
    EXPECT_EQ(entitytest::WalkItems<IPrivilege>(rights.Get(),
                                                [](IPrivilege* p) {
                                                    std::int32_t uid = 0;
                                                    p->get_UID(&uid);
                                                    return std::to_string(uid);
                                                }),
              "70;120;");
}

// A preference is the group of rows that share SUID, AppName and MajID, with MinID giving the role
// of each row. Row -2 holds the type, -1 the description and 0 the value. For an integer array,
// row 0 holds the number of elements, which follow from row 1 on.
class PreferencesTest : public entitytest::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // Preference 3 is the array 10, 20: row 0 says 2, then rows 1 and 2 hold the elements.
        // Only preference 1 has a description row.
        Run("insert into SystemUserPreferences (SUID, AppName, MajID, MinID, Value) values "
            "(5, 'App', 1, -2, 'Integer'), (5, 'App', 1, -1, 'Width'), (5, 'App', 1, 0, '7'), "
            "(5, 'App', 2, -2, 'Date'), (5, 'App', 2, 0, '2020-03-04'), "
            "(5, 'App', 3, -2, 'Integer Array'), (5, 'App', 3, 0, '2'), (5, 'App', 3, 1, '10'), (5, 'App', 3, 2, '20'), "
            "(6, 'Other', 1, -2, 'Text'), (6, 'Other', 1, 0, 'hello')");
    }
    Ptr<ISystemUserPreferences> All() { return Got<ISystemUserPreferences>(&DataEngine::get_SystemUserPreferences); }
    Ptr<ISystemUserPreference> Item(std::int32_t user, const char* app, std::int32_t maj) {
        Ptr<ISystemUserPreference> p;
        EXPECT_EQ(All()->get_ItemByWholeKey(Variant(user), Variant(std::string(app)), Variant(maj), p.Put()), com::S_OK);
        return p;
    }
    // Reads the stored rows over a connection of its own, past the entity classes. Each row is
    // written as MinID:Value in MinID order, for example "-2:Date;0:2020-03-04;", and a key
    // without rows gives an empty text.
    std::string Rows(std::int32_t user, std::int32_t maj) {
        dao::Recordset r = dao::Database(db_->ConnectString())
                               .OpenRecordset("select MinID, Value from SystemUserPreferences where SUID = ? and "
                                              "MajID = ? order by MinID",
                                              {Variant(user), Variant(maj)});
        std::string out;
        for (; !r.IsEOF(); r.MoveNext()) out += r.Field(0).ToString() + ":" + r.Field(1).ToString() + ";";
        return out;
    }
};

TEST_P(PreferencesTest, APreferenceReadsAsItsType) {
    Variant v;
    ASSERT_EQ(Item(5, "App", 1)->get_Preference(&v), com::S_OK);
    // Values are stored as text, so "7" becomes a long because row -2 says Integer.
    EXPECT_EQ(v.Type(), vtLong);
    EXPECT_EQ(v.ToInt32(), 7);
    ASSERT_EQ(Item(5, "App", 1)->get_Description(&v), com::S_OK);
    EXPECT_EQ(v.ToString(), "Width");
    ASSERT_EQ(Item(5, "App", 2)->get_Preference(&v), com::S_OK);
    EXPECT_EQ(v.Type(), vtDate);
    ASSERT_EQ(Item(5, "App", 3)->get_Preference(&v), com::S_OK);
    // An array is handed out as one text with its elements joined by commas. The count in row 0 is
    // not part of it.
    EXPECT_EQ(v.Type(), vtString);
    EXPECT_EQ(v.ToString(), "10,20");
    ASSERT_EQ(Item(6, "Other", 1)->get_Preference(&v), com::S_OK);
    EXPECT_EQ(v.ToString(), "hello");
}

TEST_P(PreferencesTest, AnIntegerArrayIsWrittenAsItsRowsAndReadsBack) {
    Ptr<ISystemUserPreference> p = Item(5, "App", 1);
    ASSERT_EQ(p->Edit(), com::S_OK);
    ASSERT_EQ(p->put_Type(Variant(std::string("Integer Array"))), com::S_OK);
    ASSERT_EQ(p->put_Description(Variant(std::string("Widths"))), com::S_OK);
    // The blanks around the numbers are dropped. The three elements turn into a 3 in row 0,
    // replacing the old value 7, and into rows 1 to 3.
    ASSERT_EQ(p->put_Preference(Variant(std::string(" 3 , 4 ,5 "))), com::S_OK);
    ASSERT_EQ(p->Update(), com::S_OK);
    EXPECT_EQ(Rows(5, 1), "-2:Integer Array;-1:Widths;0:3;1:3;2:4;3:5;");
    Variant v;
    ASSERT_EQ(Item(5, "App", 1)->get_Preference(&v), com::S_OK);
    EXPECT_EQ(v.ToString(), "3,4,5");
    // Back to a single integer: the value row holds it again.
    ASSERT_EQ(p->Edit(), com::S_OK);
    ASSERT_EQ(p->put_Type(Variant(std::string("Integer"))), com::S_OK);
    ASSERT_EQ(p->put_Preference(Variant(std::int32_t{9})), com::S_OK);
    ASSERT_EQ(p->Update(), com::S_OK);
    ASSERT_EQ(Item(5, "App", 1)->get_Preference(&v), com::S_OK);
    EXPECT_EQ(v.ToInt32(), 9);
    // A typed value saved unchanged keeps its text: a date as an ISO date.
    Ptr<ISystemUserPreference> date = Item(5, "App", 2);
    // Nothing is put between Edit and Update, so this checks that reading the text as a date and
    // saving it does not store it in another format.
    ASSERT_EQ(date->Edit(), com::S_OK);
    ASSERT_EQ(date->Update(), com::S_OK);
    EXPECT_EQ(Rows(5, 2), "-2:Date;0:2020-03-04;");
    ASSERT_EQ(Item(5, "App", 2)->get_Preference(&v), com::S_OK);
    EXPECT_EQ(v.Type(), vtDate);
}

// A preference saved as it was read leaves its rows as stored, cell by cell:
// no description row made, a NULL one kept, blanks the column pads with kept.
TEST_P(PreferencesTest, APreferenceSavedUnchangedLeavesItsRows) {
    // Three shapes a save could disturb: no description row, a NULL description with a value that
    // ends in blanks, and an array with its count and elements.
    Run("insert into SystemUserPreferences (SUID, AppName, MajID, MinID, Value) values "
        "(7, 'App', 1, -2, 'Integer'), (7, 'App', 1, 0, '7'), "
        "(7, 'App', 2, -2, 'Text'), (7, 'App', 2, -1, NULL), (7, 'App', 2, 0, 'padded  '), "
        "(7, 'App', 3, -2, 'Integer Array'), (7, 'App', 3, -1, 'two'), (7, 'App', 3, 0, '2'), (7, 'App', 3, 1, '10'), "
        "(7, 'App', 3, 2, '20')");
    const std::string all = "select * from SystemUserPreferences order by SUID, AppName, MajID, MinID";
    const std::vector<std::string> before = testsupport::StoredRows(*db_, GetParam(), all);
    for (const std::int32_t maj : {1, 2, 3}) {
        SCOPED_TRACE(maj);
        // Edit and Update with no put in between must write back exactly what was stored.
        Ptr<ISystemUserPreference> p = Item(7, "App", maj);
        ASSERT_EQ(p->Edit(), com::S_OK);
        ASSERT_EQ(p->Update(), com::S_OK);
    }
    EXPECT_EQ(testsupport::StoredRows(*db_, GetParam(), all), before);
    // What a client puts is written: a description where there was none.
    Ptr<ISystemUserPreference> p = Item(7, "App", 1);
    ASSERT_EQ(p->Edit(), com::S_OK);
    // The missing -1 row is created because a description was put this time; the type and value
    // rows stay as they were.
    ASSERT_EQ(p->put_Description(Variant(std::string("Seven"))), com::S_OK);
    ASSERT_EQ(p->Update(), com::S_OK);
    EXPECT_EQ(Rows(7, 1), "-2:Integer;-1:Seven;0:7;");
}

TEST_P(PreferencesTest, AWalkGivesOnePreferencePerKeyAndDeleteRemovesItsRows) {
    // Names each preference by the three parts of its key, so a preference that appeared once per
    // row would show up as a repeat.
    auto keys = [](ISystemUserPreferences* c) {
        return entitytest::WalkItems<ISystemUserPreference>(c, [](ISystemUserPreference* p) {
            Variant s, a, m;
            p->get_SUID(&s);
            p->get_AppName(&a);
            p->get_MajID(&m);
            return s.ToString() + "/" + a.ToString() + "/" + m.ToString();
        });
    };
    Ptr<ISystemUserPreferences> all = All();
    // The eleven seeded rows make four preferences.
    EXPECT_EQ(keys(all.Get()), "5/App/1;5/App/2;5/App/3;6/Other/1;");
    Ptr<IIterator> it;
    ASSERT_EQ(all->get_NewIterator(it.Put()), com::S_OK);
    ASSERT_EQ(it->Begin(), com::S_OK);
    ASSERT_EQ(it->MoveNext(), com::S_OK);
    // These walks run forward only: stepping back answers S_OK but leaves the iterator at its end,
    // not on the first item.
    ASSERT_EQ(it->MovePrevious(), com::S_OK);
    std::int32_t eof = 0;
    ASSERT_EQ(it->get_EOF(&eof), com::S_OK);
    EXPECT_NE(eof, 0) << "moving back ends the walk";
    // The ended iterator is closed and begun again, which puts it back on the first preference.
    // The next step then stands on 5/App/2.
    ASSERT_EQ(it->End(), com::S_OK);
    ASSERT_EQ(it->Begin(), com::S_OK);
    ASSERT_EQ(it->MoveNext(), com::S_OK);
    // Removes both rows of the current preference, type and value. Its neighbours with the same
    // user and application must keep theirs.
    ASSERT_EQ(it->Delete(), com::S_OK);
    EXPECT_EQ(Rows(5, 2), "");
    EXPECT_EQ(Rows(5, 3), "-2:Integer Array;0:2;1:10;2:20;");
    EXPECT_EQ(Rows(5, 1), "-2:Integer;-1:Width;0:7;");

    // A user's own preferences.
    Ptr<ISystemUserPreferences> mine;
    // The user is added only now. Its entityid 6 equals the SUID of the Other preference, and that
    // match makes the preference the user's own.
    Run("insert into SystemUser (username, entityid) values ('other', 6)");
    Ptr<ISystemUsers> users = Got<ISystemUsers>(&DataEngine::get_SystemUsers);
    Ptr<ISystemUser> user;
    ASSERT_EQ(users->get_Item(Variant(std::int32_t{6}), user.Put()), com::S_OK);
    ASSERT_EQ(user->get_SystemUserPreferences(mine.Put()), com::S_OK);
    EXPECT_EQ(keys(mine.Get()), "6/Other/1;");
}

// Parameterised tests run only through an instantiation, so each of the two fixtures needs its
// own.
INSTANTIATE_TEST_SUITE_P(Backends, SystemUsersTest, ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
                         entitytest::BackendName);
INSTANTIATE_TEST_SUITE_P(Backends, PreferencesTest, ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
                         entitytest::BackendName);

}  // namespace
