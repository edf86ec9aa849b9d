// The export-queue classes' departures: the columns of its database's
// version, the queues of a recorder through the expanded entity groups, and
// the names of attached groups.
#include "dataobjects/entities/ExportQueues.gen.h"

#include <algorithm>

#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/Query.h"
#include "dataobjects/entities/RowStatements.h"

namespace tessor {

// The columns the database's version has; the later ones stay empty below it.
HRESULT ExportQueue::Transfer(TableCursorBase* cursor, bool save) {
    auto* typed = dynamic_cast<TableCursor<ExportQueueRecord>*>(cursor);
    ExportQueueRecord* table = typed ? typed->typed() : nullptr;
    if (!table) return DBO_E_FAIL;
    std::int32_t uid = -1;
    const HRESULT hr = TransferWithId(
        cursor, Columns(), std::min<unsigned short>(table->DeclaredCount(), ExportQueueRecordColumns::kCount), save,
        Uid(), &uid);
    if (save || com::Failed(hr)) return hr;
    SetUid(uid);
    SetLoaded(true);
    return hr;
}

HRESULT ExportQueue::ClearAllGroups() {
    if (!Linked()) return DBO_E_NOTSET;
    if (!Loaded()) return SetLastResult(*this, DBO_E_NOTSET);
    return SetLastResult(*this, RunWithKey(*this, "DELETE FROM ExportQueueGroup WHERE eqid = ?", Uid()));
}

std::unique_ptr<TableCursorBase> ExportQueues::OpenCursor(int mode, bool* found) {
    *found = false;
    std::unique_ptr<ExportQueueRecord> table = OpenTableRecord<ExportQueueRecord>(*this, mode);
    if (!table) return nullptr;
    if (recorder_ == -1) {
        *found = TableFindWhere(*table, "1 = 1 order by name") != 0;
    } else {
        // A queue applies when it includes every entity or one of its groups
        // holds the recorder, its account or the account's customer.
        ExpandGroupsForSelection(*this, -1, false);
        *found = TableFindWhere(*table,
                                "eqid >= 100 and (includeall = 1 or eqid in (select eqid from exportqueuegroup eqg, "
                                "#tempge ge where eqg.gid = ge.gid and ge.elementid in (?, (select aid from recorder "
                                "where rid = ?), (select cid from account a, recorder r where a.aid = r.aid and "
                                "r.rid = ?)) group by eqid)) order by name",
                                {recorder_, recorder_, recorder_}) != 0;
    }
    return std::make_unique<TableCursor<ExportQueueRecord>>(std::move(table));
}

HRESULT ExportQueueGroup::get_GroupName(Variant* out) {
    if (!out) return com::E_POINTER;
    *out = Variant();
    if (!Linked()) return DBO_E_NOTSET;
    if (!Loaded()) return SetLastResult(*this, DBO_E_NOTSET);
    std::unique_ptr<GroupHdrRecord> table = OpenTableRecord<GroupHdrRecord>(*this, 2);
    if (!table) return SetLastResult(*this, DBO_E_NOTSET);
    const Variant& gid = Columns()[ExportQueueGroupRecordColumns::gid];
    Variant name = Variant::Null();
    if (!gid.IsEmpty() && !gid.IsNull() && TableFindByKey(*table, {gid.ToInt32()}) && table->can_get()) {
        name = Variant();
        table->get(GroupHdrRecordColumns::name, SL_C_VARIANT, &name);
    }
    *out = name;
    return SetLastResult(*this, com::S_OK);
}

}  // namespace tessor
