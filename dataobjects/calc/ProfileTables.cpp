/*
 * Reads the rows a profile calculation needs from SQL tables into parameter structs, override rows
 * and date lists. Each loader opens its own record on the given connection, finds its rows by key
 * and walks them from the first match. The profile type and override loaders reach their columns
 * by name through TableRowReader, while the holiday loader resolves its one column once. A null
 * connection is turned away before a table is opened.
 */
#include "dataobjects/calc/ProfileTables.h"

#include "dataobjects/calc/CalculateDaysEngine.h"
#include "dataobjects/core/Query.h"
#include "dataobjects/core/Records.h"
#include "storage/sltable.h"
#include "toolkit/runtime/tk.h"

namespace tessor {

int OpenSqlTable(SL_CONNECT* connection, SL_TABLE& table, std::uint32_t mode, const char* sql) {
    if (!connection || !sql) return 0;
    SL_TABLEDEF def(1);
    // The probe's rows serve the first open, so a select runs once.
    def.flags = SL_DEF_QUERY | SL_DEF_KEEPPROBE;
    def.connect = connection;
    def.name = sql;
    table.initialize(&def);
    return table.open(mode);
}

// The reader holds the table by reference and follows its cursor, so it must not outlive the
// table, and one reader serves successive rows.
ProfileRowReader TableRowReader(SL_TABLE& table) {
    return [&table](const char* column) {
        const unsigned short i = table.get_colindex(column);
        if (i == SL_NOCOLUMN) return Variant();
        Variant v;
        // A NULL value reads as a failed get.
        if (!table.get(i, SL_C_VARIANT, &v)) return table.is_null(i) ? Variant::Null() : Variant();
        return v;
    };
}

ProfileTypeRead LoadProfileType(SL_CONNECT* connection, std::int32_t ptid, ProfileTypeParameters& out) {
    if (!connection) return ProfileTypeRead::CannotOpen;
    ProfileTypeRecord table(connection);
    if (!table.Open(0)) return ProfileTypeRead::CannotOpen;
    if (!TableFindWhere(table, "ptid=?", {ptid}) || !table.can_get()) return ProfileTypeRead::NotFound;
    out = ReadProfileTypeParameters(TableRowReader(table), table.Version());
    return ProfileTypeRead::Read;
}

bool LoadProfileOverrides(SL_CONNECT* connection, std::int32_t ptid, std::vector<ProfileOverrideRow>& out,
                          int schemaVersion) {
    out.clear();
    if (!connection) return false;
    ProfileOverrideRecord table(connection);
    if (!table.Open(0)) return false;
    // Having no override rows is a valid answer: true, with out left empty.
    if (!TableFindByColumns(table, {{0, ptid}})) return true;
    const ProfileRowReader row = TableRowReader(table);
    for (bool more = table.can_get(); more; more = table.next()) out.push_back(ReadProfileOverrideRow(row, schemaVersion));
    return true;
}

HRESULT LoadHolidayDates(SL_CONNECT* connection, std::int32_t holdefid, std::vector<double>& out) {
    out.clear();
    if (!connection) return com::S_OK;
    HolidayDateRecord table(connection);
    if (!table.Open(0) || !TableFindWhere(table, "holdefid=?", {holdefid})) return com::S_OK;
    const unsigned short column = table.get_colindex("holdate");
    for (bool more = table.can_get(); more; more = table.next()) {
        DATE_STRUCT d{};
        double date = 0;
        // The continue still runs table.next(), so an unusable row costs only itself.
        if (column == SL_NOCOLUMN || table.is_null(column) || !table.get(column, SL_C_TYPE_DATE, &d)) continue;
        const TK_DATE_STRUCT tk{d.year, d.month, d.day};
        if (tk_odbc_date_to_date(&tk, &date)) out.push_back(date);
    }
    return com::S_OK;
}

// Adds to whatever dates already holds; the set drops repeated dates.
bool CalculateDaysEngine::load_holiday_dates(int holidayDefinitionId, std::set<double>& dates) const {
    std::vector<double> read;
    LoadHolidayDates(connection_, holidayDefinitionId, read);
    dates.insert(read.begin(), read.end());
    return true;
}

}  // namespace tessor
