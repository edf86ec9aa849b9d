// Channel types and channel validations: what the generated classes leave
// to their family (keys, selections, the columns newer databases added).
#include "dataobjects/entities/ChannelTypes.gen.h"

#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/Query.h"
#include "dataobjects/entities/ChannelsRules.h"

namespace tessor {

namespace {

// The version the engine read from the main database.
std::int32_t VersionOf(const DboLink& link) { return link.engine ? link.engine->DatabaseVersion() : 0; }

constexpr std::int32_t kChannelTypeCommodityFrom = 125;
constexpr std::int32_t kToleranceFrom = 193;

}  // namespace

// ---- ChannelType

HRESULT ChannelType::Transfer(TableCursorBase* cursor, bool save) {
    SL_TABLE* t = cursor ? cursor->table() : nullptr;
    if (!t) return DBO_E_FAIL;
    const bool commodity = VersionOf(*this) >= kChannelTypeCommodityFrom;
    Variant* c = Columns();
    if (!save) {
        std::int32_t id = -1;
        t->get(0, SL_C_SLONG, &id);
        SetUid(id);
        for (unsigned short i = 0; i < 3; ++i) LoadColumn(t, i, &c[i]);
        lastReadId_ = id;
        if (commodity) LoadColumn(t, 3, &c[3]);
        SetLoaded(true);
        return com::S_OK;
    }
    const std::int32_t uid = Uid();
    if (!t->set(0, SL_C_SLONG, &uid)) return DBO_E_NOTUPDATED;
    // The Variant's value is what the row keeps.
    for (unsigned short i = 0; i < 3; ++i)
        if (!SaveColumn(t, i, c[i])) return DBO_E_NOTUPDATED;
    if (commodity && !SaveColumn(t, 3, c[3])) return DBO_E_NOTUPDATED;
    return com::S_OK;
}

std::unique_ptr<TableCursorBase> ChannelType::OpenCursor(int mode, bool* found) {
    *found = false;
    if (Uid() == -1 && lastReadId_ == -1) return nullptr;
    std::unique_ptr<ChannelTypeRecord> table = OpenTableRecord<ChannelTypeRecord>(*this, mode);
    if (!table) return nullptr;
    *found = TableFindByColumns(*table, {{0, Uid() != -1 ? Uid() : lastReadId_}}) != 0;
    return std::make_unique<TableCursor<ChannelTypeRecord>>(std::move(table));
}

std::unique_ptr<TableCursorBase> ChannelTypes::OpenCursor(int mode, bool* found) {
    *found = false;
    std::unique_ptr<ChannelTypeRecord> table = OpenTableRecord<ChannelTypeRecord>(*this, mode);
    if (!table) return nullptr;
    const unsigned short byId[] = {0};
    table->vorder(1, byId);
    *found = (filter_ == -1 ? table->all() && table->can_get() : TableFindByColumns(*table, {{0, filter_}})) != 0;
    return std::make_unique<TableCursor<ChannelTypeRecord>>(std::move(table));
}

// ---- ChannelValidation

HRESULT ChannelValidation::Transfer(TableCursorBase* cursor, bool save) {
    SL_TABLE* t = cursor ? cursor->table() : nullptr;
    if (!t) return DBO_E_FAIL;
    const bool tolerance = VersionOf(*this) >= kToleranceFrom;
    Variant* c = Columns();
    if (!save) {
        // Table columns 1-6 are Variants 0-5; the key (column 0) is Variant 6.
        for (unsigned short i = 1; i <= 6; ++i) LoadColumn(t, i, &c[i - 1]);
        LoadColumn(t, 0, &c[6]);
        if (tolerance) LoadColumn(t, 7, &c[7]);
        try {
            if (!c[6].IsEmpty() && !c[6].IsNull()) {
                c[6] = Variant(c[6].ToInt32());
                SetUid(c[6].ToInt32());
            }
        } catch (const RuntimeError&) {
            // A key that is no number leaves the uid as it was.
        }
        SetLoaded(true);
        return com::S_OK;
    }
    for (unsigned short i = 1; i <= 6; ++i)
        if (!SaveColumn(t, i, c[i - 1])) return DBO_E_NOTUPDATED;
    if (!SaveColumn(t, 0, c[6])) return DBO_E_NOTUPDATED;
    if (tolerance && !SaveColumn(t, 7, c[7])) return DBO_E_NOTUPDATED;
    return com::S_OK;
}

std::unique_ptr<TableCursorBase> ChannelValidation::OpenCursor(int mode, bool* found) {
    *found = false;
    std::unique_ptr<ChannelValidationRecord> table = OpenTableRecord<ChannelValidationRecord>(*this, mode);
    if (!table) return nullptr;
    *found = TableFindByKey(*table, {Uid()}) != 0;
    return std::make_unique<TableCursor<ChannelValidationRecord>>(std::move(table));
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
    const unsigned short byEntity[] = {1, 2};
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
