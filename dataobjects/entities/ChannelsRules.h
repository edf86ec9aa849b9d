#pragma once
// Rules of the channel classes that need no database: how a channel's
// interval length is stored in the unit the dictionary declares, and the
// condition a channel-validation selection reads with.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dataobjects/core/Dictionary.h"
#include "dataobjects/core/Query.h"
#include "dataobjects/framework/Dbo.h"

namespace tessor {

// The stored value of an interval length of `seconds` under the unit
// (kSecPerInt … kIntPerDay); none when it does not convert exactly or would
// store 0 intervals, so that reading it back gives other seconds.
std::optional<std::int32_t> IntervalLengthStored(std::int32_t seconds, std::int32_t unit);

// What ChannelValidations selects by: entity -99, logical channel and uid -1
// and dates 0.0 mean no condition on them.
struct ChannelValidationSelection {
    std::int32_t entity = -99;
    bool includeShared = true;
    std::int32_t logicalChannel = -1;
    std::int32_t uid = -1;
    double dateStart = 0.0;
    double dateEnd = 0.0;
};

// The WHERE text with a '?' for each value, in order; empty for every row.
struct BoundCondition {
    std::string text;
    std::vector<FindValue> values;
};
BoundCondition ChannelValidationWhere(const ChannelValidationSelection& s);

}  // namespace tessor

// ---- channel rows of the ID database (they need an engine)

namespace tessor {

// The engine's dictionary and connections as the channel classes use them;
// Valid() false without a usable dictionary or connection.
struct ChannelAccess {
    DataDictionary* dictionary = nullptr;
    SL_CONNECT* main = nullptr;  // slot 0
    SL_CONNECT* id = nullptr;    // slot 1
    bool Valid() const { return dictionary && dictionary->Valid() && main && id; }
    const DictionaryLayout& Layout() const { return dictionary->Layout(); }
    // A column role's index in its table; -1 when the dictionary has none.
    std::int32_t Column(int role) const { return Layout().Role(role); }
    // The spare table cache of a table role's table.
    SL_TABLECACHE* Cache(const DboLink& link, int tableRole) const;
};
ChannelAccess AccessChannels(const DboLink& link);

// The channel rows of a recorder (or, with recorder -1, of the account's
// recorders), active ones only unless includeAll, by recorder and channel
// number; null when there is no row (found tells whether there is one).
std::unique_ptr<DictionaryTable> OpenChannelRows(const DboLink& link, const ChannelAccess& a, int mode,
                                                 std::int32_t account, std::int32_t recorder, bool includeAll,
                                                 bool* found);

// The key a recorder's channel rows are kept under within a call (see
// KeptRowsCursors.h): every input of their select.
std::string ChannelRowsKey(const ChannelAccess& a, SL_TABLECACHE* cache, std::int32_t recorder, bool includeAll);

// A column of the current row as a Variant (empty when it cannot be read,
// Null for NULL); a Variant into a column (empty or Null writes NULL).
void LoadColumn(SL_TABLE* t, unsigned short column, Variant* v);
bool SaveColumn(SL_TABLE* t, unsigned short column, const Variant& v);

// A new item of class Item made for the collection (null with the result in *hr).
template <class Item>
com::Ptr<Item> NewItem(DboCollection& c, HRESULT* hr) {
    Item* item = nullptr;
    *hr = CreateChild<Item>(c.engine, &item, nullptr);
    if (com::Failed(*hr)) return {};
    return com::Ptr<Item>::Attach(item);
}
// Loads a keyed item from its row and hands it out: no cursor (or no table)
// DBO_E_FAIL, no row DBO_E_NORECORD, else the load's result; only a loaded
// item is handed out. The result is the collection's last result.
template <class Item, class ItemItf>
HRESULT LoadItem(DboCollection& c, com::Ptr<Item> item, ItemItf** out) {
    bool found = false;
    std::unique_ptr<TableCursorBase> cursor = item->OpenCursor(0, &found);
    if (!cursor || !cursor->table()) return SetLastResult(c, DBO_E_FAIL);
    if (!found) return SetLastResult(c, DBO_E_NORECORD);
    const HRESULT hr = item->Transfer(cursor.get(), false);
    if (com::Succeeded(hr)) *out = item.Detach();
    return SetLastResult(c, hr);
}

// The first and last data dates of the current channel row (the
// dictionary's columns 16 and 17), each empty when NULL or unreadable;
// failed when a time stamp that reads does not convert to a date.
struct ChannelDataDates {
    std::optional<double> first, last;
    bool failed = false;
};
ChannelDataDates ReadChannelDataDates(SL_TABLE& t, const ChannelAccess& a);

// The rows from the current one on, counted with next (the find left the
// table on its first row; going back to it would run the select again).
std::int32_t CountRows(SL_TABLE& table);

}  // namespace tessor
