// Entity attributes on both back ends: values by index and typed by their
// definitions, saving, walking by attribute, and the definitions of each
// database.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/testing/Schema.h"
#include "dataobjects/entities/Attributes.gen.h"
#include "dataobjects/entities/tests/WalkItems.h"
#include "platform/testing/StoredRows.h"
#include "platform/testing/TestDatabases.h"

using namespace tessor;
using com::Counted;
using com::Ptr;
using testsupport::Backend;

namespace {

// Rows with eid -1 and group 0 define an attribute: minid -2 holds its type name and minid -1 its
// description. Rows with eid 100 hold values, with majid as the attribute and minid as the value's
// index. Attribute 7 has indexes 0 and 2 but no 1, which makes a gap. The last namespace resembles
// the one before it closely enough to be caught if the quote became a single-character wildcard
// and the percent sign stayed one.
const char* const kRows =
    "insert into entityattribute (namespace, eid, groupnum, majid, minid, value) values "
    "('Meter', -1, 0, 1, -2, 'Boolean'), ('Meter', -1, 0, 1, -1, 'Has a modem'), "
    "('Meter', -1, 0, 2, -2, 'integer'), ('Meter', -1, 0, 3, -2, 'Double'), ('Meter', -1, 0, 4, -2, 'Date'), "
    "('Meter', -1, 0, 5, -2, 'Colour'), ('Meter', -1, 0, 6, -1, 'no type row'), "
    "('Meter', 100, 1, 1, 0, 'YES'), ('Meter', 100, 1, 1, 1, 'no'), ('Meter', 100, 1, 2, 0, '42abc'), "
    "('Meter', 100, 1, 3, 0, '2.5'), ('Meter', 100, 1, 4, 0, '3/15/2005 13:30:00'), "
    "('Meter', 100, 1, 5, 0, 'red'), ('Meter', 100, 1, 7, 0, 'a'), ('Meter', 100, 1, 7, 2, 'c'), "
    "('Meter', 100, 1, 8, 0, 'p'), ('Meter', 100, 1, 8, 1, 'q'), "
    "('it''s 100%', 100, 1, 1, 0, 'x'), ('it_s 100x', 100, 1, 1, 0, 'y')";

class AttributesTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        std::string error;
        // A fresh database per test lets tests delete and rewrite rows freely.
        db_ = tessor::testing::FreshSchemaDatabase(GetParam(), "kb_entities_attrs", 135, {}, &error);
        ASSERT_TRUE(db_) << error;
        db_->Sql().Execute(kRows);
        engine_ = Counted<DataEngine>::Create();
        ASSERT_EQ(engine_->put_MainConnectString(db_->ConnectString()), com::S_OK);
    }
    // The engine is released before the database it is connected to.
    void TearDown() override {
        engine_.Reset();
        db_.reset();
    }
    // A key part left as an empty Variant doesn't narrow the selection. Attach takes over the
    // reference that the engine handed out, so it is released exactly once.
    Ptr<IEntityAttributes> Select(const Variant& ns, const Variant& eid = {}, const Variant& group = {},
                                  const Variant& attr = {}) {
        com::IDispatch* d = nullptr;
        EXPECT_EQ(engine_->get_EntityAttributes(ns, eid, group, attr, &d), com::S_OK);
        return Ptr<com::IDispatch>::Attach(d).As<IEntityAttributes>();
    }
    // Selects without any restriction and lets the four key parts alone find the attribute. It
    // uses EXPECT because gtest's ASSERT macros need a function that returns void.
    Ptr<IEntityAttribute> Whole(const char* ns, std::int32_t eid, std::int32_t group, std::int32_t attr) {
        Ptr<IEntityAttribute> a;
        EXPECT_EQ(Select(Variant())->get_ItemByWholeKey(Variant(ns), Variant(eid), Variant(group), Variant(attr),
                                                         a.Put()),
                  com::S_OK)
            << ns << " " << attr;
        return a;
    }
    // Joins the slots from 0 up to the count, each followed by a semicolon, with "null" for an
    // empty one. Attribute 7 gives "a;null;c;". Values are converted by their definition first, so
    // a stored 'YES' can show as "True".
    static std::string Values(IEntityAttribute* a) {
        Variant count;
        a->get_Count(&count);
        std::string out;
        for (std::int32_t i = 0; i < count.ToInt32(); ++i) {
            Variant v;
            a->get_Value(i, &v);
            out += (v.IsNull() ? std::string("null") : v.ToString()) + ";";
        }
        return out;
    }
    // Reads the table with plain SQL instead of through the engine, so it shows what was really
    // stored. Gaps don't appear here, because they have no row. The condition is inserted as it
    // stands and must be valid SQL.
    std::string Rows(const std::string& where) {
        dao::Database& d = db_->Sql();
        dao::Recordset r = d.OpenRecordset("select minid, value from entityattribute where " + where + " order by minid");
        std::string out;
        for (; !r.IsEOF(); r.MoveNext()) out += r.Field(0).ToString() + "=" + r.Field(1).ToString() + ";";
        return out;
    }

    std::unique_ptr<testsupport::FreshDatabase> db_;
    Ptr<Counted<DataEngine>> engine_;
};

TEST_P(AttributesTest, AnAttributeHoldsItsValuesByIndexWithGaps) {
    Ptr<IEntityAttribute> a = Whole("Meter", 100, 1, 7);
    EXPECT_EQ(Values(a.Get()), "a;null;c;");
    Variant v;
    // The highest index present is 2, so the count is 3 and index 3 is already outside.
    EXPECT_EQ(a->get_Value(3, &v), DBO_E_BADVALUE);
    EXPECT_EQ(a->get_Value(-1, &v), DBO_E_BADVALUE);
    // A text at 5 widens the attribute; a number empties its slot.
    ASSERT_EQ(a->put_Value(5, Variant("f")), com::S_OK);
    ASSERT_EQ(a->put_Value(0, Variant(std::int32_t{1})), com::S_OK);
    // Putting past the end widens the attribute, but a negative index is refused.
    EXPECT_EQ(a->put_Value(-1, Variant("x")), DBO_E_BADVALUE);
    ASSERT_EQ(a->Edit(), com::S_OK);
    ASSERT_EQ(a->Update(), com::S_OK);
    // Slot 0 was emptied, so its row is gone, and the gaps at 1, 3 and 4 get no rows. Read back,
    // the count is 6, from the highest index 5.
    EXPECT_EQ(Rows("namespace = 'Meter' and eid = 100 and majid = 7"), "2=c;5=f;");
    EXPECT_EQ(Values(Whole("Meter", 100, 1, 7).Get()), "null;null;c;null;null;f;");
}

TEST_P(AttributesTest, ValuesAreTypedByTheirDefinition) {
    struct Case {
        std::int32_t attr, index;
        VarType type;
        const char* text;
        std::int32_t definedType;
        const char* description;
    };
    // A defined type of -1 means that no usable type is defined, and the value then stays text.
    // The stored '42abc' reads as 42, and the type name 'integer' is accepted in lower case.
    // Attributes without a description row give an empty description.
    const Case cases[] = {
        {1, 0, vtBoolean, "True", 1, "Has a modem"},  // "YES" in any case
        {1, 1, vtBoolean, "False", 1, "Has a modem"},
        {2, 0, vtLong, "42", 2, ""},
        {3, 0, vtDouble, "2.5", 3, ""},
        {5, 0, vtString, "red", -1, ""},  // a type name that is none
        {7, 0, vtString, "a", -1, ""},    // no definition
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attr);
        Ptr<IEntityAttribute> a = Whole("Meter", 100, 1, c.attr);
        Variant v, type, description;
        ASSERT_EQ(a->get_Value(c.index, &v), com::S_OK);
        EXPECT_EQ(v.Type(), c.type);
        EXPECT_EQ(v.ToString(), c.text);
        a->get_Type(&type);
        a->get_Description(&description);
        EXPECT_EQ(type.ToInt32(), c.definedType);
        EXPECT_EQ(description.ToString(), c.description);
    }
    Variant date;
    ASSERT_EQ(Whole("Meter", 100, 1, 4)->get_Value(0, &date), com::S_OK);
    EXPECT_EQ(date.Type(), vtDate);
    TK_TIMESTAMP_STRUCT ts{};
    // Half a second is added because a time held as a fraction of a day can fall just below the
    // exact minute. Cutting off the rest could then give 13:29 instead of 13:30.
    tk_date_to_timestamp(date.ToDate() + 0.5 / 86400, &ts);
    EXPECT_EQ((std::vector<int>{ts.year, ts.month, ts.day, ts.hour, ts.minute}),
              (std::vector<int>{2005, 3, 15, 13, 30}));
}

TEST_P(AttributesTest, ANamespaceWithAQuoteAndAPercentIsAValue) {
    const std::string seen = entitytest::WalkItems<IEntityAttribute>(
        Select(Variant("it's 100%")).Get(), [](IEntityAttribute* a) { return Values(a); });
    // Values gives "x;" for the single attribute found, and the walk adds the second semicolon. A
    // "y" here would mean that the similar namespace had matched too.
    EXPECT_EQ(seen, "x;;");
    EXPECT_EQ(Values(Whole("it's 100%", 100, 1, 1).Get()), "x;");
}

TEST_P(AttributesTest, AWalkMovesByAttributeAndTheLastIsItsFirstRow) {
    Ptr<IEntityAttributes> c = Select(Variant("Meter"), Variant(std::int32_t{100}), Variant(std::int32_t{1}));
    Ptr<IIterator> it;
    ASSERT_EQ(c->get_NewIterator(it.Put()), com::S_OK);
    ASSERT_EQ(it->Begin(), com::S_OK);
    // Shows the iterator's position as the attribute id and its values, such as "7:a;null;c;", or
    // "(none)" when there is no current item.
    const auto current = [&]() {
        com::IDispatch* d = nullptr;
        if (it->get_Item(&d) != com::S_OK) return std::string("(none)");
        Ptr<IEntityAttribute> a = Ptr<com::IDispatch>::Attach(d).As<IEntityAttribute>();
        Variant attr;
        a->get_AttrID(&attr);
        return attr.ToString() + ":" + Values(a.Get());
    };
    std::string walk;
    std::int32_t eof = 0;
    for (; it->get_EOF(&eof) == com::S_OK && !eof; it->MoveNext()) walk += current() + " ";
    // Eleven value rows give six steps, since all rows of one attribute form one item. Attribute 6
    // is missing because it has only a description and no value for this entity.
    EXPECT_EQ(walk, "1:True;False; 2:42; 3:2.5; 4:3/15/2005 1:30:00 PM; 5:red; 7:a;null;c; 8:p;q; ");
    // The attribute before the last has several rows.
    ASSERT_EQ(it->MoveLast(), com::S_OK);
    // Attribute 8 has rows 0 and 1. Seeing both values shows that MoveLast goes back to the
    // attribute's first row instead of staying on the table's last one.
    EXPECT_EQ(current(), "8:p;q;");
    ASSERT_EQ(it->MovePrevious(), com::S_OK);
    // Stepping back must pass row 2 of attribute 7 and stop on its row 0, otherwise "a" would be
    // lost.
    EXPECT_EQ(current(), "7:a;null;c;");
    ASSERT_EQ(it->MovePrevious(), com::S_OK);
    EXPECT_EQ(current(), "5:red;");
}

TEST_P(AttributesTest, SingleAttributesAreReachedByTheirWholeKeyOnly) {
    Ptr<IEntityAttributes> c = Select(Variant("Meter"));
    Ptr<IEntityAttribute> a;
    // Attribute number 1 exists in this namespace, but a number alone doesn't identify an
    // attribute, so the call fails.
    EXPECT_EQ(c->get_Item(Variant(std::int32_t{1}), a.Put()), DBO_E_FAIL);
    // An empty part widens a selection, but here it is a bad value, because all four parts are
    // required. A complete key without rows gives DBO_E_NORECORD instead.
    EXPECT_EQ(c->get_ItemByWholeKey(Variant("Meter"), Variant(), Variant(std::int32_t{1}), Variant(std::int32_t{1}),
                                    a.Put()),
              DBO_E_BADVALUE);
    EXPECT_EQ(c->get_ItemByWholeKey(Variant("Meter"), Variant(std::int32_t{100}), Variant(std::int32_t{1}),
                                    Variant(std::int32_t{99}), a.Put()),
              DBO_E_NORECORD);
    EXPECT_FALSE(a);
    // Delete removes every row of the attribute.
    Ptr<IEntityAttribute> eight = Whole("Meter", 100, 1, 8);
    ASSERT_EQ(eight->Delete(), com::S_OK);
    EXPECT_EQ(Rows("majid = 8"), "");
    // The neighbouring attribute of the same entity and group keeps both rows, so the delete was
    // limited to the whole key.
    EXPECT_EQ(Rows("majid = 7 and eid = 100"), "0=a;2=c;");
}

// A NULL value is an empty slot: it reads as Null (not "" or 0), counts only
// below a present value, and a save that did not touch it leaves its row as
// the table held it. Only a value put there replaces it.
TEST_P(AttributesTest, ANullValueIsAnEmptySlotThatASaveLeavesAsStored) {
    db_->Sql().Execute("insert into entityattribute (namespace, eid, groupnum, majid, minid, value) values "
                       "('Meter', 100, 2, 2, 0, NULL), ('Meter', 100, 2, 2, 1, '7'), ('Meter', 100, 2, 2, 2, NULL), "
                       "('Meter', 100, 2, 3, 0, NULL), ('Meter', 100, 2, 3, 1, '2.5'), "
                       "('Meter', 100, 2, 5, 0, NULL)");
    const std::string all = "select * from entityattribute order by namespace, eid, groupnum, majid, minid";
    // A snapshot of the whole table, ordered by the full key so that two readings can be compared
    // directly.
    const std::vector<std::string> before = testsupport::StoredRows(*db_, GetParam(), all);
    struct Case {
        std::int32_t attr;
        const char* values;
        HRESULT saved;
    };
    const Case cases[] = {
        {2, "null;7;", com::S_OK},       // Integer: no 0 for the NULL, the NULL after the last value not counted
        {3, "null;2.5;", com::S_OK},     // Double
        {5, "", DBO_E_NOTSET},           // NULL alone: no value to save
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attr);
        Ptr<IEntityAttribute> a = Whole("Meter", 100, 2, c.attr);
        EXPECT_EQ(Values(a.Get()), c.values);
        // Nothing was put before this save, so it must leave the rows alone. That holds for the
        // successful saves and for the refused one.
        ASSERT_EQ(a->Edit(), com::S_OK);
        EXPECT_EQ(a->Update(), c.saved);
    }
    // The engine's single value of a NULL row is no text either: nothing to write back.
    const Variant meter("Meter"), eid(std::int32_t{100}), group(std::int32_t{2}), attr(std::int32_t{2});
    Variant single;
    EXPECT_EQ(engine_->get_EntityAttribute(meter, eid, group, attr, Variant(std::int32_t{0}), &single), DBO_E_FAIL);
    EXPECT_TRUE(single.IsEmpty());
    // The failed read left the variant empty, and writing that back is refused. A caller that
    // copies a value out and in again therefore can't turn a NULL into an empty text.
    EXPECT_EQ(engine_->put_EntityAttribute(meter, eid, group, attr, Variant(std::int32_t{0}), single), DBO_E_FAIL);
    // Covers the three saves and the refused write at once, across every row of the table.
    EXPECT_EQ(testsupport::StoredRows(*db_, GetParam(), all), before);

    // An edit writes the slots it changed; the NULL rows nobody touched stay.
    Ptr<IEntityAttribute> a = Whole("Meter", 100, 2, 2);
    // Index 2 is a NULL after the last value, so it isn't part of the count of 2, yet its row must
    // survive this save.
    ASSERT_EQ(a->put_Value(1, Variant("8")), com::S_OK);
    ASSERT_EQ(a->Edit(), com::S_OK);
    ASSERT_EQ(a->Update(), com::S_OK);
    const bool pg = GetParam() == Backend::Postgres;
    const std::string rows =
        "select minid, value from entityattribute where groupnum = 2 and majid = 2 order by minid";
    // The two back ends print rows differently: Postgres shows a NULL as nothing between the
    // separators, SQLite as the word null.
    const std::vector<std::string> kept =
        pg ? std::vector<std::string>{"(0,)", "(1,8)", "(2,)"} : std::vector<std::string>{"0|null|", "1|'8'|", "2|null|"};
    EXPECT_EQ(testsupport::StoredRows(*db_, GetParam(), rows), kept);
    // Putting a text into a NULL slot fills it; putting anything else empties it, and its row goes.
    ASSERT_EQ(a->put_Value(0, Variant("")), com::S_OK);
    // Slot 2 was NULL already, but putting Null counts as touching it. Its row is deleted, whereas
    // the previous save kept it.
    ASSERT_EQ(a->put_Value(2, Variant::Null()), com::S_OK);
    // The same object is saved a second time, with a new Edit before the Update.
    ASSERT_EQ(a->Edit(), com::S_OK);
    ASSERT_EQ(a->Update(), com::S_OK);
    const std::vector<std::string> edited =
        pg ? std::vector<std::string>{"(0,\"\")", "(1,8)"} : std::vector<std::string>{"0|''|", "1|'8'|"};
    EXPECT_EQ(testsupport::StoredRows(*db_, GetParam(), rows), edited);
}

// The first value would fit by itself. Finding the old "p" afterwards shows that the failure of
// the second value also undid the first.
TEST_P(AttributesTest, AFailedSaveLeavesTheOldRows) {
    Ptr<IEntityAttribute> a = Whole("Meter", 100, 1, 8);
    ASSERT_EQ(a->put_Value(0, Variant("new")), com::S_OK);
    // The second value does not fit the column on a server that checks it;
    // SQLite keeps any length, so the row is made unwritable there instead.
    ASSERT_EQ(a->put_Value(1, Variant(std::string(300, 'z'))), com::S_OK);
    // The trigger refuses texts longer than 255 characters, so the 300 characters put at index 1
    // make the insert fail during the save.
    if (GetParam() == Backend::Sqlite)
        dao::Database(db_->ConnectString())
            .Execute("create trigger refuse before insert on entityattribute when length(new.value) > 255 "
                     "begin select raise(abort, 'too long'); end");
    ASSERT_EQ(a->Edit(), com::S_OK);
    EXPECT_EQ(a->Update(), DBO_E_NOTUPDATED);
    EXPECT_EQ(Rows("majid = 8"), "0=p;1=q;") << "deleted and inserted in one transaction";
}

// Both databases hold 'YES' for the same key, but one defines the attribute as Boolean and the
// other as Text. Definitions shared between engines would give one of them the wrong type.
TEST_P(AttributesTest, EachDatabaseHasItsOwnDefinitions) {
    testsupport::FreshDatabase other(GetParam(), "kb_entities_attrs2");
    std::string error;
    ASSERT_TRUE(tessor::testing::CreateSchema(other.ConnectString(), 135, {}, &error)) << error;
    dao::Database(other.ConnectString())
        .Execute("insert into entityattribute (namespace, eid, groupnum, majid, minid, value) values "
                 "('Meter', -1, 0, 1, -2, 'Text'), ('Meter', 100, 1, 1, 0, 'YES')");
    Ptr<Counted<DataEngine>> second = Counted<DataEngine>::Create();
    ASSERT_EQ(second->put_MainConnectString(other.ConnectString()), com::S_OK);
    Variant mine, theirs;
    // The first database is read before the second, so a definition remembered from it would show
    // up as a Boolean in the second result.
    ASSERT_EQ(Whole("Meter", 100, 1, 1)->get_Value(0, &mine), com::S_OK);
    com::IDispatch* d = nullptr;
    ASSERT_EQ(second->get_EntityAttributes(Variant(), Variant(), Variant(), Variant(), &d), com::S_OK);
    Ptr<IEntityAttributes> c = Ptr<com::IDispatch>::Attach(d).As<IEntityAttributes>();
    Ptr<IEntityAttribute> a;
    ASSERT_EQ(c->get_ItemByWholeKey(Variant("Meter"), Variant(std::int32_t{100}), Variant(std::int32_t{1}),
                                    Variant(std::int32_t{1}), a.Put()),
              com::S_OK);
    ASSERT_EQ(a->get_Value(0, &theirs), com::S_OK);
    EXPECT_EQ(mine.Type(), vtBoolean);
    EXPECT_EQ(theirs.Type(), vtString);
    EXPECT_EQ(theirs.ToString(), "YES");
    // The second engine is let go while its database still exists. The collection and the
    // attribute are declared after that database, so they are destroyed before it as well.
    second.Reset();
}

// Runs each test once per back end and uses the back end's name as the suffix of the test name.
INSTANTIATE_TEST_SUITE_P(Backends, AttributesTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return std::string(testsupport::BackendName(info.param)); });

}  // namespace
