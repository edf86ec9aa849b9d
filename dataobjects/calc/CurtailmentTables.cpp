/*
 * Reads the curtailment tables for a baseline run: the day instructions of profile day sets, the
 * dates on which a contract's curtailment events took place, and the settings of one event or
 * contract. The settings path opens a joined select, lets the row functions fill the settings, and
 * then uses the day set ids they left there to gather instructions. Rows that lack a date are
 * skipped throughout, while a select that yields nothing is a failure in some functions and an
 * empty result in others, as noted at each.
 */
#include "dataobjects/calc/CurtailmentTables.h"

#include "dataobjects/calc/CalculateDaysEngine.h"
#include "dataobjects/core/GroupExpansion.h"
#include "dataobjects/core/Records.h"
#include "dataobjects/core/Session.h"
#include "dataobjects/core/TimeZoneCache.h"
#include "storage/sltable.h"

namespace tessor {

namespace {

// The session's predefined selects are the same texts.
constexpr int kCurtailPredefined[] = {4, 5, 6, 7, 10};

// Appends the rows of one day set of the open ProfileDay table.
void AppendProfileDays(ProfileDayRecord& table, std::int32_t setId, std::vector<DayInstruction>& out) {
    // The find places the table on the set's first row, and the loop runs until next() reports no
    // more. A set without rows adds nothing and is no error.
    if (!TableFindByColumns(table, {{0, setId}})) return;
    const ProfileRowReader row = TableRowReader(table);
    for (bool more = table.can_get(); more; more = table.next()) {
        Variant date = row("daydate");
        NullableDouble day{0, true};
        VariantToNullableDate(date, day);
        if (day.null) continue;
        Variant instruct = row("instruct");
        NullableLong code;
        VariantToNullableLong(instruct, code);
        // A day without an instruction code is kept with the default one. Appending, not
        // replacing, lets a caller gather several sets into one list.
        out.push_back({day.value, code.null ? PC_DI_DEFAULT : code.value});
    }
}

// The first row's column of a select as a whole number; false when the select
// does not run or has no row, null for NULL.
bool ScalarLong(SL_CONNECT* connection, const std::string& sql, const char* column, NullableLong& out) {
    SL_TABLE table;
    // Having no row counts as failure, which callers can tell from a row holding NULL: that
    // returns true with out null.
    if (!OpenSqlTable(connection, table, 0, sql.c_str()) || !table.can_get()) return false;
    if (table.get_colindex(column) == SL_NOCOLUMN) return false;
    Variant v = TableRowReader(table)(column);
    out = NullableLong{};
    if (!v.IsNull()) VariantToNullableLong(v, out);
    return true;
}

}  // namespace

const char* CurtailQueryText(int index) {
    // The index is a position in kCurtailPredefined, not in the session's list: 3 picks entry 7,
    // and 5 is past the end and gives null.
    if (index < 0 || index >= static_cast<int>(std::size(kCurtailPredefined))) return nullptr;
    return kPredefinedQueries[kCurtailPredefined[index]].sql;
}

bool LoadProfileDays(SL_CONNECT* connection, std::int32_t setId, std::vector<DayInstruction>& out) {
    // Emptied first, so every false return leaves an empty list.
    out.clear();
    if (!connection) return false;
    ProfileDayRecord table(connection);
    if (!table.Open(0)) return false;
    AppendProfileDays(table, setId, out);
    return true;
}

bool LoadProfileDaysByDate(SL_CONNECT* connection, std::int32_t contractId, double date,
                           std::vector<DayInstruction>& out) {
    out.clear();
    SL_TABLE table;
    if (!OpenCurtailQuery(connection, table, 0, CURTAIL_QUERY_EVENT_DAYS, contractId, date)) return false;
    // No event row, or one without a positive set id, is a normal case: true with an empty list.
    // False is kept for a select that does not open or lacks the column.
    if (!table.can_get()) return true;
    if (table.get_colindex("EnergyPDSID") == SL_NOCOLUMN) return false;
    Variant v = TableRowReader(table)("EnergyPDSID");
    NullableLong set;
    if (!v.IsNull()) VariantToNullableLong(v, set);
    if (set.null || set.value <= 0) return true;
    return LoadProfileDays(connection, set.value, out);
}

// Adds to dates without clearing it, so calls for several accounts or contracts can collect into
// one set. After a false return, dates inserted before the failure are still there.
bool LoadCurtailDays(SL_CONNECT* connection, std::int32_t aid, std::set<double>& dates, std::int32_t contractId) {
    if (!connection) return false;
    NullableLong version;
    if (!ScalarLong(connection, "SELECT version FROM DB_VERSION where ID=0", "version", version)) return false;
    // The selects below read group members from #tempge. A temporary table belongs to its
    // connection, so the expansion has to run first and on this same connection.
    if (!ExpandGroupElements(connection, true, 1, -1, "", -1, true)) return false;

    std::string clause;
    // The baseline group is looked at only from database version 202 on; below that, or with a
    // null version, the clause stays empty and the select is used without it.
    if (!version.null && version.value >= 202) {
        std::string sql;
        StringPrintf(sql,
                     "select BaselineGroupID from curtailprogram as cp join curtailcontract as cc on cp.programid = "
                     "cc.programid where cc.ContractID = %d",
                     contractId);
        NullableLong group;
        if (!ScalarLong(connection, sql, "BaselineGroupID", group)) return false;
        // Both NULL and -1 mean the program has no baseline group. Otherwise its elements must be
        // expanded before the clause built here can find them in #tempge.
        if (!group.null && group.value != -1) {
            if (!ExpandGroupElements(connection, true, -1, group.value, "", -1, false)) return false;
            StringPrintf(clause, " (cc.programid in (select ge.elementid from #tempge ge where ge.gid = %d)) and",
                         group.value);
        }
    }

    std::string sql;
    // The arguments follow the placeholders strictly: clause, then account, contract, contract for
    // contracts without a group, and the same three again for contracts with one. Events of status
    // 0 and 4 are left out. A change to the text must keep this order, since nothing ties a value
    // to its place by name.
    StringPrintf(sql,
                 "select distinct ce.EventDate from curtailevent ce where ce.Status not in (0, 4) and ce.ContractID in "
                 "( select cc.contractid from curtailcontract cc where %s (cc.gid is null and cc.aid in (select r.aid "
                 "from recorder r where r.rid in ( select rid from recorder r, curtailcontract cc where r.aid = %d  "
                 "and cc.contractid = %d  and cc.gid is NULL  union  select elementid rid from #tempge ge  join "
                 "curtailcontract cc on cc.gid = ge.gid  where cc.contractid = %d  and cc.gid is not NULL  )))  OR "
                 "(cc.gid is not null and cc.gid in (select ge.gid from #tempge ge where ge.elementid in (  select rid "
                 "from recorder r, curtailcontract cc  where r.aid = %d  and cc.contractid = %d and cc.gid is NULL  "
                 "union  select elementid rid from #tempge ge  join curtailcontract cc on cc.gid = ge.gid  where "
                 "cc.contractid = %d  and cc.gid is not NULL  )))  )",
                 clause.c_str(), aid, contractId, contractId, aid, contractId, contractId);
    SL_TABLE table;
    // A select that does not run finds no dates.
    if (!OpenSqlTable(connection, table, 0, sql.c_str())) return true;
    const unsigned short column = table.get_colindex("EventDate");
    if (column == SL_NOCOLUMN) return false;
    for (bool more = table.can_get(); more; more = table.next()) {
        if (table.is_null(column)) continue;
        TIMESTAMP_STRUCT ts{};
        // Read as a timestamp structure and converted, so the dates in the set are in the
        // day-number form used elsewhere. Unlike a null, a value that cannot be read or converted
        // ends the call.
        if (!table.get(column, SL_C_TYPE_TIMESTAMP, &ts)) return false;
        const TK_TIMESTAMP_STRUCT tk{ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second, ts.fraction};
        double date = 0;
        if (!tk_timestamp_to_date(&tk, &date)) return false;
        dates.insert(date);
    }
    return true;
}

// An event id takes precedence when both ids are positive. With neither, the call succeeds and
// leaves settings and instructions exactly as they were. The row functions throw on an id that is
// not a whole number, and nothing here catches that.
bool CalculateDaysEngine::load_curtailment(int eventId, int contractId, CurtailmentSettings& settings,
                                           std::vector<DayInstruction>& instructions) {
    if (eventId <= 0 && contractId <= 0) return true;
    std::string sql;
    SL_TABLE table;
    if (eventId > 0) {
        // The aliases are part of the contract with FindCurtailParam, which builds names such as
        // EventEnergyPTID from level and parameter; renaming one makes that level look empty.
        sql = "select ce.EventDate, ce.EventTimeStart, ce.EventTimeEnd, eparams.EnergyPDSID EventEnergyPDSID, "
              "cparams.EnergyPDSID ContractEnergyPDSID, pparams.EnergyPDSID ProgramEnergyPDSID, "
              "eparams.BaselineHOLDEFID EventBaselineHOLDEFID, cparams.BaselineHOLDEFID ContractBaselineHOLDEFID, "
              "pparams.BaselineHOLDEFID ProgramBaselineHOLDEFID, cm.MessageDateTime NotificationTime, "
              "cp.BaselineCalcEnergyID, pparams.energyptid ProgramEnergyPTID, cparams.energyptid ContractEnergyPTID, "
              "eparams.EnergyPTID EventEnergyPTID, ce.Status, eparams.AdjustMin, eparams.AdjustOffset, cc.contractid,";
        // Named only from schema version 190 on, because a select naming a column that the table
        // lacks would fail as a whole.
        if (schema_version_ >= 190) sql += " eparams.FirmOffset,";
        // The text so far is passed as a copy, since sql is also the destination. Message and
        // recorder are left joins, so an event without either still gives its row.
        StringPrintf(sql,
                     "%s actualr.TimeID from curtailcontract cc join curtailprogram cp on cp.programid = cc.programid "
                     "join curtailparams cparams on cparams.paramid = cc.contractid join curtailparams pparams on "
                     "pparams.paramid = cp.programid join curtailevent ce on ce.contractid=cc.contractid join "
                     "curtailparams eparams on eparams.paramid = ce.eventid left join curtailmessage cm on cm.eventid = "
                     "ce.eventid and cm.msgtype = 1 left join recorder actualr on actualr.rid = eparams.ActualLoadRID "
                     "where ce.eventid=%ld",
                     std::string(sql).c_str(), eventId);
        // An event that was asked for must exist: no row is a failure, unlike the contract case
        // below. Only the first row is used, even if several messages multiply it.
        if (!OpenSqlTable(connection_, table, 0, sql.c_str()) || !table.can_get()) return false;
        TimeZoneCache* zones = time_zones_;
        // Without a zone cache the conversion reports false, and the notification time is then not
        // taken from the message.
        ApplyCurtailEventRow(TableRowReader(table), settings, [zones](double gmt, double* local, int zone) {
            std::int32_t flag = 0;
            return zones && zones->GmtToLocal(gmt, local, &flag, zone);
        });
    } else {
        StringPrintf(sql,
                     "select cparams.AvailTimeStart ContractAvailTimeStart, cparams.AvailTimeEnd ContractAvailTimeEnd, "
                     "pparams.AvailTimeStart ProgramAvailTimeStart, pparams.AvailTimeEnd ProgramAvailTimeEnd, "
                     "cparams.EnergyPDSID ContractEnergyPDSID, pparams.EnergyPDSID ProgramEnergyPDSID, "
                     "cparams.BaselineHOLDEFID ContractBaselineHOLDEFID, pparams.BaselineHOLDEFID "
                     "ProgramBaselineHOLDEFID, cp.BaselineCalcEnergyID, pparams.energyptid ProgramEnergyPTID, "
                     "cparams.energyptid ContractEnergyPTID from curtailcontract cc join curtailprogram cp on "
                     "cp.programid = cc.programid join curtailparams cparams on cparams.paramid = cc.contractid join "
                     "curtailparams pparams on pparams.paramid = cp.programid left join recorder actualr on actualr.rid "
                     "= cparams.ActualLoadRID where cc.contractid=%ld",
                     contractId);
        if (!OpenSqlTable(connection_, table, 0, sql.c_str())) return false;
        // A contract without its row changes nothing.
        if (table.can_get()) ApplyCurtailContractRow(TableRowReader(table), settings);
    }

    // Done after the row functions, which set day_set_ids. For a contract without a row the list
    // is the one the caller passed in.
    instructions.clear();
    ProfileDayRecord days(connection_);
    if (!days.Open(0)) return false;
    // Event days come first, then contract, then program, without removing duplicates, so a date
    // named by two sets appears twice in that order. The -1 of an absent set is skipped.
    for (int set : settings.day_set_ids)
        if (set > 0) AppendProfileDays(days, set, instructions);
    return true;
}

}  // namespace tessor
