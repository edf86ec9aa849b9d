// Tests that run over every generated class, the test family's and the
// module's alike, so each class a family adds joins them by itself:
//  - made by its class object (no engine), every member of its interface
//    answers DBO_E_NOTSET through the dispatch side;
//  - on SQLite and PostgreSQL, a collection finds a row of its table (parent
//    key 1, every column filled), its record reads every property and saves
//    a text property, as far as the class's schema lets the test go.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dataobjects/core/DataEngine.h"
#include "dataobjects/entities/GenSupport.h"
#include "dataobjects/entities/tests/GenFixture.h"
#include "platform/testing/TestDatabases.h"

namespace tessor::gen {
// Checks the generated classes through their ClassInfo alone, so none of them is named here.
// WithoutAnEngine makes an object of each class through its factory and calls its members by
// number. EveryCollection links a collection to an engine, inserts a row built from the table's
// column list, lets the collection find it, and reads and changes the record through IDispatch.
// The class's genericTest value sets how far that goes: above 0 the collection is opened, from 2
// on it also gets the row. The class lists are read when googletest registers the tests, before a
// fixture exists.
std::span<const ClassInfo* const> TestEntityClasses();
}

using namespace tessor;
using com::Ptr;
using testsupport::Backend;

namespace {

// The begin and the end come from separate calls. For the test family's list this works because
// the function returns a span, and both calls have to view the same array.
std::vector<const gen::ClassInfo*> AllClasses() {
    std::vector<const gen::ClassInfo*> all(gen::TestEntityClasses().begin(), gen::TestEntityClasses().end());
    all.insert(all.end(), gen::EntityClasses().begin(), gen::EntityClasses().end());
    return all;
}

// A collection whose genericTest is 0 is left out of the back-end test only; WithoutAnEngine still
// covers it.
std::vector<const gen::ClassInfo*> Collections() {
    std::vector<const gen::ClassInfo*> out;
    for (const gen::ClassInfo* c : AllClasses())
        if (c->isCollection && c->genericTest > 0) out.push_back(c);
    return out;
}

// A record class and its collection class carry the same collection name, which is the only link
// used here. The first match wins, with the test family's classes searched first, and null means
// that the collection has no record class. The pointer outlives the temporary vector because the
// vector holds only pointers.
const gen::ClassInfo* RecordOf(const gen::ClassInfo& collection) {
    for (const gen::ClassInfo* c : AllClasses())
        if (!c->isCollection && std::string(c->collection) == collection.collection) return c;
    return nullptr;
}

// The vector is built from a count, so the call carries that many empty Variants and no real
// value. That is enough for gets and methods, and for any call expected to fail before it looks at
// its arguments.
com::HRESULT Call(com::IDispatch* d, com::DISPID id, std::uint16_t flags, int args, Variant* result = nullptr) {
    return d->Invoke(id, com::IID_NULL, 0, flags, com::DispParams::InOrder(std::vector<Variant>(args)), result);
}

class WithoutAnEngine : public ::testing::TestWithParam<const gen::ClassInfo*> {};

TEST_P(WithoutAnEngine, EveryMemberAnswersNotSet) {
    const gen::ClassInfo& info = *GetParam();
    Ptr<com::IClassFactory> factory = info.factory(nullptr);
    Ptr<com::IDispatch> object;
    ASSERT_EQ(factory->CreateInstance(nullptr, com::IDispatch::kIid, object.PutVoid()), com::S_OK);
    // Besides IDispatch, the object must answer for the interface its class declares.
    Ptr<com::IUnknown> dual;
    EXPECT_EQ(object->QueryInterface(info.iid, dual.PutVoid()), com::S_OK);
    for (size_t i = 0; i < info.memberCount; ++i) {
        const gen::MemberInfo& m = info.members[i];
        SCOPED_TRACE(m.name);
        com::DISPID id = -99;
        ASSERT_EQ(object->GetIDsOfNames(m.name, &id), com::S_OK);
        ASSERT_EQ(id, m.id);
        // Each kind gets an argument count the member accepts, the least for a get or a method and
        // the most for a put. A wrong count could bring an error about the arguments and hide the
        // answer tested for.
        const struct {
            std::uint16_t kind;
            int args;
        } calls[] = {{com::DISPATCH_PROPERTYGET, m.minArgs},
                     {com::DISPATCH_PROPERTYPUT, m.maxArgs},
                     {com::DISPATCH_METHOD, m.minArgs}};
        for (const auto& c : calls) {
            // The flags are a bit set, so one member may be called as both a get and a put. A kind
            // it lacks is skipped, since that call would not answer DBO_E_NOTSET.
            if (!(m.flags & c.kind)) continue;
            EXPECT_EQ(Call(object.Get(), id, c.kind, c.args), DBO_E_NOTSET) << "kind " << c.kind;
        }
    }
    // A collection also answers to members it has from its template, which its own member list
    // does not hold, so these are looked up by name below.
    if (!info.isCollection) return;
    struct Template {
        const char* name;
        int args;
    };
    for (const Template t : {Template{"Item", 1}, Template{"_NewEnum", 0}, Template{"Count", 0},
                             Template{"NewIterator", 0}, Template{"NewIDs", 1}}) {
        SCOPED_TRACE(t.name);
        com::DISPID id = -99;
        if (object->GetIDsOfNames(t.name, &id) != com::S_OK) continue;  // not published
        Variant result;
        EXPECT_EQ(Call(object.Get(), id, com::DISPATCH_PROPERTYGET, t.args, &result), DBO_E_NOTSET);
    }
}

// The class name becomes part of the test's name, so it has to be unique across both lists.
INSTANTIATE_TEST_SUITE_P(Classes, WithoutAnEngine, ::testing::ValuesIn(AllClasses()),
                         [](const auto& info) { return std::string(info.param->name); });

// ---- on both back ends

// A value of the column's type: integers 1, so that keys and parent keys meet.
Variant ValueFor(ColumnType type) {
    switch (type) {
    case ColumnType::Long:
    case ColumnType::ULong:
    case ColumnType::Short:
    case ColumnType::Tiny:
    case ColumnType::UTiny: return Variant(std::int32_t{1});
    case ColumnType::Double: return Variant(1.5);
    case ColumnType::Date:
    case ColumnType::Timestamp: return Variant::Date(43831.0);  // 2020-01-01
    case ColumnType::Text1: return Variant("x");
    case ColumnType::Text:
    case ColumnType::Memo: return Variant("text");
    case ColumnType::Binary255: return Variant::Null();
    }
    // Reached only by a value outside the listed types.
    return Variant::Null();
}

using BackendClass = std::tuple<Backend, const gen::ClassInfo*>;

class EveryCollection : public ::testing::TestWithParam<BackendClass> {
protected:
    void SetUp() override {
        db_ = std::make_unique<gentest::FixtureDatabase>(std::get<0>(GetParam()), "kb_entities_every");
    }
    void TearDown() override { db_.reset(); }
    // Every column of the class's table (a member's column number indexes
    // this list), whether this database declares it, and the table's name.
    std::vector<ColumnDecl> Columns(const gen::ClassInfo& info, std::string* table, std::vector<bool>* declared) {
        SL_CONNECT* connection = db_->Engine()->Session().GetConnection(0);
        EXPECT_NE(connection, nullptr);
        // The table record is made just to read its column list and is gone on return, so the
        // declarations are copied out. A class that gives none leaves the list and the table name
        // empty.
        std::unique_ptr<TableRecord> record = info.makeTable(connection);
        std::vector<ColumnDecl> out;
        table->clear();
        declared->clear();
        if (!record) return out;
        for (const ColumnDecl& c : record->Class().columns) {
            // An undeclared column stays in the list and is only marked, because members refer to
            // columns by position. If column 2 were left out, a member with column 3 would get the
            // declaration of column 4.
            out.push_back(c);
            declared->push_back(RecordClass::Declares(c, record->Class().byVersion ? record->Version() : -1));
        }
        *table = record->Class().table ? record->Class().table : "";
        return out;
    }

    std::unique_ptr<gentest::FixtureDatabase> db_;
};

TEST_P(EveryCollection, FindsReadsAndSavesARow) {
    const gen::ClassInfo& info = *std::get<1>(GetParam());
    const gen::ClassInfo* record = RecordOf(info);
    ASSERT_NE(record, nullptr);
    std::string table;
    std::vector<bool> declared;
    const std::vector<ColumnDecl> columns = Columns(info, &table, &declared);
    const bool row = info.genericTest >= 2;
    if (row) {
        ASSERT_FALSE(table.empty()) << "a class over a select or the dictionary's tables cannot take the row test";
        std::string names, marks;
        std::vector<Variant> values;
        for (size_t i = 0; i < columns.size(); ++i) {
            if (!declared[i]) continue;
            const ColumnDecl& c = columns[i];
            // Names and marks grow together with the values, one of each per declared column:
            // columns a and b give "a, b" and "?, ?", bound in that order.
            names += (names.empty() ? "" : ", ") + std::string(c.name);
            marks += marks.empty() ? "?" : ", ?";
            values.push_back(ValueFor(c.type));
        }
        db_->Sql().Execute("insert into " + table + " (" + names + ") values (" + marks + ")", values);
    }

    com::IDispatch* made = nullptr;
    ASSERT_EQ(info.create(db_->Engine(), &made), com::S_OK);
    Ptr<com::IDispatch> collection = Ptr<com::IDispatch>::Attach(made);
    // The key is set before the iterator is made, and it equals the 1 that ValueFor put in every
    // integer column, so the walk meets the inserted row.
    info.setParentKey(collection.Get(), 1);
    Variant v;
    ASSERT_EQ(com::InvokeByName(collection.Get(), "NewIterator", com::DISPATCH_PROPERTYGET, {}, &v), com::S_OK);
    // The variant keeps its own reference, so the pointer is constructed from it and not attached,
    // as attaching would take that reference over.
    Ptr<IIterator> it = Ptr<com::IDispatch>(VariantDispatch(v)).As<IIterator>();
    ASSERT_TRUE(it);
    const com::HRESULT begun = it->Begin();
    if (!row) {
        // With no row inserted, this shows only that the collection's query runs: finding rows or
        // finding none both pass, and any other code fails.
        EXPECT_TRUE(begun == com::S_OK || begun == DBO_E_NORECORD || begun == DBO_S_NORECORD) << begun;
        return;
    }
    ASSERT_EQ(begun, com::S_OK);
    // Starts as 1 so that a getter that succeeds without writing its result fails the check below.
    std::int32_t eof = 1;
    ASSERT_EQ(it->get_EOF(&eof), com::S_OK);
    ASSERT_EQ(eof, 0) << "the row is found";
    com::IDispatch* itemDispatch = nullptr;
    ASSERT_EQ(it->get_Item(&itemDispatch), com::S_OK);
    Ptr<com::IDispatch> item = Ptr<com::IDispatch>::Attach(itemDispatch);
    // The walk ends before the item is used, so the record must keep its values and stay editable
    // without its iterator.
    ASSERT_EQ(it->End(), com::S_OK);

    // Every column property reads; the first text one is saved.
    const gen::MemberInfo* saved = nullptr;
    for (size_t i = 0; i < record->memberCount; ++i) {
        const gen::MemberInfo& m = record->members[i];
        // A column this database's version does not have is neither read nor written.
        if (m.column < 0 || static_cast<size_t>(m.column) >= columns.size() || !declared[static_cast<size_t>(m.column)])
            continue;
        SCOPED_TRACE(m.name);
        Variant value;
        EXPECT_EQ(Call(item.Get(), m.id, com::DISPATCH_PROPERTYGET, 0, &value), com::S_OK);
        const ColumnType type = columns[static_cast<size_t>(m.column)].type;
        // Keeps the first text property that has a put, passing over column 0. Text1 does not
        // qualify: ValueFor gives such a column one letter, and the text saved below has five.
        if (!saved && m.column > 0 && (type == ColumnType::Text || type == ColumnType::Memo) &&
            (m.flags & com::DISPATCH_PROPERTYPUT))
            saved = &m;
    }
    // A record without such a property has passed by reading alone, and so has one that lacks Edit
    // or Update.
    if (!saved) return;
    com::DISPID edit = -1, update = -1;
    if (item->GetIDsOfNames("Edit", &edit) != com::S_OK || item->GetIDsOfNames("Update", &update) != com::S_OK) return;
    ASSERT_EQ(Call(item.Get(), edit, com::DISPATCH_METHOD, 0), com::S_OK);
    // Invoked directly because Call would send an empty value in place of the text.
    ASSERT_EQ(item->Invoke(saved->id, com::IID_NULL, 0, com::DISPATCH_PROPERTYPUT,
                           com::DispParams::InOrder({Variant("saved")}), nullptr),
              com::S_OK);
    ASSERT_EQ(Call(item.Get(), update, com::DISPATCH_METHOD, 0), com::S_OK);
    const std::string column = columns[static_cast<size_t>(saved->column)].name;
    // The query has no condition, so it relies on the inserted row being the one that Text reads.
    EXPECT_EQ(db_->Text("select " + column + " from " + table), "saved");
}

INSTANTIATE_TEST_SUITE_P(Classes, EveryCollection,
                         ::testing::Combine(::testing::Values(Backend::Sqlite, Backend::Postgres),
                                            ::testing::ValuesIn(Collections())),
                         [](const auto& info) {
                             // The class name alone would occur once for each back end, and
                             // googletest needs the names to differ.
                             return std::string(std::get<1>(info.param)->name) + "_" +
                                    testsupport::BackendName(std::get<0>(info.param));
                         });

}  // namespace
