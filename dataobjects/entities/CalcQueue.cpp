// The calculation queue's departures: the row's id written from the caller's
// value until the row has one, the caller's selection filter, and the
// cleaning of processed rows.
#include "dataobjects/entities/CalcQueue.gen.h"

#include <sql.h>
#include <sqlext.h>

#include "dataobjects/core/EngineValues.h"
#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/Query.h"
#include "dataobjects/core/Session.h"
#include "dataobjects/entities/RowStatements.h"
#include "storage/sulkan3.h"

namespace tessor {

namespace {

constexpr unsigned short kQueueColumns = CalcQueueItemRecordColumns::kCount;

std::unique_ptr<CalcQueueItemRecord> OpenQueueTable(const DboLink& link, int mode) {
    std::unique_ptr<CalcQueueItemRecord> table = OpenTableRecord<CalcQueueItemRecord>(link, mode);
    if (!table) return nullptr;
    const unsigned short byTimeThenId[] = {CalcQueueItemRecordColumns::timestamp, CalcQueueItemRecordColumns::cqiid};
    table->vorder(2, byTimeThenId);
    return table;
}

}  // namespace

// A row without an id of its own keeps the id the caller put.
HRESULT CalcQueueItem::Transfer(TableCursorBase* cursor, bool save) {
    if (save && Uid() > 0) Columns()[CalcQueueItemRecordColumns::cqiid] = Variant(Uid());
    const HRESULT hr = TransferPlainColumns(cursor, Columns(), kQueueColumns, save);
    if (save || com::Failed(hr)) return hr;
    SetUid(VariantToLong(Columns()[CalcQueueItemRecordColumns::cqiid], -1));
    SetLoaded(true);
    return hr;
}

std::unique_ptr<TableCursorBase> CalcQueueItems::OpenCursor(int mode, bool* found) {
    *found = false;
    std::unique_ptr<CalcQueueItemRecord> table = OpenQueueTable(*this, mode);
    if (!table) return nullptr;
    // The filter is the caller's condition as it stands: never formatted,
    // so a '%' in it is an ordinary character.
    if (!filter_.empty())
        *found = TableFindWhere(*table, filter_.c_str()) != 0;
    else if (ParentKey() != -1)
        *found = TableFindByKey(*table, {ParentKey()}) != 0;
    else
        *found = table->all() && table->can_get();
    return std::make_unique<TableCursor<CalcQueueItemRecord>>(std::move(table));
}

std::unique_ptr<TableCursorBase> CalcQueueItems::OpenInsertCursor(int mode) {
    std::unique_ptr<CalcQueueItemRecord> table = OpenQueueTable(*this, mode);
    if (!table) return nullptr;
    return std::make_unique<TableCursor<CalcQueueItemRecord>>(std::move(table));
}

HRESULT CalcQueueItems::Select(const Variant& specifier) {
    if (!engine) return DBO_E_NOTSET;
    if (!specifier.IsString()) return DBO_E_BADVALUE;
    filter_ = specifier.ToString();
    return com::S_OK;
}

// Processed rows (a status set), all of them or those stamped more than ndays
// before now (UTC). The cutoff is a bound value; a refused delete is logged
// and answered.
HRESULT CalcQueueItems::CleanQueue(const Variant& ndays, const Variant&) {
    if (!engine) return DBO_E_NOTSET;
    SL_CONNECT* c = session ? session->GetConnection(0) : nullptr;
    if (!c) return DBO_E_NOTSET;
    Variant days = ndays;
    NullableLong n;
    VariantToNullableLong(days, n);
    std::string sql = "DELETE FROM CalcQueueItem WHERE statuscode IS NOT NULL";
    TIMESTAMP_STRUCT cutoff{};
    long indicator = 0;
    SL_STATEMENT s(c, 0, 1, 0);
    bool ok = s.get_hstmt() != nullptr;
    if (ok && !n.null) {
        sql += " AND timestamp < ?";
        cutoff = FindValue::OleDate(tk_now_utc() - n.value).timestamp();
        ok = s.bind_param(1, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3, &cutoff, 0, &indicator);
    }
    if (ok && s.execute_direct(sql.c_str())) return com::S_OK;
    if (engine) {
        SL_ENVIRON* env = c->get_environ();
        engine->Log().LogErrorMessage("%s failed: %s", sql.c_str(), env && env->get_error_text() ? env->get_error_text() : "");
    }
    return DBO_E_FAIL;
}

}  // namespace tessor
