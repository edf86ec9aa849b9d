/*
 * Moves rows between a table record and an array of Variants, and runs small statements and
 * lookups keyed by one number. Both column transfers end in MoveColumns, with the save flag giving
 * the direction; the newer-column transfer follows the plain one and starts where its count ended.
 * Nothing is kept here between calls.
 */
#include "dataobjects/entities/RowStatements.h"

#include <sql.h>
#include <sqlext.h>

#include <charconv>
#include <span>

#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/GroupExpansion.h"
#include "dataobjects/core/Records.h"
#include "dataobjects/core/Session.h"
#include "storage/sulkan3.h"

namespace tessor {

void ExpandGroupsForSelection(const DboLink& link, std::int32_t gid, bool clear) {
    if (!link.session) return;
    std::string message;
    if (!ExpandGroupElements(link.session->GetConnection(0), true, -1, gid, "", -1, clear, &message) && link.engine)
        link.engine->Log().SendLogMessage(kLogError, message.c_str());
}

HRESULT RunWithKey(const DboLink& link, const char* sql, std::int32_t key) {
    SL_CONNECT* c = link.session ? link.session->GetConnection(0) : nullptr;
    if (!c) return DBO_E_FAIL;
    SL_STATEMENT s(c, 0, 1, 0);
    SQLINTEGER value = key;
    long indicator = 0;
    // The chain stops at the first failure, so the statement never runs without its key bound.
    // ODBC reads bound parameters at execution, so value and indicator must stay in scope until
    // then.
    if (s.get_hstmt() && s.bind_param(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &value, 0, &indicator) &&
        s.execute_direct(sql))
        return com::S_OK;
    if (link.engine) {
        SL_ENVIRON* env = c->get_environ();
        link.engine->Log().LogErrorMessage("%s failed: %s", sql, env && env->get_error_text() ? env->get_error_text() : "");
    }
    return DBO_E_FAIL;
}

HRESULT TransferPlainColumns(TableCursorBase* cursor, Variant* columns, unsigned short count, bool save) {
    return MoveColumns(cursor ? cursor->table() : nullptr, columns, count, save);
}

HRESULT TransferNewerColumns(TableRecord* record, Variant* columns, unsigned short first, bool save,
                             WhereMissing missing) {
    if (!record) return DBO_E_FAIL;
    const std::span<const ColumnDecl> declared = record->Class().columns;
    const bool oracle = is_oracle8() != 0;
    // The index serves both the declarations and the Variants, so the two must share one order:
    // with first 5 and 7 declared columns, entries 5 and 6 are handled.
    for (size_t i = first; i < declared.size(); ++i) {
        const ColumnDecl& c = declared[i];
        // The table may hold a column of that name before the version that
        // brings it (an upgrade left half done): it is not the property's.
        const unsigned short at = RecordClass::Declares(c, record->Version())
                                      ? record->get_colindex(oracle && c.oracleName ? c.oracleName : c.name)
                                      : SL_NOCOLUMN;
        if (at == SL_NOCOLUMN) {
            if (!save && missing != WhereMissing::Keep)
                columns[i] = missing == WhereMissing::Null ? Variant::Null() : Variant();
            continue;
        }
        // Moves one Variant to or from table position at, which may differ from i. A failure ends
        // the loop with the earlier columns already moved.
        if (const HRESULT hr = MoveColumns(record, &columns[i], 1, save, &at); com::Failed(hr)) return hr;
    }
    return com::S_OK;
}

HRESULT AccountNumberOf(const DboLink& link, std::int32_t aid, Variant* out, bool* found) {
    constexpr unsigned short kAccountNumberColumn = AccountRecordColumns::acctid;
    *found = false;
    std::unique_ptr<AccountRecord> table = OpenTableRecord<AccountRecord>(link, 2);
    if (!table) return DBO_E_NOTSET;
    *found = TableFindByKey(*table, {aid}) != 0;
    if (*found) table->get(kAccountNumberColumn, SL_C_VARIANT, out);
    // A missing account also answers S_OK, so callers must test *found; Remittance::get_AccountID
    // turns it into DBO_E_NOTSET.
    return com::S_OK;
}

std::optional<std::int32_t> IdOfText(const Variant& id) {
    if (!id.IsString()) return std::nullopt;
    const std::string& t = id.RawString();
    std::int32_t v = 0;
    // The whole text must be a number in 32-bit range: "42" and "-7" pass, while "42a", " 42",
    // "+42" and "2147483648" give nothing.
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
    return v;
}

HRESULT TransferWithId(TableCursorBase* cursor, Variant* columns, unsigned short count, bool save, std::int32_t uid,
                       std::int32_t* loadedUid) {
    // The tables of these classes keep their id first.
    constexpr unsigned short kIdColumn = 0;
    // Overwrites the caller's column 0, so the row is saved under uid whatever that Variant held.
    if (save) columns[kIdColumn] = Variant(uid);
    const HRESULT hr = TransferPlainColumns(cursor, columns, count, save);
    // A failed load leaves *loadedUid as it was; an id that does not read as a number becomes -1.
    if (!save && com::Succeeded(hr)) *loadedUid = VariantToLong(columns[kIdColumn], -1);
    return hr;
}

}  // namespace tessor
