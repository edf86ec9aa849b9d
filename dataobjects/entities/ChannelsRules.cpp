/*
 * Turns interval lengths and validation selections into stored values and WHERE text without a
 * database, then opens, reads and counts channel rows through an engine. AccessChannels gathers
 * the dictionary and both connections first; Valid() has to hold before Cache or Column is called,
 * since both go through the dictionary pointer. CountRows moves the table off its current row, so
 * that row's columns are read before counting.
 */
#include "dataobjects/entities/ChannelsRules.h"

#include "dataobjects/core/DictionaryLayout.h"

namespace tessor {

std::optional<std::int32_t> IntervalLengthStored(std::int32_t seconds, std::int32_t unit) {
    // Zero must be turned away here because the per-hour and per-day cases divide by seconds.
    if (seconds <= 0) return std::nullopt;
    switch (unit) {
    case kSecPerInt: return seconds;
    case kMinPerInt:
        if (seconds % 60 != 0) return std::nullopt;
        return seconds / 60;
    case kIntPerHour:
        // 900 s is stored as 4, and 3600 / 4 gives 900 back; 1000 s leaves a remainder of 600 and
        // is refused.
        if (seconds > 3600 || 3600 % seconds != 0) return std::nullopt;
        return 3600 / seconds;
    case kIntPerDay:
        if (seconds > 86400 || 86400 % seconds != 0) return std::nullopt;
        return 86400 / seconds;
    default: return std::nullopt;
    }
}

BoundCondition ChannelValidationWhere(const ChannelValidationSelection& s) {
    BoundCondition c;
    auto part = [&c](const char* text) {
        if (!c.text.empty()) c.text += " AND ";
        c.text += text;
    };
    if (s.entity != -99) {
        // Shared validations (entity -1) join an entity's own when asked.
        part(s.includeShared && s.entity != -1 ? "(eid = ? OR eid = -1)" : "(eid = ?)");
        // One value for the one '?': the shared entity's -1 is written into the text, so both
        // forms bind alike.
        c.values.emplace_back(s.entity);
    }
    if (s.logicalChannel != -1) {
        part("lognum = ?");
        c.values.emplace_back(s.logicalChannel);
    }
    if (s.uid != -1) {
        part("uid = ?");
        c.values.emplace_back(s.uid);
    }
    // The bounds cross over, start against dateend and end against datestart, to keep each
    // validation that overlaps the range: for 10 to 20, one of 5 to 12 stays and one of 1 to 9
    // goes. A NULL date counts as open-ended.
    if (s.dateStart != 0.0) {
        part("(dateend >= ? OR dateend IS NULL)");
        c.values.push_back(FindValue::OleDate(s.dateStart));
    }
    if (s.dateEnd != 0.0) {
        part("(datestart <= ? OR datestart IS NULL)");
        c.values.push_back(FindValue::OleDate(s.dateEnd));
    }
    return c;
}

}  // namespace tessor

#include "dataobjects/core/DataEngine.h"
#include "dataobjects/framework/Dbo.h"
#include "toolkit/runtime/tk.h"

namespace tessor {

SL_TABLECACHE* ChannelAccess::Cache(const DboLink& link, int tableRole) const {
    const std::int32_t index = Layout().Role(tableRole);
    return link.session && index >= 0 ? link.session->GetTableCache(index) : nullptr;
}

ChannelAccess AccessChannels(const DboLink& link) {
    ChannelAccess a;
    if (!link.engine || !link.session) return a;
    a.dictionary = link.engine->GetDataDictionary();
    a.main = link.session->GetConnection(0);
    a.id = link.session->GetConnection(1);
    return a;
}

// The select of a recorder's channels follows from the dictionary (one an
// engine), the connection and table it reads, the recorder and the flag.
std::string ChannelRowsKey(const ChannelAccess& a, SL_TABLECACHE* cache, std::int32_t recorder, bool includeAll) {
    // Addresses identify the connection and cache, so a key means something only while both
    // objects live.
    return "channels " + std::to_string(reinterpret_cast<std::uintptr_t>(a.id)) + " " +
           std::to_string(reinterpret_cast<std::uintptr_t>(cache)) + " " + std::to_string(recorder) +
           (includeAll ? " all" : " active");
}

std::unique_ptr<DictionaryTable> OpenChannelRows(const DboLink& link, const ChannelAccess& a, int mode,
                                                 std::int32_t account, std::int32_t recorder, bool includeAll,
                                                 bool* found) {
    *found = false;
    if (!a.Valid()) return nullptr;
    std::unique_ptr<DictionaryTable> rows =
        DictionaryRowsByIds(static_cast<std::uint32_t>(mode), found, a.id, a.Cache(link, kRoleChannelTable), a.main,
                            *a.dictionary, account, recorder, includeAll);
    // A table without a row is released here, so a non-null result and *found true go together.
    if (!rows || !*found) {
        *found = false;
        return nullptr;
    }
    return rows;
}

void LoadColumn(SL_TABLE* t, unsigned short column, Variant* v) {
    *v = Variant();
    t->get(column, SL_C_VARIANT, v);
}

bool SaveColumn(SL_TABLE* t, unsigned short column, const Variant& v) {
    if (v.IsEmpty() || v.IsNull()) return t->set_null(column) != 0;
    return t->set(column, SL_C_VARIANT, &v) != 0;
}

ChannelDataDates ReadChannelDataDates(SL_TABLE& t, const ChannelAccess& a) {
    ChannelDataDates dates;
    for (const auto& [role, date] :
         {std::pair{int{kRoleChannelFirstTime}, &dates.first}, std::pair{int{kRoleChannelLastTime}, &dates.last}}) {
        const std::int32_t column = a.Column(role);
        // A missing column or NULL leaves the date empty without setting failed.
        if (column < 0 || t.is_null(static_cast<unsigned short>(column))) continue;
        TK_TIMESTAMP_STRUCT stamp{};
        if (!t.get(static_cast<unsigned short>(column), SL_C_TYPE_TIMESTAMP, &stamp)) continue;
        double d = 0.0;
        if (!tk_timestamp_to_date(&stamp, &d)) {
            dates.failed = true;
            // The other date is still read after a failed conversion.
            continue;
        }
        *date = d;
    }
    return dates;
}

std::int32_t CountRows(SL_TABLE& table) {
    std::int32_t n = 0;
    // can_get is asked before the first next, so an empty table gives 0 and the current row is
    // counted too.
    for (bool more = table.can_get() != 0; more; more = table.next() != 0) ++n;
    return n;
}

}  // namespace tessor
