// The departures of customers from the templates: the key by custid, the
// version-gated GroupTag, the collections hung off a customer and the
// selections of the Customers collection.
#include "dataobjects/core/DataEngine.h"
#include "dataobjects/entities/ChannelsRules.h"
#include "dataobjects/entities/Customers.gen.h"
#include "dataobjects/entities/References.gen.h"
#include "dataobjects/entities/Remittances.gen.h"
#include "dataobjects/entities/RowStatements.h"

namespace tessor {

namespace {

constexpr unsigned short kColumns = CustomerRecordColumns::kCount;
constexpr unsigned short kGroupTag = kColumns;  // read by name after the record's columns

std::int32_t VersionOf(const DboLink& link) { return link.engine ? link.engine->DatabaseVersion() : 0; }

}  // namespace

std::unique_ptr<TableCursorBase> Customer::OpenCursor(int mode, bool* found) {
    *found = false;
    if (Uid() == -1 && Id().Type() != vtString) return nullptr;
    const std::string key = Uid() == -1 ? Id().ToString() : std::string();
    return OpenSelected<CustomerRecord>(*this, mode, CustomerByKey(Uid(), key), found);
}

HRESULT Customer::Transfer(TableCursorBase* cursor, bool save) {
    SL_TABLE* table = cursor ? cursor->table() : nullptr;
    if (!table) return DBO_E_FAIL;
    const bool groupTag = VersionOf(*this) > 118;
    if (!save) {
        for (unsigned short i = 0; i < kColumns; ++i) LoadColumn(table, i, &columns_[i]);
        columns_[kGroupTag] = Variant();
        if (groupTag) LoadColumn(table, table->get_colindex("GroupTag"), &columns_[kGroupTag]);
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
    for (unsigned short i : {15, 16, 17})
        if (columns_[i].IsNull()) columns_[i] = Variant(std::int32_t(0));
    columns_[CustomerRecordColumns::cid] = Variant(Uid());
    columns_[CustomerRecordColumns::custid] = Id();
    for (unsigned short i = 0; i < kColumns; ++i)
        if (!SaveColumn(table, i, columns_[i])) return DBO_E_NOTUPDATED;
    if (groupTag) {
        const unsigned short c = table->get_colindex("GroupTag");
        if (c != SL_NOCOLUMN && !SaveColumn(table, c, columns_[kGroupTag])) return DBO_E_NOTUPDATED;
    }
    return com::S_OK;
}

// No column holds these: they answer DBO_E_UNIMP and leave the last result.
HRESULT Customer::get_AlertMin(Variant*) { return Linked() ? DBO_E_UNIMP : DBO_E_NOTSET; }
HRESULT Customer::put_AlertMin(const Variant&) { return Linked() ? DBO_E_UNIMP : DBO_E_NOTSET; }
HRESULT Customer::get_AlertMax(Variant*) { return Linked() ? DBO_E_UNIMP : DBO_E_NOTSET; }
HRESULT Customer::put_AlertMax(const Variant&) { return Linked() ? DBO_E_UNIMP : DBO_E_NOTSET; }
HRESULT Customer::get_DateDue(Variant*) { return Linked() ? DBO_E_UNIMP : DBO_E_NOTSET; }
HRESULT Customer::put_DateDue(const Variant&) { return Linked() ? DBO_E_UNIMP : DBO_E_NOTSET; }

HRESULT Customer::get_EntityCycles(IEntityCycles** out) {
    if (!out) return com::E_POINTER;
    com::IDispatch* d = nullptr;
    return HandOut(GetChild(&entityCycles_, &d, [this](EntityCycles& c) { c.SetParentKey(Uid()); }), d, out);
}

HRESULT Customer::get_Cycle(const Variant& v_date, ICycle** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    if (!Linked()) return DBO_E_NOTSET;
    return SetLastResult(*this, CycleAtDate(v_date, out, [this](IEntityCycles** c) { return get_EntityCycles(c); }));
}

// Bills, summary bills and non-summary bills share one child: the plain
// getter selects by the customer once, the other two on every call.
HRESULT Customer::get_Bills(IBills** out) {
    if (!out) return com::E_POINTER;
    com::IDispatch* d = nullptr;
    return HandOut(GetChild(&bills_, &d, [this](Bills& c) { c.SetParentKey(Uid()); }), d, out);
}

HRESULT Customer::get_SummaryBills(IBills** out) {
    if (!out) return com::E_POINTER;
    com::IDispatch* d = nullptr;
    return HandOut(GetChild(&bills_, &d, [this](Bills& c) { c.SetCustomerSummary(Uid()); }, true), d, out);
}

HRESULT Customer::get_NonSummaryBills(IBills** out) {
    if (!out) return com::E_POINTER;
    com::IDispatch* d = nullptr;
    return HandOut(GetChild(&bills_, &d, [this](Bills& c) { c.SetCustomerNonSummary(Uid()); }, true), d, out);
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

HRESULT Customer::get_Accounts(IAccounts** out) {
    if (!out) return com::E_POINTER;
    com::IDispatch* d = nullptr;
    return HandOut(GetChild(&accounts_, &d,
                            [this](Accounts& c) {
                                c.SetParentKey(Uid());
                                c.SetWalk(walk_);
                            }),
                   d, out);
}

HRESULT Customer::get_BillSoloAccounts(IAccounts** out) {
    if (!out) return com::E_POINTER;
    com::IDispatch* d = nullptr;
    return HandOut(GetChild(&accounts_, &d, [this](Accounts& c) { c.SetCustomerID(Uid(), false); }, true), d, out);
}

HRESULT Customer::get_SummaryAccounts(IAccounts** out) {
    if (!out) return com::E_POINTER;
    com::IDispatch* d = nullptr;
    return HandOut(GetChild(&accounts_, &d, [this](Accounts& c) { c.SetCustomerID(Uid(), true); }, true), d, out);
}

HRESULT Customer::get_Addresses(IAddresses** out) {
    if (!out) return com::E_POINTER;
    com::IDispatch* d = nullptr;
    return HandOut(GetChild(&addresses_, &d, [this](Addresses& c) { c.SetParentKey(Uid()); }), d, out);
}

HRESULT Customer::get_UnresolvedBillPayHistorys(IBillPayHistorys** out) {
    if (!out) return com::E_POINTER;
    com::IDispatch* d = nullptr;
    return HandOut(GetChild(&unresolved_, &d, [this](BillPayHistorys& c) { c.SetCustomerResolved(Uid(), 0); }, true), d, out);
}

HRESULT Customer::get_AccountARTotals(IAccountARTotals** out) {
    if (!out) return com::E_POINTER;
    com::IDispatch* d = nullptr;
    return HandOut(GetChild(&arTotals_, &d, [this](AccountARTotals& c) { c.SetCustomerID(Uid()); }, true), d, out);
}

HRESULT Customer::get_Premises(IPremises** out) {
    if (!out) return com::E_POINTER;
    com::IDispatch* d = nullptr;
    return HandOut(GetChild(&premises_, &d, [this](Premises& c) { c.SetParentKey(Uid()); }), d, out);
}

// The remittances of every account of the customer.
HRESULT Customer::get_Remittances(IRemittances** out) {
    if (!out) return com::E_POINTER;
    com::IDispatch* d = nullptr;
    return HandOut(GetChild(&remittances_, &d, [this](Remittances& c) { c.SetCustomer(Uid()); }, true), d, out);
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
