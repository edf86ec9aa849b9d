// Every column of every generated class that takes a row, on SQLite and
// PostgreSQL, on databases at each version where a column comes or goes and at
// the newest: two rows with a distinct value in every column read back through
// every property bound to a column (a property reading a neighbouring column of
// the same type shows); each property edited on the second row, then Update,
// lands in its own column of that row only. A column the database does not have
// reads Empty (ProfileType's and SystemUser's read Null) and an edit of it stores nothing;
// so does one the table has while the database's version has it not (a table
// ahead of its version): its stored value stays as it was. Accounts and
// customers, whose rows the generic row test does not make, are tried too:
// their newer columns come from the record schema like every other class's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/testing/Schema.h"
#include "dataobjects/entities/GenSupport.h"
#include "platform/sql/Dialect.h"
#include "platform/testing/TestDatabases.h"

using namespace tessor;
using com::Ptr;
using testsupport::Backend;

namespace {

// Above every version that adds or drops a column.
constexpr std::int32_t kNewest = 200;
// The row values: the two stored rows, and the edits of the second.
constexpr int kEdited = 3;

// Properties that do not stand for their table column as the others do.
struct Departure {
    const char* record;
    const char* property;  // null: every property of the class
    bool read;             // it reads its column
    bool edit;             // an edit of it is stored
};
const Departure kDepartures[] = {
    {"EntityAttribute", "Count", false, false},  // the number of the attribute's values
    {"Tax", "Maxcap", false, false},             // kept on the object only
    {"ServiceType", "ServiceTypeId", true, false},  // read, never written
    // An identity: after it is edited the object no longer finds its row.
    {"DataCut", "DataCutID", true, false},
    {"SystemUser", "EntityID", true, false},
    // The customer the test lists the account under.
    {"Account", "CID", true, false},
};

// Collections tried although the generic row test does not make their rows.
const char* const kAlsoTried[] = {"Accounts", "Customers"};

bool Tried(const gen::ClassInfo& c) {
    if (!c.isCollection) return false;
    if (c.genericTest >= 2) return true;
    return std::any_of(std::begin(kAlsoTried), std::end(kAlsoTried),
                       [&](const char* name) { return std::string(name) == c.name; });
}

const Departure* DepartureOf(const char* record, const char* property) {
    for (const Departure& d : kDepartures)
        if (std::string(d.record) == record && (!d.property || std::string(d.property) == property)) return &d;
    return nullptr;
}

const RecordClass* TableClassOf(const gen::ClassInfo& info) {
    std::string name = info.table ? info.table : "";
    const size_t colons = name.rfind("::");
    if (colons != std::string::npos) name = name.substr(colons + 2);
    return FindRecordClass(name);
}

const gen::ClassInfo* EntityRecordOf(const gen::ClassInfo& collection) {
    for (const gen::ClassInfo* c : gen::EntityClasses())
        if (!c->isCollection && std::string(c->collection) == collection.collection) return c;
    return nullptr;
}

struct Case {
    Backend backend;
    const gen::ClassInfo* collection;
    std::int32_t version;
    bool newerColumns;  // the tables also hold the columns of later versions
};

// Whether a column comes with a version later than `version`.
bool Newer(const ColumnDecl& c, std::int32_t version) { return c.aboveVersion >= version; }

// The versions a class is tried at: each column's first and the one below,
// the first without a dropped column and the one below, and the newest.
std::set<std::int32_t> VersionsOf(const RecordClass& cls) {
    std::set<std::int32_t> out{kNewest};
    for (const ColumnDecl& c : cls.columns) {
        if (c.aboveVersion >= 0) out.insert({c.aboveVersion, c.aboveVersion + 1});
        if (c.belowVersion > 0) out.insert({c.belowVersion - 1, c.belowVersion});
    }
    return out;
}

std::vector<Case> Cases() {
    std::vector<Case> out;
    for (Backend backend : {Backend::Sqlite, Backend::Postgres})
        for (const gen::ClassInfo* c : gen::EntityClasses()) {
            if (!Tried(*c)) continue;
            const RecordClass* cls = TableClassOf(*c);
            if (!cls || !cls->table) continue;
            // A class none of whose properties reads a column has nothing to check here.
            const gen::ClassInfo* record = EntityRecordOf(*c);
            if (!record || std::none_of(record->members, record->members + record->memberCount,
                                        [&](const gen::MemberInfo& m) {
                                            return m.column >= 0 && static_cast<size_t>(m.column) < cls->columns.size();
                                        }))
                continue;
            for (std::int32_t version : VersionsOf(*cls)) {
                out.push_back({backend, c, version, false});
                if (std::any_of(cls->columns.begin(), cls->columns.end(),
                                [&](const ColumnDecl& col) { return Newer(col, version); }))
                    out.push_back({backend, c, version, true});
            }
        }
    return out;
}

// Row `row`'s value of column `index`: distinct over the columns of a type and over the rows.
Variant ValueOf(const ColumnDecl& c, size_t index, int row) {
    const int i = static_cast<int>(index);
    switch (c.type) {
    case ColumnType::Long:
    case ColumnType::ULong: return Variant(std::int32_t{row * 1000 + i + 1});
    case ColumnType::Short: return Variant(std::int32_t{row * 1000 + i + 1});
    case ColumnType::Tiny:
    case ColumnType::UTiny: return Variant(std::int32_t{row * 32 + i % 32});  // a signed byte holds them
    case ColumnType::Double: return Variant((row == kEdited ? -1 : 1) * (row * 1000 + i + 0.25));  // edits below zero
    case ColumnType::Date: return Variant::Date(40000.0 + row * 100 + i);
    case ColumnType::Timestamp: return Variant::Date(40000.0 + row * 100 + i + 0.5);
    case ColumnType::Text1: return Variant(std::string(1, static_cast<char>((row == 1 ? 'A' : row == 2 ? 'a' : '0') + i % 10)));
    case ColumnType::Text:
    case ColumnType::Memo: {
        std::string text = "r";
        text += std::to_string(row);
        text += 'c';
        text += std::to_string(i);
        return Variant(text);
    }
    case ColumnType::Binary255: return Variant::Null();
    }
    return Variant::Null();
}

std::string Shown(const Variant& v) { return v.IsEmpty() ? "empty" : v.IsNull() ? "null" : v.ToString(); }

// The same value, whatever type the driver or the property hands it in.
bool Same(const Variant& expected, const Variant& actual) {
    if (expected.IsNull() || actual.IsNull() || actual.IsEmpty()) return expected.IsNull() == actual.IsNull() &&
                                                                          expected.IsEmpty() == actual.IsEmpty();
    if (expected.Type() == vtDate) {
        if (!actual.IsDate() && !actual.IsNumeric()) return false;
        const double a = actual.Type() == vtString && !actual.IsNumeric() ? actual.ToDate() : actual.ToDouble();
        return std::fabs(a - expected.RawDouble()) < 1e-6;
    }
    if (expected.Type() == vtString) {
        std::string a = actual.ToString();
        while (!a.empty() && a.back() == ' ') a.pop_back();
        return a == expected.RawString();
    }
    return actual.IsNumeric() && std::fabs(actual.ToDouble() - expected.ToDouble()) < 1e-9;
}

// A database per back end and version, kept for the cases of one run.
struct Database {
    std::unique_ptr<testsupport::FreshDatabase> db;
    Ptr<com::Counted<DataEngine>> engine;
};

class EveryColumn : public ::testing::TestWithParam<Case> {
public:
    static void TearDownTestSuite() { databases_.clear(); }

protected:
    void SetUp() override {
        const Case& c = GetParam();
        collection_ = c.collection;
        record_ = EntityRecordOf(*collection_);
        ASSERT_NE(record_, nullptr);
        cls_ = TableClassOf(*collection_);
        Database& d = databases_[{c.backend, c.version, c.newerColumns}];
        if (!d.db) {
            std::string error;
            tessor::testing::SchemaOptions options;
            options.newerColumns = c.newerColumns;
            d.db = tessor::testing::FreshSchemaDatabase(
                c.backend, "kb_every_column_" + std::to_string(c.version) + (c.newerColumns ? "_newer" : ""), c.version,
                options, &error);
            ASSERT_TRUE(d.db) << error;
            d.engine = com::Counted<DataEngine>::Create();
            ASSERT_EQ(d.engine->put_MainConnectString(d.db->ConnectString()), com::S_OK);
            ASSERT_EQ(d.engine->put_IDConnectString(d.db->ConnectString()), com::S_OK);
        }
        db_ = &d;
        const sql::Dialect dialect = c.backend == Backend::Postgres ? sql::Dialect::Postgres : sql::Dialect::Sqlite;
        for (size_t i = 0; i < cls_->columns.size(); ++i) {
            const ColumnDecl& col = cls_->columns[i];
            const bool declared = RecordClass::Declares(col, c.version);
            if (!declared && !(c.newerColumns && Newer(col, c.version))) continue;
            std::string name = col.name;
            const size_t dot = name.rfind('.');
            if (dot != std::string::npos) name = name.substr(dot + 1);
            if (declared) present_.push_back(i);
            stored_.push_back(i);
            names_.push_back(sql::QuoteName(name, dialect));
        }
        // The database's one kept connection: each PostgreSQL connection costs
        // the server a process start.
        dao::Database& sql = db_->db->Sql();
        sql.Execute(std::string("delete from ") + cls_->table);
        for (int row : {1, 2}) {
            std::string names, marks;
            std::vector<Variant> values;
            for (size_t k = 0; k < stored_.size(); ++k) {
                names += (names.empty() ? "" : ", ") + names_[k];
                marks += marks.empty() ? "?" : ", ?";
                values.push_back(ValueOf(cls_->columns[stored_[k]], stored_[k], row));
            }
            sql.Execute(std::string("insert into ") + cls_->table + " (" + names + ") values (" + marks + ")", values);
        }
    }
    void TearDown() override {
        if (db_) db_->db->Sql().Execute(std::string("delete from ") + cls_->table);
    }

    // Walks the collection's rows (all of them, or those of the first parent
    // key that finds any when it lists nothing without one), handing each
    // item to `visit` while the iterator stands on it, until `visit` answers
    // true; that item is handed back. `listed` counts the items visited.
    using Visit = std::function<bool(com::IDispatch*)>;
    Ptr<com::IDispatch> Walk(const Visit& visit, size_t* listed) {
        *listed = 0;
        Ptr<com::IDispatch> stop = WalkUnder(parent_, visit, listed);
        for (size_t k = 0; parent_ == -1 && *listed == 0 && k < present_.size(); ++k) {
            const ColumnDecl& c = cls_->columns[present_[k]];
            if (c.type != ColumnType::Long && c.type != ColumnType::ULong) continue;
            const std::int32_t key = ValueOf(c, present_[k], 2).RawInt32();
            stop = WalkUnder(key, visit, listed);
            if (*listed) parent_ = key;
        }
        return stop;
    }
    Ptr<com::IDispatch> WalkUnder(std::int32_t parent, const Visit& visit, size_t* listed) {
        com::IDispatch* made = nullptr;
        EXPECT_EQ(collection_->create(db_->engine.Get(), &made), com::S_OK);
        if (!made) return {};
        Ptr<com::IDispatch> collection = Ptr<com::IDispatch>::Attach(made);
        if (parent != -1) collection_->setParentKey(collection.Get(), parent);
        Variant v;
        EXPECT_EQ(com::InvokeByName(collection.Get(), "NewIterator", com::DISPATCH_PROPERTYGET, {}, &v), com::S_OK);
        Ptr<IIterator> it = Ptr<com::IDispatch>(VariantDispatch(v)).As<IIterator>();
        if (!it || it->Begin() != com::S_OK) return {};
        Ptr<com::IDispatch> stop;
        for (int guard = 0; guard < 10; ++guard) {
            std::int32_t eof = 1;
            if (it->get_EOF(&eof) != com::S_OK || eof) break;
            com::IDispatch* d = nullptr;
            EXPECT_EQ(it->get_Item(&d), com::S_OK);
            if (!d) break;
            Ptr<com::IDispatch> item = Ptr<com::IDispatch>::Attach(d);
            ++*listed;
            if (visit(item.Get())) {
                stop = item;
                break;
            }
            if (it->MoveNext() != com::S_OK) break;
        }
        it->End();
        return stop;
    }

    // Whether the database has the member's column (its index into the class's columns).
    bool Present(const gen::MemberInfo& m) const {
        return std::find(present_.begin(), present_.end(), static_cast<size_t>(m.column)) != present_.end();
    }
    bool Column(const gen::MemberInfo& m) const {
        return m.column >= 0 && static_cast<size_t>(m.column) < cls_->columns.size();
    }
    // A column the database lacks: ProfileType's and SystemUser's read Null, the others stay Empty.
    Variant Absent() const {
        const std::string name = record_->name;
        return name == "ProfileType" || name == "SystemUser" ? Variant::Null() : Variant();
    }

    // The properties of the item that do not read the row's values, as "Name: read (stored)".
    std::vector<std::string> Misread(com::IDispatch* item, int row, const std::map<size_t, int>& edited = {}) {
        std::vector<std::string> out;
        for (size_t i = 0; i < record_->memberCount; ++i) {
            const gen::MemberInfo& m = record_->members[i];
            if (!Column(m) || !(m.flags & com::DISPATCH_PROPERTYGET)) continue;
            const Departure* departure = DepartureOf(record_->name, m.name);
            if (departure && !departure->read) continue;
            const ColumnDecl& c = cls_->columns[static_cast<size_t>(m.column)];
            const auto e = edited.find(static_cast<size_t>(m.column));
            const Variant expected =
                Present(m) ? ValueOf(c, static_cast<size_t>(m.column), e != edited.end() ? e->second : row) : Absent();
            Variant read;
            const com::HRESULT hr = com::InvokeByName(item, m.name, com::DISPATCH_PROPERTYGET, {}, &read);
            if (hr != com::S_OK || !Same(expected, read))
                out.push_back(std::string(m.name) + ": " + Shown(read) + " (" + Shown(expected) + " in " + c.name + ")");
        }
        return out;
    }

    // The table's rows as text, in key order of their texts.
    std::vector<std::string> Stored() {
        std::string names;
        for (const std::string& n : names_) names += (names.empty() ? "" : ", ") + n;
        dao::Recordset rs = db_->db->Sql().OpenRecordset("select " + names + " from " + cls_->table);
        std::vector<std::string> out;
        for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
            std::string line;
            for (size_t k = 0; k < stored_.size(); ++k) line += Normal(cls_->columns[stored_[k]], rs.Field(static_cast<int>(k))) + "|";
            out.push_back(line);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // The rows as the test expects them: the first as stored, the second with its edits.
    std::vector<std::string> Expected(const std::map<size_t, int>& edited) {
        std::vector<std::string> out;
        for (int row : {1, 2}) {
            std::string line;
            for (size_t k = 0; k < stored_.size(); ++k) {
                const size_t i = stored_[k];
                const auto e = edited.find(i);
                const int from = row == 2 && e != edited.end() ? e->second : row;
                line += Normal(cls_->columns[i], ValueOf(cls_->columns[i], i, from)) + "|";
            }
            out.push_back(line);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // One form of a value of the column's type.
    static std::string Normal(const ColumnDecl& c, const Variant& v) {
        if (v.IsNull() || v.IsEmpty()) return "null";
        switch (c.type) {
        case ColumnType::Date:
        case ColumnType::Timestamp: {
            const double d = v.Type() == vtString && !v.IsNumeric() ? v.ToDate() : v.ToDouble();
            return std::to_string(std::llround(d * 86400.0));
        }
        case ColumnType::Text:
        case ColumnType::Text1:
        case ColumnType::Memo: {
            std::string s = v.ToString();
            while (!s.empty() && s.back() == ' ') s.pop_back();
            return s;
        }
        case ColumnType::Binary255: return "binary";
        default: return std::to_string(v.ToDouble());
        }
    }

    const gen::ClassInfo* collection_ = nullptr;
    const gen::ClassInfo* record_ = nullptr;
    const RecordClass* cls_ = nullptr;
    Database* db_ = nullptr;
    std::int32_t parent_ = -1;  // the parent key the collection needs, if any
    std::vector<size_t> present_;     // the columns this database's version has
    std::vector<size_t> stored_;      // the columns its table has
    std::vector<std::string> names_;  // their names as the back end reads them
    static std::map<std::tuple<Backend, std::int32_t, bool>, Database> databases_;
};

std::map<std::tuple<Backend, std::int32_t, bool>, Database> EveryColumn::databases_;

std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += "\n  " + l;
    return out;
}

TEST_P(EveryColumn, ReadsEveryColumnAndSavesEachIntoItsOwnRow) {
    // Each item is one of the rows: the one whose values it reads best.
    size_t listed = 0, seconds = 0, picked = 0;
    Walk(
        [&](com::IDispatch* item) {
            const std::vector<std::string> one = Misread(item, 1), two = Misread(item, 2);
            const bool isSecond = two.size() <= one.size();
            seconds += isSecond;
            EXPECT_TRUE((isSecond ? two : one).empty())
                << "row " << (isSecond ? 2 : 1) << " misread:" << Joined(isSecond ? two : one);
            return false;
        },
        &listed);
    ASSERT_NE(listed, size_t{0}) << "the collection lists neither row";
    ASSERT_EQ(seconds, size_t{1}) << "the second row is listed once";
    const Ptr<com::IDispatch> second =
        Walk([&](com::IDispatch* item) { return Misread(item, 2).size() <= Misread(item, 1).size(); }, &picked);
    ASSERT_TRUE(second);

    // Each settable property of the second row in turn: Edit, put, Update.
    std::map<size_t, int> edited;
    com::DISPID edit = 0;
    if (second->GetIDsOfNames("Edit", &edit) != com::S_OK) return;  // a class that is only read
    for (size_t i = 0; i < record_->memberCount; ++i) {
        const gen::MemberInfo& m = record_->members[i];
        if (!Column(m) || !(m.flags & com::DISPATCH_PROPERTYPUT)) continue;
        const size_t column = static_cast<size_t>(m.column);
        const ColumnDecl& c = cls_->columns[column];
        if (c.key || c.type == ColumnType::Binary255) continue;  // a key names the row; no binary value is edited
        const Departure* departure = DepartureOf(record_->name, m.name);
        if (departure && !departure->edit) continue;
        SCOPED_TRACE(std::string(m.name) + " over " + c.name);
        ASSERT_EQ(com::InvokeByName(second.Get(), "Edit", com::DISPATCH_METHOD, {}, nullptr), com::S_OK);
        ASSERT_EQ(com::InvokeByName(second.Get(), m.name, com::DISPATCH_PROPERTYPUT, {ValueOf(c, column, kEdited)},
                                    nullptr),
                  com::S_OK);
        ASSERT_EQ(com::InvokeByName(second.Get(), "Update", com::DISPATCH_METHOD, {}, nullptr), com::S_OK);
        if (Present(m)) edited[column] = kEdited;
        EXPECT_EQ(Joined(Stored()), Joined(Expected(edited)));
    }
    // Read again: the first row as stored, the second with its edits; a
    // column the database lacks still reads as absent.
    size_t again = 0;
    Walk(
        [&](com::IDispatch* item) {
            const std::vector<std::string> one = Misread(item, 1), two = Misread(item, 2, edited);
            EXPECT_TRUE(one.empty() || two.empty()) << "read again:" << Joined(two.size() <= one.size() ? two : one);
            return false;
        },
        &again);
    EXPECT_EQ(again, listed);
}

// A property of a class tried here that stands for a column names one of its
// record's: so the record schema gives the version each column comes with.
TEST(EveryColumnSchema, EveryPropertyOfTheJoinedClassesIsAColumnOfItsRecord) {
    for (const char* name : kAlsoTried) {
        const auto c = std::find_if(gen::EntityClasses().begin(), gen::EntityClasses().end(),
                                    [&](const gen::ClassInfo* i) { return std::string(i->name) == name; });
        ASSERT_NE(c, gen::EntityClasses().end()) << name;
        const RecordClass* cls = TableClassOf(**c);
        const gen::ClassInfo* record = EntityRecordOf(**c);
        ASSERT_TRUE(cls && record) << name;
        for (size_t i = 0; i < record->memberCount; ++i) {
            const gen::MemberInfo& m = record->members[i];
            if (m.column < 0 || !(m.flags & com::DISPATCH_PROPERTYPUT)) continue;
            EXPECT_LT(static_cast<size_t>(m.column), cls->columns.size())
                << record->name << "." << m.name << " stands for no column of " << cls->name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Classes, EveryColumn, ::testing::ValuesIn(Cases()), [](const auto& info) {
    return std::string(info.param.collection->name) + "_v" + std::to_string(info.param.version) +
           (info.param.newerColumns ? "_newerColumns_" : "_") + testsupport::BackendName(info.param.backend);
});

}  // namespace
