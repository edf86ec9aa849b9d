// The departures of customers from the templates: the key by custid, the
// collections hung off a customer and the selections of the Customers
// collection.
#include "dataobjects/core/DataEngine.h"
#include "dataobjects/entities/ChannelsRules.h"
#include "dataobjects/entities/Customers.gen.h"
#include "dataobjects/entities/References.gen.h"
#include "dataobjects/entities/Remittances.gen.h"
#include "dataobjects/entities/RowStatements.h"

namespace tessor {

namespace {

// GroupTag and any later column only from the version the record gives it.
constexpr unsigned short kColumns = CustomerRecordColumns::kEveryVersion;

}  // namespace

HRESULT Customer::Transfer(TableCursorBase* cursor, bool save) {
    SL_TABLE* table = cursor ? cursor->table() : nullptr;
    if (!table) return DBO_E_FAIL;
    auto* record = static_cast<CustomerRecord*>(table);  // every cursor of customers stands on one
    if (!save) {
        MoveColumns(table, columns_, kColumns, false);
        if (const HRESULT hr = TransferNewerColumns(record, columns_, kColumns, false, WhereMissing::Empty);
            com::Failed(hr))
            return hr;
        SetUid(VariantToLong(columns_[CustomerRecordColumns::cid], -1));
        SetLoaded(true);
        DboRecord::put_ID(columns_[CustomerRecordColumns::custid]);
        walk_ = WalkOf(cursor);
        for (auto* c : {static_cast<DboCollection*>(accounts_), static_cast<DboCollection*>(addresses_),
                        static_cast<DboCollection*>(entityCycles_), static_cast<DboCollection*>(bills_),
                        static_cast<DboCollection*>(premises_)})
            if (c) c->SetParentKey(Uid());
        if (remittances_) remittances_->SetCustomer(Uid());
        if (accounts_) accounts_->SetWalk(walk_);
        return com::S_OK;
    }
    // These three may not be NULL in the table.
    for (unsigned short i :
         {CustomerRecordColumns::duecalc, CustomerRecordColumns::ntilldue, CustomerRecordColumns::billcust})
        if (columns_[i].IsNull()) columns_[i] = Variant(std::int32_t(0));
    columns_[CustomerRecordColumns::cid] = Variant(Uid());
    columns_[CustomerRecordColumns::custid] = Id();
    if (const HRESULT hr = MoveColumns(table, columns_, kColumns, true); com::Failed(hr)) return hr;
    return TransferNewerColumns(record, columns_, kColumns, true, WhereMissing::Keep);
}

// No column holds these: they answer DBO_E_UNIMP and leave the last result.
HRESULT Customer::get_AlertMin(Variant*) { return Linked() ? DBO_E_UNIMP : DBO_E_NOTSET; }
HRESULT Customer::put_AlertMin(const Variant&) { return Linked() ? DBO_E_UNIMP : DBO_E_NOTSET; }
HRESULT Customer::get_AlertMax(Variant*) { return Linked() ? DBO_E_UNIMP : DBO_E_NOTSET; }
HRESULT Customer::put_AlertMax(const Variant&) { return Linked() ? DBO_E_UNIMP : DBO_E_NOTSET; }
HRESULT Customer::get_DateDue(Variant*) { return Linked() ? DBO_E_UNIMP : DBO_E_NOTSET; }
HRESULT Customer::put_DateDue(const Variant&) { return Linked() ? DBO_E_UNIMP : DBO_E_NOTSET; }

HRESULT Customer::get_Cycle(const Variant& v_date, ICycle** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    if (!Linked()) return DBO_E_NOTSET;
    return SetLastResult(*this, CycleAtDate(v_date, out, [this](IEntityCycles** c) { return get_EntityCycles(c); }));
}

HRESULT Customer::get_Recorders(IRecorders** out) {
    if (!out) return com::E_POINTER;
    com::IDispatch* d = nullptr;
    return HandOut(GetChild(&recorders_, &d,
                            [this](Recorders& c) {
                                std::string where;
                                StringPrintf(where, "r.aid in (select aid from account where cid = %d)", Uid());
                                c.SetWhereClause(std::move(where));
                            }),
                   d, out);
}

std::unique_ptr<TableCursorBase> Customers::OpenCursor(int mode, bool* found) {
    *found = false;
    if (filter_.group != -1) ExpandGroupsForSelection(*this, filter_.group, true);
    std::unique_ptr<TableCursorBase> cursor =
        OpenSelected<CustomerRecord>(*this, mode, CustomersSelection(filter_), found);
    // An entity-class or group selection without rows gives no cursor.
    if ((filter_.entityClass || filter_.group != -1) && !*found) return nullptr;
    // Every customer's accounts are below a walk of all customers.
    if (filter_.entityClass || filter_.group != -1 || filter_.groupTag != -1) return cursor;
    return WithWalk(std::make_shared<TreeWalk>("1 = 1"), std::move(cursor));
}

}  // namespace tessor
