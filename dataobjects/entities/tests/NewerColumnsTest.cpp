// The columns newer databases add to a table: from their version a property
// reads its column and an edit saves into its own row; below it the property
// reads Null or stays untouched, and a save writes nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/Records.h"
#include "dataobjects/core/testing/Schema.h"
#include "dataobjects/entities/GenSupport.h"
#include "platform/testing/TestDatabases.h"

using namespace tessor;
using com::Ptr;
using testsupport::Backend;

namespace {

// Takes a table of columns, each with the version that first has it, through late-bound calls on
// both back ends. Make builds a fresh database at a chosen version with two rows, Walk reads the
// property of both through the collection's iterator and hands out the second item, Save edits
// that item, and Stored reads the column straight from the table. The calls depend on that order:
// Walk uses the engine Make connects, and Save needs the item from Walk. Stored values and
// expectations both come from the same text by way of ValueOf.
enum class Kind { Integer, Real, Text };

struct NewerColumn {
    const char* collection;  // the generated collection listing the rows
    const char* property;
    const char* record;  // the table record class
    // Make gives this column the integers 1 and 2. The other columns, apart from the tested one,
    // are equal in both rows.
    const char* rowKey;  // the key column told apart by the two rows
    const char* column;
    std::int32_t firstVersion;
    // Decides how the three texts below are parsed before they are bound or compared.
    Kind kind;
    const char* first;   // the first row's stored value
    const char* second;  // the second row's
    const char* edited;  // what the second row is edited to
    bool nullBelow;      // below its version the property reads Null (else it keeps Empty)
};

// In each entry the first, second and edited values differ, so a read from the wrong row or a save
// that did nothing shows up. The Real values, such as 0.75 and -1.25, are exact in binary, so they
// can be compared as text after a round trip.
const NewerColumn kColumns[] = {
    {"ProfileTypes", "AdjustOffset", "ProfileTypeRecord", "ptid", "adjustoffset", 109, Kind::Integer, "900", "901",
     "902", true},
    {"ProfileTypes", "AdjustMinimum", "ProfileTypeRecord", "ptid", "adjustmin", 120, Kind::Real, "0.5", "0.75",
     "-1.25", true},
    {"ProfileTypes", "AdjustMaximum", "ProfileTypeRecord", "ptid", "adjustmax", 120, Kind::Real, "2.5", "3.5", "9",
     true},
    {"ProfileTypes", "OutlierSeed", "ProfileTypeRecord", "ptid", "outseed", 120, Kind::Integer, "3", "4", "5", true},
    {"StatDetails", "TOUIndex", "StatDetailRecord", "oid", "touindex", 139, Kind::Integer, "7", "17", "27", false},
    {"StatDetails", "SeasInstance", "StatDetailRecord", "oid", "seasinstance", 139, Kind::Integer, "8", "18", "28",
     false},
    {"StatInfos", "TOUIndex", "StatInfoRecord", "oid", "touindex", 139, Kind::Integer, "9", "19", "29", false},
    {"StatInfos", "IsDmd", "StatInfoRecord", "oid", "isdmd", 139, Kind::Integer, "1", "0", "2", false},
    {"ValWarnings", "ValidationType", "ValidationWarningRecord", "vwid", "ValidationType", 168, Kind::Integer, "6",
     "16", "2", false},
    {"Premises", "PremiseName", "PremiseRecord", "pid", "PremiseName", 123, Kind::Text, "Main street", "Side street",
     "High street", false},
};

// The text must parse as its kind, since stol and stod throw otherwise: "-1.25" as Real gives the
// double -1.25.
Variant ValueOf(Kind kind, const std::string& text) {
    switch (kind) {
    case Kind::Integer: return Variant(static_cast<std::int32_t>(std::stol(text)));
    case Kind::Real: return Variant(std::stod(text));
    case Kind::Text: return Variant(text);
    }
    // Every enumerator has returned by now; this only gives the function a value on the remaining
    // path.
    return Variant();
}

// A value of the column's type for the columns the case does not look at.
Variant FillerFor(ColumnType type) {
    switch (type) {
    case ColumnType::Double: return Variant(1.5);
    case ColumnType::Date:
    case ColumnType::Timestamp: return Variant::Date(43831.0);
    case ColumnType::Text:
    case ColumnType::Text1:
    case ColumnType::Memo: return Variant("x");
    case ColumnType::Binary255: return Variant::Null();
    default: return Variant(std::int32_t{1});
    }
}

// Empty and Null get words of their own because the tests must tell them apart: a property below
// its version shows one or the other, depending on nullBelow.
std::string Shown(const Variant& v) { return v.IsEmpty() ? "empty" : v.IsNull() ? "null" : v.ToString(); }

using Param = std::tuple<Backend, NewerColumn>;

class NewerColumns : public ::testing::TestWithParam<Param> {
protected:
    const NewerColumn& Case() const { return std::get<1>(GetParam()); }
    void TearDown() override {
        // The engine is released before the database it is connected to.
        engine_.Reset();
        db_.reset();
    }
    // A database at the version holding the case's two rows, keys 1 and 2.
    void Make(std::int32_t version) {
        engine_.Reset();
        db_.reset();  // its name is the next one's
        db_ = std::make_unique<testsupport::FreshDatabase>(std::get<0>(GetParam()), "kb_entities_newer");
        std::string error;
        ASSERT_TRUE(tessor::testing::CreateSchema(db_->ConnectString(), version, {}, &error)) << error;
        const RecordClass* cls = FindRecordClass(Case().record);
        ASSERT_NE(cls, nullptr);
        for (int row = 1; row <= 2; ++row) {
            std::string names, marks;
            std::vector<Variant> values;
            for (const ColumnDecl& c : cls->columns) {
                // A column the version lacks is left out of the insert, so below its version the
                // tested value is never stored.
                if (!RecordClass::Declares(c, version)) continue;
                // Names, marks and values grow in step, so the nth mark takes the nth value: two
                // columns a and b give "a, b" and "?, ?".
                names += (names.empty() ? "" : ", ") + std::string(c.name);
                marks += marks.empty() ? "?" : ", ?";
                // These comparisons are exact, letter case included, so rowKey and column must be
                // spelled as in the record class. A misspelled column would silently get the
                // filler value.
                if (std::string(c.name) == Case().rowKey)
                    values.push_back(Variant(std::int32_t{row}));
                else if (std::string(c.name) == Case().column)
                    values.push_back(ValueOf(Case().kind, row == 1 ? Case().first : Case().second));
                else
                    values.push_back(FillerFor(c.type));
            }
            dao::Database(db_->ConnectString())
                .Execute(std::string("insert into ") + cls->table + " (" + names + ") values (" + marks + ")", values);
        }
        // The engine is connected only once both rows are in place.
        engine_ = com::Counted<DataEngine>::Create();
        ASSERT_EQ(engine_->put_MainConnectString(db_->ConnectString()), com::S_OK);
    }
    // The two rows through the collection: the property of each as read, and the second item.
    void Walk(std::string* first, std::string* second, Ptr<com::IDispatch>* secondItem) {
        const gen::ClassInfo* info = nullptr;
        for (const gen::ClassInfo* c : gen::EntityClasses())
            if (std::string(c->name) == Case().collection) info = c;
        // Stops a case whose collection name matches no generated class before info is used.
        ASSERT_NE(info, nullptr);
        com::IDispatch* made = nullptr;
        ASSERT_EQ(info->create(engine_.Get(), &made), com::S_OK);
        Ptr<com::IDispatch> collection = Ptr<com::IDispatch>::Attach(made);
        Variant v;
        // Calling by name lets one test body serve all the collections and properties in the
        // table.
        ASSERT_EQ(com::InvokeByName(collection.Get(), "NewIterator", com::DISPATCH_PROPERTYGET, {}, &v), com::S_OK);
        Ptr<IIterator> it = Ptr<com::IDispatch>(VariantDispatch(v)).As<IIterator>();
        ASSERT_TRUE(it);
        ASSERT_EQ(it->Begin(), com::S_OK);
        // Fills the two outputs in the order the collection lists the rows, so key 1 has to come
        // before key 2.
        for (std::string* out : {first, second}) {
            com::IDispatch* d = nullptr;
            ASSERT_EQ(it->get_Item(&d), com::S_OK);
            Ptr<com::IDispatch> item = Ptr<com::IDispatch>::Attach(d);
            Variant value;
            // The read must succeed below the column's version too; only the value it gives
            // differs.
            ASSERT_EQ(com::InvokeByName(item.Get(), Case().property, com::DISPATCH_PROPERTYGET, {}, &value), com::S_OK);
            *out = Shown(value);
            if (out == second) {
                *secondItem = item;
            } else {
                // Steps on only between the two rows; nothing is read after the second.
                ASSERT_EQ(it->MoveNext(), com::S_OK);
            }
        }
        it->End();
    }
    // Edit, put and Update of the item: each answers S_OK.
    void Save(com::IDispatch* item) {
        ASSERT_EQ(com::InvokeByName(item, "Edit", com::DISPATCH_METHOD, {}, nullptr), com::S_OK);
        // Below the column's version this put has to answer S_OK as well, although nothing will be
        // stored for it.
        ASSERT_EQ(com::InvokeByName(item, Case().property, com::DISPATCH_PROPERTYPUT,
                                    {ValueOf(Case().kind, Case().edited)}, nullptr),
                  com::S_OK);
        ASSERT_EQ(com::InvokeByName(item, "Update", com::DISPATCH_METHOD, {}, nullptr), com::S_OK);
    }
    // Reads over a connection of its own, so a value merely held in the item cannot pass for a
    // saved one. The select names the column, so only the test at firstVersion calls this.
    std::string Stored(int row) {
        const std::string table = FindRecordClass(Case().record)->table;
        return Shown(dao::Database(db_->ConnectString())
                         .Scalar("select " + std::string(Case().column) + " from " + table + " where " + Case().rowKey +
                                 " = " + std::to_string(row)));
    }

    std::unique_ptr<testsupport::FreshDatabase> db_;
    com::Ptr<com::Counted<DataEngine>> engine_;
};

TEST_P(NewerColumns, FromTheirVersionReadAndSaveIntoTheirOwnRow) {
    Make(Case().firstVersion);
    std::string first, second;
    Ptr<com::IDispatch> item;
    Walk(&first, &second, &item);
    EXPECT_EQ(first, Shown(ValueOf(Case().kind, Case().first)));
    EXPECT_EQ(second, Shown(ValueOf(Case().kind, Case().second)));
    // A failed assertion inside Walk returns from Walk alone, so the item is checked here before
    // Save uses it.
    ASSERT_TRUE(item);
    Save(item.Get());
    // Row 1 keeping its value shows that the update was limited to the key of the edited row.
    EXPECT_EQ(Stored(1), Shown(ValueOf(Case().kind, Case().first)));
    EXPECT_EQ(Stored(2), Shown(ValueOf(Case().kind, Case().edited)));
}

TEST_P(NewerColumns, BelowTheirVersionAreNeitherReadNorWritten) {
    // The last version without the column: 108 for AdjustOffset, which starts at 109.
    Make(Case().firstVersion - 1);
    std::string first, second;
    Ptr<com::IDispatch> item;
    Walk(&first, &second, &item);
    const char* absent = Case().nullBelow ? "null" : "empty";
    EXPECT_EQ(first, absent);
    EXPECT_EQ(second, absent);
    ASSERT_TRUE(item);
    Save(item.Get());
    // Read again, the row holds nothing for it.
    Walk(&first, &second, &item);
    EXPECT_EQ(second, absent);
}

// Ten columns on two back ends make 20 parameters, and each of the two tests runs with all of
// them.
INSTANTIATE_TEST_SUITE_P(Columns, NewerColumns,
                         ::testing::Combine(::testing::Values(Backend::Sqlite, Backend::Postgres),
                                            ::testing::ValuesIn(kColumns)),
                         [](const auto& info) {
                             // Test names must be unique within the suite. The collection is part
                             // of the name because TOUIndex occurs under both StatDetails and
                             // StatInfos.
                             const NewerColumn& c = std::get<1>(info.param);
                             return std::string(c.collection) + "_" + c.property + "_" +
                                    testsupport::BackendName(std::get<0>(info.param));
                         });

}  // namespace
