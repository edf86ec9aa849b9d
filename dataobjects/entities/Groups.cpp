// The group classes' departures: a header's members as elements or as
// accounts, customers and recorders, and the clearing of its members;
// elements have no id of their own.
#include "dataobjects/entities/Groups.gen.h"

#include <algorithm>

#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/Query.h"
#include "dataobjects/entities/RowStatements.h"

namespace tessor {

namespace {

enum GroupType { kAccountGroup = 0, kRecorderGroup = 1, kCustomerGroup = 2 };

}  // namespace

// The group's type as stored, when a members getter serves it: S_OK with the
// type; S_FALSE when the header table does not open (the getter then answers
// S_OK with nothing); DBO_E_NOTAVAILABLE without the row or for another type.
static HRESULT ServedType(const DboLink& link, std::int32_t uid, std::initializer_list<std::int32_t> served,
                          std::int32_t* type) {
    std::unique_ptr<GroupHdrRecord> table = OpenTableRecord<GroupHdrRecord>(link, 2);
    if (!table) return com::S_FALSE;
    *type = -1;
    if (!TableFindByKey(*table, {uid}) || !table->can_get() ||
        !table->get(GroupHdrRecordColumns::type, SL_C_SLONG, type))
        return DBO_E_NOTAVAILABLE;
    if (std::find(served.begin(), served.end(), *type) == served.end()) return DBO_E_NOTAVAILABLE;
    return com::S_OK;
}

template <class C, class Bind>
HRESULT GroupHeader::Members(C** slot, std::initializer_list<std::int32_t> served, com::IDispatch** out, Bind bind) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    if (!Linked()) return DBO_E_NOTSET;
    if (!Loaded()) return SetLastResult(*this, DBO_E_NOTSET);
    std::int32_t type = -1;
    const HRESULT hr = ServedType(*this, Uid(), served, &type);
    if (hr == com::S_FALSE) return com::S_OK;
    if (com::Failed(hr)) return SetLastResult(*this, hr);
    return GetChild(slot, out, [&](C& c) { bind(c, type); }, true);
}

HRESULT GroupHeader::get_Accounts(com::IDispatch** out) {
    return Members(&accounts_, {kAccountGroup}, out, [this](Accounts& c, std::int32_t) { c.SetGroupID(Uid()); });
}
HRESULT GroupHeader::get_Customers(com::IDispatch** out) {
    return Members(&customers_, {kCustomerGroup}, out, [this](Customers& c, std::int32_t) { c.SetGroupID(Uid()); });
}
// A recorder group selects its members; an account or customer group the
// recorders of its accounts, expanded now.
HRESULT GroupHeader::get_Recorders(com::IDispatch** out) {
    return Members(&recorders_, {kAccountGroup, kRecorderGroup, kCustomerGroup}, out,
                   [this](Recorders& c, std::int32_t type) {
                       const std::int32_t gid = Uid();
                       if (type == kRecorderGroup) {
                           c.SetGroupID(gid);
                           return;
                       }
                       ExpandGroupsForSelection(*this, gid, true);
                       const std::string g = std::to_string(gid);
                       c.SetWhereClause(type == kAccountGroup
                                            ? "r.aid in (select elementid as aid from #tempge where gid = " + g + ")"
                                            : "r.aid in (select aid from account aa, #tempge gg where aa.cid = "
                                              "gg.elementid and gid = " + g + ")");
                   });
}

HRESULT GroupHeader::ClearAllElements() {
    if (!Linked()) return DBO_E_NOTSET;
    if (!Loaded()) return SetLastResult(*this, DBO_E_NOTSET);
    return SetLastResult(*this, RunWithKey(*this, "DELETE FROM GroupElement WHERE gid = ?", Uid()));
}

// Both columns as they stand: column 0 is the group, not an id.
HRESULT GroupElement::Transfer(TableCursorBase* cursor, bool save) {
    const HRESULT hr = TransferPlainColumns(cursor, Columns(), GroupElementRecordColumns::kCount, save);
    if (!save && com::Succeeded(hr)) SetLoaded(true);
    return hr;
}

}  // namespace tessor
