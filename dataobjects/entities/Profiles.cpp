// The profile classes' departures: a profile type's version-dependent
// columns, results and result days found by their whole key and selected by
// recorder, channel and days.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/Query.h"
#include "dataobjects/core/Session.h"
#include "dataobjects/core/ProfileDates.h"
#include "dataobjects/entities/Profiles.gen.h"
#include "dataobjects/entities/RowStatements.h"

namespace tessor {

namespace {

// The columns before this index are moved plainly; from here on they depend on the database's
// version and go through TransferNewerColumns.
constexpr unsigned short kTypeColumns = ProfileTypeRecordColumns::kEveryVersion;

// The selection of a result or result-day collection as a bound condition.
struct ProfileWhere {
    // Holds one question mark for each entry of values, in the same order; Add keeps the two in
    // step.
    std::string text;
    std::vector<FindValue> values;
    void Add(const char* part, FindValue value) {
        // Adding rid 5 and then chan 2 gives "rid = ? and chan = ?" with the values 5 and 2.
        text += text.empty() ? part : std::string(" and ") + part;
        values.push_back(std::move(value));
    }
};

// Opens a table of T and runs the selection on it. Null means the table did not open; a selection
// without rows still gives a cursor, with found false.
template <class T>
std::unique_ptr<TableCursorBase> SelectWhere(const DboLink& link, int mode, bool* found, const ProfileWhere& where,
                                             const char* order) {
    *found = false;
    std::unique_ptr<T> table = OpenTableRecord<T>(link, mode);
    if (!table) return nullptr;
    // The order is appended to the condition, so a selection without parts needs a condition that
    // holds for every row: "1 = 1 order by rid, chan, daydate". The order text must start with a
    // space.
    const std::string condition = (where.text.empty() ? std::string("1 = 1") : where.text) + order;
    *found = TableFindWhere(*table, condition.c_str(), std::span<const FindValue>(where.values)) != 0;
    return std::make_unique<TableCursor<T>>(std::move(table));
}

// Like SelectWhere but without running a select, as an insert needs only the open table.
template <class T>
std::unique_ptr<TableCursorBase> InsertInto(const DboLink& link, int mode) {
    std::unique_ptr<T> table = OpenTableRecord<T>(link, mode);
    if (!table) return nullptr;
    return std::make_unique<TableCursor<T>>(std::move(table));
}

}  // namespace

// ---- ProfileType

// The adjustment and outlier-seed columns come with newer databases; below
// their version they read as NULL and are not written.
HRESULT ProfileType::Transfer(TableCursorBase* cursor, bool save) {
    // A known UID is put into the key column before the write, so the row is saved under it; with
    // -1 the column keeps what it holds.
    if (save && Uid() != -1) Columns()[ProfileTypeRecordColumns::ptid] = Variant(Uid());
    HRESULT hr = TransferPlainColumns(cursor, Columns(), kTypeColumns, save);
    // Runs only when the plain columns went through, and its result replaces theirs, so a failure
    // in either part is returned.
    if (com::Succeeded(hr)) hr = TransferNewerColumns<ProfileTypeRecord>(cursor, Columns(), kTypeColumns, save, WhereMissing::Null);
    if (save || com::Failed(hr)) return hr;
    SetUid(VariantToLong(Columns()[ProfileTypeRecordColumns::ptid], -1));
    SetLoaded(true);
    return com::S_OK;
}

// ---- ProfileOverride

// The whole key comes from the row, so that an override a walk loaded edits
// and deletes its own row, not the first of its profile type.
HRESULT ProfileOverride::Transfer(TableCursorBase* cursor, bool save) {
    const HRESULT hr = TransferColumns(cursor, save);
    if (com::Failed(hr)) return hr;
    using C = ProfileOverrideRecordColumns;
    // Taken after a save as well as after a load, so the key follows a row whose key columns were
    // changed.
    ptid_ = VariantToLong(Columns()[C::ptid], -1);
    oid_ = VariantToLong(Columns()[C::oid], -1);
    return hr;
}

// ---- ProfileResult

bool ProfileResult::SetWholeKey(const Variant& rid, const Variant& chan, const Variant& dayDate) {
    // A part that is missing or cannot be converted becomes -1, and the key then counts as
    // incomplete. The members are set even when this returns false.
    rid_ = VariantToLong(rid, -1);
    chan_ = VariantToLong(chan, -1);
    day_ = VariantToDate(dayDate, -1.0);
    return rid_ != -1 && chan_ != -1 && day_ != -1.0;
}

// The key comes from the row too, so that a walked result edits itself.
HRESULT ProfileResult::Transfer(TableCursorBase* cursor, bool save) {
    const HRESULT hr = TransferPlainColumns(cursor, Columns(), ProfileResultRecordColumns::kCount, save);
    if (save || com::Failed(hr)) return hr;
    using C = ProfileResultRecordColumns;
    // Only a load gets here; after a save the key stays the one the item was found by.
    SetWholeKey(Columns()[C::rid], Columns()[C::chan], Columns()[C::daydate]);
    SetLoaded(true);
    return com::S_OK;
}

HRESULT ProfileResult::get_ProfileResultDays(IProfileResultDays** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    if (!Linked()) return DBO_E_NOTSET;
    com::IDispatch* d = nullptr;
    using C = ProfileResultRecordColumns;
    // The days are asked for with the row's own columns, so they belong to the result that is
    // loaded.
    const HRESULT hr = engine->get_ProfileResultDays(Columns()[C::rid], Columns()[C::chan], Columns()[C::daydate], &d);
    if (com::Succeeded(hr) && d) {
        // Attach takes over the reference the engine gave, and held releases it on leaving. The
        // reference passed to the caller is the separate one from As, given up by Detach.
        com::Ptr<com::IDispatch> held = com::Ptr<com::IDispatch>::Attach(d);
        com::Ptr<IProfileResultDays> days = held.As<IProfileResultDays>();
        *out = days.Detach();
    }
    return hr;
}

// Each part still at -1 is left out of the selection, and both day limits are inclusive. With
// recorder 12 and only a first day, the condition is "rid = ? and daydate >= ?".
std::unique_ptr<TableCursorBase> ProfileResults::OpenCursor(int mode, bool* found) {
    ProfileWhere where;
    if (rid_ != -1) where.Add("rid = ?", rid_);
    if (chan_ != -1) where.Add("chan = ?", chan_);
    if (first_ != -1.0) where.Add("daydate >= ?", FindValue::OleDate(first_));
    if (last_ != -1.0) where.Add("daydate <= ?", FindValue::OleDate(last_));
    return SelectWhere<ProfileResultRecord>(*this, mode, found, where, " order by rid, chan, daydate");
}

std::unique_ptr<TableCursorBase> ProfileResults::OpenInsertCursor(int mode) {
    return InsertInto<ProfileResultRecord>(*this, mode);
}

HRESULT ProfileResults::get_ItemByWholeKey(const Variant& rid, const Variant& chan, const Variant& dayDate,
                                           IProfileResult** out) {
    // The lambda captures by reference, so the key is converted straight from the caller's
    // arguments into the item.
    return ItemByWholeKey<ProfileResult>(*this, out,
                                         [&](ProfileResult& item) { return item.SetWholeKey(rid, chan, dayDate); });
}

// ---- ProfileResultDay

bool ProfileResultDay::SetWholeKey(const Variant& rid, const Variant& chan, const Variant& dayDate,
                                   const Variant& refDayDate) {
    // The reference day is the fourth part; without it the key would name all days of one result,
    // which is what ProfileResultDays selects.
    rid_ = VariantToLong(rid, -1);
    chan_ = VariantToLong(chan, -1);
    day_ = VariantToDate(dayDate, -1.0);
    refDay_ = VariantToDate(refDayDate, -1.0);
    return rid_ != -1 && chan_ != -1 && day_ != -1.0 && refDay_ != -1.0;
}

HRESULT ProfileResultDay::Transfer(TableCursorBase* cursor, bool save) {
    const HRESULT hr = TransferPlainColumns(cursor, Columns(), ProfileResultDayRecordColumns::kCount, save);
    if (save || com::Failed(hr)) return hr;
    using C = ProfileResultDayRecordColumns;
    // All four parts come from the row, so a day reached by walking the collection carries its
    // full key.
    SetWholeKey(Columns()[C::rid], Columns()[C::chan], Columns()[C::daydate], Columns()[C::refdaydate]);
    SetLoaded(true);
    return com::S_OK;
}

std::unique_ptr<TableCursorBase> ProfileResultDays::OpenCursor(int mode, bool* found) {
    ProfileWhere where;
    if (rid_ != -1) where.Add("rid = ?", rid_);
    if (chan_ != -1) where.Add("chan = ?", chan_);
    // One exact day, not a range as in ProfileResults. The reference day only orders the rows and
    // does not limit them.
    if (day_ != -1.0) where.Add("daydate = ?", FindValue::OleDate(day_));
    return SelectWhere<ProfileResultDayRecord>(*this, mode, found, where, " order by rid, chan, daydate, refdaydate");
}

std::unique_ptr<TableCursorBase> ProfileResultDays::OpenInsertCursor(int mode) {
    return InsertInto<ProfileResultDayRecord>(*this, mode);
}

HRESULT ProfileResultDays::get_ItemByWholeKey(const Variant& rid, const Variant& chan, const Variant& dayDate,
                                              const Variant& refDayDate, IProfileResultDay** out) {
    return ItemByWholeKey<ProfileResultDay>(
        *this, out, [&](ProfileResultDay& item) { return item.SetWholeKey(rid, chan, dayDate, refDayDate); });
}

}  // namespace tessor
