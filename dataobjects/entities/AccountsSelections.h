#pragma once
// The row selections of the account side of the entity classes: accounts,
// customers, receivables (AR totals, AR types, bill-payment history),
// addresses and alarm definitions. Each is a plain value the class's
// OpenCursor applies to its table record; caller texts and ids travel as
// bound values, and the account join, whose select cannot take bound values,
// carries only numbers the code formatted itself.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dataobjects/core/Query.h"
#include "dataobjects/framework/Dbo.h"

namespace tessor {

// How a collection or record positions its table: every row, the row of a
// key (values in key order), the rows whose columns equal values, or the
// rows that meet a condition with '?' values; ordered by the columns given
// first (none: the table's own order).
struct RowSelection {
    enum class Kind { All, Key, Columns, Where };
    Kind kind = Kind::All;
    std::vector<unsigned short> order;
    std::vector<ColumnValue> columns;
    std::string where;
    std::vector<FindValue> values;
};

// The row of a key.
RowSelection ByKey(std::vector<FindValue> key);

// Orders and positions the table; nonzero when a row is current.
int ApplySelection(SL_TABLE& table, const RowSelection& selection);

// A collection's or record's cursor: the table record R opened on the link's
// slot 0 in the mode and positioned by the selection (found: a row is
// current); null when the table does not open.
template <class R>
std::unique_ptr<TableCursorBase> OpenSelected(const DboLink& link, int mode, const RowSelection& selection,
                                              bool* found) {
    *found = false;
    std::unique_ptr<R> table = OpenTableRecord<R>(link, mode);
    if (!table) return nullptr;
    *found = ApplySelection(*table, selection) && table->can_get();
    return std::make_unique<TableCursor<R>>(std::move(table));
}

// A child getter's result: the child made by GetChild handed out as its
// interface (null on failure). The child is taken by reference: it is read
// after the getter filled it, whatever the order of the arguments.
template <class Itf>
HRESULT HandOut(HRESULT hr, com::IDispatch* const& child, Itf** out) {
    *out = static_cast<Itf*>(child);
    return hr;
}

// The cycle an entity's cycles assign at a date (get_Cycle of accounts and
// customers): DBO_E_FAIL for no date; else the entity's cycles (from
// entityCycles), the entity cycle of the date, its cycle id and, when there
// is one, its cycle; the first failing step's result.
struct IEntityCycles;
struct ICycle;
HRESULT CycleAtDate(const Variant& date, ICycle** out, const std::function<HRESULT(IEntityCycles**)>& entityCycles);

// ---- accounts

// Every account cursor reads this join, then its condition.
inline constexpr const char* kAccountSelect =
    "select a.*, c.custid from account a left join customer c on a.cid = c.cid";

// The selection members of an Accounts collection; -1 is unset.
struct AccountsFilter {
    std::int32_t premise = -1;
    std::int32_t group = -1;
    std::int32_t billSoloMode = -1;
    std::int32_t billSoloCustomer = -1;
    std::int32_t customer = -1;  // the parent key
    std::int32_t groupTag = -1;
};

// The collection's statement: the join and the first selection set, in the
// order premise, group, bill-solo mode, customer, GroupTag, else the accounts
// of entity class C.
std::string AccountsStatement(const AccountsFilter& f);
// One account by its integer key.
std::string AccountStatementByUid(std::int32_t aid);
// The accounts of the ids (found by their text key): none gives a statement
// that selects no row.
std::string AccountStatementByIds(const std::vector<std::int32_t>& aids);
// The accounts of a text key already written as a literal (PlainTextLiteral),
// within one customer unless it is -1: the rows and order that finding their
// ids (AccountIdsByKey) and then AccountStatementByIds give, in one select.
std::string AccountStatementByKeyLiteral(const std::string& literal, std::int32_t customer);
// The condition that finds the aids of an account text key on table Account,
// within one customer unless it is -1 (values bound).
RowSelection AccountIdsByKey(const std::string& acctid, std::int32_t customer);

// ---- customers

struct CustomersFilter {
    std::int32_t group = -1;
    std::optional<std::string> entityClass;
    std::int32_t groupTag = -1;
};

// Ordered by custid; group, then entity class (its first character), then
// GroupTag (-1: every row).
RowSelection CustomersSelection(const CustomersFilter& f);
// A customer without its integer key is found by custid.
RowSelection CustomerByKey(std::int32_t cid, const std::string& custid);

// ---- receivables

// AR totals of an account, else of a customer's accounts, else all; by AR type.
RowSelection AccountARTotalsSelection(std::int32_t account, std::int32_t customer);
// The receivable types, ordered by name.
RowSelection ARTypesSelection();
// Bill-payment history of an account or of a customer's accounts, optionally
// only rows of one resolved value; an account's resolved rows by bill date,
// AR type and bill, the others by bphid.
RowSelection BillPayHistorysSelection(std::int32_t account, std::int32_t customer, std::int32_t resolved);

// ---- addresses and alarm definitions

// The addresses of one owner (-1: every row).
RowSelection AddressesSelection(std::int32_t owner);

struct AlarmFilter {
    std::int32_t channelType = -1;
    std::int32_t account = -1;
    std::int32_t userType = -1;
};
RowSelection AlarmDefinitionsSelection(const AlarmFilter& f);

}  // namespace tessor
