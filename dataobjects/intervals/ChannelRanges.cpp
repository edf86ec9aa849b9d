// The stored data range of recorder channels widened to a day set.
#include "dataobjects/intervals/AdoFields.h"
#include "dataobjects/intervals/ChannelDefinitions.h"
#include "dataobjects/intervals/StoreHelpers.h"
#include "dataobjects/intervals/WriteIntervals.h"
#include "platform/ado/Recordset.h"

namespace intervals {

namespace {

// A channel without results gives false as well, so it is left out of the select.
bool AnyUnskipped(const RequestedChannel& rc) {
    for (const ResultChannel& r : rc.cutResults)
        if (!r.secondSet) return true;
    return false;
}

}  // namespace

// Widens the stored range and never narrows it. The rows and the channel map are walked side by
// side in the order of recorder and channel, so one pass matches them; a channel without a row is
// passed over and none is added.
HRESULT ChannelDefinitions::update_datarange(IntervalDaySet& set, RequestedChannelSet& channels, int32_t rid,
                                            double start, double end) {
    return WithLocation(10006, [&]() -> HRESULT {
        context.log().Trace("update_datarange 1");
        ado::Connection* conn = context.intervalConnection.Get();
        CommandTimeoutScope timeout(conn, settings.commandTimeout);
        const auto [lock, location, options] = context.write_cursor(true);
        com::Ptr<ado::Recordset> rs;
        HRESULT hr = create_recordset(rs, settings.cursorType, lock, location, settings.cacheSize);
        if (hr != com::S_OK) return hr;

        std::string sql;
        sql.reserve(static_cast<size_t>(settings.longestQueryText));
        // The false start lets every channel be appended with " OR ", and gives no rows when no
        // channel qualifies.
        sql = "select rid, logicalchan, datastart, dataend from recorderchan where 1=0";
        for (const auto& [key, rc] : channels) {
            // A `rid` of -1 takes the channels of every recorder.
            if (rid != -1 && key.first != rid) continue;
            if (!AnyUnskipped(rc)) continue;
            StringAppendPrintf(sql, " OR (rid=%d and logicalchan=%d)", key.first, key.second);
        }
        // The walk below only moves forward, so rows in another order than the map's would be
        // missed.
        sql += " ORDER BY rid, logicalchan";
        // Rows are found again by their key alone: a stored date need not read back in the form it is compared in.
        set_ado_property(rs.Get(), "Update Criteria", Variant(int32_t(ado::adCriteriaKey)));
        hr = AdoStep(context.log(), conn, "fetching channels to update data range",
                     [&] { rs->Open(sql, conn, settings.cursorType, lock, options); });
        if (hr != com::S_OK) return hr;
        const int ridIndex = rs->FieldIndex("rid"), chanIndex = rs->FieldIndex("logicalchan"),
                  startIndex = rs->FieldIndex("datastart"), endIndex = rs->FieldIndex("dataend");
        if (ridIndex < 0 || chanIndex < 0 || startIndex < 0 || endIndex < 0) return ado::adErrItemNotFound;

        HRESULT result = com::S_OK;
        bool updated = false;
        auto it = channels.begin();
        while (!rs->IsEOF() && it != channels.end()) {
            int32_t rowRid = 0, rowChan = 0;
            bool keys = true;
            try {
                rowRid = rs->Fields(ridIndex).Value().ToInt32();
                // Narrowed to a signed 16-bit value before the comparison, so 65535 would be
                // matched as -1.
                rowChan = static_cast<int16_t>(rs->Fields(chanIndex).Value().ToInt32());
            } catch (const std::exception&) {
                // A row whose key cannot be read is logged and left as it is, and the walk goes on
                // with the next.
                keys = false;
                context.log().log_message(kLogData, "Unexpected error reading channel primary key values", nullptr, -1,
                                          nullptr, 0, -1, -1, -1);
            }
            if (keys) {
                while (it != channels.end() && it->first < std::make_pair(rowRid, rowChan)) ++it;
                // Every channel key is now below this row's, and later rows are higher still, so
                // nothing more can match.
                if (it == channels.end()) break;
                if (it->first == std::make_pair(rowRid, rowChan)) {
                    double dataStart = 0, dataEnd = 0;
                    const bool hasStart = DateOfValue(rs->Fields(startIndex).Value(), dataStart);
                    const bool hasEnd = DateOfValue(rs->Fields(endIndex).Value(), dataEnd);
                    double newStart = dataStart, newEnd = dataEnd;
                    // Without a stored date the first piece that takes part supplies the bound;
                    // the zero in `newStart` or `newEnd` is not compared.
                    bool startSet = hasStart, endSet = hasEnd;
                    for (const ResultChannel& r : it->second.cutResults) {
                        if (r.secondSet) continue;
                        const DayEntry* day = set.get_day(r.row, false);
                        if (!day || !TakesPart(day->state)) continue;
                        for (int32_t index : r.channels) {
                            const ChannelEntry* c = set.get_channel(r.row, index, false);
                            if (!c || !TakesPart(c->state)) continue;
                            // A `start` or `end` of 0 sets no limit. A piece from 10 to 20 with
                            // start 12 and end 0 counts as 12 to 20.
                            const double s = start != 0 ? std::max(c->gmtStart, start) : c->gmtStart;
                            const double e = end != 0 ? std::min(c->gmtEnd, end) : c->gmtEnd;
                            // With 100 to 110 stored, a piece from 105 to 115 leaves the start at
                            // 100 and moves the end to 115.
                            if (!startSet || newStart > s) newStart = s, startSet = true;
                            if (!endSet || newEnd < e) newEnd = e, endSet = true;
                        }
                    }
                    // A row is written only when a bound is new or has moved, so saving the same
                    // days again causes no update.
                    const bool changed = (startSet && (!hasStart || newStart != dataStart)) ||
                                         (endSet && (!hasEnd || newEnd != dataEnd));
                    if (changed) {
                        HRESULT put = com::S_OK;
                        if (startSet) put = PutChecked(context.log(), rs->Fields(startIndex), Variant::Date(newStart));
                        // The end is set only if the start went in, so a failure leads straight to
                        // the cancel below.
                        if (put == com::S_OK && endSet)
                            put = PutChecked(context.log(), rs->Fields(endIndex), Variant::Date(newEnd));
                        if (put == com::S_OK)
                            put = AdoStep(context.log(), conn, "updating data range of channel", [&] { rs->Update(); });
                        if (put != com::S_OK) {
                            result = put;
                            // ADO saves a pending edit when the cursor moves on, so without this
                            // MoveNext would try to write the half-changed row. The walk then
                            // continues, and `result` keeps the latest failure.
                            AdoStep(context.log(), conn, "canceling update of data range", [&] { rs->CancelUpdate(); });
                        } else {
                            updated = true;
                        }
                    }
                }
            }
            hr = AdoStep(context.log(), conn, "moving to next channel record to update data range",
                         [&] { rs->MoveNext(); });
            if (hr != com::S_OK) {
                result = hr;
                // Staying in the loop would handle the same row again. Rows already changed still
                // reach the batch update below.
                break;
            }
        }
        // In batch mode Update only holds the changes in the recordset; this sends them to the
        // database, and is skipped when no row changed.
        if (settings.batchMode && updated) {
            hr = AdoStep(context.log(), conn, "performing batch update of channel data ranges",
                         [&] { rs->UpdateBatch(ado::adAffectAll); });
            if (hr != com::S_OK) result = hr;
        }
        rs->Close();
        context.log().Trace("update_datarange end");
        return result;
    });
}

}  // namespace intervals
