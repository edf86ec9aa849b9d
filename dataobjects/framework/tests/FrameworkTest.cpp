/*
 * Exercises the collection, record, iterator and enumerator templates through a small fixture
 * entity, against a real database on each backend. A collection is created as a child of the
 * engine and given a parent key; it then yields single records by key, or an iterator or
 * enumerator that walks the rows of that key. Records read and write fields in memory and reach
 * the database through Edit, Update and Delete, or through an iterator's AddNew and Update. Many
 * tests first store a marker as the engine's last result to see whether a call overwrites it, and
 * compare the module's live object count with a baseline to find leaked references.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/testing/Schema.h"
#include "dataobjects/framework/Dbo.h"
#include "dataobjects/framework/DboIterator.h"
#include "dataobjects/framework/tests/TestEntity.h"
#include "platform/testing/TestDatabases.h"

using namespace tessor;
using com::Counted;
using com::Ptr;
using fwtest::ITestItem;
using fwtest::ITestItems;
using fwtest::TestInsertItems;
using fwtest::TestItem;
using fwtest::TestItems;
using testsupport::Backend;

namespace {

// A multiple of ten, so that each of the groups 0 to 9 gets exactly 100 rows; the enumeration test
// counts on that.
constexpr int kRows = 1000;

// The record a Variant of Next or Item holds.
Ptr<ITestItem> ItemOf(const Variant& v) {
    com::IDispatch* d = VariantDispatch(v);
    return Ptr<com::IDispatch>(d).As<ITestItem>();
}

std::int32_t UidOf(ITestItem* item) {
    // No fixture row has this uid, so a read that fails cannot pass for a match in the caller's
    // comparison.
    std::int32_t uid = -99;
    EXPECT_EQ(item->get_UID(&uid), com::S_OK);
    return uid;
}

// Gives each test a fresh database with 1000 known rows and an engine connected to it. The helpers
// return objects holding a reference of their own, so whatever a test creates goes when its Ptr
// goes out of scope.
class FrameworkTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        std::string error;
        db_ = tessor::testing::FreshSchemaDatabase(GetParam(), "kb_framework", 135, {}, &error);
        ASSERT_TRUE(db_) << error;
        dao::Database& d = db_->Sql();
        d.Execute(fwtest::kCreateFixtureTable);
        std::string insert = "insert into fwitem (uid, grp, name, amount) values ";
        for (int uid = 1; uid <= kRows; ++uid) {
            char row[96];
            // All rows go in as one statement, with a comma before each but the first. Uid 12
            // becomes ",(12,2,'item12',12.5)": the group is the last digit of the uid and the
            // amount is the uid plus a half. Expected values in the tests are worked out from this
            // rule.
            std::snprintf(row, sizeof row, "%s(%d,%d,'item%d',%d.5)", uid > 1 ? "," : "", uid, uid % 10, uid, uid);
            insert += row;
        }
        d.Execute(insert);
        engine_ = Counted<DataEngine>::Create();
        ASSERT_EQ(engine_->put_MainConnectString(db_->ConnectString()), com::S_OK);
        ASSERT_EQ(engine_->put_IDConnectString(db_->ConnectString()), com::S_OK);
        // Taken after the engine exists, so the engine is part of the baseline and a test sees
        // just the objects it adds.
        baseline_ = FrameworkModule()->LiveObjects();
    }
    void TearDown() override {
        // The engine was given this database's connect strings, so it is let go before the
        // database object.
        engine_.Reset();
        db_.reset();
    }
    DataEngine* Engine() { return engine_.Get(); }
    // Opens a connection apart from the engine's, so the tests check what really reached the
    // database and not what an object still holds in memory.
    dao::Database Direct() const { return dao::Database(db_->ConnectString()); }

    // A collection as a parent makes it: linked, parent key given; the
    // caller holds the only reference.
    template <class C = TestItems>
    Ptr<C> Collection(std::int32_t parentKey = -1) {
        // CreateChild fills an empty slot and leaves one reference in it. Passing null as the last
        // argument asks for no second reference, and Attach takes over the slot's one without
        // adding to it. The default parent key of -1 selects every row, while a key of 3 selects
        // the rows of group 3.
        C* slot = nullptr;
        EXPECT_EQ(CreateChild<C>(Engine(), &slot, nullptr), com::S_OK);
        slot->SetParentKey(parentKey);
        return Ptr<C>::Attach(slot);
    }
    Ptr<ITestItem> Item(TestItems* c, std::int32_t uid) {
        Ptr<ITestItem> item;
        // On failure the returned pointer is empty, so callers assert on it before use.
        EXPECT_EQ(c->get_Item(Variant(uid), item.Put()), com::S_OK);
        return item;
    }
    Ptr<IIterator> Iterator(TestItems* c) {
        Ptr<IIterator> it;
        EXPECT_EQ(c->get_NewIterator(it.Put()), com::S_OK);
        return it;
    }
    Ptr<IEnumVARIANT> Enum(TestItems* c) {
        Ptr<com::IUnknown> unk;
        EXPECT_EQ(c->get__NewEnum(unk.Put()), com::S_OK);
        return unk.As<IEnumVARIANT>();
    }

    std::unique_ptr<testsupport::FreshDatabase> db_;
    Ptr<Counted<DataEngine>> engine_;
    // Live objects of the module at the end of SetUp.
    long baseline_ = 0;
};

// Without a table, every move and change answers 0, while eof answers 1 so that a loop waiting for
// the end still stops.
TEST(TableCursor, WithoutATableEveryOperationAnswersNoAndEofYes) {
    TableCursor<fwtest::FixtureRecord> cursor(nullptr);
    EXPECT_EQ(cursor.first(), 0);
    EXPECT_EQ(cursor.last(), 0);
    EXPECT_EQ(cursor.next(), 0);
    EXPECT_EQ(cursor.previous(), 0);
    EXPECT_EQ(cursor.change(), 0);
    EXPECT_EQ(cursor.update(), 0);
    EXPECT_EQ(cursor.insert(), 0);
    EXPECT_EQ(cursor.del(), 0);
    EXPECT_EQ(cursor.eof(), 1);
    EXPECT_EQ(cursor.table(), nullptr);
}

// ---- keys and fields

TEST_P(FrameworkTest, SetKeyTakesIntegersTextsAndWhatConvertsToAnInteger) {
    // Declared ahead of the cases because the ByRef variants point at these two and need them
    // alive while the loop runs.
    Variant digits("123"), word("x1");
    struct Case {
        const char* what;
        Variant key;
        bool result;
        std::int32_t uid;  // after the call (before it: 77)
        bool idSet;
    };
    const Case cases[] = {
        {"I4", Variant(std::int32_t{5}), true, 5, false},
        {"BSTR", Variant("abc"), true, -1, true},
        {"reference to digits", Variant::ByRef(&digits), true, 123, false},
        {"reference to a non-number", Variant::ByRef(&word), false, 77, false},
        {"I2", Variant(std::int16_t{7}), true, 7, false},
        {"EMPTY", Variant(), true, 0, false},
        {"NULL", Variant::Null(), false, 77, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestItem* item = nullptr;
        ASSERT_EQ(CreateChild<TestItem>(Engine(), &item, nullptr), com::S_OK);
        Ptr<TestItem> hold = Ptr<TestItem>::Attach(item);
        // Each case starts from uid 77 under parent 3. A refused key must leave 77 in place, which
        // tells "not changed" apart from "set to 0", the result for an empty variant.
        ASSERT_TRUE(item->SetKey(3, Variant(std::int32_t{77})));
        EXPECT_EQ(item->SetKey(9, c.key), c.result);
        EXPECT_EQ(item->ParentKey(), 9) << "the parent key is taken in every case";
        EXPECT_EQ(item->Uid(), c.uid);
        // A text key goes into the id and sets the uid to -1. A number, or a reference to digits,
        // goes into the uid and leaves the id without a string.
        EXPECT_EQ(item->Id().IsString(), c.idSet);
        if (c.idSet) {
            EXPECT_EQ(item->Id().RawString(), "abc");
        }
        // Setting a key does not read the row; the record still counts as not loaded.
        EXPECT_FALSE(item->Loaded());
    }
}

TEST_P(FrameworkTest, FieldsAreReadAndWrittenOnlyOnALoadedRowAndConvertedToTheirType) {
    Ptr<TestItems> c = Collection();
    TestItem* fresh = nullptr;
    ASSERT_EQ(CreateChild<TestItem>(Engine(), &fresh, nullptr), com::S_OK);
    Ptr<TestItem> holdFresh = Ptr<TestItem>::Attach(fresh);
    // Starts with a value to show that a refused read clears the caller's variant instead of
    // leaving old content in it.
    Variant out("before");
    EXPECT_EQ(fresh->get_Name(&out), DBO_E_NOTSET);
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_EQ(fresh->put_Name(Variant("x")), DBO_E_NOTSET);
    EXPECT_EQ(Engine()->LastResult(), DBO_E_NOTSET);
    std::int32_t uid = 0;
    EXPECT_EQ(fresh->get_UID(&uid), DBO_E_NOTSET);
    EXPECT_EQ(fresh->put_UID(3), DBO_E_NOTSET);

    Ptr<ITestItem> item = Item(c.Get(), 12);
    ASSERT_TRUE(item);
    struct Case {
        const char* what;
        Variant value;
        HRESULT hr;
        VarType type;
    };
    const Case cases[] = {
        {"digits to I4", Variant("12"), com::S_OK, vtLong},
        {"a double to I4", Variant(3.0), com::S_OK, vtLong},
        {"a non-number", Variant("twelve"), DBO_E_BADVALUE, vtEmpty},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The cases run on one record in turn. After "a double to I4" the group holds 3; putting
        // "twelve" then answers DBO_E_BADVALUE and the group reads back empty, so a failed
        // conversion drops the old value too.
        EXPECT_EQ(item->put_Group(k.value), k.hr);
        EXPECT_EQ(Engine()->LastResult(), k.hr);
        Variant v;
        ASSERT_EQ(item->get_Group(&v), com::S_OK);
        EXPECT_EQ(v.Type(), k.type);
    }
    Variant v;
    ASSERT_EQ(item->put_Group(Variant("12")), com::S_OK);
    ASSERT_EQ(item->get_Group(&v), com::S_OK);
    // RawInt32 reads the stored integer without converting, so this passes only if the text "12"
    // was turned into a number when it was put.
    EXPECT_EQ(v.RawInt32(), 12);
}

// ---- the record's write-back

TEST_P(FrameworkTest, EditUpdateDeleteFollowTheirStateTable) {
    Ptr<TestItems> c = Collection();
    dao::Database d = Direct();
    TestItem* fresh = nullptr;
    ASSERT_EQ(CreateChild<TestItem>(Engine(), &fresh, nullptr), com::S_OK);
    Ptr<TestItem> holdFresh = Ptr<TestItem>::Attach(fresh);
    EXPECT_EQ(fresh->Edit(), DBO_E_NOTSET);
    EXPECT_EQ(fresh->Update(), DBO_E_NOTSET);
    EXPECT_EQ(fresh->Delete(), DBO_E_NOTSET);

    Ptr<ITestItem> item = Item(c.Get(), 7);
    ASSERT_TRUE(item);
    // A put changes the object alone. The refused Update below leaves the row at "item7" but keeps
    // "renamed" in the object.
    ASSERT_EQ(item->put_Name(Variant("renamed")), com::S_OK);
    EXPECT_EQ(item->Update(), DBO_E_NOSTATEMENT) << "no Edit before it";
    EXPECT_EQ(d.Scalar("select name from fwitem where uid = 7").ToString(), "item7");

    // Edit, change, Update writes every column, column 0 from the uid.
    ASSERT_EQ(item->Edit(), com::S_OK);
    // Only the amount is put after Edit, yet the name "renamed" from before it is written as well.
    // Edit therefore does not reload the fields, and Update writes whatever the object holds at
    // that moment.
    ASSERT_EQ(item->put_Amount(Variant("8.25")), com::S_OK);
    ASSERT_EQ(item->Update(), com::S_OK);
    EXPECT_EQ(d.Scalar("select name from fwitem where uid = 7").ToString(), "renamed");
    EXPECT_DOUBLE_EQ(d.Scalar("select amount from fwitem where uid = 7").ToDouble(), 8.25);
    EXPECT_EQ(item->Update(), DBO_E_NOSTATEMENT) << "the cursor went with the update";

    // A failed update (the uid of another row) keeps the values for a retry.
    ASSERT_EQ(item->Edit(), com::S_OK);
    ASSERT_EQ(item->put_Name(Variant("retried")), com::S_OK);
    // Edit ran while the uid was 7, so the cursor is on row 7 and Update tries to change its uid
    // to 8, which row 8 already has.
    ASSERT_EQ(item->put_UID(8), com::S_OK);
    EXPECT_EQ(item->Update(), DBO_E_NOTUPDATED);
    EXPECT_EQ(d.Scalar("select name from fwitem where uid = 8").ToString(), "item8");
    ASSERT_EQ(item->put_UID(7), com::S_OK);
    // The retry needs the uid put back and a new Edit, but no second put of the name: "retried" is
    // still in the object and is what gets written.
    ASSERT_EQ(item->Edit(), com::S_OK);
    ASSERT_EQ(item->Update(), com::S_OK);
    EXPECT_EQ(d.Scalar("select name from fwitem where uid = 7").ToString(), "retried");

    // A row that is not there.
    ASSERT_EQ(item->put_UID(99999), com::S_OK);
    EXPECT_EQ(item->Edit(), DBO_E_NOTSET);
    // The answer differs from DBO_E_NOSTATEMENT, which Update gives when no cursor is open. An
    // Edit that finds no row thus still leaves a cursor behind.
    EXPECT_EQ(item->Update(), DBO_E_NOTUPDATED) << "written to a cursor that started no change";
    // Edit and Delete look for the row by the uid the object holds now, so it must be 7 again
    // before the Delete.
    ASSERT_EQ(item->put_UID(7), com::S_OK);

    // Delete removes the row; the object keeps its values.
    ASSERT_EQ(item->Delete(), com::S_OK);
    EXPECT_EQ(d.Scalar("select count(*) from fwitem where uid = 7").ToInt32(), 0);
    Variant name;
    ASSERT_EQ(item->get_Name(&name), com::S_OK);
    EXPECT_EQ(name.ToString(), "retried");
    EXPECT_EQ(item->Update(), DBO_E_NOTUPDATED);

    Ptr<ITestItem> gone;
    // Three kinds of bad key get three answers: a number with no row gives DBO_E_NORECORD, a text
    // gives DBO_E_FAIL because this entity has no text key, and an array gives DBO_E_BADVALUE
    // because it is no key at all.
    EXPECT_EQ(c->get_Item(Variant(std::int32_t{7}), gone.Put()), DBO_E_NORECORD);
    EXPECT_FALSE(gone);
    EXPECT_EQ(c->get_Item(Variant("seven"), gone.Put()), DBO_E_FAIL) << "keyed by uid only";
    Variant list(SafeArray::Create1D(vtVariant, 0, 1));
    EXPECT_EQ(c->get_Item(list, gone.Put()), DBO_E_BADVALUE);
}

// ---- children and the live count

TEST_P(FrameworkTest, ALazyChildIsTheSameObjectTwiceAndTheLiveCountReturnsToZero) {
    {
        TestItems* slot = nullptr;
        com::IDispatch* a = nullptr;
        com::IDispatch* b = nullptr;
        ASSERT_EQ(CreateChild<TestItems>(Engine(), &slot, &a), com::S_OK);
        // The slot is already filled, so this call makes nothing new and hands out one more
        // reference to the same object.
        ASSERT_EQ(CreateChild<TestItems>(Engine(), &slot, &b), com::S_OK);
        Ptr<com::IDispatch> pa = Ptr<com::IDispatch>::Attach(a), pb = Ptr<com::IDispatch>::Attach(b);
        // Compared as IUnknown because COM promises a stable pointer per object for that interface
        // only.
        EXPECT_EQ(pa.As<com::IUnknown>().Get(), pb.As<com::IUnknown>().Get());
        EXPECT_EQ(FrameworkModule()->LiveObjects(), baseline_ + 1);
        pa.Reset();
        pb.Reset();
        EXPECT_EQ(FrameworkModule()->LiveObjects(), baseline_ + 1) << "the slot keeps it";

        // Items, iterators and enumerated records count too.
        Ptr<ITestItem> item = Item(slot, 3);
        Ptr<IIterator> it = Iterator(slot);
        ASSERT_EQ(it->Begin(0), com::S_OK);
        Ptr<IEnumVARIANT> e = Enum(slot);
        std::vector<Variant> got(5);
        std::uint32_t n = 0;
        ASSERT_EQ(e->Next(5, got.data(), &n), com::S_OK);
        // A lower bound: the five records from Next and the collection alone make baseline plus 6,
        // and the item, iterator and enumerator come on top.
        EXPECT_GT(FrameworkModule()->LiveObjects(), baseline_ + 5);
        // The slot is a raw pointer with its own reference, which no Ptr gives back, so it has to
        // be released by hand. The other objects follow at the closing brace.
        ReleaseSlot(slot);
    }
    EXPECT_EQ(FrameworkModule()->LiveObjects(), baseline_);
    engine_.Reset();
    // With the engine gone the count is zero, so the whole baseline came from the engine.
    EXPECT_EQ(FrameworkModule()->LiveObjects(), 0);
}

TEST_P(FrameworkTest, ARecordsLazyChildIsBoundToTheRowItHeldWhenFirstAskedFor) {
    Ptr<TestItems> c = Collection();
    Ptr<IIterator> it = Iterator(c.Get());
    Ptr<com::IDispatch> d;
    // The iterator hands out its current item even before Begin. The object exists but holds no
    // row, which is the state needed to ask for a child too early.
    ASSERT_EQ(it->get_Item(d.Put()), com::S_OK);
    Ptr<ITestItem> current = d.As<ITestItem>();
    // Already includes the iterator and its current record, which matters for the last count of
    // this test.
    const long before = FrameworkModule()->LiveObjects();
    Ptr<com::IDispatch> none;
    EXPECT_EQ(current->get_Siblings(none.Put()), DBO_E_NOTSET) << "no row yet";
    EXPECT_FALSE(none);
    EXPECT_EQ(FrameworkModule()->LiveObjects(), before) << "nothing was made";

    ASSERT_EQ(it->Begin(0), com::S_OK);
    ASSERT_EQ(it->MoveNext(), com::S_OK);  // uid 2, group 2
    Ptr<com::IDispatch> a, b;
    ASSERT_EQ(current->get_Siblings(a.Put()), com::S_OK);
    // The iterator loads uid 3 into the same record object, so "current" now shows another row
    // while its child slot is already filled.
    ASSERT_EQ(it->MoveNext(), com::S_OK);  // uid 3, group 3
    ASSERT_EQ(current->get_Siblings(b.Put()), com::S_OK);
    EXPECT_EQ(a.As<com::IUnknown>().Get(), b.As<com::IUnknown>().Get()) << "one child, made once";
    Ptr<IIterator> inGroup;
    ASSERT_EQ(b.As<ITestItems>()->get_NewIterator(inGroup.Put()), com::S_OK);
    ASSERT_EQ(inGroup->Begin(0), com::S_OK);
    Ptr<com::IDispatch> first;
    ASSERT_EQ(inGroup->get_Item(first.Put()), com::S_OK);
    // Group 2 starts with uid 2 and group 3 with uid 3, so the first uid of the walk tells which
    // row the child was bound to.
    EXPECT_EQ(UidOf(first.As<ITestItem>().Get()), 2) << "still bound to the row it was first asked on";
    // The references to the child and the objects made from it go first, so that the record's slot
    // is the only thing left that can keep the child alive.
    a.Reset();
    b.Reset();
    inGroup.Reset();
    first.Reset();
    EXPECT_EQ(FrameworkModule()->LiveObjects(), before + 1) << "the record's slot keeps it";
    current.Reset();
    d.Reset();
    it.Reset();
    // From "before" plus 1, the child, its record and the iterator go, which makes "before" minus
    // 2. All three pointers must be reset, since each of them keeps the record alive.
    EXPECT_EQ(FrameworkModule()->LiveObjects(), before - 2) << "it goes with its record";
}

TEST_P(FrameworkTest, AnObjectMadeByItsClassObjectHasNoLinkAndAnswersNotSet) {
    // A class object makes instances without an engine. Each data call must then answer
    // DBO_E_NOTSET by itself instead of following a missing link.
    auto itemsFactory = Counted<com::ClassFactoryImpl<TestItems>>::Create(nullptr);
    Ptr<ITestItems> items;
    ASSERT_EQ(itemsFactory->CreateInstance(nullptr, ITestItems::kIid, items.PutVoid()), com::S_OK);
    // Sets a known value. The same value at the end shows that none of the DBO_E_NOTSET answers
    // was stored in the engine.
    Engine()->StoreLastResult(com::S_OK);
    Ptr<ITestItem> item;
    EXPECT_EQ(items->get_Item(Variant(std::int32_t{1}), item.Put()), DBO_E_NOTSET);
    Ptr<IIterator> it;
    EXPECT_EQ(items->get_NewIterator(it.Put()), DBO_E_NOTSET);
    Ptr<com::IUnknown> e;
    EXPECT_EQ(items->get__NewEnum(e.Put()), DBO_E_NOTSET);
    std::int32_t n = 0;
    EXPECT_EQ(items->get_Count(&n), DBO_E_NOTSET);
    EXPECT_EQ(items->get_NewIDs(1, &n), DBO_E_NOTSET);

    auto itemFactory = Counted<com::ClassFactoryImpl<TestItem>>::Create(nullptr);
    ASSERT_EQ(itemFactory->CreateInstance(nullptr, ITestItem::kIid, item.PutVoid()), com::S_OK);
    Variant v;
    EXPECT_EQ(item->get_Name(&v), DBO_E_NOTSET);
    EXPECT_EQ(item->put_Name(Variant("x")), DBO_E_NOTSET);
    EXPECT_EQ(item->get_UID(&n), DBO_E_NOTSET);
    EXPECT_EQ(item->put_UID(1), DBO_E_NOTSET);
    EXPECT_EQ(item->Edit(), DBO_E_NOTSET);
    EXPECT_EQ(item->Update(), DBO_E_NOTSET);
    EXPECT_EQ(item->Delete(), DBO_E_NOTSET);
    EXPECT_EQ(Engine()->LastResult(), com::S_OK) << "no engine was reached";
    // The dispatch side still answers.
    com::DISPID id = 0;
    // The member is called "Amount" elsewhere; looking it up in lower case shows that names match
    // without regard to case.
    EXPECT_EQ(item.As<com::IDispatch>()->GetIDsOfNames("amount", &id), com::S_OK);
}

// ---- iterators and enumerators over the fixture rows

TEST_P(FrameworkTest, AnIteratorWalksEveryRowInOrder) {
    Ptr<TestItems> c = Collection();
    Ptr<IIterator> it = Iterator(c.Get());
    std::int32_t eof = 0;
    EXPECT_EQ(it->get_EOF(&eof), DBO_E_NOSTATEMENT) << "before Begin";
    EXPECT_EQ(it->MoveNext(), DBO_E_NOSTATEMENT);
    EXPECT_EQ(it->End(), DBO_E_NOSTATEMENT);
    ASSERT_EQ(it->Begin(0), com::S_OK);
    // An open iterator refuses a second Begin until End is called.
    EXPECT_EQ(it->Begin(0), DBO_E_NOEND);
    Ptr<com::IDispatch> first;
    // Kept for the whole walk, to compare with what get_Item returns at each row: MoveNext reloads
    // this one object, so a caller who keeps it sees the values change.
    ASSERT_EQ(it->get_Item(first.Put()), com::S_OK);
    std::int32_t count = 0, last = 0;
    for (;;) {
        ASSERT_EQ(it->get_EOF(&eof), com::S_OK);
        if (eof) break;
        Ptr<com::IDispatch> d;
        ASSERT_EQ(it->get_Item(d.Put()), com::S_OK);
        EXPECT_EQ(d.Get(), first.Get()) << "one current item";
        const std::int32_t uid = UidOf(d.As<ITestItem>().Get());
        // The rows come in ascending uid order. Starting from 0 lets the first row, uid 1, pass
        // the same check.
        EXPECT_GT(uid, last);
        last = uid;
        ++count;
        ASSERT_EQ(it->MoveNext(), com::S_OK);
    }
    EXPECT_EQ(count, kRows);
    // True is -1 here, the COM convention, so callers should test for nonzero and not for 1.
    EXPECT_EQ(eof, -1);
    Variant v;
    EXPECT_EQ(first.As<ITestItem>()->get_Name(&v), DBO_E_NOTSET) << "past the end the item holds no row";
    ASSERT_EQ(it->MoveFirst(), com::S_OK);
    // The item that held no row past the end is filled again by MoveFirst, without a new get_Item.
    EXPECT_EQ(UidOf(first.As<ITestItem>().Get()), 1);
    ASSERT_EQ(it->End(), com::S_OK);
    EXPECT_EQ(it->get_EOF(&eof), DBO_E_NOSTATEMENT);

    // Read-only iterators refuse changes themselves.
    ASSERT_EQ(it->Begin(2), com::S_OK);
    EXPECT_EQ(it->Edit(), DBO_E_READONLY);
    EXPECT_EQ(it->Delete(), DBO_E_READONLY);
    EXPECT_EQ(it->AddNew(), DBO_E_READONLY);
}

TEST_P(FrameworkTest, NextSkipResetAndCloneShareTheEnumeration) {
    Ptr<TestItems> c = Collection(3);  // uid % 10 == 3: 100 rows
    Ptr<IEnumVARIANT> e = Enum(c.Get());
    ASSERT_TRUE(e);
    // Group 3 holds uids 3, 13, up to 993. Skipping 98 rows leaves 3 + 98 * 10 = 983 and then 993,
    // so a request for three comes up one short.
    EXPECT_EQ(e->Skip(98), com::S_OK);
    std::vector<Variant> got(3, Variant("untouched"));
    std::uint32_t n = 99;
    EXPECT_EQ(e->Next(3, got.data(), &n), com::S_FALSE);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(UidOf(ItemOf(got[0]).Get()), 983);
    EXPECT_EQ(UidOf(ItemOf(got[1]).Get()), 993);
    // The element that got no row is cleared, so a caller does not take its old content for a
    // result.
    EXPECT_TRUE(got[2].IsEmpty());
    EXPECT_NE(ItemOf(got[0]).Get(), ItemOf(got[1]).Get()) << "each element its own record";
    n = 99;
    // The call that finds no rows at all reports 0 and leaves the array alone, unlike the short
    // call before it. It also ends the enumeration, so the next call begins from the top.
    EXPECT_EQ(e->Next(3, got.data(), &n), com::S_FALSE);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(ItemOf(got[0]).Get() != nullptr, true) << "the array is not touched at the end";
    n = 99;
    ASSERT_EQ(e->Next(1, got.data(), &n), com::S_OK);
    EXPECT_EQ(UidOf(ItemOf(got[0]).Get()), 3) << "starts again from the first row";

    // Fewer than 200 rows remain, so Skip answers S_FALSE just as a short Next does.
    EXPECT_EQ(e->Skip(200), com::S_FALSE);
    ASSERT_EQ(e->Reset(), com::S_OK);
    // Passes uids 3, 13, 23 and 33, which puts this enumerator on 43. The clone does not take over
    // that position.
    ASSERT_EQ(e->Skip(4), com::S_OK);
    Ptr<IEnumVARIANT> clone;
    ASSERT_EQ(e->Clone(clone.Put()), com::S_OK);
    ASSERT_EQ(clone->Next(1, got.data(), &n), com::S_OK);
    EXPECT_EQ(UidOf(ItemOf(got[0]).Get()), 3) << "a clone starts at the first row";
    ASSERT_EQ(e->Next(1, got.data(), &n), com::S_OK);
    EXPECT_EQ(UidOf(ItemOf(got[0]).Get()), 43);
    EXPECT_EQ(e->Next(0, got.data(), &n), com::S_OK);
    EXPECT_EQ(n, 0u);

    // Begin, then Next hands out the current row and moves the shared cursor.
    Ptr<IIterator> it = clone.As<IIterator>();
    ASSERT_TRUE(it);
    // Puts the enumeration back to a state in which Begin is accepted.
    ASSERT_EQ(e->Reset(), com::S_OK);
    Ptr<IIterator> walker = e.As<IIterator>();
    ASSERT_EQ(walker->Begin(0), com::S_OK);
    ASSERT_EQ(e->Next(1, got.data(), &n), com::S_OK);
    EXPECT_EQ(UidOf(ItemOf(got[0]).Get()), 3);
    Ptr<com::IDispatch> current;
    ASSERT_EQ(walker->get_Item(current.Put()), com::S_OK);
    // Begin loaded uid 3 into the current item. Next then gave out uid 3 as a separate record and
    // moved the cursor on, so the current item lags behind the cursor until the next move.
    EXPECT_EQ(UidOf(current.As<ITestItem>().Get()), 3) << "Next does not load the current item";
    ASSERT_EQ(walker->MoveFirst(), com::S_OK);
}

TEST_P(FrameworkTest, NextAfterAFailedLoadAnswersTheFailureAndHandsOutNoElement) {
    fwtest::FailingItems* slot = nullptr;
    ASSERT_EQ(CreateChild<fwtest::FailingItems>(Engine(), &slot, nullptr), com::S_OK);
    Ptr<fwtest::FailingItems> c = Ptr<fwtest::FailingItems>::Attach(slot);
    Ptr<com::IUnknown> unk;
    ASSERT_EQ(c->get__NewEnum(unk.Put()), com::S_OK);
    Ptr<IEnumVARIANT> e = unk.As<IEnumVARIANT>();
    std::vector<Variant> got(6);
    std::uint32_t n = 99;
    // Taken with the collection and the enumerator already alive, so any difference after the call
    // would be records that were not released.
    const long before = FrameworkModule()->LiveObjects();
    // The first four rows load and the fifth fails. The call is all or nothing: the four good
    // records are released, the count is 0 and the error is returned in place of S_FALSE.
    EXPECT_EQ(e->Next(6, got.data(), &n), DBO_E_NOTUPDATED);
    EXPECT_EQ(n, 0u);
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(got[static_cast<std::size_t>(i)].IsEmpty()) << i;
    EXPECT_EQ(FrameworkModule()->LiveObjects(), before) << "every record of the call went";
    // The iterator's own walk answers the failed load at that row.
    Ptr<IIterator> it;
    ASSERT_EQ(c->get_NewIterator(it.Put()), com::S_OK);
    ASSERT_EQ(it->Begin(0), com::S_OK);
    // Begin loads row 1 and these three moves load rows 2 to 4, so the next move is the one that
    // meets the failing row.
    for (int i = 1; i < 4; ++i) ASSERT_EQ(it->MoveNext(), com::S_OK);
    EXPECT_EQ(it->MoveNext(), DBO_E_NOTUPDATED);
    EXPECT_EQ(Engine()->LastResult(), DBO_E_NOTUPDATED);
    // The cursor had already moved to the fifth row when its load failed, so this call goes on to
    // the sixth and a walk can step past a bad row.
    EXPECT_EQ(it->MoveNext(), com::S_OK) << "the cursor stayed where it moved";
}

TEST_P(FrameworkTest, CountIdsAndAddNewWithoutAnInsertCursor) {
    Ptr<TestItems> c = Collection();
    // A marker that get_Count would not produce itself, so any store by the call would show.
    Engine()->StoreLastResult(DBO_S_NORECORD);
    std::int32_t n = 42;
    EXPECT_EQ(c->get_Count(&n), DBO_E_UNIMP);
    // The caller's variable is left as it was, so it must not be read as a count after this
    // answer.
    EXPECT_EQ(n, 42);
    EXPECT_EQ(Engine()->LastResult(), DBO_S_NORECORD) << "get_Count stores nothing";

    std::int32_t first = 0;
    ASSERT_EQ(c->get_NewIDs(1, &first), com::S_OK);
    // New ids begin at 10000, well above the fixture's uids of 1 to 1000, so they cannot collide
    // with those rows.
    EXPECT_EQ(first, 10000);
    ASSERT_EQ(c->get_NewIDs(1, &first), com::S_OK);
    EXPECT_EQ(first, 10001) << "one id was reserved";
    Variant viaDispatch;
    ASSERT_EQ(com::InvokeByName(c.As<com::IDispatch>().Get(), "NewIDs", com::DISPATCH_PROPERTYGET, {},
                                &viaDispatch),
              com::S_OK);
    EXPECT_EQ(viaDispatch.ToInt32(), 10002) << "the count defaults to 1";
    EXPECT_EQ(c->get_NewIDs(0, &first), DBO_E_FAIL);
    // A request for no ids fails and sets the result to -1, so an earlier id cannot be used by
    // mistake.
    EXPECT_EQ(first, -1);

    Ptr<IIterator> it = Iterator(c.Get());
    // Stored again because the NewIDs calls in between may have replaced the marker.
    Engine()->StoreLastResult(DBO_S_NORECORD);
    EXPECT_EQ(it->AddNew(), DBO_E_FAIL);
    EXPECT_EQ(Engine()->LastResult(), DBO_S_NORECORD) << "the missing insert cursor is not stored";
    std::int32_t eof = 0;
    EXPECT_EQ(it->get_EOF(&eof), DBO_E_NOSTATEMENT) << "it stays closed";
}

TEST_P(FrameworkTest, TheIteratorOutlivesADroppedCollection) {
    Ptr<IIterator> it;
    {
        Ptr<TestItems> c = Collection(5);
        // The iterator is the only thing kept from this block. It must hold by itself all it needs
        // to open the walk later, including the parent key 5.
        it = Iterator(c.Get());
    }
    ASSERT_EQ(it->Begin(0), com::S_OK);
    Ptr<com::IDispatch> d;
    ASSERT_EQ(it->get_Item(d.Put()), com::S_OK);
    EXPECT_EQ(UidOf(d.As<ITestItem>().Get()), 5);
    ASSERT_EQ(it->MoveNext(), com::S_OK);
    // The record fetched before the move now shows uid 15, the second row of group 5, so the key
    // survived the collection.
    EXPECT_EQ(UidOf(d.As<ITestItem>().Get()), 15);
}

TEST_P(FrameworkTest, ARowAddedThroughAddNewAndUpdateReadsBack) {
    Ptr<TestInsertItems> c = Collection<TestInsertItems>();
    std::int32_t uid = 0;
    ASSERT_EQ(c->get_NewIDs(1, &uid), com::S_OK);
    Ptr<IIterator> it = Iterator(c.Get());
    // Has to come before the puts: it makes the current item writable although no row was read. On
    // a record without a row they would answer DBO_E_NOTSET.
    ASSERT_EQ(it->AddNew(), com::S_OK);
    Ptr<com::IDispatch> d;
    ASSERT_EQ(it->get_Item(d.Put()), com::S_OK);
    Ptr<ITestItem> item = d.As<ITestItem>();
    ASSERT_EQ(item->put_UID(uid), com::S_OK);
    ASSERT_EQ(item->put_Group(Variant("4")), com::S_OK);
    ASSERT_EQ(item->put_Name(Variant("added")), com::S_OK);
    ASSERT_EQ(item->put_Amount(Variant(2.25)), com::S_OK);
    Engine()->StoreLastResult(DBO_S_NORECORD);
    // The insert is finished through the iterator, not through the record, which only collects the
    // values.
    ASSERT_EQ(it->Update(), com::S_OK);
    EXPECT_EQ(Engine()->LastResult(), DBO_S_NORECORD) << "Update's result is not stored";
    ASSERT_EQ(it->End(), com::S_OK);

    // Fetched by key as a new object, so the values compared come from the database and not from
    // the item that was filled above.
    Ptr<ITestItem> back = Item(c.Get(), uid);
    ASSERT_TRUE(back);
    Variant v;
    ASSERT_EQ(back->get_Name(&v), com::S_OK);
    EXPECT_EQ(v.ToString(), "added");
    ASSERT_EQ(back->get_Group(&v), com::S_OK);
    EXPECT_EQ(v.ToInt32(), 4);
    ASSERT_EQ(back->get_Amount(&v), com::S_OK);
    EXPECT_DOUBLE_EQ(v.ToDouble(), 2.25);
    EXPECT_EQ(Direct().Scalar("select count(*) from fwitem").ToInt32(), kRows + 1);
}

TEST_P(FrameworkTest, ADispatchClientWalksTheCollectionByName) {
    Ptr<TestItems> c = Collection(1);
    Variant it;
    ASSERT_EQ(com::InvokeByName(c.As<com::IDispatch>().Get(), "NewIterator", com::DISPATCH_PROPERTYGET, {}, &it),
              com::S_OK);
    // A raw pointer to the object inside the variant, so "it" must stay alive as long as walker is
    // used.
    com::IDispatch* walker = VariantDispatch(it);
    ASSERT_TRUE(walker);
    // Begin is called without its argument here, so the mode has to have a default for late-bound
    // clients.
    ASSERT_EQ(com::InvokeByName(walker, "Begin", com::DISPATCH_METHOD, {}), com::S_OK);
    Variant item, amount;
    ASSERT_EQ(com::InvokeByName(walker, "Item", com::DISPATCH_PROPERTYGET, {}, &item), com::S_OK);
    ASSERT_EQ(com::InvokeByName(VariantDispatch(item), "Amount", com::DISPATCH_PROPERTYGET, {}, &amount), com::S_OK);
    // The first row of group 1 is uid 1, whose amount is 1 plus a half.
    EXPECT_DOUBLE_EQ(amount.ToDouble(), 1.5);
    Variant one;
    ASSERT_EQ(com::InvokeByName(c.As<com::IDispatch>().Get(), "Item", com::DISPATCH_PROPERTYGET,
                                {Variant(std::int32_t{21})}, &one),
              com::S_OK);
    Variant uid;
    ASSERT_EQ(com::InvokeByName(VariantDispatch(one), "UID", com::DISPATCH_PROPERTYGET, {}, &uid), com::S_OK);
    EXPECT_EQ(uid.ToInt32(), 21);
}

// The template members answer the numbers the generated record interfaces
// give them, by name and by number.
TEST_P(FrameworkTest, TheTemplateMembersAnswerTheRecordInterfacesNumbers) {
    Ptr<TestItems> c = Collection(1);
    Variant one;
    ASSERT_EQ(com::InvokeByName(c.As<com::IDispatch>().Get(), "Item", com::DISPATCH_PROPERTYGET,
                                {Variant(std::int32_t{21})}, &one),
              com::S_OK);
    com::IDispatch* item = VariantDispatch(one);
    ASSERT_TRUE(item);
    const struct {
        const char* name;
        com::DISPID id;
    } kNumbers[] = {{"UID", 101}, {"Edit", 104}, {"Update", 105}, {"Delete", 106}};
    for (const auto& n : kNumbers) {
        // Reset for each name to a number no member has, so a failed lookup cannot pass with the
        // value left from the one before.
        com::DISPID id = -99;
        EXPECT_EQ(item->GetIDsOfNames(n.name, &id), com::S_OK) << n.name;
        EXPECT_EQ(id, n.id) << n.name;
    }
    Variant uid;
    // Calls the member by its number alone, with no name lookup first, as a client compiled
    // against the record interface would.
    ASSERT_EQ(item->Invoke(101, com::IID_NULL, 0, com::DISPATCH_PROPERTYGET, com::DispParams::InOrder({}), &uid),
              com::S_OK);
    EXPECT_EQ(uid.ToInt32(), 21);
}

// Each TEST_P above runs once per backend, and the backend's name ends the test name. GoogleTest
// needs these names to be unique and made of letters, digits or underscores. The TableCursor test
// needs no database and runs once.
INSTANTIATE_TEST_SUITE_P(Backends, FrameworkTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return std::string(testsupport::BackendName(info.param)); });

}  // namespace
