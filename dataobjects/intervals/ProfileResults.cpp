// Profile results of a calculation stored per result day and reference day.
#include "dataobjects/core/ProfileResults.h"

#include <cmath>

#include "dataobjects/intervals/EngineRows.h"
#include "dataobjects/intervals/IntervalDataStore.h"
#include "dataobjects/intervals/StoreHelpers.h"
#include "dataobjects/intervals/WriteIntervals.h"
#include "platform/ado/Recordset.h"
#include "toolkit/runtime/tk.h"

namespace intervals {

namespace {

enum ResultColumn { kRid, kChan, kDaydate, kPtid, kStatus, kIncluded, kOutliers, kExcluded, kCurtail, kNumIncluded,
                    kNumOutliers, kNumExcluded, kNumcalcs, kLastcalc, kFirstcalc };
// The width of the profileresult date-list columns.
constexpr size_t kDateListWidth = 255;
enum DayColumn { kDRid, kDChan, kDDaydate, kDRefdaydate, kDow, kDaytype, kHoliday, kCurtailday, kInstruct, kCounted,
                 kQualifieddate, kQualifiedstatus, kPrelim, kDecision, kExcludedSeconds, kExcludedSecondsTou };

Variant LongOrNull(const NullableLong& v) { return v.null ? Variant::Null() : Variant(v.value); }
Variant BoolOrNull(const NullableBool& v) { return v.null ? Variant::Null() : Variant(int32_t(v.value ? 1 : 0)); }
Variant Flag(bool v) { return Variant(int32_t(v ? 1 : 0)); }

// Puts each value into its bound column; the first refusal answers.
HRESULT PutAll(const EngineLog& log, const FieldBinding& fields,
               std::initializer_list<std::pair<int, Variant>> values) {
    for (const auto& [column, value] : values) {
        std::optional<ado::Field> f = fields.Field(static_cast<size_t>(column));
        if (!f) continue;
        const HRESULT hr = PutChecked(log, *f, value);
        if (hr != com::S_OK) return hr;
    }
    return com::S_OK;
}

// One profileresult row from result day `day`.
HRESULT WriteResult(const EngineLog& log, const FieldBinding& fields, const ProfileResultSource& engine, int day,
                    bool isNew) {
    // Every machine stores the same text: the lists are written in en-US.
    auto list = [&](int count, const std::vector<double>& dates) {
        if (count == 0) return Variant::Null();
        static const TK_LCID enUs = tk_locale_id("en_US");
        std::vector<char> text(static_cast<size_t>(count) * 48 + 1);
        tk_format_date_ranges_lcid(dates.data(), count, text.data(), static_cast<int32_t>(text.size()), enUs);
        std::string out(text.data());
        if (out.size() > kDateListWidth) {
            log.Failure("A profile result's date list is longer than " + std::to_string(kDateListWidth) +
                        " characters and was cut: " + out);
            out.resize(kDateListWidth);
        }
        return Variant(out);
    };
    const std::vector<double> included = engine.day_list(day, 0), outliers = engine.day_list(day, 1),
                              excluded = engine.day_list(day, 2);
    const auto n = [](const std::vector<double>& v) { return static_cast<int32_t>(v.size()); };
    const double now = tk_now_local();
    int32_t calcs = 1;
    if (!isNew) {
        if (std::optional<ado::Field> f = fields.Field(kNumcalcs)) {
            const Variant& v = f->Value();
            if (!v.IsNull() && !v.IsEmpty() && !v.IsString()) {
                try {
                    calcs = v.ToInt32() + 1;
                } catch (const std::exception&) {
                    calcs = 1;
                }
            }
        }
    }
    const int32_t curtail = engine.curtail_event_id();
    HRESULT hr = PutAll(log, fields,
                        {{kPtid, Variant(engine.profile_type_id())},
                         {kStatus, Variant(engine.day_status(day))},
                         {kNumIncluded, Variant(n(included))},
                         {kIncluded, list(n(included), included)},
                         {kNumOutliers, Variant(n(outliers))},
                         {kOutliers, list(n(outliers), outliers)},
                         {kNumExcluded, Variant(n(excluded))},
                         {kExcluded, list(n(excluded), excluded)},
                         {kCurtail, curtail > 0 ? Variant(curtail) : Variant::Null()},
                         {kLastcalc, Variant::Date(now)},
                         {kNumcalcs, Variant(calcs)}});
    if (hr == com::S_OK && isNew) hr = PutAll(log, fields, {{kFirstcalc, Variant::Date(now)}});
    return hr;
}

HRESULT WriteDay(const EngineLog& log, const FieldBinding& fields, const ProfileDayResult& d) {
    return PutAll(log, fields,
                  {{kDow, Variant(d.dow)},
                   {kDaytype, Variant(d.daytype)},
                   {kHoliday, Flag(d.holiday)},
                   {kCurtailday, Flag(d.curtailday)},
                   {kInstruct, LongOrNull(d.instruct)},
                   {kCounted, Flag(d.counted)},
                   {kQualifieddate, BoolOrNull(d.qualifieddate)},
                   {kQualifiedstatus, BoolOrNull(d.qualifieddatastatus)},
                   {kPrelim, Flag(d.prelimbaseline)},
                   {kDecision, Variant(d.decision)},
                   {kExcludedSeconds, LongOrNull(d.numexcludedseconds)},
                   {kExcludedSecondsTou, LongOrNull(d.numexcludedsecondstou)}});
}

}  // namespace

HRESULT IntervalDataStore::store_profile_results(const ProfileResultSource& engine, int32_t rid, int32_t chan) {
    return WithLocation(10015, [&]() -> HRESULT {
        log_.Trace("Storing profile details");
        const int n = engine.get_num_days();
        if (n <= 0) return com::S_OK;
        ado::Connection* conn = mainConnection.Get();
        CommandTimeoutScope timeout(conn, commandTimeout);
        const auto [lock, location, options] = write_cursor(false);
        com::Ptr<ado::Recordset> rs;
        HRESULT hr = create_recordset(rs, cursorType, lock, location, cacheSize);
        if (hr != com::S_OK) return hr;
        const double first = engine.get_day_date(0), last = engine.get_day_date(n - 1);
        auto dayIndex = [&](const Variant& v) {
            double d = 0;
            if (!DateOfValue(v, d)) return -1;
            return static_cast<int>(std::trunc(d - first + 1.0 / 172800));
        };
        HRESULT result = com::S_OK;
        // Rows are found again by their key alone, which holds a stored date.
        set_ado_property(rs.Get(), "Update Criteria", Variant(int32_t(ado::adCriteriaKey)));

        // Result days.
        std::string sql;
        StringAppendPrintf(sql,
                           "select * from profileresult where rid = %d and chan = %d and daydate >= %_T_S_TS_ODT and "
                           "daydate <= %_T_S_TS_ODT order by daydate",
                           rid, chan, first, last);
        hr = AdoStep(log_, conn, "fetching profile result records to update", [&] { rs->Open(sql, conn, -1, -1, options); });
        if (hr != com::S_OK) return hr;
        FieldBinding fields;
        hr = fields.Bind<BindOnly>(*rs.Get(), ProfileResultColumns());
        if (hr != com::S_OK) return hr;
        std::vector<bool> seen(static_cast<size_t>(n), false);
        while (!rs->IsEOF()) {
            const int i = dayIndex(fields.Field(kDaydate)->Value());
            if (i >= 0 && i < n) {
                seen[static_cast<size_t>(i)] = true;
                hr = WriteResult(log_, fields, engine, i, false);
                if (hr == com::S_OK) hr = AdoStep(log_, conn, "updating profile result record", [&] { rs->Update(); });
                if (hr != com::S_OK) {
                    result = hr;
                    AdoStep(log_, conn, "canceling update of profile result record", [&] { rs->CancelUpdate(); });
                    break;
                }
            }
            hr = AdoStep(log_, conn, "moving to next profile result record", [&] { rs->MoveNext(); });
            if (hr != com::S_OK) {
                result = hr;
                break;
            }
        }
        for (int i = 0; i < n && result == com::S_OK; ++i) {
            if (seen[static_cast<size_t>(i)]) continue;
            hr = AdoStep(log_, conn, "preparing to add new profile result record", [&] { rs->AddNew(); });
            if (hr != com::S_OK) {
                result = hr;
                break;
            }
            hr = PutAll(log_, fields, {{kRid, Variant(rid)}, {kChan, Variant(chan)}, {kDaydate, Variant::Date(first + i)}});
            if (hr == com::S_OK) hr = WriteResult(log_, fields, engine, i, true);
            if (hr == com::S_OK) hr = AdoStep(log_, conn, "inserting profile result record", [&] { rs->Update(); });
            if (hr != com::S_OK) {
                result = hr;
                AdoStep(log_, conn, "canceling insert of profile result record", [&] { rs->CancelUpdate(); });
                break;
            }
        }
        if (batchMode) {
            hr = AdoStep(log_, conn, "performing batch update of profile result record",
                         [&] { rs->UpdateBatch(ado::adAffectAll); });
            if (hr != com::S_OK) result = hr;
        }
        fields.Release();
        if (result != com::S_OK) return result;
        rs->Close();

        // Reference days.
        sql.clear();
        StringAppendPrintf(sql,
                           "select * from profileresultday where rid = %d and chan = %d and daydate >= %_T_S_TS_ODT "
                           "and daydate <= %_T_S_TS_ODT order by daydate, refdaydate",
                           rid, chan, first, last);
        hr = AdoStep(log_, conn, "fetching profile result day records to update",
                     [&] { rs->Open(sql, conn, -1, -1, options); });
        if (hr != com::S_OK) return hr;
        hr = fields.Bind<BindOnly>(*rs.Get(), ProfileResultDayColumns());
        if (hr != com::S_OK) return hr;
        std::vector<std::vector<bool>> matched(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) matched[static_cast<size_t>(i)].assign(static_cast<size_t>(std::max(0, engine.get_num_day_results(i, 0))), false);
        while (!rs->IsEOF()) {
            const int i = dayIndex(fields.Field(kDDaydate)->Value());
            bool leave = false;
            if (i >= 0 && i < n) {
                double ref = 0;
                const bool hasRef = DateOfValue(fields.Field(kDRefdaydate)->Value(), ref);
                bool any = false;
                std::vector<bool>& flags = matched[static_cast<size_t>(i)];
                for (size_t k = 0; hasRef && k < flags.size(); ++k) {
                    const ProfileDayResult* d = engine.find_day_result(i, 0, static_cast<int>(k));
                    if (!d || !(std::fabs(d->refDate - ref) < kHalfSecond)) continue;
                    any = true;
                    flags[k] = true;
                    hr = WriteDay(log_, fields, *d);
                    if (hr == com::S_OK)
                        hr = AdoStep(log_, conn, "updating profile result day record", [&] { rs->Update(); });
                    if (hr != com::S_OK) {
                        result = hr;
                        AdoStep(log_, conn, "canceling update of profile result day record",
                                [&] { rs->CancelUpdate(); });
                        break;
                    }
                }
                if (!any) {
                    hr = AdoStep(log_, conn, "deleting profile result day record", [&] { rs->Delete(ado::adAffectCurrent); });
                    if (hr != com::S_OK) {
                        result = hr;
                        leave = true;
                    }
                }
            }
            if (leave) break;
            hr = AdoStep(log_, conn, "moving to next profile result day record", [&] { rs->MoveNext(); });
            if (hr != com::S_OK) {
                result = hr;
                break;
            }
        }
        for (int i = 0; i < n && result == com::S_OK; ++i) {
            std::vector<bool>& flags = matched[static_cast<size_t>(i)];
            for (size_t k = 0; k < flags.size(); ++k) {
                if (flags[k]) continue;
                const ProfileDayResult* d = engine.find_day_result(i, 0, static_cast<int>(k));
                if (!d) continue;
                hr = AdoStep(log_, conn, "preparing to add new profile result day record", [&] { rs->AddNew(); });
                if (hr != com::S_OK) {
                    result = hr;
                    break;
                }
                hr = PutAll(log_, fields,
                            {{kDRid, Variant(rid)},
                             {kDChan, Variant(chan)},
                             {kDDaydate, Variant::Date(first + i)},
                             {kDRefdaydate, Variant::Date(d->refDate)}});
                if (hr == com::S_OK) hr = WriteDay(log_, fields, *d);
                if (hr == com::S_OK) hr = AdoStep(log_, conn, "updating profile result day record", [&] { rs->Update(); });
                if (hr != com::S_OK) {
                    result = hr;
                    AdoStep(log_, conn, "canceling insert of profile result day record", [&] { rs->CancelUpdate(); });
                    break;
                }
            }
        }
        if (batchMode) {
            hr = AdoStep(log_, conn, "performing batch update of profile result day records",
                         [&] { rs->UpdateBatch(ado::adAffectAll); });
            if (hr != com::S_OK) result = hr;
        }
        fields.Release();
        rs->Close();
        return result;
    });
}

}  // namespace intervals
