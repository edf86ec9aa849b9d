/*
 * Turns filters into queries in two forms: whole statements over the account join, for the account
 * cursor, and RowSelection values, which ApplySelection runs on an open table record. In the
 * filters -1 means not set, and where several are set the order of the tests decides which one
 * counts. CycleAtDate stands apart: it follows an entity's cycle links to the cycle in effect on a
 * date.
 */
#include "dataobjects/entities/AccountsSelections.h"

#include "dataobjects/entities/EntityLinks.gen.h"

namespace tessor {

// The order is given to the table before the find, and a refused order returns 0 with no find
// made. An empty order leaves the table's own untouched. A nonzero result does not promise a row,
// so callers still ask can_get.
int ApplySelection(SL_TABLE& table, const RowSelection& s) {
    if (!s.order.empty() && !table.vorder(static_cast<unsigned short>(s.order.size()), s.order.data())) return 0;
    switch (s.kind) {
    case RowSelection::Kind::All: return table.all();
    case RowSelection::Kind::Key: return TableFindByKey(table, s.values);
    case RowSelection::Kind::Columns: return TableFindByColumns(table, s.columns);
    case RowSelection::Kind::Where: return TableFindWhere(table, s.where.c_str(), s.values);
    }
    return 0;
}

namespace {

// The values are bound to the question marks from left to right, so their number and order must
// match the condition.
RowSelection Where(std::string condition, std::vector<FindValue> values, std::vector<unsigned short> order = {}) {
    RowSelection s;
    s.kind = RowSelection::Kind::Where;
    s.where = std::move(condition);
    s.values = std::move(values);
    s.order = std::move(order);
    return s;
}

RowSelection ByColumn(unsigned short column, std::int32_t value, std::vector<unsigned short> order = {}) {
    RowSelection s;
    s.kind = RowSelection::Kind::Columns;
    s.columns = {{column, FindValue(value)}};
    s.order = std::move(order);
    return s;
}

// The kind is not set here: this relies on a new RowSelection starting as Kind::All.
RowSelection AllRows(std::vector<unsigned short> order = {}) {
    RowSelection s;
    s.order = std::move(order);
    return s;
}

// The value is an integer, so it goes into the text without quoting.
std::string Joined(const char* format, std::int32_t value) {
    std::string condition;
    StringPrintf(condition, format, value);
    return std::string(kAccountSelect) + condition;
}

}  // namespace

RowSelection ByKey(std::vector<FindValue> key) {
    RowSelection s;
    s.kind = RowSelection::Kind::Key;
    s.values = std::move(key);
    return s;
}

// ---- accounts

std::string AccountsStatement(const AccountsFilter& f) {
    // The first filter set wins and the later ones are ignored: premise 5 with customer 7 lists
    // the accounts of premise 5, whoever their customer is.
    if (f.premise != -1) return Joined(" where a.pid=%ld AND a.entityclass='C' order by a.acctid", f.premise);
    // Reads #tempge, which must hold the group's members before the statement runs;
    // Accounts::OpenCursor expands the group under this same condition.
    if (f.group != -1)
        return Joined(" where a.aid IN (select elementid from #tempge where gid = %ld) order by a.acctid", f.group);
    if (f.billSoloMode != -1) {
        if (f.billSoloMode == 0 && f.billSoloCustomer != -1)
            return Joined(" where a.billsolo = 0 and a.cid = %ld order by a.acctid", f.billSoloCustomer);
        return Joined(" where a.billsolo = 1 and a.cid = %ld", f.billSoloCustomer);
    }
    if (f.customer != -1) return Joined(" where a.cid=%ld order by a.acctid", f.customer);
    // Tag 0 also takes rows whose tag is NULL, which an equality test alone would miss. Any other
    // tag but -1 asks for tag 1.
    if (f.groupTag == 0) return std::string(kAccountSelect) + " where a.GroupTag = 0 or a.GroupTag IS NULL order by a.acctid";
    if (f.groupTag != -1) return std::string(kAccountSelect) + " where a.GroupTag = 1 order by a.acctid";
    return std::string(kAccountSelect) + " where a.entityclass='C' order by a.acctid";
}

std::string AccountStatementByUid(std::int32_t aid) { return Joined(" where a.aid = %ld", aid); }

std::string AccountStatementByIds(const std::vector<std::int32_t>& aids) {
    // An empty "in ()" is not valid SQL, so no ids gives a condition that is false for every row:
    // the select still opens, but finds nothing.
    if (aids.empty()) return std::string(kAccountSelect) + " where 1 = 0";
    std::string list;
    for (std::int32_t aid : aids) {
        if (!list.empty()) list += ", ";
        list += std::to_string(aid);
    }
    return std::string(kAccountSelect) + " where a.aid in (" + list + ") order by a.aid";
}

// The literal goes into the text as it stands, so it must come already quoted, as
// Account::OpenCursor gets it from PlainTextLiteral.
std::string AccountStatementByKeyLiteral(const std::string& literal, std::int32_t customer) {
    std::string statement = std::string(kAccountSelect) + " where a.acctid = " + literal;
    if (customer != -1) statement += " and a.cid = " + std::to_string(customer);
    return statement + " order by a.aid";
}

// The bound counterpart of AccountStatementByKeyLiteral, for any key text; the aids it finds then
// go to AccountStatementByIds, at the price of a second query.
RowSelection AccountIdsByKey(const std::string& acctid, std::int32_t customer) {
    if (customer == -1) return Where("acctid = ?", {acctid});
    return Where("cid = ? and acctid = ?", {customer, acctid});
}

// ---- customers

HRESULT CycleAtDate(const Variant& date, ICycle** out, const std::function<HRESULT(IEntityCycles**)>& entityCycles) {
    // A value that is no date fails before the links are fetched.
    if (VariantToDate(date, -1.0) == -1.0) return DBO_E_FAIL;
    com::Ptr<IEntityCycles> cycles;
    if (const HRESULT hr = entityCycles(cycles.Put()); com::Failed(hr)) return hr;
    com::Ptr<IEntityCycle> link;
    if (const HRESULT hr = cycles->get_Item(date, link.Put()); com::Failed(hr) || !link) return com::Failed(hr) ? hr : DBO_E_FAIL;
    Variant cycle;
    const HRESULT hr = link->get_CycleID(&cycle);
    // A link without a cycle id returns its success code and leaves the output unwritten, so the
    // caller must have set it to null beforehand.
    if (com::Failed(hr) || VariantToLong(cycle, -1) == -1) return hr;
    return link->get_Cycle(out);
}

RowSelection CustomersSelection(const CustomersFilter& f) {
    const std::vector<unsigned short> byCustid{1};
    if (f.group != -1) return Where("cid IN (select elementid from #tempge where gid = ?)", {f.group}, byCustid);
    // Only the first character of the class is compared: "Commercial" is bound as "C".
    if (f.entityClass) return Where("entityclass = ?", {f.entityClass->substr(0, 1)}, byCustid);
    if (f.groupTag == -1) return AllRows(byCustid);
    if (f.groupTag == 0) return Where("GroupTag = 0 or GroupTag IS NULL", {}, byCustid);
    return Where("GroupTag = 1", {}, byCustid);
}

RowSelection CustomerByKey(std::int32_t cid, const std::string& custid) {
    // The text key counts only when there is no cid; otherwise custid is ignored.
    if (cid == -1) return Where("custid = ?", {custid});
    return ByKey({cid});
}

// ---- receivables

RowSelection AccountARTotalsSelection(std::int32_t account, std::int32_t customer) {
    const std::vector<unsigned short> byType{AccountARTotalRecordColumns::ar_type_id};
    if (account != -1) return ByColumn(AccountARTotalRecordColumns::aid, account, byType);
    // Totals are selected by account, so a customer's are reached through the aids of its
    // accounts.
    if (customer != -1) return Where("aid in (select aid from account where cid = ?)", {customer}, byType);
    return AllRows(byType);
}

RowSelection ARTypesSelection() { return AllRows({ARTypeRecordColumns::ar_type}); }

RowSelection BillPayHistorysSelection(std::int32_t account, std::int32_t customer, std::int32_t resolved) {
    using Bph = BillPayHistoryRecordColumns;
    // Only an account's rows narrowed by resolved come by bill date, type and bid; every other
    // selection is ordered by bphid.
    const std::vector<unsigned short> order =
        account != -1 && resolved != -1 ? std::vector<unsigned short>{Bph::billdate, Bph::ar_type_id, Bph::bid}
                                        : std::vector<unsigned short>{Bph::bphid};
    if (account != -1) {
        if (resolved == -1) return ByColumn(Bph::aid, account, order);
        return Where("aid = ? and resolved = ?", {account, resolved}, order);
    }
    // The resolved filter narrows an account or a customer only: with neither set, all rows come
    // back whatever its value.
    if (customer != -1) {
        if (resolved == -1) return Where("aid in (select aid from account where cid = ?)", {customer}, order);
        return Where("aid in (select aid from account where cid = ?) and resolved = ?", {customer, resolved}, order);
    }
    return AllRows(order);
}

// ---- addresses and alarm definitions

RowSelection AddressesSelection(std::int32_t owner) {
    if (owner == -1) return AllRows();
    return Where("eid = ?", {owner});
}

RowSelection AlarmDefinitionsSelection(const AlarmFilter& f) {
    // The narrowest combination is tested first, since the looser tests below would match it too.
    // The user type counts only beside both others: channel type 2 with user type 5 and no account
    // selects by channel type 2 alone.
    if (f.channelType != -1 && f.account != -1 && f.userType != -1)
        return Where("channeltype = ? and aid = ? and usertype = ?", {f.channelType, f.account, f.userType});
    if (f.channelType != -1 && f.account != -1)
        return Where("channeltype = ? and aid = ?", {f.channelType, f.account});
    if (f.channelType != -1) return Where("channeltype = ?", {f.channelType});
    if (f.account != -1) return Where("aid = ?", {f.account});
    return AllRows();
}

}  // namespace tessor
