// Stored virtual channels are planned only over what may still be
// calculated: ranges exported with recalculation prohibited are left out,
// unless a calculation status 8 marks them as calculated again.
#include <string>

#include "dataobjects/calc/EngineValues.h"
#include "dataobjects/core/TimeZoneCache.h"
#include "dataobjects/intervals/ChannelFactorsRead.h"
#include "dataobjects/intervals/EngineRows.h"
#include "dataobjects/intervals/IntervalDataStore.h"
#include "dataobjects/intervals/StoreHelpers.h"

namespace intervals {

namespace {

constexpr long kOpenStatic = 3;
constexpr long kReadOnly = 1;

bool ToGmt(tessor::TimeZoneCache* zones, double local, int32_t dst, int32_t zone, bool end, double& gmt) {
    return zones && zones->LocalToGmt(local, &gmt, dst, zone, end);
}

}  // namespace

HRESULT IntervalDataStore::plan_stored_virtual_windows(ado::Recordset& rs,
                                                       const std::map<int32_t, FetchPlanEntry*>& byHandle,
                                                       bool localDates, StoredVirtualRanges& ranges) {
    if (rs.IsEOF()) return com::S_OK;
    RecorderChanFields fields;
    HRESULT hr = fields.Bind(rs);
    if (hr < 0) {
        report_ado_error(log_, intervalConnection.Get(), "getting channel fields");
        return hr;
    }
    int32_t groupHandle = -1, groupLevel = -1;
    const FetchPlanEntry* entry = nullptr;
    HRESULT result = com::S_OK;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        ChannelRowKey key;
        key.Read(rs);
        int32_t queryptr = 0, subquery = 0, rid = 0, logical = 0, zone = -1;
        if (!IntegerOf(rs.Fields("queryptr").Value(), &queryptr) || !IntegerOf(rs.Fields("subquery").Value(), &subquery) ||
            !IntegerOf(key.rid, &rid) || !IntegerOf(key.logicalchan, &logical))
            return com::E_FAIL;
        IntegerOf(key.timeid, &zone);
        if (queryptr == groupHandle && subquery != groupLevel) continue;
        if (queryptr != groupHandle) {
            auto found = byHandle.find(queryptr);
            if (found == byHandle.end()) return com::E_FAIL;
            entry = found->second;
            groupHandle = queryptr;
            groupLevel = subquery;
        }
        if (!entry->storedVirtualOnly) continue;
        const std::pair<int32_t, int32_t> channel{rid, logical};
        DateRangeSet& calculated = ranges.calculated[channel];
        ranges.exported[rid];
        const std::string recid = key.recid.IsNull() || key.recid.IsEmpty() ? std::string() : key.recid.ToString();
        double first = 0, last = 0;
        for (const FetchPlanRange& range : entry->ranges) {
            ChannelRangeInputs in{range.start, range.end, range.rangeFlag != 0, recid, localDates, zone};
            double start = 0, end = 0;
            bool error = false;
            if (!resolve_channel_range(in, fields, start, end, error)) {
                if (error) result = com::E_FAIL;
                continue;
            }
            if (start == 0 || end == 0 || end <= start + kHalfSecond) continue;
            if (first == 0 || start < first) first = start;
            if (last == 0 || end > last) last = end;
            if (range.status == 8) {
                double s = start, e = end;
                if (localDates && (!ToGmt(zones, start, range.startDst, zone, false, s) ||
                                   !ToGmt(zones, end, range.endDst, zone, true, e)))
                    continue;
                calculated.add(NullableDate(s), NullableDate(e));
            }
        }
        if (first == 0 || last == 0 || last <= first + kHalfSecond) continue;
        if (localDates && (!ToGmt(zones, first, -1, zone, false, first) || !ToGmt(zones, last, -1, zone, true, last)))
            continue;
        auto [window, made] = ranges.windows.try_emplace(channel, first, last);
        if (!made) {
            window->second.first = std::min(window->second.first, first);
            window->second.second = std::max(window->second.second, last);
        }
    }
    return result;
}

HRESULT IntervalDataStore::load_calculation_status(StoredVirtualRanges& ranges, long options) {
    if (ranges.windows.empty()) return com::S_OK;
    const std::string calcHead = "select * from channelcalcstatus where 1=0";
    const std::string exportHead = "select eid rid, datestart, dateend from EntityExportStatus where 1=0";
    ado::Connection* main = mainConnection.Get();
    auto window = ranges.windows.begin();
    while (window != ranges.windows.end()) {
        std::string calc = calcHead, exported = exportHead;
        for (; window != ranges.windows.end() && static_cast<int32_t>(calc.size()) < longestQueryText &&
               static_cast<int32_t>(exported.size()) < longestQueryText;
             ++window) {
            const auto& [channel, span] = *window;
            StringAppendPrintf(calc,
                               " UNION select * from channelcalcstatus where rid=%d and logicalchan=%d and datestart "
                               "<= %_T_S_TS_ODT and dateend >= %_T_S_TS_ODT and status=%d",
                               channel.first, channel.second, span.second, span.first, 8);
            StringAppendPrintf(exported,
                               " UNION select ees.eid rid,ees.datestart,ees.dateend from EntityExportStatus ees join "
                               "ExportQueue eq on ees.eqid = eq.eqid where ees.eid = %d and ees.datestart <= "
                               "%_T_S_TS_ODT and ees.dateend >= %_T_S_TS_ODT and eq.prohibitrecalc=1 and ees.status=1",
                               channel.first, span.second, span.first);
        }
        calc += " ORDER BY rid, logicalchan, datestart, dateend";
        // The union's column is named rid; PostgreSQL orders a union by its output names only.
        exported += " ORDER BY rid, datestart, dateend";
        for (int pass = 0; pass < 2; ++pass) {
            com::Ptr<ado::Recordset> rs;
            HRESULT hr = create_recordset(rs, kOpenStatic, kReadOnly, cursorLocation, cacheSize);
            if (hr < 0 || !rs) {
                log_.log_message(kLogFailure, "Error creating recordset", nullptr, -1, nullptr, 0, -1, -1, -1);
                return hr < 0 ? hr : com::E_FAIL;
            }
            try {
                rs->Open(pass == 0 ? calc : exported, main, kOpenStatic, kReadOnly, options);
            } catch (const std::exception& e) {
                report_ado_error(log_, main,
                                 pass == 0 ? "fetching calculation status records" : "fetching exported data records");
                return ResultOf(e);
            }
            if (pass == 0) {
                ChannelCalcStatusFields fields;
                if ((hr = fields.Bind(*rs.Get())) < 0) {
                    report_ado_error(log_, main, "getting channel calculation status fields");
                    return hr;
                }
                for (; !rs->IsEOF(); rs->MoveNext()) {
                    ChannelCalcStatusRow row;
                    fields.Transfer(row, true);
                    ranges.calculated[{row.rid.value, row.logicalchan.value}].add(row.datestart, row.dateend);
                }
            } else {
                ExportRangeFields fields;
                if ((hr = fields.Bind(*rs.Get())) < 0) {
                    report_ado_error(log_, main, "getting exported data fields");
                    return hr;
                }
                for (; !rs->IsEOF(); rs->MoveNext()) {
                    ExportRangeRow row;
                    fields.Transfer(row, true);
                    ranges.exported[row.rid.value].add(row.datestart, row.dateend);
                }
            }
            rs->Close();
        }
    }
    return com::S_OK;
}

HRESULT IntervalDataStore::recalculation_pieces(const FetchPlanEntry& entry, int32_t rid, int32_t logical, int32_t zone,
                                                const std::string& recid, const RecorderChanFields& fields,
                                                bool localDates, const StoredVirtualRanges& ranges,
                                                std::vector<FetchPlanRange>& pieces) {
    pieces.clear();
    HRESULT result = com::S_OK;
    static const DateRangeSet kNone;
    const auto exported = ranges.exported.find(rid);
    const auto calculated = ranges.calculated.find({rid, logical});
    for (const FetchPlanRange& range : entry.ranges) {
        ChannelRangeInputs in{range.start, range.end, range.rangeFlag != 0, recid, localDates, zone};
        double start = 0, end = 0;
        bool error = false;
        if (!resolve_channel_range(in, fields, start, end, error)) {
            if (error) result = com::E_FAIL;
            continue;
        }
        if (end <= start + kHalfSecond) continue;
        if (localDates && (!ToGmt(zones, start, range.startDst, zone, false, start) ||
                           !ToGmt(zones, end, range.endDst, zone, true, end)))
            continue;
        // What is exported and not calculated again may not be calculated.
        DateRangeSet prohibited = exported == ranges.exported.end() ? kNone : exported->second;
        DateRangeSet::subtract(prohibited, calculated == ranges.calculated.end() ? kNone : calculated->second);
        DateRangeSet::clip(prohibited, NullableDate(start), NullableDate(end));
        DateRangeSet open;
        open.add(NullableDate(start), NullableDate(end));
        DateRangeSet::subtract(open, prohibited);
        for (size_t i = 0; i < prohibited.size(); ++i)
            result = tessor::MaxOrNegative(result, plan_step_not_built("record ranges prohibited from calculation "
                                                                        "after export"));
        for (const auto& [s, e] : open.ranges()) {
            FetchPlanRange piece = range;
            piece.start = s.value;
            piece.end = e.value;
            if (localDates && (!zones || !zones->GmtToLocal(s.value, &piece.start, &piece.startDst, zone) ||
                               !zones->GmtToLocal(e.value, &piece.end, &piece.endDst, zone, false, true)))
                continue;
            pieces.push_back(piece);
        }
    }
    return result;
}

}  // namespace intervals
