// Stored virtual channels are planned only over what may still be
// calculated: ranges exported with recalculation prohibited are left out,
// unless a calculation status 8 marks them as calculated again; what is left
// out is recorded as prohibited from calculation after export.
#include <string>

#include "dataobjects/core/EngineValues.h"
#include "dataobjects/core/TimeZoneCache.h"
#include "dataobjects/intervals/ChannelFactorsRead.h"
#include "dataobjects/intervals/EngineRows.h"
#include "dataobjects/intervals/FetchPlanner.h"
#include "dataobjects/intervals/StoreHelpers.h"

namespace intervals {

namespace {

// Decides which parts of a stored virtual channel's demand are planned, in three steps that share
// one StoredVirtualRanges. The first walks a batch's channel rows and notes each channel's status
// 8 ranges and one enclosing window. The second queries the stored calculation and export ranges
// that touch those windows and adds them to the same maps. The last cuts an entry's ranges by what
// the maps hold, so it needs the other two to have run. Ranges are compared in GMT; local bounds
// are converted on the way in and pieces converted back on the way out.
bool ToGmt(tessor::TimeZoneCache* zones, double local, int32_t dst, int32_t zone, bool end, double& gmt) {
    return zones && zones->LocalToGmt(local, &gmt, dst, zone, end);
}

}  // namespace

// A row that cannot be read ends the walk at once, while a range that fails to resolve only sets
// the returned E_FAIL and the walk goes on. The caller can therefore get a failure together with
// partly filled ranges.
HRESULT FetchPlanner::plan_stored_virtual_windows(ado::Recordset& rs,
                                                       const std::map<int32_t, FetchPlanEntry*>& byHandle,
                                                       bool localDates, StoredVirtualRanges& ranges) {
    if (rs.IsEOF()) return com::S_OK;
    RecorderChanFields fields;
    const HRESULT hr = bind_channel_rows(rs, fields);
    if (hr < 0) return hr;
    PlanRowGroups groups(byHandle);
    HRESULT result = com::S_OK;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        PlanRow row;
        if (!groups.Read(rs, row)) return com::E_FAIL;
        const FetchPlanEntry* entry = groups.Entry();
        // Read has to run for every row before this test, because it is what fixes the level of
        // each entry's group.
        if (!entry || !entry->storedVirtualOnly) continue;
        const int32_t rid = row.rid, zone = row.zone;
        const std::pair<int32_t, int32_t> channel{rid, row.logicalchan};
        DateRangeSet& calculated = ranges.calculated[channel];
        ranges.exported[rid];
        double first = 0, last = 0;
        for (const FetchPlanRange& range : entry->ranges) {
            double start = 0, end = 0;
            const HRESULT resolved = resolve_plan_range(range, row, localDates, fields, start, end);
            if (resolved == com::E_FAIL) result = resolved;
            if (resolved != com::S_OK || start == 0 || end == 0) continue;
            // Zero means not set yet, which is why ranges with a zero bound were skipped above.
            // Ranges 10 to 12 and 20 to 25 give one window 10 to 25, gap included.
            if (first == 0 || start < first) first = start;
            if (last == 0 || end > last) last = end;
            if (range.status == 8) {
                double s = start, e = end;
                // A failed conversion drops only this calculated range; the channel's window has
                // already taken in its bounds.
                if (localDates && (!ToGmt(context.zones, start, range.startDst, zone, false, s) ||
                                   !ToGmt(context.zones, end, range.endDst, zone, true, e)))
                    continue;
                calculated.add(NullableDate(s), NullableDate(e));
            }
        }
        if (first == 0 || last == 0 || last <= first + kHalfSecond) continue;
        // The two bounds may come from different ranges, whose daylight flags are not kept, so -1
        // is passed in place of a flag.
        if (localDates &&
            (!ToGmt(context.zones, first, -1, zone, false, first) || !ToGmt(context.zones, last, -1, zone, true, last)))
            continue;
        // A channel can turn up in several entries or rows. try_emplace leaves an existing window
        // untouched, so it is widened here: 10 to 25 met by 5 to 12 becomes 5 to 25.
        auto [window, made] = ranges.windows.try_emplace(channel, first, last);
        if (!made) {
            window->second.first = std::min(window->second.first, first);
            window->second.second = std::max(window->second.second, last);
        }
    }
    return result;
}

HRESULT FetchPlanner::load_calculation_status(StoredVirtualRanges& ranges, long options) {
    if (ranges.windows.empty()) return com::S_OK;
    // The head selects no rows. It lets each channel be appended in the same " UNION select" form,
    // and in the export query it also gives the column its name rid.
    const std::string calcHead = "select * from channelcalcstatus where 1=0";
    const std::string exportHead = "select eid rid, datestart, dateend from EntityExportStatus where 1=0";
    ado::Connection* main = context.mainConnection.Get();
    auto window = ranges.windows.begin();
    while (window != ranges.windows.end()) {
        std::string calc = calcHead, exported = exportHead;
        // Both texts grow by the same channels and are sent together once either reaches the
        // limit. The length is tested before a channel is added, so a text can pass the limit by
        // one channel's select.
        for (; window != ranges.windows.end() && static_cast<int32_t>(calc.size()) < settings.longestQueryText &&
               static_cast<int32_t>(exported.size()) < settings.longestQueryText;
             ++window) {
            const auto& [channel, span] = *window;
            // An overlap test, so the window's end is compared with datestart and its start with
            // dateend. A window 10 to 25 finds a row 24 to 30 but not one 26 to 30.
            StringAppendPrintf(calc,
                               " UNION select * from channelcalcstatus where rid=%d and logicalchan=%d and datestart "
                               "<= %_T_S_TS_ODT and dateend >= %_T_S_TS_ODT and status=%d",
                               channel.first, channel.second, span.second, span.first, 8);
            // Exports are kept per rid, without a logical channel. Channels of one rid ask for
            // overlapping rows, and UNION drops the duplicates within a query.
            StringAppendPrintf(exported,
                               " UNION select ees.eid rid,ees.datestart,ees.dateend from EntityExportStatus ees join "
                               "ExportQueue eq on ees.eqid = eq.eqid where ees.eid = %d and ees.datestart <= "
                               "%_T_S_TS_ODT and ees.dateend >= %_T_S_TS_ODT and eq.prohibitrecalc=1 and ees.status=1",
                               channel.first, span.second, span.first);
        }
        calc += " ORDER BY rid, logicalchan, datestart, dateend";
        // The union's column is named rid; PostgreSQL orders a union by its output names only.
        exported += " ORDER BY rid, datestart, dateend";
        // Each query's ranges into the map its rows name.
        auto read = [&](const std::string& text, const char* fetching, const char* binding, auto fields,
                        auto add) -> HRESULT {
            com::Ptr<ado::Recordset> rs;
            HRESULT hr = create_recordset(rs, kOpenStatic, kReadOnly, settings.cursorLocation, settings.cacheSize);
            // A success code without a recordset is turned into E_FAIL, so the caller cannot take
            // it for an empty result.
            if (hr < 0 || !rs) {
                context.log().log_message(kLogFailure, "Error creating recordset", nullptr, -1, nullptr, 0, -1, -1, -1);
                return hr < 0 ? hr : com::E_FAIL;
            }
            try {
                rs->Open(text, main, kOpenStatic, kReadOnly, options);
            } catch (const std::exception& e) {
                report_ado_error(context.log(), main, fetching);
                return ResultOf(e);
            }
            if ((hr = fields.Bind(*rs.Get())) < 0) {
                report_ado_error(context.log(), main, binding);
                return hr;
            }
            for (; !rs->IsEOF(); rs->MoveNext()) add(fields);
            rs->Close();
            return com::S_OK;
        };
        HRESULT hr = read(calc, "fetching calculation status records", "getting channel calculation status fields",
                          ChannelCalcStatusFields(), [&](const ChannelCalcStatusFields& f) {
                              ChannelCalcStatusRow row;
                              f.Transfer(row, true);
                              // These go into the same set as the status 8 ranges of the plan, so
                              // both sources count alike when exports are subtracted.
                              ranges.calculated[{row.rid.value, row.logicalchan.value}].add(row.datestart,
                                                                                          row.dateend);
                          });
        if (hr >= 0)
            hr = read(exported, "fetching exported data records", "getting exported data fields", ExportRangeFields(),
                      [&](const ExportRangeFields& f) {
                          ExportRangeRow row;
                          f.Transfer(row, true);
                          ranges.exported[row.rid.value].add(row.datestart, row.dateend);
                      });
        if (hr < 0) return hr;
    }
    return com::S_OK;
}

// Replaces pieces on each call, but only adds to recorded, which carries the outcome of the status
// writes separately from the returned planning result. A range that does not resolve adds no
// pieces, and the others are still cut.
HRESULT FetchPlanner::recalculation_pieces(const FetchPlanEntry& entry, const PlanRow& row,
                                                const RecorderChanFields& fields, bool localDates,
                                                const StoredVirtualRanges& ranges, std::vector<FetchPlanRange>& pieces,
                                                HRESULT& recorded) {
    const int32_t rid = row.rid, zone = row.zone;
    pieces.clear();
    HRESULT result = com::S_OK;
    static const DateRangeSet kNone;
    const auto exported = ranges.exported.find(rid);
    const auto calculated = ranges.calculated.find({rid, row.logicalchan});
    for (const FetchPlanRange& range : entry.ranges) {
        double start = 0, end = 0;
        const HRESULT resolved = resolve_plan_range(range, row, localDates, fields, start, end);
        if (resolved == com::E_FAIL) result = resolved;
        if (resolved != com::S_OK) continue;
        if (localDates && (!ToGmt(context.zones, start, range.startDst, zone, false, start) ||
                           !ToGmt(context.zones, end, range.endDst, zone, true, end)))
            continue;
        // What is exported and not calculated again may not be calculated.
        DateRangeSet prohibited = exported == ranges.exported.end() ? kNone : exported->second;
        // Works on a copy, so the shared exported set stays whole for other ranges and channels.
        // For a range 10 to 20, exported 12 to 18 and calculated 14 to 15, this leaves 12 to 14
        // and 15 to 18 prohibited, and 10 to 12, 14 to 15 and 18 to 20 open.
        DateRangeSet::subtract(prohibited, calculated == ranges.calculated.end() ? kNone : calculated->second);
        // Without the clip, prohibited time outside this range would be recorded for it too.
        DateRangeSet::clip(prohibited, NullableDate(start), NullableDate(end));
        DateRangeSet open;
        open.add(NullableDate(start), NullableDate(end));
        DateRangeSet::subtract(open, prohibited);
        for (const auto& [s, e] : prohibited.ranges())
            if (!s.null && !e.null)
                recorded = tessor::MaxOrNegative(
                    recorded,
                    writer.store_calculationstatus_data(rid, row.logicalchan, zone, row.recid, s.value, e.value));
        for (const auto& [s, e] : open.ranges()) {
            FetchPlanRange piece = range;
            piece.start = s.value;
            piece.end = e.value;
            // A cut can fall on either side of a clock change, so each piece gets daylight flags
            // of its own rather than those copied from the range. A piece whose bounds do not
            // convert is left out.
            if (localDates &&
                (!context.zones || !context.zones->GmtToLocal(s.value, &piece.start, &piece.startDst, zone) ||
                 !context.zones->GmtToLocal(e.value, &piece.end, &piece.endDst, zone, false, true)))
                continue;
            pieces.push_back(piece);
        }
    }
    return result;
}

}  // namespace intervals
