// Edited interval days written back as intervaldata rows.
#include "dataobjects/intervals/WriteIntervals.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "dataobjects/intervals/AdoFields.h"
#include "dataobjects/intervals/IntervalDataStore.h"
#include "dataobjects/intervals/StoreHelpers.h"
#include "platform/ado/Recordset.h"

namespace intervals {

namespace {

constexpr double kTol = kHalfSecond;

std::string Clock(const char* text) {
    TK_TIMESTAMP_STRUCT t{};
    tk_now_local_timestamp(&t);
    std::string out;
    StringAppendPrintf(out, text, int32_t(t.hour), int32_t(t.minute), int32_t(t.second));
    return out;
}

}  // namespace

double IntervalDataStore::align_row_end(double start, double blockEnd) {
    for (const int length : {3600, 1800, 900, 300, 60}) {
        const double rowDays = 24.0 * length / 86400;
        const double grid = std::floor((blockEnd + kTol) / rowDays) * rowDays;
        if (grid > start + kTol) return grid;
    }
    // No grid point after the start (24 intervals shorter than 24 minutes):
    // the next row still begins later, or planning would never end.
    return std::max(blockEnd, start + kOneSecond);
}

HRESULT IntervalDataStore::plan_rows(const std::map<double, int32_t>& lengths, double start, double end,
                                     std::vector<PlannedRow>& rows) {
    double S = start;
    while (S + kTol < end) {
        if (!rows.empty() && rows.back().gmt == S) {
            S = std::floor(S + kTol + 1.0);
            continue;
        }
        if (lengths.empty()) return com::E_FAIL;
        auto at = lengths.upper_bound(S + kTol);
        if (at != lengths.begin()) --at;
        int32_t L = at->second;
        if (L <= 0) return com::E_FAIL;
        PlannedRow row;
        row.gmt = S;
        row.segments.push_back({0, L, S});
        double E = S + 24.0 * L / 86400;
        auto change = std::next(at);
        if (change == lengths.end() || change->first > end + kTol || change->first + kTol >= E) {
            row.numint = 24;
            row.blockEnd = row.nextStart = E;
            rows.push_back(row);
            S = E;
            continue;
        }
        int32_t k = 0;
        double T = S;
        for (; change != lengths.end() && change->first <= end + kTol && change->first + kTol < E; ++change) {
            const double D = change->first;
            const int32_t L2 = change->second;
            if (L2 <= 0) return com::E_FAIL;
            const int32_t count = static_cast<int32_t>(std::floor((D - T + kTol) * 86400 / L));
            const int32_t k2 = std::min(24, k + std::max(0, count));
            const double T2 = T + (k2 - k) * static_cast<double>(L) / 86400;
            row.segments.push_back({k2, L2, T2});
            k = k2;
            T = T2;
            L = L2;
            E = T2 + (24 - k2) * static_cast<double>(L2) / 86400;
        }
        const double S2 = align_row_end(S, E);
        row.numint = 0;
        for (auto seg = row.segments.rbegin(); seg != row.segments.rend(); ++seg)
            if (seg->start < S2 + kTol) {
                row.numint = seg->first + static_cast<int32_t>(std::floor((S2 - seg->start + kTol) * 86400 / seg->length));
                break;
            }
        row.blockEnd = E;
        row.nextStart = S2;
        rows.push_back(row);
        S = S2;
    }
    return com::S_OK;
}

bool IntervalDataStore::write_range(const RequestedChannel& rc, IntervalDaySet& set, double& start, double& end) {
    bool any = false;
    for (const ResultChannel& r : rc.cutResults) {
        if (r.secondSet) continue;
        const DayEntry* day = set.get_day(r.row, false);
        if (!day || !TakesPart(day->state)) continue;
        for (int32_t index : r.channels) {
            const ChannelEntry* c = set.get_channel(r.row, index, false);
            if (!c || !TakesPart(c->state) || c->intervallength.null || c->intervallength.value <= 0) continue;
            if (c->gmtStart == 0 || c->gmtEnd == 0) continue;
            if (!any || c->gmtStart < start) start = c->gmtStart;
            if (!any || c->gmtEnd > end) end = c->gmtEnd;
            any = true;
        }
    }
    if (!any || !(end > start + kTol)) return false;
    start = std::floor(start + kTol);
    end = std::ceil(end - kTol);
    return true;
}

HRESULT IntervalDataStore::write_intervals(ado::Recordset* rs, IntervalDaySet& set, RequestedChannelSet::iterator first,
                                           RequestedChannelSet::iterator end, int32_t activity) {
    return WithLocation(10005, [&]() -> HRESULT {
        log_.Trace("write_intervals 1");
        ado::Connection* conn = intervalConnection.Get();
        CommandTimeoutScope timeout(conn, commandTimeout);
        log_.Trace(Clock("Begin building list of interval data records %02d:%02d:%02d"));
        HRESULT result = com::S_OK;
        const int32_t count = count_version_channels(first, end, &set);
        if (writeVersionLog && count > 0) result = allocate_version_ids(first, end, &set, count);

        struct Record {
            RequestedChannel* channel;
            PlannedRow row;
            bool matched = false;
        };
        std::map<std::tuple<int32_t, int32_t, double>, Record> planned;
        for (auto it = first; it != end; ++it) {
            double S = 0, H = 0;
            if (!write_range(it->second, set, S, H)) continue;
            std::vector<PlannedRow> rows;
            if (plan_rows(it->second.intervalLengths, S, H, rows) != com::S_OK) return com::E_FAIL;
            for (PlannedRow& r : rows)
                planned.emplace(std::make_tuple(it->second.rid, it->second.logicalchan, r.gmt),
                                Record{&it->second, std::move(r)});
        }
        log_.Trace(Clock("End building list of interval data records %02d:%02d:%02d"));
        if (result != com::S_OK || planned.empty()) return result;
        std::vector<Record*> records;
        records.reserve(planned.size());
        for (auto& [key, r] : planned) records.push_back(&r);

        log_.Trace("write_intervals 2");
        log_.Trace(Clock("Begin updating interval data records %02d:%02d:%02d"));
        const char* keys[] = {"rid", "logicalchan", "gmt", "localtime", "numint"};
        int keyIndex[5];
        int valueIndex[kRowSlots], statusIndex[kRowSlots];
        bool fieldsOk = rs != nullptr;
        for (int i = 0; fieldsOk && i < 5; ++i) fieldsOk = (keyIndex[i] = rs->FieldIndex(keys[i])) >= 0;
        for (int i = 0; fieldsOk && i < kRowSlots; ++i) {
            valueIndex[i] = rs->FieldIndex("value" + std::to_string(i + 1));
            statusIndex[i] = rs->FieldIndex("status" + std::to_string(i + 1));
            fieldsOk = valueIndex[i] >= 0 && statusIndex[i] >= 0;
        }
        if (!fieldsOk) {
            report_ado_error(log_, conn, "getting interval data field");
            result = ado::adErrItemNotFound;
        }
        auto mergeRow = [](const Record& r) {
            return MergeRow{r.channel, r.row.gmt, r.row.nextStart, r.row.segments};
        };
        auto putNumint = [&](int32_t q) { return PutChecked(log_, rs->Fields(keyIndex[4]), Variant(q)); };

        if (result == com::S_OK && !rs->IsEOF()) {
            size_t at = 0;
            const auto sameChannel = [&](size_t a, size_t b) {
                return records[a]->channel == records[b]->channel;
            };
            while (!rs->IsEOF()) {
                int32_t rid = 0, chan = 0;
                double gmt = 0;
                try {
                    rid = rs->Fields(keyIndex[0]).Value().ToInt32();
                    chan = static_cast<int16_t>(rs->Fields(keyIndex[1]).Value().ToInt32());
                    if (!DateOfValue(rs->Fields(keyIndex[2]).Value(), gmt)) throw std::runtime_error("gmt is no date");
                } catch (const std::exception& e) {
                    report_ado_error(log_, conn, "getting interval data key values");
                    result = ResultOf(e);
                    break;
                }
                bool planned_ = false, remove = false;
                while (at < records.size() && records[at]->channel->rid < rid) ++at;
                if (at == records.size()) break;
                if (records[at]->channel->rid == rid) {
                    while (at < records.size() && records[at]->channel->rid == rid &&
                           records[at]->channel->logicalchan < chan)
                        ++at;
                    if (at == records.size()) break;
                    if (records[at]->channel->rid == rid && records[at]->channel->logicalchan == chan) {
                        planned_ = true;
                        while (records[at]->row.gmt + kTol < gmt) {
                            if (at + 1 == records.size() || !sameChannel(at, at + 1)) {
                                remove = true;
                                break;
                            }
                            ++at;
                        }
                        if (!remove && records[at]->row.gmt - kTol > gmt) remove = true;
                    }
                }
                if (planned_ && remove) {
                    const HRESULT hr = AdoStep(log_, conn, "deleting interval data record",
                                               [&] { rs->Delete(ado::adAffectCurrent); });
                    if (hr != com::S_OK) result = hr;
                } else if (planned_) {
                    Record& rec = *records[at];
                    const int32_t q = std::min(rec.row.numint, kRowSlots);
                    RowArrays arrays;
                    try {
                        for (int i = 0; i < kRowSlots; ++i) {
                            ado::Field v = rs->Fields(valueIndex[i]);
                            ado::Field st = rs->Fields(statusIndex[i]);
                            const std::optional<double> value = i < q ? v.Double() : std::nullopt;
                            const size_t s = static_cast<size_t>(i);
                            arrays.values[s] = 0;
                            arrays.pulses[s] = 0;
                            arrays.status[s] = kStatusMissing;
                            if (!value) continue;
                            if (integerValues) arrays.pulses[s] = static_cast<int32_t>(std::lround(*value));
                            else arrays.values[s] = *value;
                            const std::optional<double> status = st.Double();
                            arrays.status[s] = status ? static_cast<int32_t>(*status) : 0;
                        }
                    } catch (const std::exception& e) {
                        report_ado_error(log_, conn, "getting interval data value");
                        result = ResultOf(e);
                    }
                    bool touched = false;
                    HRESULT hr = merge_interval_record(rs, mergeRow(rec), set, arrays, &touched);
                    if (hr != com::S_OK) {
                        report_ado_error(log_, conn, "filling interval data record");
                        result = hr;
                    } else if (touched) {
                        hr = putNumint(q);
                        if (hr == com::S_OK)
                            hr = AdoStep(log_, conn, "updating interval data record", [&] { rs->Update(); });
                        if (hr != com::S_OK) {
                            result = hr;
                            AdoStep(log_, conn, "canceling update of interval data record", [&] { rs->CancelUpdate(); });
                        }
                    }
                    rec.matched = true;
                }
                const HRESULT hr = AdoStep(log_, conn, "moving to next interval data record", [&] { rs->MoveNext(); });
                if (hr != com::S_OK) {
                    result = hr;
                    break;
                }
            }
        }
        log_.Trace(Clock("End updating interval data records %02d:%02d:%02d"));

        log_.Trace(Clock("Begin inserting interval data records %02d:%02d:%02d"));
        log_.Trace("write_intervals 3");
        for (Record* rec : records) {
            if (!fieldsOk || rec->matched) continue;
            HRESULT hr = AdoStep(log_, conn, "preparing to add interval data record", [&] { rs->AddNew(); });
            if (hr != com::S_OK) {
                result = hr;
                continue;
            }
            // Every key value is checked: a row must not go in without its key.
            hr = PutChecked(log_, rs->Fields(keyIndex[0]), Variant(rec->channel->rid));
            if (hr == com::S_OK) hr = PutChecked(log_, rs->Fields(keyIndex[1]), Variant(rec->channel->logicalchan));
            if (hr == com::S_OK) hr = PutChecked(log_, rs->Fields(keyIndex[2]), Variant::Date(rec->row.gmt));
            if (hr == com::S_OK) hr = putNumint(rec->row.numint);
            RowArrays arrays;
            arrays.status.fill(kStatusMissing);
            bool touched = false;
            if (hr == com::S_OK) hr = merge_interval_record(rs, mergeRow(*rec), set, arrays, &touched);
            if (hr == com::S_OK && touched) {
                hr = AdoStep(log_, conn, "inserting interval data record", [&] { rs->Update(); });
            } else {
                const HRESULT cancel =
                    AdoStep(log_, conn, "canceling insert of interval data record", [&] { rs->CancelUpdate(); });
                if (cancel != com::S_OK) hr = cancel;
            }
            if (hr != com::S_OK) result = hr;
        }
        log_.Trace(Clock("End inserting interval data records %02d:%02d:%02d"));

        if (!deferStatusSteps) {
            const HRESULT hr = write_status_steps(set, first, end, activity, StatusBeforeBatch);
            if (hr != com::S_OK) result = hr;
        }
        log_.Trace("write_intervals 4");
        log_.Trace("write_intervals 5");
        if (batchMode && result == com::S_OK && fieldsOk) {
            log_.Trace(Clock("Begin batch update %02d:%02d:%02d"));
            const HRESULT hr = AdoStep(log_, conn, "performing batch update of interval data",
                                       [&] { rs->UpdateBatch(ado::adAffectAll); });
            log_.Trace(Clock("End batch update %02d:%02d:%02d"));
            if (hr != com::S_OK) result = hr;
        }
        if (!deferStatusSteps) {
            const HRESULT hr = write_status_steps(set, first, end, activity, StatusAfterBatch);
            if (hr != com::S_OK) result = hr;
        }
        log_.Trace("write_intervals end");
        return result;
    });
}

HRESULT IntervalDataStore::write_status_steps(IntervalDaySet& set, RequestedChannelSet::iterator first,
                                              RequestedChannelSet::iterator end, int32_t activity, int steps) {
    HRESULT result = com::S_OK;
    auto step = [&](bool on, const char* table, auto run) {
        if (!on) return;
        const HRESULT hr = run();
        if (hr == com::S_OK) return;
        result = hr;
        if (deferStatusSteps) {
            // The interval rows are stored already: say which table fell behind them.
            std::string text;
            StringAppendPrintf(text, "The interval data are stored, but table %s was not brought up to date (error %lx)",
                               table, static_cast<int32_t>(hr));
            log_.Failure(text);
        }
    };
    if (steps & StatusBeforeBatch) {
        step(writeIntervalExistence, "intervalexistence",
             [&] { return update_intervalexistence_data(&set, activity, first, end); });
        step(writeValidationStatus, "validationstatus",
             [&] { return update_validationstatus_data(&set, activity, first, end); });
    }
    if (steps & StatusAfterBatch) {
        if (writeVersionLog) log_.Trace("write_intervals 6");
        step(writeVersionLog, "intervalversionlog", [&] { return write_version_log(set, first, end, activity); });
        if (writeExportStatus) log_.Trace("write_intervals 7");
        step(writeExportStatus, "EntityExportStatus", [&] { return update_entityexportstatus(&set, first, end); });
        step(writeCalculationStatus, "channelcalcstatus",
             [&] { return update_calculationstatus_data(&set, first, end); });
    }
    return result;
}

HRESULT IntervalDataStore::update_calculationstatus_data(IntervalDaySet* set, RequestedChannelSet::iterator first,
                                                         RequestedChannelSet::iterator end) {
    return WithLocation(10060, [&]() -> HRESULT {
        log_.Trace("update_calculationstatus_data 1");
        if (!set) return com::S_OK;
        std::vector<RangeEntry> ranges;
        auto add = [&](int32_t rid, int32_t chan, double start, double stop, int32_t status) {
            RangeEntry e;
            e.key[0].Set(rid);
            e.key[1].Set(chan);
            e.start.Set(start);
            e.end.Set(stop);
            e.value.Set(status);
            ranges.push_back(e);
        };
        for (auto it = first; it != end; ++it) {
            for (ResultChannel& r : it->second.cutResults) {
                if (r.secondSet) continue;
                DayEntry* day = set->get_day(r.row, false);
                if (!day || !TakesPart(day->state)) continue;
                if (day->rid.null) {
                    day->state.Set(-1);
                    continue;
                }
                for (size_t k = 0; k < r.channels.size(); ++k) {
                    ChannelEntry* c = set->get_channel(r.row, r.channels[k], false);
                    if (!c || !TakesPart(c->state)) continue;
                    if (c->logicalchan.null || c->gmtStart == 0 || c->gmtEnd == 0 || c->intervallength.null ||
                        c->intervallength.value <= 0) {
                        c->state.Set(-1);
                        continue;
                    }
                    const int32_t rid = day->rid.value, chan = c->logicalchan.value;
                    if (k < r.items.size())
                        for (const NullableDateRange& m : r.items[k].missing)
                            if (!m.start.null && !m.end.null && m.end.value > m.start.value + kHalfSecond)
                                add(rid, chan, m.start.value, m.end.value, 3);
                    LoadedChannel loaded(*set, r.row, r.channels[k], false);
                    if (!loaded.ok()) continue;
                    // Runs of status 4 (estimated) and 5 (measured); a start of 0 is no run.
                    const double step = c->intervallength.value / 86400.0;
                    double runStart = 0;
                    int32_t runStatus = 0;
                    auto close = [&](double at) {
                        if (runStart > kHalfSecond) add(rid, chan, runStart, at, runStatus);
                        runStart = 0;
                    };
                    for (size_t i = 0; i < c->status.size(); ++i) {
                        const double from = c->gmtStart + static_cast<double>(i) * step;
                        const int32_t status = c->status[i];
                        const int32_t kind = (status & kStatusMissing) ? 0 : ((status & 0x08000000) ? 4 : 5);
                        if (kind != runStatus || kind == 0) close(from);
                        if (kind != 0 && runStart <= kHalfSecond) {
                            runStart = from;
                            runStatus = kind;
                        }
                        if (kind == 0) runStatus = 0;
                    }
                    close(c->gmtStart + static_cast<double>(c->status.size()) * step);
                }
            }
        }
        const HRESULT hr = write_calculation_status(ranges);
        log_.Trace("update_chancalculationstatus_data end");
        return hr;
    });
}

IntervalDataStore::WriteCursor IntervalDataStore::write_cursor(bool server7) {
    databaseKind = check_dbms(intervalConnection.Get());
    const bool seven = server7 && databaseKind == 1;
    WriteCursor c{seven ? long{ado::adLockPessimistic} : long{lockType},
                  seven ? long{ado::adUseServer} : long{cursorLocation},
                  asyncFetch ? (ado::adCmdText | ado::adAsyncFetch) : ado::adCmdText};
    batchMode = c.lock == ado::adLockBatchOptimistic;
    return c;
}

HRESULT IntervalDataStore::write_version_log(IntervalDaySet& set, RequestedChannelSet::iterator first,
                                             RequestedChannelSet::iterator end, int32_t activity) {
    ado::Connection* conn = mainConnection.Get();
    const auto [lock, location, options] = write_cursor(true);
    com::Ptr<ado::Recordset> rs;
    HRESULT hr = create_recordset(rs, cursorType, lock, location, cacheSize);
    if (hr != com::S_OK) return hr;
    hr = AdoStep(log_, conn, "fetching intervalversionlog  records", [&] {
        rs->Open("select * from intervalversionlog where 1=0", conn, cursorType, lock, options);
    });
    if (hr != com::S_OK) return hr;
    hr = insert_intervalversionlogdata(rs.Get(), set, first, end, activity);
    rs->Close();
    return hr;
}

}  // namespace intervals
