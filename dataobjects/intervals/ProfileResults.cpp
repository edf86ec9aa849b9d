// Profile results of a calculation stored per result day and reference day.
#include "dataobjects/core/ProfileResults.h"

#include <cmath>

#include "dataobjects/intervals/EngineRows.h"
#include "dataobjects/intervals/StoreWriter.h"
#include "dataobjects/intervals/StoreHelpers.h"
#include "dataobjects/intervals/WriteIntervals.h"
#include "platform/ado/Recordset.h"
#include "toolkit/runtime/tk.h"

namespace intervals {

namespace {

// The values are positions in the binding made from ProfileResultColumns(), because PutAll passes
// them straight to FieldBinding::Field. Adding or moving a name here without the same change in
// that list would send values to the wrong columns.
enum ResultColumn { kRid, kChan, kDaydate, kPtid, kStatus, kIncluded, kOutliers, kExcluded, kCurtail, kNumIncluded,
                    kNumOutliers, kNumExcluded, kNumcalcs, kLastcalc, kFirstcalc };
// The width of the profileresult date-list columns.
constexpr size_t kDateListWidth = 255;
// Positions in the binding made from ProfileResultDayColumns(), under the same rule as
// ResultColumn. Both enums are unscoped and share this namespace, so the columns that occur in
// both tables need the extra D: a second kRid would not compile.
enum DayColumn { kDRid, kDChan, kDDaydate, kDRefdaydate, kDow, kDaytype, kHoliday, kCurtailday, kInstruct, kCounted,
                 kQualifieddate, kQualifiedstatus, kPrelim, kDecision, kExcludedSeconds, kExcludedSecondsTou };

Variant LongOrNull(const NullableLong& v) { return v.null ? Variant::Null() : Variant(v.value); }
Variant BoolOrNull(const NullableBool& v) { return v.null ? Variant::Null() : Variant(int32_t(v.value ? 1 : 0)); }
// Flags go in as the number 1 or 0, the same form BoolOrNull gives, so plain and nullable flag
// columns hold matching values.
Variant Flag(bool v) { return Variant(int32_t(v ? 1 : 0)); }

// Puts each value into its bound column; the first refusal answers.
HRESULT PutAll(const EngineLog& log, const FieldBinding& fields,
               std::initializer_list<std::pair<int, Variant>> values) {
    for (const auto& [column, value] : values) {
        std::optional<ado::Field> f = fields.Field(static_cast<size_t>(column));
        // A column that the binding has no field for is passed over and does not count as a
        // failure; the remaining values are still written.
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
        // An empty list is stored as null, not as empty text, while its count column still gets 0.
        if (count == 0) return Variant::Null();
        constexpr TK_LCID enUs = 1033;
        // The buffer grows with the number of dates, 48 characters for each plus the terminator:
        // 10 dates give 481 characters. The formatter is told this size.
        std::vector<char> text(static_cast<size_t>(count) * 48 + 1);
        tk_format_date_ranges_lcid(dates.data(), count, text.data(), static_cast<int32_t>(text.size()), enUs);
        std::string out(text.data());
        // Only the text is cut to the column's width. The matching count column is taken from the
        // full vector, so it can count more days than the stored text shows. The log receives the
        // whole text before the cut.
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
    // Read once, so that a new row gets exactly the same moment for its first and its last
    // calculation.
    const double now = tk_now_local();
    // Counts how often this day has been calculated. A new row starts at 1, and an existing row
    // goes one above its stored number, so 4 becomes 5. A null, empty or text value, or one whose
    // conversion throws, starts again at 1 and does not stop the write.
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
    // Only a positive id is stored; zero or a negative number becomes null in the row.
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
    // The first calculation time is written for new rows alone, so recalculating a day leaves its
    // original time in place.
    if (hr == com::S_OK && isNew) hr = PutAll(log, fields, {{kFirstcalc, Variant::Date(now)}});
    return hr;
}

// Writes the values of one reference day but not its key columns. Updates can therefore use it on
// a row found by its key, and add_reference_days puts the key in before calling it.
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

// One profile calculation's results written for one virtual channel: the
// result days first, then their reference days, each table through the one
// recordset.
class ProfileResultWriter {
public:
    // The store and the engine are held by reference and must outlive the writer. The number of
    // days is read once here and must be above zero before run() is called, because run() asks for
    // the dates of day 0 and day n_ - 1.
    ProfileResultWriter(StoreWriter& store, const ProfileResultSource& engine, int32_t rid, int32_t chan)
        : store_(store),
          log_(store.context.log()),
          conn_(store.context.mainConnection.Get()),
          engine_(engine),
          rid_(rid),
          chan_(chan),
          n_(engine.get_num_days()) {}

    HRESULT run();

private:
    // Turns a stored date into the position of its result day, or -1 when the value gives no date.
    // The added 1/172800 day is half a second, which absorbs rounding in stored times: with first_
    // at 45000, the value 45002.999997 gives 2.999997 + 0.0000058, so index 3 and not 2.
    // Truncation goes toward zero, so a date a fraction of a day before first_ would also give 0;
    // the lower bound in the query of open_days keeps such rows out.
    int day_index(const Variant& v) const {
        double d = 0;
        if (!DateOfValue(v, d)) return -1;
        return static_cast<int>(std::trunc(d - first_ + 1.0 / 172800));
    }
    // The table's rows of the channel's days, bound to the columns.
    HRESULT open_days(const char* table, const char* order, const char* what,
                      std::span<const ColumnOf<BindOnly>> columns);
    HRESULT write_result_days();
    HRESULT write_reference_days();
    // The stored reference days of the current row's day brought in line;
    // false ends the walk.
    bool update_reference_row(std::vector<std::vector<bool>>& matched, HRESULT& result);
    HRESULT add_reference_days(const std::vector<std::vector<bool>>& matched);

    StoreWriter& store_;
    EngineLog& log_;
    ado::Connection* conn_;
    const ProfileResultSource& engine_;
    int32_t rid_, chan_;
    int n_;
    // Dates of the first and last result day, set in run() before either table is opened. They
    // bound both queries, and first_ + i is the key date of day i when rows are added.
    double first_ = 0, last_ = 0;
    long options_ = 0;
    com::Ptr<ado::Recordset> rs_;
    FieldBinding fields_;
};

// Prepares one recordset and uses it for both tables in turn. A failure with the result days
// returns at once, so the reference days are not touched then.
HRESULT ProfileResultWriter::run() {
    CommandTimeoutScope timeout(conn_, store_.settings.commandTimeout);
    const auto [lock, location, options] = store_.context.write_cursor(false);
    options_ = options;
    HRESULT hr = create_recordset(rs_, store_.settings.cursorType, lock, location, store_.settings.cacheSize);
    if (hr != com::S_OK) return hr;
    first_ = engine_.get_day_date(0);
    last_ = engine_.get_day_date(n_ - 1);
    // Rows are found again by their key alone, which holds a stored date.
    set_ado_property(rs_.Get(), "Update Criteria", Variant(int32_t(ado::adCriteriaKey)));
    hr = write_result_days();
    if (hr != com::S_OK) return hr;
    // ADO refuses to open a recordset that is already open, so it has to be closed before the
    // second table's query. The field binding was already released at the end of
    // write_result_days.
    rs_->Close();
    return write_reference_days();
}

// Selects the stored rows of this calculation and channel from first_ to last_, both included,
// then binds the fields to the fresh result. It must run before any use of fields_, and again
// after each reopening, since a binding belongs to the open result it was made from.
HRESULT ProfileResultWriter::open_days(const char* table, const char* order, const char* what,
                                       std::span<const ColumnOf<BindOnly>> columns) {
    std::string sql;
    StringAppendPrintf(sql, "select * from %s where rid = %d and chan = %d and daydate >= %_T_S_TS_ODT and "
                            "daydate <= %_T_S_TS_ODT order by %s",
                       table, rid_, chan_, first_, last_, order);
    // In ADO, -1 leaves the cursor type and lock type unspecified, so those given to
    // create_recordset stay in force.
    HRESULT hr = AdoStep(log_, conn_, what, [&] { rs_->Open(sql, conn_, -1, -1, options_); });
    if (hr != com::S_OK) return hr;
    return fields_.Bind<BindOnly>(*rs_.Get(), columns);
}

// Works in two passes. The first walks the stored rows, updates those that belong to a result day
// and notes the day in seen; the second inserts a row for each day not seen. Inserting only after
// the walk keeps new rows from being met as stored ones. Rows that map to no result day are left
// as they are.
HRESULT ProfileResultWriter::write_result_days() {
    HRESULT hr = open_days("profileresult", "daydate", "fetching profile result records to update",
                           ProfileResultColumns());
    if (hr != com::S_OK) return hr;
    HRESULT result = com::S_OK;
    std::vector<bool> seen(static_cast<size_t>(n_), false);
    while (!rs_->IsEOF()) {
        const int i = day_index(fields_.Field(kDaydate)->Value());
        if (i >= 0 && i < n_) {
            seen[static_cast<size_t>(i)] = true;
            hr = WriteResult(log_, fields_, engine_, i, false);
            // In batch mode ADO's Update only keeps the row in the local buffer, and the
            // UpdateBatch below sends it to the database.
            if (hr == com::S_OK) hr = AdoStep(log_, conn_, "updating profile result record", [&] { rs_->Update(); });
            if (hr != com::S_OK) {
                result = hr;
                // Drops the half-written fields. The result of the cancel is ignored so that the
                // caller sees the failure that led to it.
                AdoStep(log_, conn_, "canceling update of profile result record", [&] { rs_->CancelUpdate(); });
                break;
            }
        }
        hr = AdoStep(log_, conn_, "moving to next profile result record", [&] { rs_->MoveNext(); });
        if (hr != com::S_OK) {
            result = hr;
            break;
        }
    }
    for (int i = 0; i < n_ && result == com::S_OK; ++i) {
        if (seen[static_cast<size_t>(i)]) continue;
        hr = AdoStep(log_, conn_, "preparing to add new profile result record", [&] { rs_->AddNew(); });
        if (hr != com::S_OK) {
            result = hr;
            break;
        }
        hr = PutAll(log_, fields_,
                    {{kRid, Variant(rid_)}, {kChan, Variant(chan_)}, {kDaydate, Variant::Date(first_ + i)}});
        if (hr == com::S_OK) hr = WriteResult(log_, fields_, engine_, i, true);
        if (hr == com::S_OK) hr = AdoStep(log_, conn_, "inserting profile result record", [&] { rs_->Update(); });
        if (hr != com::S_OK) {
            result = hr;
            AdoStep(log_, conn_, "canceling insert of profile result record", [&] { rs_->CancelUpdate(); });
            break;
        }
    }
    // This also runs after an earlier failure, so rows completed before it are still sent. If the
    // batch fails too, its code replaces the earlier one.
    if (store_.settings.batchMode) {
        hr = AdoStep(log_, conn_, "performing batch update of profile result record",
                     [&] { rs_->UpdateBatch(ado::adAffectAll); });
        if (hr != com::S_OK) result = hr;
    }
    fields_.Release();
    return result;
}

// Brings profileresultday in line with the engine: stored rows with a matching reference day are
// updated, those without one are deleted, and results left unmatched are inserted. matched holds
// one flag per result, first by result day and then by position within that day. Inserts happen
// only if the whole walk went without a failure.
HRESULT ProfileResultWriter::write_reference_days() {
    HRESULT hr = open_days("profileresultday", "daydate, refdaydate", "fetching profile result day records to update",
                           ProfileResultDayColumns());
    if (hr != com::S_OK) return hr;
    HRESULT result = com::S_OK;
    std::vector<std::vector<bool>> matched(static_cast<size_t>(n_));
    for (int i = 0; i < n_; ++i)
        matched[static_cast<size_t>(i)].assign(static_cast<size_t>(std::max(0, engine_.get_num_day_results(i, 0))),
                                               false);
    while (!rs_->IsEOF()) {
        if (!update_reference_row(matched, result)) break;
        hr = AdoStep(log_, conn_, "moving to next profile result day record", [&] { rs_->MoveNext(); });
        if (hr != com::S_OK) {
            result = hr;
            break;
        }
    }
    if (result == com::S_OK) result = add_reference_days(matched);
    if (store_.settings.batchMode) {
        hr = AdoStep(log_, conn_, "performing batch update of profile result day records",
                     [&] { rs_->UpdateBatch(ado::adAffectAll); });
        if (hr != com::S_OK) result = hr;
    }
    fields_.Release();
    rs_->Close();
    return result;
}

// A row outside the result days is kept untouched. Otherwise it is compared with each engine
// result of its day, and dates less than half a second apart count as equal. If several results
// match, each is flagged and written in turn, so the last one's values stay and none is inserted
// again later.
bool ProfileResultWriter::update_reference_row(std::vector<std::vector<bool>>& matched, HRESULT& result) {
    const int i = day_index(fields_.Field(kDDaydate)->Value());
    if (i < 0 || i >= n_) return true;
    double ref = 0;
    const bool hasRef = DateOfValue(fields_.Field(kDRefdaydate)->Value(), ref);
    bool any = false;
    std::vector<bool>& flags = matched[static_cast<size_t>(i)];
    for (size_t k = 0; hasRef && k < flags.size(); ++k) {
        const ProfileDayResult* d = engine_.find_day_result(i, 0, static_cast<int>(k));
        if (!d || !(std::fabs(d->refDate - ref) < kHalfSecond)) continue;
        // Set before the write, so a row whose update fails is not then deleted as unmatched.
        any = true;
        flags[k] = true;
        HRESULT hr = WriteDay(log_, fields_, *d);
        if (hr == com::S_OK) hr = AdoStep(log_, conn_, "updating profile result day record", [&] { rs_->Update(); });
        if (hr != com::S_OK) {
            result = hr;
            // The walk goes on after a failed update, and moving off a row with pending edits
            // would make ADO try to save them, so they are cancelled first. The failure stays in
            // result and blocks the later inserts.
            AdoStep(log_, conn_, "canceling update of profile result day record", [&] { rs_->CancelUpdate(); });
            break;
        }
    }
    // Reached when no result has this reference date, or when the stored reference date cannot be
    // read. The calculation no longer uses that day, so its row goes.
    if (!any) {
        const HRESULT hr = AdoStep(log_, conn_, "deleting profile result day record",
                                   [&] { rs_->Delete(ado::adAffectCurrent); });
        if (hr != com::S_OK) {
            result = hr;
            return false;
        }
    }
    return true;
}

// Inserts each result that no stored row claimed. With flags true, false, true for a day, only
// position 1 gets a new row. The first failure returns at once, after its pending row is
// cancelled.
HRESULT ProfileResultWriter::add_reference_days(const std::vector<std::vector<bool>>& matched) {
    for (int i = 0; i < n_; ++i) {
        const std::vector<bool>& flags = matched[static_cast<size_t>(i)];
        for (size_t k = 0; k < flags.size(); ++k) {
            if (flags[k]) continue;
            const ProfileDayResult* d = engine_.find_day_result(i, 0, static_cast<int>(k));
            if (!d) continue;
            HRESULT hr = AdoStep(log_, conn_, "preparing to add new profile result day record", [&] { rs_->AddNew(); });
            if (hr != com::S_OK) return hr;
            hr = PutAll(log_, fields_,
                        {{kDRid, Variant(rid_)},
                         {kDChan, Variant(chan_)},
                         {kDDaydate, Variant::Date(first_ + i)},
                         {kDRefdaydate, Variant::Date(d->refDate)}});
            if (hr == com::S_OK) hr = WriteDay(log_, fields_, *d);
            if (hr == com::S_OK) hr = AdoStep(log_, conn_, "updating profile result day record", [&] { rs_->Update(); });
            if (hr != com::S_OK) {
                AdoStep(log_, conn_, "canceling insert of profile result day record", [&] { rs_->CancelUpdate(); });
                return hr;
            }
        }
    }
    return com::S_OK;
}

}  // namespace

HRESULT StoreWriter::store_profile_results(const ProfileResultSource& engine, int32_t rid, int32_t chan) {
    return WithLocation(10015, [&]() -> HRESULT {
        context.log().Trace("Storing profile details");
        // With no result days there is no first or last date to query by, so this succeeds without
        // opening either table.
        if (engine.get_num_days() <= 0) return com::S_OK;
        return ProfileResultWriter(*this, engine, rid, chan).run();
    });
}

}  // namespace intervals
