/*
 * Serves rows keyed by a text and two numbers, both through typed interfaces and by member name. A
 * selection opens a cursor on a condition built from its stored name and ids; a row reaches a
 * record through Transfer, which also remembers the key it was read under. Edit and Delete in the
 * base class come back through the record's OpenCursor, which searches by that remembered key and
 * not by the current column values. The free functions at the end create selections for the
 * engine, either kept in a slot or new for each call.
 */
#include "dataobjects/framework/Configuration.h"

#include "dataobjects/core/Query.h"
#include "dataobjects/core/Records.h"
#include "dataobjects/framework/EntityTypes.h"
#include "storage/sulkan3.h"

namespace tessor {

namespace {
using Column = ConfigurationRecordColumns;
}  // namespace

// ---- one row

Configuration::~Configuration() {
    for (int i = Column::kCount - 1; i >= 0; --i) columns_[i] = Variant();
}

// Each row gives id, name, flags, least and most arguments, and an index into columns_. The limits
// 0 and 1 cover both uses: a read passes nothing, a put passes its value.
// DboRecord::DispatchInvoke uses the index directly, so it has to match the order of columns_.
const com::DispatchMembers& Configuration::Members() const {
    constexpr std::uint16_t getPut = com::DISPATCH_PROPERTYGET | com::DISPATCH_PROPERTYPUT;
    static const com::DispatchMembers members = RecordMembers(
        {{1, "Name", getPut, 0, 1, Column::name}, {2, "MajorID", getPut, 0, 1, Column::majid},
         {3, "MinorID", getPut, 0, 1, Column::minid}, {4, "ConfValue", getPut, 0, 1, Column::cvalue}},
        PublishedMembers());
    return members;
}

// Worked out once, by clearing the hidden bits from the full member mask. The lookup result is
// dereferenced at once, so the entity type table must have a "Configurations" entry.
std::uint32_t Configuration::PublishedMembers() const {
    static const std::uint32_t published = kAllRecordMembers & ~FindEntityType("Configurations")->hiddenRecordMembers;
    return published;
}

namespace {

std::int32_t WholeOr(const Variant& v, std::int32_t otherwise) {
    try {
        return v.IsEmpty() || v.IsNull() ? otherwise : v.ToInt32();
    } catch (const RuntimeError&) {
        return otherwise;
    }
}

}  // namespace

// A null cursor becomes a null table, which MoveColumns answers with DBO_E_FAIL before the uid or
// search key is touched. A save returns early too, so both keep the values of the last load.
HRESULT Configuration::Transfer(TableCursorBase* cursor, bool save) {
    if (const HRESULT hr = MoveColumns(cursor ? cursor->table() : nullptr, columns_, Column::kCount, save);
        com::Failed(hr) || save)
        return hr;
    const std::string name = columns_[Column::name].IsString() ? columns_[Column::name].RawString() : std::string();
    // The character is taken as signed: "Abc" gives 65, while a first byte of 0xE9 gives -23. A
    // name that is empty or not a text gives 0.
    SetUid(name.empty() ? 0 : static_cast<signed char>(name[0]));
    // Edit and Update find this row again by its key as loaded.
    searchName_ = name;
    searchMajid_ = WholeOr(columns_[Column::majid], -1);
    searchMinid_ = WholeOr(columns_[Column::minid], -1);
    // Until this is set, GetField and PutField refuse access to the columns.
    SetLoaded(true);
    return com::S_OK;
}

// The key of a loaded row takes precedence over a text key set through SetKey. With neither, the
// cursor is still returned and *found is not written, so the caller must set it to false
// beforehand, as OpenForChange does.
std::unique_ptr<TableCursorBase> Configuration::OpenCursor(int mode, bool* found) {
    std::unique_ptr<ConfigurationRecord> table = OpenTableRecord<ConfigurationRecord>(*this, mode);
    if (!table) return nullptr;
    if (searchName_) {
        *found = TableFindWhere(*table, "name = ? AND majid = ? AND minid = ?",
                                {*searchName_, searchMajid_, searchMinid_}) != 0;
    } else if (Id().IsString()) {
        *found = TableFindWhere(*table, "name = ? order by majid, minid", {Id().RawString()}) != 0;
    }
    return std::make_unique<TableCursor<ConfigurationRecord>>(std::move(table));
}

// ---- a selection of rows

Configurations::Configurations() : DboCollectionOf(FindEntityType("Configurations")->tableNumber) {}

Configurations::~Configurations() = default;

void Configurations::SetName(std::string name) { name_ = std::move(name); }

// The two narrowing flags exclude each other: setting one clears the other, so the most recent of
// these two calls decides which id OpenCursor compares.
void Configurations::SetNameMinid(std::string name, std::int32_t minid) {
    name_ = std::move(name);
    minid_ = minid;
    byMinid_ = true;
    byMajid_ = false;
}

void Configurations::SetNameMajid(std::string name, std::int32_t majid) {
    name_ = std::move(name);
    majid_ = majid;
    byMajid_ = true;
    byMinid_ = false;
}

std::unique_ptr<TableCursorBase> Configurations::OpenCursor(int mode, bool* found) {
    std::unique_ptr<ConfigurationRecord> table = OpenTableRecord<ConfigurationRecord>(*this, mode);
    if (!table) return nullptr;
    // An unset name selects the whole table; an empty text is still a name and is compared as one.
    // When one id is fixed, the rows are ordered by the other.
    if (name_) {
        if (byMinid_ && !byMajid_)
            *found = TableFindWhere(*table, "name = ? AND minid = ? order by majid", {*name_, minid_}) != 0;
        else if (byMajid_ && !byMinid_)
            *found = TableFindWhere(*table, "name = ? AND majid = ? order by minid", {*name_, majid_}) != 0;
        else
            *found = TableFindWhere(*table, "name = ? order by majid, minid", {*name_}) != 0;
    } else {
        *found = table->all() && table->can_get();
    }
    return std::make_unique<TableCursor<ConfigurationRecord>>(std::move(table));
}

// Counts by walking the cursor. It already stands on the first row, so counting starts at 1: with
// three rows, next succeeds twice and the result is 3. A cursor that can't be opened counts as 0
// with success, whereas an empty selection answers DBO_E_NORECORD and leaves *out alone.
HRESULT Configurations::get_Count(std::int32_t* out) {
    if (!Linked()) return DBO_E_NOTSET;
    if (!out) return com::E_POINTER;
    bool found = false;
    std::unique_ptr<TableCursorBase> cursor = OpenCursor(0, &found);
    if (!cursor) {
        *out = 0;
        return SetLastResult(*this, com::S_OK);
    }
    if (!found || cursor->eof()) return SetLastResult(*this, DBO_E_NORECORD);
    std::int32_t count = 1;
    while (cursor->next() && !cursor->eof()) ++count;
    *out = count;
    return SetLastResult(*this, com::S_OK);
}

// Changes the number under which get_NewIDs asks the engine for ids. The value isn't checked here;
// get_NewIDs refuses a table number below 1.
HRESULT Configurations::SetUniquePoolID(std::int32_t id) {
    if (!Linked()) return DBO_E_NOTSET;
    SetTableNumber(id);
    return com::S_OK;
}

namespace {

constexpr com::DISPID kDispSetUniquePoolID = 10;

const com::DispatchMembers& ConfigurationsMembers() {
    static const com::DispatchMembers members{{kDispSetUniquePoolID, "SetUniquePoolID", com::DISPATCH_METHOD, 1, 1}};
    return members;
}

}  // namespace

HRESULT Configurations::OwnIdOfName(const std::string& name, com::DISPID* id) {
    return ConfigurationsMembers().IdOfName(name, id);
}

// Check settles id, flags and argument count first. Only one member is declared, so the call needs
// no switch on id; a second row in ConfigurationsMembers would need one.
HRESULT Configurations::InvokeOwn(com::DISPID id, std::uint16_t flags, const com::DispParams& params, Variant*) {
    if (const HRESULT hr = ConfigurationsMembers().Check(id, flags, params); hr != com::S_OK) return hr;
    try {
        return SetUniquePoolID(params.Arg(0).ToInt32());
    } catch (const RuntimeError&) {
        return com::DISP_E_TYPEMISMATCH;
    }
}

// ---- the engine's getters

HRESULT EngineConfigurations(DataEngine* engine, Configurations*& slot, IConfigurations** out) {
    // Noted before CreateChild fills the slot, so the parent key is set only when the collection
    // is first created and a later call leaves it as it is.
    const bool empty = slot == nullptr;
    com::IDispatch* d = nullptr;
    const HRESULT hr = CreateChild<Configurations>(engine, &slot, &d);
    if (com::Succeeded(hr)) {
        if (empty) slot->SetParentKey(-1);
        *out = static_cast<IConfigurations*>(d);
    }
    return hr;
}

// Builds a separate collection for each call, so selections don't affect one another. The
// selection is taken by value, which lets its name be moved out.
HRESULT SelectConfigurations(DataEngine* engine, ConfigurationSelection selection, IConfigurations** out) {
    Configurations* local = nullptr;
    com::IDispatch* d = nullptr;
    const HRESULT hr = CreateChild<Configurations>(engine, &local, &d);
    if (com::Succeeded(hr)) {
        local->SetParentKey(-1);
        switch (selection.by) {
        case ConfigurationSelection::By::Name: local->SetName(std::move(selection.name)); break;
        case ConfigurationSelection::By::NameMinid: local->SetNameMinid(std::move(selection.name), selection.id); break;
        case ConfigurationSelection::By::NameMajid: local->SetNameMajid(std::move(selection.name), selection.id); break;
        }
        *out = static_cast<IConfigurations*>(d);
    }
    // Gives up the local hold on the collection, on failure as well; after a success the caller
    // keeps the object through *out.
    ReleaseSlot(local);
    return hr;
}

void ReleaseConfigurations(Configurations*& slot) { ReleaseSlot(slot); }

}  // namespace tessor
