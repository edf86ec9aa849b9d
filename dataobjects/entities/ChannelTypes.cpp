// Channel types and channel validations: what the generated classes leave
// to their family (keys, selections, the columns newer databases added).
#include "dataobjects/entities/ChannelTypes.gen.h"

#include <iterator>

#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/Query.h"
#include "dataobjects/entities/ChannelsRules.h"
#include "dataobjects/entities/LinkVersion.h"

namespace tessor {

namespace {

// The version the engine read from the main database.
constexpr std::int32_t kChannelTypeCommodityFrom = 125;
constexpr std::int32_t kToleranceFrom = 193;

}  // namespace

// ---- ChannelType

HRESULT ChannelType::Transfer(TableCursorBase* cursor, bool save) {
    SL_TABLE* t = cursor ? cursor->table() : nullptr;
    if (!t) return DBO_E_FAIL;
    // The commodity is the last column, from its version on.
    const bool commodity = VersionOf(*this) >= kChannelTypeCommodityFrom;
    const unsigned short columns = commodity ? ChannelTypeRecordColumns::kCount : ChannelTypeRecordColumns::commodity;
    Variant* c = Columns();
    if (!save) {
        std::int32_t id = -1;
        t->get(ChannelTypeRecordColumns::channeltypeid, SL_C_SLONG, &id);
        SetUid(id);
        MoveColumns(t, c, columns, false);
        lastReadId_ = id;
        SetLoaded(true);
        return com::S_OK;
    }
    const std::int32_t uid = Uid();
    if (!t->set(ChannelTypeRecordColumns::channeltypeid, SL_C_SLONG, &uid)) return DBO_E_NOTUPDATED;
    // The Variant's value is what the row keeps.
    return MoveColumns(t, c, columns, true);
}

std::unique_ptr<TableCursorBase> ChannelTypes::OpenCursor(int mode, bool* found) {
    *found = false;
    std::unique_ptr<ChannelTypeRecord> table = OpenTableRecord<ChannelTypeRecord>(*this, mode);
    if (!table) return nullptr;
    const unsigned short byId[] = {ChannelTypeRecordColumns::channeltypeid};
    table->vorder(1, byId);
    *found = (filter_ == -1 ? table->all() && table->can_get()
                            : TableFindByColumns(*table, {{ChannelTypeRecordColumns::channeltypeid, filter_}})) != 0;
    return std::make_unique<TableCursor<ChannelTypeRecord>>(std::move(table));
}

// ---- ChannelValidation

HRESULT ChannelValidation::Transfer(TableCursorBase* cursor, bool save) {
    SL_TABLE* t = cursor ? cursor->table() : nullptr;
    if (!t) return DBO_E_FAIL;
    using Column = ChannelValidationRecordColumns;
    // The key comes after the other columns among the Variants; the tolerance, last, from its version on.
    static constexpr unsigned short kColumnOf[] = {Column::eid,     Column::lognum, Column::uid,  Column::datestart,
                                                   Column::dateend, Column::expr,   Column::cvid, Column::tolerance};
    static_assert(std::size(kColumnOf) == Column::kCount);
    constexpr unsigned short kKey = Column::kCount - 2;
    const bool tolerance = VersionOf(*this) >= kToleranceFrom;
    const unsigned short columns = tolerance ? Column::kCount : Column::kCount - 1;
    Variant* c = Columns();
    if (!save) {
        MoveColumns(t, c, columns, false, kColumnOf);
        try {
            if (!c[kKey].IsEmpty() && !c[kKey].IsNull()) {
                c[kKey] = Variant(c[kKey].ToInt32());
                SetUid(c[kKey].ToInt32());
            }
        } catch (const RuntimeError&) {
            // A key that is no number leaves the uid as it was.
        }
        SetLoaded(true);
        return com::S_OK;
    }
    return MoveColumns(t, c, columns, true, kColumnOf);
}

bool ChannelValidation::SetKey(std::int32_t, const Variant& key) {
    std::int32_t cvid = 0;
    try {
        cvid = key.ToInt32();
    } catch (const RuntimeError&) {
        return false;
    }
    // The parent key plays no part: the cvid alone finds the row.
    return DboRecord::SetKey(-1, Variant(cvid));
}

std::unique_ptr<TableCursorBase> ChannelValidations::OpenCursor(int mode, bool* found) {
    *found = false;
    std::unique_ptr<ChannelValidationRecord> table = OpenTableRecord<ChannelValidationRecord>(*this, mode);
    if (!table) return nullptr;
    const unsigned short byEntity[] = {ChannelValidationRecordColumns::eid, ChannelValidationRecordColumns::lognum};
    table->vorder(2, byEntity);
    const BoundCondition where = ChannelValidationWhere(selection_);
    if (where.text.empty())
        *found = table->all() && table->can_get();
    else
        *found = TableFindWhere(*table, where.text.c_str(), where.values) != 0;
    return std::make_unique<TableCursor<ChannelValidationRecord>>(std::move(table));
}

HRESULT ChannelValidations::get_ItemByKey(const Variant& v_cvid, IChannelValidation** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    if (!Linked()) return DBO_E_NOTSET;
    const std::int32_t cvid = VariantToLong(v_cvid, -1);
    if (cvid == -1) return SetLastResult(*this, DBO_E_FAIL);
    HRESULT hr = com::S_OK;
    com::Ptr<ChannelValidation> item = NewItem<ChannelValidation>(*this, &hr);
    if (!item) return SetLastResult(*this, hr);
    item->SetKey(-1, Variant(cvid));
    return LoadItem(*this, std::move(item), out);
}

}  // namespace tessor
