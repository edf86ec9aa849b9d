/*
 * Binds the fixture record, item and collections to rows of the fwitem table. The cursor functions
 * open a FixtureRecord with OpenTableRecord, return null if that gives none, and otherwise move
 * the table into a TableCursor that then owns it. Those that select rows also report the result of
 * the find through found, so a valid cursor can come back with found false.
 */
#include "dataobjects/framework/tests/TestEntity.h"

#include "dataobjects/core/Query.h"

namespace fwtest {

namespace {

// Order matters: uid, grp, name and amount stand at positions 0 to 3, and the item's accessors
// index columns_ by the same positions. Moving or adding a column here means changing columns_,
// ColumnCount() and the accessors too.
const tessor::ColumnDecl kColumns[] = {
    {"uid", tessor::ColumnType::Long, true, nullptr, -1, 0},
    {"grp", tessor::ColumnType::Long, false, nullptr, -1, 0},
    {"name", tessor::ColumnType::Text, false, nullptr, -1, 0},
    {"amount", tessor::ColumnType::Double, false, nullptr, -1, 0},
};
const tessor::RecordClass kFixtureClass = {"FixtureRecord", "fwitem", kColumns, false, nullptr};

}  // namespace

FixtureRecord::FixtureRecord(SL_CONNECT* connection) : TableRecord(kFixtureClass, connection, nullptr) {}

TestItem::~TestItem() {
    tessor::ReleaseSlot(siblings_);
    for (int i = 3; i >= 0; --i) columns_[i] = Variant();
}

const com::DispatchMembers& TestItem::Members() const {
    constexpr std::uint16_t getPut = com::DISPATCH_PROPERTYGET | com::DISPATCH_PROPERTYPUT;
    // Built once, on the first call, and shared by all items, FailingItem included. The
    // PublishedMembers() result of that first object is kept, so it must not differ between
    // instances.
    static const com::DispatchMembers members = tessor::RecordMembers(
        {{1, "Group", getPut, 0, 1, 1, vtLong}, {2, "Name", getPut, 0, 1, 2, vtString},
         {3, "Amount", getPut, 0, 1, 3, vtDouble}},
        PublishedMembers());
    return members;
}

HRESULT TestItem::get_Siblings(com::IDispatch** out) {
    return GetChild(&siblings_, out, [this](TestItems& c) {
        // An Empty group becomes -1, which TestItems::OpenCursor takes as no filter. A group of 3
        // gives key 3 and so only the rows with grp = 3.
        c.SetParentKey(columns_[1].IsEmpty() ? -1 : columns_[1].ToInt32());
    });
}

std::uint32_t TestItem::PublishedMembers() const {
    return tessor::kMemberUID | tessor::kMemberPutUID | tessor::kMemberEdit | tessor::kMemberUpdate |
           tessor::kMemberDelete;
}

std::unique_ptr<tessor::TableCursorBase> TestItem::OpenCursor(int mode, bool* found) {
    *found = false;
    // A uid of -1 means there is no row to look for, so no table is opened and found stays false.
    if (Uid() == -1) return nullptr;
    std::unique_ptr<FixtureRecord> table = tessor::OpenTableRecord<FixtureRecord>(*this, mode);
    if (!table) return nullptr;
    *found = tessor::TableFindByKey(*table, {Uid()}) != 0;
    return std::make_unique<tessor::TableCursor<FixtureRecord>>(std::move(table));
}

std::unique_ptr<tessor::TableCursorBase> TestItems::OpenCursor(int mode, bool* found) {
    std::unique_ptr<FixtureRecord> table = tessor::OpenTableRecord<FixtureRecord>(*this, mode);
    if (!table) return nullptr;
    // The order clause travels inside the where text, so even the unfiltered case needs a
    // condition, and 1 = 1 holds for each row.
    if (ParentKey() == -1)
        *found = tessor::TableFindWhere(*table, "1 = 1 order by uid") != 0;
    else
        *found = tessor::TableFindWhere(*table, "grp = ? order by uid", {ParentKey()}) != 0;
    return std::make_unique<tessor::TableCursor<FixtureRecord>>(std::move(table));
}

std::unique_ptr<tessor::TableCursorBase> TestInsertItems::OpenInsertCursor(int mode) {
    // No find is run here: the cursor is for adding rows, not for reading a selection.
    std::unique_ptr<FixtureRecord> table = tessor::OpenTableRecord<FixtureRecord>(*this, mode);
    if (!table) return nullptr;
    return std::make_unique<tessor::TableCursor<FixtureRecord>>(std::move(table));
}

HRESULT FailingItem::Transfer(tessor::TableCursorBase* cursor, bool save) {
    const HRESULT hr = TestItem::Transfer(cursor, save);
    // The base transfer has already run, so a load moves the values before the uid is tested. Row
    // 5 then fails whatever hr was, while saving it returns the base result.
    return !save && Uid() == 5 ? tessor::DBO_E_NOTUPDATED : hr;
}

std::unique_ptr<tessor::TableCursorBase> FailingItems::OpenCursor(int mode, bool* found) {
    std::unique_ptr<FixtureRecord> table = tessor::OpenTableRecord<FixtureRecord>(*this, mode);
    if (!table) return nullptr;
    *found = tessor::TableFindWhere(*table, "uid < 10 order by uid") != 0;
    return std::make_unique<tessor::TableCursor<FixtureRecord>>(std::move(table));
}

}  // namespace fwtest
