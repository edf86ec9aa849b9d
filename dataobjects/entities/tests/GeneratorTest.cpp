// The generator's output over the test-only family: a generated record and
// collection read and save a row, hand-written departures take their place,
// the dispatch side follows the declared DISPIDs.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/testing/Schema.h"
#include "dataobjects/entities/tests/GenItems.gen.h"
#include "platform/testing/TestDatabases.h"

using namespace tessor;
using com::Counted;
using com::Ptr;
using testsupport::Backend;

namespace {

// An object made by its class object: no engine.
template <class T, class Itf>
Ptr<Itf> Unlinked() {
    // The object goes straight into an owning pointer and is never given an engine, which is
    // enough for questions about names and DISPIDs.
    return Ptr<Itf>::Attach(static_cast<Itf*>(new Counted<T>()));
}

// Each test gets a metering schema with the two fixture tables added by hand, and an engine
// connected to it. Tests reach the generated classes in two ways: through their typed interfaces
// and late-bound by name or DISPID. Results are then compared with the stored rows.
class GeneratorTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        db_ = std::make_unique<testsupport::FreshDatabase>(GetParam(), "kb_entities_gen");
        std::string error;
        // The schema brings the uniqueid table that NewIDs needs; the fixture tables are added
        // afterwards.
        ASSERT_TRUE(tessor::testing::CreateSchema(db_->ConnectString(), 135, {}, &error)) << error;
        dao::Database d(db_->ConnectString());
        d.Execute(gentest::kCreateItems);
        d.Execute(gentest::kCreateNotes);
        // Items 1 and 2 share group 7 and item 3 is alone in group 8, which gives the sibling test
        // something to leave out.
        d.Execute("insert into genitem (uid, grp, name, amount, stamp) values (1, 7, 'one', 1.5, 'a'), "
                  "(2, 7, 'two', 2.5, 'b'), (3, 8, 'three', 3.5, null)");
        // Note 11 stores a text with one quote and format characters. Note 12 belongs to item 3,
        // the other two to item 2.
        d.Execute("insert into gennote (nid, uid, body) values (10, 2, 'first'), (11, 2, 'it''s %s]'), "
                  "(12, 3, 'other')");
        engine_ = Counted<DataEngine>::Create();
        ASSERT_EQ(engine_->put_MainConnectString(db_->ConnectString()), com::S_OK);
        // Ids are drawn over this second connection, here to the same database, so the test can
        // read the counter with Text.
        ASSERT_EQ(engine_->put_IDConnectString(db_->ConnectString()), com::S_OK);
    }
    void TearDown() override {
        // Released before the database that it is connected to.
        engine_.Reset();
        db_.reset();
    }
    template <class Itf>
    Ptr<Itf> Make(const gen::ClassInfo& info) {
        com::IDispatch* d = nullptr;
        EXPECT_EQ(info.create(engine_.Get(), &d), com::S_OK);
        return Ptr<com::IDispatch>::Attach(d).As<Itf>();
    }
    // Opens a connection of its own for each call, so it sees saved data and not the state of a
    // record object.
    std::string Text(const std::string& sql) {
        dao::Database d(db_->ConnectString());
        return d.Scalar(sql).ToString();
    }

    // Ahead of engine_, so the engine is destroyed first.
    std::unique_ptr<testsupport::FreshDatabase> db_;
    Ptr<Counted<DataEngine>> engine_;
};

TEST_P(GeneratorTest, AGeneratedRecordReadsAndSavesItsRow) {
    Ptr<gentest::IGenItems> items = Make<gentest::IGenItems>(gentest::GenItems::Info());
    ASSERT_TRUE(items);
    Ptr<gentest::IGenItem> item;
    // Item 2 is neither the first nor the last row, so a lookup that ignored the key would be
    // noticed.
    ASSERT_EQ(items->get_Item(Variant(std::int32_t{2}), item.Put()), com::S_OK);
    Variant v;
    ASSERT_EQ(item->get_Name(&v), com::S_OK);
    EXPECT_EQ(v.ToString(), "two");
    ASSERT_EQ(item->get_Amount(&v), com::S_OK);
    EXPECT_DOUBLE_EQ(v.ToDouble(), 2.5);
    std::int32_t uid = 0;
    ASSERT_EQ(item->get_UID(&uid), com::S_OK);
    EXPECT_EQ(uid, 2);

    ASSERT_EQ(item->Edit(), com::S_OK);
    ASSERT_EQ(item->put_Name(Variant("renamed")), com::S_OK);
    ASSERT_EQ(item->put_Amount(Variant("4")), com::S_OK);  // converted to the column's type
    ASSERT_EQ(item->Update(), com::S_OK);
    EXPECT_EQ(Text("select name from genitem where uid = 2"), "renamed");
    // Row 1 must keep its amount; an update without a proper key would have changed it.
    EXPECT_EQ(Text("select amount from genitem where uid = 1"), "1.5");

    Ptr<gentest::IGenItem> again;
    // A second object reads the row anew, so the 4.0 comes from the database and not from the
    // edited object.
    ASSERT_EQ(items->get_Item(Variant(std::int32_t{2}), again.Put()), com::S_OK);
    ASSERT_EQ(again->get_Amount(&v), com::S_OK);
    EXPECT_DOUBLE_EQ(v.ToDouble(), 4.0);
    // A key without a row is reported as such, not as an empty record.
    EXPECT_EQ(items->get_Item(Variant(std::int32_t{99}), again.Put()), DBO_E_NORECORD);

    // NewIDs published at its own DISPID draws from the type's table number.
    Variant first;
    // Asks for a block of two ids and gets the first of them. If that is n, then n and n + 1 are
    // taken.
    ASSERT_EQ(com::InvokeByName(items.Get(), "NewIDs", com::DISPATCH_PROPERTYGET, {Variant(std::int32_t{2})}, &first),
              com::S_OK);
    Variant next;
    // The same property by DISPID 5, for one id, has to continue at n + 2.
    ASSERT_EQ(items->Invoke(5, com::IID_NULL, 0, com::DISPATCH_PROPERTYGET,
                            com::DispParams::InOrder({Variant(std::int32_t{1})}), &next),
              com::S_OK);
    EXPECT_EQ(next.ToInt32(), first.ToInt32() + 2);
    // Three ids were drawn in all, so the stored counter stands at n + 3.
    EXPECT_EQ(Text("select next from uniqueid where uid = 27"), std::to_string(first.ToInt32() + 3));
    // Total has a name and a DISPID but no implementation, and the caller is told so.
    EXPECT_EQ(com::InvokeByName(items.Get(), "Total", com::DISPATCH_PROPERTYGET, {}, &next), DBO_E_UNIMP);
}

TEST_P(GeneratorTest, TheCollectionSelectsByItsParentKeyInOrder) {
    Ptr<gentest::IGenItems> items = Make<gentest::IGenItems>(gentest::GenItems::Info());
    Ptr<gentest::IGenItem> third;
    // The variable holds item 1, of group 7. Its siblings are the whole group with the item
    // itself, so one and two are expected and three is not.
    ASSERT_EQ(items->get_Item(Variant(std::int32_t{1}), third.Put()), com::S_OK);
    Ptr<gentest::IGenItems> siblings;
    ASSERT_EQ(third->get_Siblings(siblings.Put()), com::S_OK);
    Ptr<IIterator> it;
    ASSERT_EQ(siblings->get_NewIterator(it.Put()), com::S_OK);
    ASSERT_EQ(it->Begin(), com::S_OK);
    std::string names;
    std::int32_t eof = 0;
    // A failing get_EOF also ends the loop, which then shows as missing names.
    for (; it->get_EOF(&eof) == com::S_OK && !eof; it->MoveNext()) {
        com::IDispatch* d = nullptr;
        ASSERT_EQ(it->get_Item(&d), com::S_OK);
        Ptr<gentest::IGenItem> row = Ptr<com::IDispatch>::Attach(d).As<gentest::IGenItem>();
        Variant v;
        row->get_Name(&v);
        names += v.ToString() + ";";
    }
    EXPECT_EQ(names, "one;two;");
}

TEST_P(GeneratorTest, HandWrittenDeparturesTakeTheirPlace) {
    Ptr<gentest::IGenNotes> notes = Make<gentest::IGenNotes>(gentest::GenNotes::Info());
    // A text with a quote and format characters is bound, finds its row and injects nothing.
    ASSERT_EQ(notes->SelectBody("it's %s]"), com::S_OK);
    Ptr<IIterator> it;
    ASSERT_EQ(notes->get_NewIterator(it.Put()), com::S_OK);
    // The text has to be set before the walk begins, since it decides which notes the walk covers.
    ASSERT_EQ(it->Begin(), com::S_OK);
    com::IDispatch* d = nullptr;
    ASSERT_EQ(it->get_Item(&d), com::S_OK);
    Ptr<gentest::IGenNote> note = Ptr<com::IDispatch>::Attach(d).As<gentest::IGenNote>();
    std::int32_t uid = 0;
    ASSERT_EQ(note->get_UID(&uid), com::S_OK);
    EXPECT_EQ(uid, 11);
    // Stepping past the last note still succeeds; the end shows in get_EOF. This proves that note
    // 11 was the only match.
    ASSERT_EQ(it->MoveNext(), com::S_OK);
    std::int32_t eof = 0;
    it->get_EOF(&eof);
    EXPECT_NE(eof, 0);

    // The member the family wrote by hand, reached late-bound with its default argument.
    Ptr<gentest::IGenItems> items = Make<gentest::IGenItems>(gentest::GenItems::Info());
    Ptr<gentest::IGenItem> item;
    ASSERT_EQ(items->get_Item(Variant(std::int32_t{3}), item.Put()), com::S_OK);
    Variant r;
    // The name is matched without regard to case. With times left out, the result 3.5 * 2 = 7
    // shows a default of 1.
    ASSERT_EQ(com::InvokeByName(item.Get(), "scale", com::DISPATCH_METHOD, {Variant(2.0)}, &r), com::S_OK);
    EXPECT_DOUBLE_EQ(r.ToDouble(), 7.0);
    // Starts again from the stored 3.5, since Scale does not change the column: 3.5 * 2 * 2 = 14.
    ASSERT_EQ(com::InvokeByName(item.Get(), "Scale", com::DISPATCH_METHOD, {Variant(2.0), Variant(std::int32_t{2})}, &r),
              com::S_OK);
    EXPECT_DOUBLE_EQ(r.ToDouble(), 14.0);
    // Declared as not implemented.
    EXPECT_EQ(com::InvokeByName(item.Get(), "Remote", com::DISPATCH_PROPERTYGET, {Variant("x")}, &r), DBO_E_UNIMP);
    std::int32_t last = 0;
    // A failure in a late-bound call on an item has to reach the engine's last result too.
    engine_->get_LastResult(&last);
    EXPECT_EQ(last, DBO_E_UNIMP);

    // The notes of the item, re-selected on every call.
    Ptr<gentest::IGenNotes> own;
    // Item 3 hands its uid to the notes as their parent key. That is why note 12 is found, while
    // note 10 is not, although it exists.
    ASSERT_EQ(item->get_Notes(own.Put()), com::S_OK);
    Ptr<gentest::IGenNote> other;
    ASSERT_EQ(own->get_Item(Variant(std::int32_t{12}), other.Put()), com::S_OK);
    EXPECT_EQ(own->get_Item(Variant(std::int32_t{10}), other.Put()), DBO_E_NORECORD);  // another item's note
}

TEST_P(GeneratorTest, ASavedNoteKeepsItsNewText) {
    Ptr<gentest::IGenNotes> notes = Make<gentest::IGenNotes>(gentest::GenNotes::Info());
    Ptr<gentest::IGenNote> note;
    // Note 10 has two neighbours; the edit goes through a late-bound property put but is saved
    // with the typed Update.
    ASSERT_EQ(notes->get_Item(Variant(std::int32_t{10}), note.Put()), com::S_OK);
    ASSERT_EQ(note->Edit(), com::S_OK);
    ASSERT_EQ(com::InvokeByName(note.Get(), "Body", com::DISPATCH_PROPERTYPUT, {Variant("changed")}), com::S_OK);
    ASSERT_EQ(note->Update(), com::S_OK);
    EXPECT_EQ(Text("select body from gennote where nid = 10"), "changed");
}

INSTANTIATE_TEST_SUITE_P(Backends, GeneratorTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return std::string(testsupport::BackendName(info.param)); });

// Needs neither a back end nor an engine, so it runs once, outside the parameterised suite.
// Clients may have stored these numbers, so a changed DISPID would break them even where the names
// still match.
TEST(Generator, DispatchIdsFollowTheDeclaredNumbering) {
    // Returns -99 when the name is not published, a value that none of the expected ids uses.
    auto idOf = [](com::IDispatch* d, const char* name) {
        com::DISPID id = -99;
        return d->GetIDsOfNames(name, &id) == com::S_OK ? id : -99;
    };
    Ptr<gentest::IGenItem> item = Unlinked<gentest::GenItem, gentest::IGenItem>();
    EXPECT_EQ(idOf(item.Get(), "Group"), 1);
    EXPECT_EQ(idOf(item.Get(), "STAMP"), 150);  // named in the class's dispids
    EXPECT_EQ(idOf(item.Get(), "UID"), 101);
    EXPECT_EQ(idOf(item.Get(), "ID"), 102);
    EXPECT_EQ(idOf(item.Get(), "Edit"), 104);
    EXPECT_EQ(idOf(item.Get(), "Update"), 105);
    EXPECT_EQ(idOf(item.Get(), "Delete"), 106);
    EXPECT_EQ(idOf(item.Get(), "Siblings"), 200);
    EXPECT_EQ(idOf(item.Get(), "Remote"), 203);
    // The note's members are numbered differently from the item's: UID is 3 here and 101 there, so
    // an id is valid for its own type alone.
    Ptr<gentest::IGenNote> note = Unlinked<gentest::GenNote, gentest::IGenNote>();
    EXPECT_EQ(idOf(note.Get(), "Body"), 1);
    EXPECT_EQ(idOf(note.Get(), "Owner"), 2);
    EXPECT_EQ(idOf(note.Get(), "UID"), 3);
    EXPECT_EQ(idOf(note.Get(), "Update"), 5);
    EXPECT_EQ(idOf(note.Get(), "Delete"), -99);  // not published by its type
    EXPECT_EQ(idOf(note.Get(), "ID"), -99);
    Ptr<gentest::IGenNotes> notes = Unlinked<gentest::GenNotes, gentest::IGenNotes>();
    EXPECT_EQ(idOf(notes.Get(), "SelectBody"), 20);
    // DISPID 0 is COM's default member, which lets a script index the collection directly.
    EXPECT_EQ(idOf(notes.Get(), "Item"), 0);
    EXPECT_EQ(idOf(notes.Get(), "NewIDs"), -99);
    Ptr<gentest::IGenItems> items = Unlinked<gentest::GenItems, gentest::IGenItems>();
    // The same number that the Invoke call in the record test uses.
    EXPECT_EQ(idOf(items.Get(), "NewIDs"), 5);
    EXPECT_EQ(idOf(items.Get(), "Total"), 3);
}

}  // namespace
