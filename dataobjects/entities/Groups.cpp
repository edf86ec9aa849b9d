// The group classes' departures: a header found by its name when it has no
// id, its members as elements or as accounts, customers and recorders, and
// the clearing of its members; elements have no id of their own.
#include "dataobjects/entities/Groups.gen.h"

#include <algorithm>

#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/Query.h"
#include "dataobjects/entities/RowStatements.h"

namespace tessor {

namespace {

enum GroupType { kAccountGroup = 0, kRecorderGroup = 1, kCustomerGroup = 2 };

}  // namespace

std::unique_ptr<TableCursorBase> GroupHeader::OpenCursor(int mode, bool* found) {
    *found = false;
    std::unique_ptr<GroupHdrRecord> table = OpenTableRecord<GroupHdrRecord>(*this, mode);
    if (!table) return nullptr;
    if (Uid() == -1)
        *found = TableFindWhere(*table, "name = ?", {Id().IsEmpty() || Id().IsNull() ? std::string() : Id().ToString()}) != 0;
    else
        *found = TableFindByKey(*table, {Uid()}) != 0;
    return std::make_unique<TableCursor<GroupHdrRecord>>(std::move(table));
}

HRESULT GroupHeader::get_Elements(IGroupElements** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    com::IDispatch* d = nullptr;
    const HRESULT hr = GetChild(&elements_, &d, [this](GroupElements& c) { c.SetGroupID(Uid()); }, true);
    *out = static_cast<IGroupElements*>(d);
    return hr;
}

// The members as another kind of entity: the group's type read from its row
// decides whether the getter serves it.
static HRESULT MembersAs(bool loaded, bool linked, std::int32_t uid, const DboLink& link,
                         std::initializer_list<std::int32_t> served, com::IDispatch** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    if (!linked) return DBO_E_NOTSET;
    if (!loaded) return SetLastResult(link, DBO_E_NOTSET);
    std::unique_ptr<GroupHdrRecord> table = OpenTableRecord<GroupHdrRecord>(link, 2);
    if (!table) return com::S_OK;
    std::int32_t type = -1;
    if (!TableFindByKey(*table, {uid}) || !table->can_get() || !table->get(2, SL_C_SLONG, &type))
        return SetLastResult(link, DBO_E_NOTAVAILABLE);
    if (std::find(served.begin(), served.end(), type) == served.end()) return SetLastResult(link, DBO_E_NOTAVAILABLE);
    // The account, customer and recorder collections are not part of this build yet.
    return SetLastResult(link, DBO_E_UNIMP);
}

HRESULT GroupHeader::get_Accounts(com::IDispatch** out) {
    return MembersAs(Loaded(), Linked(), Uid(), *this, {kAccountGroup}, out);
}
HRESULT GroupHeader::get_Customers(com::IDispatch** out) {
    return MembersAs(Loaded(), Linked(), Uid(), *this, {kCustomerGroup}, out);
}
HRESULT GroupHeader::get_Recorders(com::IDispatch** out) {
    return MembersAs(Loaded(), Linked(), Uid(), *this, {kAccountGroup, kRecorderGroup, kCustomerGroup}, out);
}

HRESULT GroupHeader::ClearAllElements() {
    if (!Linked()) return DBO_E_NOTSET;
    if (!Loaded()) return SetLastResult(*this, DBO_E_NOTSET);
    return SetLastResult(*this, RunWithKey(*this, "DELETE FROM GroupElement WHERE gid = ?", Uid()));
}

std::unique_ptr<TableCursorBase> GroupElement::OpenCursor(int mode, bool* found) {
    *found = false;
    if (lookupGroup_ == -1 && lookupElement_ == -1) return nullptr;
    std::unique_ptr<GroupElementRecord> table = OpenTableRecord<GroupElementRecord>(*this, mode);
    if (!table) return nullptr;
    if (lookupGroup_ == -1)
        *found = TableFindByColumns(*table, {{1, lookupElement_}}) != 0;
    else if (lookupElement_ == -1)
        *found = TableFindByColumns(*table, {{0, lookupGroup_}}) != 0;
    else
        *found = TableFindByKey(*table, {lookupGroup_, lookupElement_}) != 0;
    return std::make_unique<TableCursor<GroupElementRecord>>(std::move(table));
}

// Both columns as they stand: column 0 is the group, not an id.
HRESULT GroupElement::Transfer(TableCursorBase* cursor, bool save) {
    const HRESULT hr = TransferPlainColumns(cursor, Columns(), 2, save);
    if (!save && com::Succeeded(hr)) SetLoaded(true);
    return hr;
}

}  // namespace tessor
