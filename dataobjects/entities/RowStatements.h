#pragma once
// What several entity classes do beside the template: statements run beside
// their cursors (the cascading "clear all" members) with their values bound,
// and the row transfer of classes without an id of their own.
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "dataobjects/core/Query.h"
#include "dataobjects/core/TableRecord.h"
#include "dataobjects/framework/Dbo.h"

namespace tessor {

// Runs `sql` (a statement with one '?' for the key, no conversions) on the
// link's connection slot 0: S_OK when it ran, DBO_E_FAIL when the database
// refused it (the driver's message goes to the engine's log).
HRESULT RunWithKey(const DboLink& link, const char* sql, std::int32_t key);

// Expands the entity groups into #tempge on the link's connection slot 0
// (the temporary tables made when missing): the group gid, or every group
// for -1, its earlier rows cleared first when asked. A failure goes to the
// engine's log; the selection then finds what the table holds.
void ExpandGroupsForSelection(const DboLink& link, std::int32_t gid, bool clear);

// The first `count` columns between the cursor's row and the Variants, column
// 0 included as it stands (it is no id). The caller marks a load as loaded.
HRESULT TransferPlainColumns(TableCursorBase* cursor, Variant* columns, unsigned short count, bool save);

// What a load leaves in the Variant of a column the database's version has not.
enum class WhereMissing { Keep, Null, Empty };

// The record's columns from `first` on, the ones newer databases add, each
// moved by its name where the database's version has it (the version the
// record schema gives the column), whatever columns the table holds. Where
// it has not, a load leaves the Variant as `missing` says and a save writes
// nothing.
HRESULT TransferNewerColumns(TableRecord* record, Variant* columns, unsigned short first, bool save,
                             WhereMissing missing);
template <class Record>
HRESULT TransferNewerColumns(TableCursorBase* cursor, Variant* columns, unsigned short first, bool save,
                             WhereMissing missing) {
    auto* typed = dynamic_cast<TableCursor<Record>*>(cursor);
    return TransferNewerColumns(typed ? typed->typed() : nullptr, columns, first, save, missing);
}

// A collection's get_ItemByWholeKey: a new record of class Item given its
// whole key by setKey(item) (false: DBO_E_BADVALUE), found through its own
// cursor (none: DBO_E_FAIL; no row: DBO_E_NORECORD) and loaded; the record
// into out only on success. The result goes through SetLastResult, but for a
// record that cannot be made.
template <class Item, class Itf, class SetKey>
HRESULT ItemByWholeKey(const DboLink& collection, Itf** out, SetKey setKey) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    if (!collection.engine) return DBO_E_NOTSET;
    Item* item = nullptr;
    com::IDispatch* d = nullptr;
    HRESULT hr = CreateChild<Item>(collection.engine, &item, &d);
    if (com::Failed(hr)) {
        ReleaseSlot(item);
        return hr;
    }
    com::Ptr<com::IDispatch> held = com::Ptr<com::IDispatch>::Attach(d);
    if (!setKey(*item)) {
        hr = DBO_E_BADVALUE;
    } else {
        bool found = false;
        std::unique_ptr<TableCursorBase> cursor = item->OpenCursor(0, &found);
        hr = !cursor ? DBO_E_FAIL : !found ? DBO_E_NORECORD : item->Transfer(cursor.get(), false);
    }
    if (com::Succeeded(hr)) *out = static_cast<Itf*>(item);
    if (com::Succeeded(hr)) item->AddRef();
    ReleaseSlot(item);
    return SetLastResult(collection, hr);
}

// A record's row by its id, or with no id by the condition on its name
// (one bound "?": the ID text).
template <class Table>
std::unique_ptr<TableCursorBase> OpenByIdOrName(const DboRecord& record, const DboLink& link, int mode,
                                                const char* nameCondition, bool* found) {
    *found = false;
    std::unique_ptr<Table> table = OpenTableRecord<Table>(link, mode);
    if (!table) return nullptr;
    if (record.Uid() == -1)
        *found = TableFindWhere(*table, nameCondition,
                                {record.Id().IsEmpty() || record.Id().IsNull() ? std::string() : record.Id().ToString()}) != 0;
    else
        *found = TableFindByKey(*table, {record.Uid()}) != 0;
    return std::make_unique<TableCursor<Table>>(std::move(table));
}

// A condition made by the storage library's formatter (dates as timestamp
// literals: each back end compares a literal with its stored form, which a
// bound value's fraction may not match). Its arguments are OLE dates only, so
// a literal is always made from a date, never from text.
template <class... A>
    requires(std::is_same_v<A, double> && ...)
std::string FormatCondition(const char* format, A... args) {
    std::string s;
    StringPrintf(s, format, args...);
    return s;
}

// The external number (acctid) of the account aid into *out: DBO_E_NOTSET
// when the account table does not open, *found false (out untouched) when
// there is no such account.
HRESULT AccountNumberOf(const DboLink& link, std::int32_t aid, Variant* out, bool* found);

// A text key of a numeric id: the number it is, or nothing.
std::optional<std::int32_t> IdOfText(const Variant& id);

// A record's row by its id, or by the number its text key is (a text that is
// no number finds nothing).
template <class Table>
std::unique_ptr<TableCursorBase> OpenById(const DboRecord& record, const DboLink& link, int mode, bool* found) {
    *found = false;
    std::unique_ptr<Table> table = OpenTableRecord<Table>(link, mode);
    if (!table) return nullptr;
    if (record.Uid() != -1) {
        *found = TableFindByKey(*table, {record.Uid()}) != 0;
    } else if (const std::optional<std::int32_t> id = IdOfText(record.Id())) {
        *found = TableFindByKey(*table, {*id}) != 0;
    }
    return std::make_unique<TableCursor<Table>>(std::move(table));
}

// The first `count` columns (those the database's version declares) with the
// id in column 0: saved from `uid`, loaded into *loadedUid.
HRESULT TransferWithId(TableCursorBase* cursor, Variant* columns, unsigned short count, bool save, std::int32_t uid,
                       std::int32_t* loadedUid);

}  // namespace tessor
