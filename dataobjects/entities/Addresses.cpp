// The departures of addresses and alarm definitions from the templates.
#include "dataobjects/entities/Addresses.gen.h"

namespace tessor {

// An address is keyed by its owner (the parent key) and its type text.
bool Address::SetKey(std::int32_t parentKey, const Variant& key) {
    const Variant& k = (key.Type() & vtByRef) && key.RawRef() ? *key.RawRef() : key;
    if (k.Type() != vtString) return false;
    SetLoaded(false);
    SetUid(parentKey);
    columns_[AddressRecordColumns::addrtype] = k;
    return true;
}

// AlarmDefID mirrors the row id: the interface has no UID, so a new row gets
// its id through it.
HRESULT AlarmDefinition::Transfer(TableCursorBase* cursor, bool save) {
    const Variant& id = columns_[AlarmDefinitionRecordColumns::alarmdefid];
    if (save && (id.Type() == vtLong)) SetUid(id.RawInt32());
    return TransferColumns(cursor, save);
}

std::unique_ptr<TableCursorBase> AlarmDefinitions::OpenInsertCursor(int mode) {
    std::unique_ptr<AlarmDefinitionRecord> table = OpenTableRecord<AlarmDefinitionRecord>(*this, mode);
    if (!table) return nullptr;
    return std::make_unique<TableCursor<AlarmDefinitionRecord>>(std::move(table));
}

}  // namespace tessor
