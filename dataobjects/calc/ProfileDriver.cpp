// The profile (baseline) run: result days with their parameters, the inputs
// through an expression sub-engine, the stages with their fail-level
// overrides, and the averaged profiles copied into the result lines.
#include "dataobjects/calc/ProfileDriver.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "dataobjects/calc/Averaging.h"
#include "dataobjects/calc/CurtailmentTables.h"
#include "dataobjects/calc/CalculateDaysEngine.h"
#include "dataobjects/calc/DayAlignment.h"
#include "dataobjects/calc/Expressions.h"
#include "dataobjects/core/Results.h"
#include "dataobjects/core/TimeZoneCache.h"
#include "dataobjects/core/ChannelRequest.h"
#include "dataobjects/calc/InputProviderThunk.h"
#include "toolkit/runtime/TkFormat.h"

namespace tessor {

namespace {

constexpr std::uint32_t kPreliminaryMask = DBOISC_PRELIMINARYDATA | DBOISC_MISSING;
// Longest date-range text a summary message keeps.
constexpr int kDateRangeText = 1024;

bool Has(const NullableLong& v) { return !v.null; }

// Scales a run setting by 60 so that it can stand in for the type row's value, which is used
// unscaled: 30 becomes 1800. Null stays null, so a missing setting is not turned into zero.
NullableLong Minutes(const NullableLong& minutes) {
    return minutes.null ? minutes : NullableLong{minutes.value * 60, false};
}

}  // namespace

// Starts from a copy of profile_tables and fills in just the readers that are not set, so a test
// can replace one and keep the others. The member itself stays as it was. The default readers hold
// this engine's pointer or its connection, so the returned set must not be used after either is
// gone.
ProfileTableReaders CalculateDaysEngine::TableReaders() {
    ProfileTableReaders r = profile_tables;
    CalculateDaysEngine* self = this;
    SL_CONNECT* c = connection_;
    const int version = schema_version_;
    if (!r.curtailment)
        r.curtailment = [self](int event, int contract, CurtailmentSettings& s, std::vector<DayInstruction>& out) {
            return self->load_curtailment(event, contract, s, out);
        };
    if (!r.profile_type) r.profile_type = [c](int ptid, ProfileTypeParameters& out) { return LoadProfileType(c, ptid, out); };
    if (!r.overrides)
        r.overrides = [c, version](int ptid, std::vector<ProfileOverrideRow>& out) {
            return LoadProfileOverrides(c, ptid, out, version);
        };
    if (!r.holidays) r.holidays = [self](int id, ProfileDateSet& out) { return self->load_holiday_dates(id, out); };
    if (!r.curtail_days)
        r.curtail_days = [c](int aid, int contract, ProfileDateSet& out) { return LoadCurtailDays(c, aid, out, contract); };
    if (!r.profile_days) r.profile_days = [c](int set, std::vector<DayInstruction>& out) { return LoadProfileDays(c, set, out); };
    if (!r.profile_days_by_date)
        r.profile_days_by_date = [c](int contract, double date, std::vector<DayInstruction>& out) {
            return LoadProfileDaysByDate(c, contract, date, out);
        };
    return r;
}

// Builds one ProfileCalcDay for each calendar day of the range, layering the values: type row
// first, then the run's curtailment settings, then the base override rows. The days keep pointers
// to the caller's holidays and curtailDays, so both sets must outlive them and stay in place. S_OK
// does not prove that there are days: without a type row the vector is left untouched, and a
// caller has to check for that.
HRESULT CalculateDaysEngine::build_profile_days(std::vector<ProfileCalcDay>& days, double dtstart, double dtend,
                                                ProfileDateSet& holidays, ProfileDateSet& curtailDays, int* ilensec,
                                                std::vector<ProfileOverrideRow>& overrides) {
    if (calc_type_ != DBO_CALC_PROFILE) return DBO_E_CALC_TYPE;
    const ProfileTableReaders tables = TableReaders();

    // The run's settings; the client's stay as they were set.
    CurtailmentSettings run = curtailment_start();
    std::vector<DayInstruction> curtailInstructions;
    if (!tables.curtailment(curtail_event_id, curtail_contract_id, run, curtailInstructions)) {
        if (curtail_event_id > 0)
            format_message(kPriorityError, "Failure loading curtailment event %d", curtail_event_id);
        else
            format_message(kPriorityError, "Failure loading curtailment contract %d", curtail_contract_id);
        return DBO_E_FAIL;
    }
    // Stored before the check below, so run_profile_type_id() reports the type this run resolved,
    // which a curtailment event or contract may have supplied.
    run_profile_type_id_ = run.profile_type_id;
    if (run.profile_type_id <= 0) {
        add_message(kPriorityError, "Profile type ID is null");
        return DBO_E_BADVALUE;
    }

    ProfileTypeParameters type;
    switch (tables.profile_type(run.profile_type_id, type)) {
    // The two cases without a type row log a message and return S_OK before days is filled.
    // calculate_profile passes in an empty vector and turns the outcome into its mismatch failure.
    case ProfileTypeRead::CannotOpen: add_message(kPriorityArgument, "Cannot open ProfileType table"); return com::S_OK;
    case ProfileTypeRead::NotFound:
        format_message(kPriorityError, "Cannot find profile type %d", run.profile_type_id);
        return com::S_OK;
    case ProfileTypeRead::Read: break;
    }
    // The pointer is optional: profile_input_range passes null because it needs just the date
    // range.
    if (ilensec) *ilensec = type.ilensec;
    NullableLong firmOffset;
    // The run's own offset wins over the type row's, after conversion from minutes. Below schema
    // 190 the firm offset stays null whatever the run says.
    if (schema_version_ >= 190) firmOffset = Has(run.firm_offset) ? Minutes(run.firm_offset) : type.firmoffset;
    const NullableLong adjustOffset = Has(run.adjust_offset) ? Minutes(run.adjust_offset) : type.adjustoffset;

    // The union of the type row's four day-type masks tells whether holidays or curtailment days
    // matter at all, so a type that names neither costs no reads for them.
    const std::int32_t mask = type.dtinsel | type.dtexsel | type.dtinmaxlook | type.dtexmaxlook;
    if (mask & PC_DT_HOLIDAY) {
        // A holiday definition is read through the table reader, while an enumerated source copies
        // the dates already held in holidays_. Any other source, or a definition ID of zero or
        // less, leaves the set without additions.
        if (run.holiday_source == DBO_HOLSRC_HOLDEFID && run.holiday_definition_id > 0)
            tables.holidays(run.holiday_definition_id, holidays);
        else if (run.holiday_source == DBO_HOLSRC_ENUMERATED)
            holidays.insert(holidays_.begin(), holidays_.end());
    }
    if (mask & PC_DT_CURTAIL) {
        // The account falls back from profile_aid to default_aid and then to -1. A failed read
        // below is logged, but the run goes on with the dates it has.
        const int aid = profile_aid > 0 ? profile_aid : (default_aid > 0 ? default_aid : -1);
        if (!tables.curtail_days(aid, run.curtail_contract_id, curtailDays))
            add_message(kPriorityError, "Failure while loading curtail days for profile calculation");
    }
    std::vector<DayInstruction> daySet;
    // With a contract and no event, the day instructions depend on the date, so they are read once
    // per result day in the loop below instead of once for the run.
    const bool contractOnly = run.curtail_contract_id > 0 && curtail_event_id <= 0;
    // The engine's own day set counts just when neither an event nor a contract drives the run.
    // Otherwise the instructions that came with the curtailment settings are taken.
    if (curtail_event_id < 1 && run.curtail_contract_id < 1 && profile_day_set_id > 0) {
        if (!tables.profile_days(profile_day_set_id, daySet))
            add_message(kPriorityError, "Failure while loading profile days for profile calculation");
    } else {
        daySet = curtailInstructions;
    }
    overrides.clear();
    // Overrides are read from schema 109 on. Below it the list stays empty, so calculate_profile
    // ends after stage 0. Unlike the optional day sets above, a failed read here stops the run.
    if (schema_version_ >= 109 && !tables.overrides(run.profile_type_id, overrides)) {
        add_message(kPriorityError, "Failure while loading profile overrides");
        return DBO_E_FAIL;
    }

    // Counts every calendar day the range touches, with half a second of tolerance at both ends.
    // From 45000.25 to 45002.5 the bounds are 45003 and 45000, which gives 3 days. An end of
    // exactly 45003 also gives 3, because the tolerance is taken off before rounding up and
    // midnight does not open another day. An empty or reversed range gives no days.
    const double n = std::floor(std::ceil(dtend - HALF_SECOND) - std::floor(dtstart + HALF_SECOND) + HALF_SECOND);
    const double first = std::floor(dtstart + HALF_SECOND);
    days.assign(n > 0 ? static_cast<std::size_t>(n) : 0, ProfileCalcDay{});
    for (std::size_t i = 0; i < days.size(); ++i) {
        ProfileCalcDay& day = days[i];
        day.numinclude = type.numinclude;
        day.numselect = type.numselect;
        day.maxlook = type.maxlook;
        day.seltype = type.seltype;
        day.selmethod = type.selmethod;
        day.selorder = type.selorder;
        // All days share the caller's two date sets by pointer, so the sets are not copied per
        // day.
        day.holiday_dates = &holidays;
        day.curtail_dates = &curtailDays;
        day.dtinsel = type.dtinsel;
        day.dtexsel = type.dtexsel;
        day.dtinmaxlook = type.dtinmaxlook;
        day.dtexmaxlook = type.dtexmaxlook;
        day.exdayisc = type.exdayisc;
        // Missing intervals are excluded whatever the type row's mask says.
        day.exintvisc = type.exintvisc | DBOISC_MISSING;
        day.calctype = type.calctype;
        day.ilensec = type.ilensec;
        day.origin_date = first + static_cast<double>(i);
        day.set_tou(run.tou_start, run.tou_end, type.fixedtoustart, type.fixedtouend, type.toumode);
        // The engine's input providers may drop a day interval by interval.
        day.exclusion_hook = {&intervals::InputProviderThunk, this};
        day.preliminary_mask = kPreliminaryMask;
        day.preliminary_code = DBOISC_PRELIMINARYDATA;
        day.outtype = type.outtype;
        // These five values replace the day's own defaults only when the type row has them.
        // numskip, adjustsec and the other nullable values further down are assigned as they are,
        // null included.
        if (Has(type.outiter)) day.outiter = type.outiter;
        if (Has(type.outsec)) day.outsec = type.outsec;
        if (!type.outmin.null) day.outmin = type.outmin;
        if (!type.outmax.null) day.outmax = type.outmax;
        if (Has(type.outseed)) day.outseed = type.outseed;
        if (contractOnly) {
            std::vector<DayInstruction> rows;
            if (!tables.profile_days_by_date(run.curtail_contract_id, day.origin_date, rows)) {
                add_message(kPriorityError, "Failure loading profile days by date");
                return DBO_E_FAIL;
            }
            // The instructions for this date come first and those of the curtailment settings
            // follow, so the day receives both in one list.
            rows.insert(rows.end(), curtailInstructions.begin(), curtailInstructions.end());
            day.set_instructions(rows);
        } else {
            day.set_instructions(daySet);
        }
        day.numskip = type.numskip;
        day.adjustsec = type.adjustsec;
        day.adjustoffset = adjustOffset;
        day.adjustmin = type.adjustmin;
        day.adjustmax = type.adjustmax;
        day.notification_time = run.notification_time;
        day.firmoffset = firmOffset;
        day.firmsec = type.firmsec;
        // Rows with a null or zero fail level belong to the base parameters. They are applied
        // last, in row order, so that they can overwrite the type values set above. Rows with a
        // higher level wait for the stage loop in calculate_profile.
        for (const ProfileOverrideRow& row : overrides)
            if (row.faillevel.null || row.faillevel.value == 0) ApplyProfileOverride(row, day);
    }
    return com::S_OK;
}

// Exposes this engine's days and cells to the profile stages without copying. The functions hold
// this engine's pointer and line_day hands out pointers into its vectors, so the engine must live,
// and its arrays stay unchanged, while the view is in use.
ProfileInputView CalculateDaysEngine::InputView() const {
    ProfileInputView view;
    view.num_days = static_cast<int>(num_days_);
    view.num_lines = get_num_lines();
    view.day_date = [this](int day) { return get_day_date(day); };
    view.transition = [this](int day, int& kind, double& time, double& shift) {
        const auto d = static_cast<std::size_t>(day);
        kind = get_dst_boundary_type(day);
        // The stored transition is an absolute date and zero stands for none. The view wants the
        // part since the start of the day: 45000.125 on day 45000 becomes 0.125, which is 03:00.
        const double at = d < day_transition_time_.size() ? day_transition_time_[d] : 0;
        time = at != 0 ? at - get_day_date(day) : 0;
        shift = d < day_offset_change_.size() ? day_offset_change_[d] : 0;
    };
    view.line_day = [this](int day, int line, ProfileInputLineDay& out) {
        if (!HasLineDay(day, line)) return false;
        const auto l = static_cast<std::size_t>(line), d = static_cast<std::size_t>(day);
        out.values = values_[l][d].data();
        out.status = status_[l][d].data();
        // A day without extra cells passes null rather than the data pointer of an empty vector.
        out.extra_values = extra_values_[l][d].empty() ? nullptr : extra_values_[l][d].data();
        out.extra_status = extra_status_[l][d].empty() ? nullptr : extra_status_[l][d].data();
        out.format = 1;
        return true;
    };
    view.interval_length = [this](int line) { return get_interval_length(line); };
    // Only a value of 1 counts as accumulating, so a line still at -1 is treated as not
    // accumulating.
    view.accumulate = [this](int line) { return get_accumulate(line) == 1; };
    return view;
}

// Runs the whole profile calculation: it builds the result days, lets a sub-engine validate and
// calculate the input expressions over a range derived from those days, repeats the averaging in
// stages and copies the outcome into this engine's lines. A day whose profile fails does not fail
// the call; that shows in its day status and in the warnings.
HRESULT CalculateDaysEngine::calculate_profile(DataRequest* request) {
    if (calc_type_ != DBO_CALC_PROFILE) return DBO_E_CALC_TYPE;
    // A curtailment may name the profile type; the build checks it then.
    if (profile_type_id <= 0 && curtail_event_id <= 0 && curtail_contract_id <= 0) {
        add_message(kPriorityError, "Profile type ID is null");
        return DBO_E_BADVALUE;
    }
    CalculateDaysEngine sub(connection_, time_zones_, DBO_CALC_EXPR, schema_version_, SubEngineLogCallback, this);
    std::vector<ProfileCalcDay> days;
    // These sets are declared here because the days point into them until the last stage has run.
    ProfileDateSet holidays, curtailDays;
    std::vector<ProfileOverrideRow> overrides;
    int ilensec = 0;
    HRESULT hr = build_profile_days(days, dtstart_, dtend_, holidays, curtailDays, &ilensec, overrides);
    if (hr < 0) return hr;

    // Lines without a length of their own take the profile type's interval length, while lengths
    // already set are kept.
    for (int& length : line_interval_lengths_)
        if (length <= 0) length = ilensec;

    sub.channel_specifier_mode = channel_specifier_mode;
    sub.default_interval_length = ilensec;
    // A negative setting means undecided and is not passed on, which leaves the sub-engine to
    // determine it.
    if (does_dst_ >= 0) sub.set_does_dst(static_cast<std::uint8_t>(does_dst_));
    sub.log_messages(0);
    sub.default_cid = default_cid;
    sub.default_aid = default_aid;
    sub.default_rid = default_rid;
    if (default_does_dst_ >= 0) sub.set_default_does_dst(static_cast<std::uint8_t>(default_does_dst_));
    const int lines = get_num_lines();
    for (int line = 0; line < lines; ++line) {
        const auto l = static_cast<std::size_t>(line);
        // Input type 0 is a plain specifier and is put in quotes to make it an expression; other
        // types already hold expression text. The lines are set in order, and the code below uses
        // the same line numbers on both engines.
        const std::string body =
            profile_input_types_[l] == 0 ? "\"" + profile_specs_[l] + "\"" : profile_specs_[l];
        sub.set_expression(-1, nullptr, body.c_str(), -1);
    }
    hr = sub.validate_expr(locale, request);
    if (hr < 0) {
        sub.log_messages(1);
        return hr;
    }
    // Drops what validation collected, so that append_messages further down passes on just the
    // messages of the calculation.
    sub.clear_messages();
    sub.log_messages(1);

    // An undecided daylight saving setting is taken from the validated sub-engine, and so are the
    // accumulation flags. Both have to be settled before prepare_days runs.
    if (does_dst_ == -1) does_dst_ = sub.get_does_dst();
    accumulate_.assign(static_cast<std::size_t>(lines), -1);
    for (int line = 0; line < lines; ++line) accumulate_[static_cast<std::size_t>(line)] = sub.get_accumulate(line);

    hr = prepare_days();
    if (hr < 0) return hr;

    // Serves two cases: no result days at all, as when the type row was not found, and a day count
    // that differs from num_days_.
    const auto mismatch = [this] {
        add_message(kPriorityArgument, "Profile calculation failed due to the mismatch in the number of profiles.");
        return com::E_FAIL;
    };
    // No result days (no profile type row): no input range to calculate.
    if (days.empty()) return mismatch();
    ProfileMessageSink sink = [this](int priority, const std::string& text) { add_message(priority, text); };
    add_message(kPriorityTrace, "Determining profile outer range");
    double start = 0, end = 0;
    if (!ProfileOuterRange(days, start, end, sink)) return com::E_FAIL;
    char from[64] = {}, through[64] = {};
    tk_format_date(from, sizeof from, start, 0x10003FF, 0);
    // The end of the range is exclusive, so the message names the day before it: an end of 45010
    // is shown as day 45009.
    tk_format_date(through, sizeof through, std::floor(end - 1 + HALF_SECOND), 0x10003FF, 0);
    format_message(kPriorityTrace, "Calculating profile inputs from %s through %s", from, through);

    // The range comes from ProfileOuterRange, not from the result days' own dates. Messages are
    // appended before the result is checked, so a failure still reaches the client with its
    // explanation.
    hr = sub.calculate(start, end, locale, request);
    append_messages(sub);
    if (hr < 0) return hr;
    add_message(kPriorityTrace, "Completed calculation of profile inputs");
    // CopyProfileResults uses the index of a built day to address this engine's arrays, so the two
    // counts have to agree before anything is copied.
    if (days.size() != num_days_) return mismatch();

    for (ProfileCalcDay& day : days) day.line_stage.assign(static_cast<std::size_t>(lines), 0);
    add_message(kPriorityTrace, "Calculating profile");
    const ProfileInputView input = sub.InputView();
    const StatusCell initial{DBOISC_MISSING, false, false};
    // Each stage calculates, then gives failed lines another try with the override rows of the
    // next fail level. A line that fails stage 0 needs a row with level 1; if one applies, the
    // line moves to stage 1 and is calculated again. Levels cannot be skipped: with rows for level
    // 2 but none for level 1, the loop ends after stage 0. It always ends, because every further
    // stage needs a row of its own level.
    for (int stage = 0;; ++stage) {
        if (!RunProfileStage(days, input, stage, 0.0, initial, sink)) return com::E_FAIL;
        bool anyApplied = false;
        for (ProfileCalcDay& day : days) {
            bool applied = false;
            for (int line = 0; line < lines; ++line) {
                // Passes over lines that already have a result and lines left behind at an earlier
                // stage because no row applied to them.
                if (day.stage_of(line) != stage || day.result_of(line) >= 0) continue;
                // Overrides change the day, not a single line, so the first failed line applies
                // the row and later failed lines of that day just move on with it. The search
                // stops at the first row that ApplyProfileOverride accepts.
                if (!applied)
                    for (const ProfileOverrideRow& row : overrides)
                        if (!row.faillevel.null && row.faillevel.value == stage + 1 && ApplyProfileOverride(row, day)) {
                            applied = true;
                            break;
                        }
                if (applied) day.line_stage[static_cast<std::size_t>(line)] = stage + 1;
            }
            anyApplied = anyApplied || applied;
        }
        if (!anyApplied) break;
    }
    add_message(kPriorityTrace, "Completed calculating profile");
    return CopyProfileResults(days, ilensec);
}

// Moves the averaged profiles into this engine's cells together with their date lists and day
// results. A failed line is noted and skipped, whereas a missing selection or a failed copy ends
// the loop with E_FAIL. The date reports at the end are still written then, covering the days
// reached so far.
HRESULT CalculateDaysEngine::CopyProfileResults(std::vector<ProfileCalcDay>& days, int ilensec) {
    const auto lines = static_cast<std::size_t>(get_num_lines());
    // Sized for every line and day up front, so a failed line ends up with empty lists rather than
    // missing ones.
    for (auto& list : profile_lists_) list.assign(lines, std::vector<std::vector<double>>(num_days_));
    day_results_.assign(lines, std::vector<std::vector<DayResult>>(num_days_));
    std::vector<std::vector<double>> failed(lines), preliminary(lines);
    HRESULT result = com::S_OK;
    for (std::size_t d = 0; d < days.size() && result >= 0; ++d) {
        ProfileCalcDay& day = days[d];
        const double date = get_day_date(static_cast<int>(d));
        for (std::size_t l = 0; l < lines; ++l) {
            const int line = static_cast<int>(l);
            if (day.result_of(line) < 0) {
                failed[l].push_back(date);
                if (l == 0) day_status_[d] = DBO_CDS_FAILED;
                continue;
            }
            // line_flag may be shorter than the number of lines, and a line beyond its end counts
            // as not preliminary.
            if (l < day.line_flag.size() && day.line_flag[l]) {
                preliminary[l].push_back(date);
                if (l == 0) day_status_[d] = DBO_CDS_PRELIMINARY;
            } else if (l == 0) {
                day_status_[d] = DBO_CDS_FINAL;
            }
            if (l >= day.lines.size()) {
                add_message(kPriorityError, "Cannot retrieve profile data");
                result = com::E_FAIL;
                break;
            }
            LineSelection& selection = day.lines[l];
            DaySide out;
            // These pointers lead straight into this engine's arrays, so the alignment call writes
            // the result in place.
            out.values = values_[l][d].data();
            out.cells = status_[l][d].data();
            out.extraValues = extra_values_[l][d].empty() ? nullptr : extra_values_[l][d].data();
            out.extraCells = extra_status_[l][d].empty() ? nullptr : extra_status_[l][d].data();
            DaySide profile;
            profile.values = selection.avg_values.data();
            profile.cells = selection.avg_status.data();
            TK_DATE_STRUCT ymd{};
            tk_date_to_odbc_date(date, &ymd);
            const auto year = static_cast<std::uint32_t>(ymd.year);
            // Read backwards from the merged profile (format 3) into the day's
            // local layout (format 1): a repeated hour goes into both of its
            // occurrences, a lost hour gets the missing status.
            const bool copied = !selection.avg_values.empty() &&
                                AlignDaySeriesFixedRule(profile, out, ilensec, get_interval_length(line),
                                                        get_accumulate(line) == 1, 0, 86400, 3, 1, 0, &year,
                                                        get_dst_boundary_type(static_cast<int>(d)), true,
                                                        DBOISC_MISSING, -1, 0, true);
            if (!copied) {
                add_message(kPriorityError, "Cannot copy profile data");
                result = com::E_FAIL;
                break;
            }
            profile_lists_[kIncludedDays][l][d] = selection.included_days;
            profile_lists_[kOutlierDays][l][d] = selection.outlier_days;
            profile_lists_[kExcludedIscDays][l][d] = selection.excluded_isc_days;
            std::vector<DayResult>& results = day_results_[l][d];
            // For calendar month and cycle period selection every day result is kept. For other
            // types the list is cut at the first day whose decision says that the walk had ended:
            // if the third of five results carries PC_RDD_NUM_DAYS_SELECT, two are kept.
            const bool all = day.seltype == PC_ST_CAL_MONTH || day.seltype == PC_ST_CYCLE_PERIOD;
            for (const DayResult& r : selection.day_results) {
                // The day that ended the walk and those after it are no reference days.
                if (!all && (r.decision == PC_RDD_NUM_DAYS_SELECT || r.decision == PC_RDD_NUM_DAYS_INCLUDE ||
                             r.decision == PC_RDD_MAX_LOOKTHROUGH))
                    break;
                results.push_back(r);
            }
        }
    }
    if (option(2)) ReportProfileDates(failed, "Profile calculation failed on %s", "Profile calculation failed for line %d on %s");
    if (option(1))
        ReportProfileDates(preliminary, "Missing input data - flagging results as preliminary on %s",
                           "Missing input data - flagging results as preliminary for line %d on %s");
    return result;
}

void CalculateDaysEngine::ReportProfileDates(const std::vector<std::vector<double>>& perLine, const char* one,
                                             const char* many) {
    for (std::size_t l = 0; l < perLine.size(); ++l) {
        if (perLine[l].empty()) continue;
        char text[kDateRangeText] = {};
        tk_format_date_ranges(perLine[l].data(), static_cast<std::int32_t>(perLine[l].size()), text, kDateRangeText);
        if (perLine.size() == 1)
            format_message(kPriorityWarning, one, text);
        else
            format_message(kPriorityWarning, many, static_cast<int>(l), text);
    }
}

// Null means that the list, line or day does not exist, while an empty vector means a day without
// such dates. The pointer leads into storage that the next CopyProfileResults replaces, so it
// should not be kept across runs.
const std::vector<double>* CalculateDaysEngine::profile_day_list(int list, int day, int line) const {
    if (list < 0 || list > 2 || line < 0 || day < 0) return nullptr;
    const auto& lines = profile_lists_[list];
    if (static_cast<std::size_t>(line) >= lines.size() || line >= get_num_lines()) return nullptr;
    const auto& days = lines[static_cast<std::size_t>(line)];
    return static_cast<std::size_t>(day) < days.size() ? &days[static_cast<std::size_t>(day)] : nullptr;
}

// A negative capacity copies the whole list and a larger one is cut to its size. With 5 dates, a
// capacity of 3 copies 3 and -1 copies 5. A null out copies nothing and just tells whether the
// list exists.
bool CalculateDaysEngine::CopyList(int list, int day, int line, int capacity, double* out) const {
    const std::vector<double>* dates = profile_day_list(list, day, line);
    if (!dates) return false;
    const auto n = capacity >= 0 && static_cast<std::size_t>(capacity) < dates->size() ? static_cast<std::size_t>(capacity)
                                                                                      : dates->size();
    if (out) std::copy(dates->begin(), dates->begin() + static_cast<std::ptrdiff_t>(n), out);
    return true;
}

// Returns 0 for an unknown day or line, which find_day_result relies on for its bounds check.
int CalculateDaysEngine::get_num_day_results(int day, int line) const {
    if (day < 0 || line < 0 || static_cast<std::size_t>(line) >= day_results_.size()) return 0;
    const auto& days = day_results_[static_cast<std::size_t>(line)];
    return static_cast<std::size_t>(day) < days.size() ? static_cast<int>(days[static_cast<std::size_t>(day)].size())
                                                       : 0;
}

const DayResult* CalculateDaysEngine::find_day_result(int day, int line, int index) const {
    // An unknown day or line has a count of 0, so this one test rejects every index for it and the
    // lookup below needs no further checks.
    if (index < 0 || index >= get_num_day_results(day, line)) return nullptr;
    return &day_results_[static_cast<std::size_t>(line)][static_cast<std::size_t>(day)][static_cast<std::size_t>(index)];
}

}  // namespace tessor

namespace tessor {

// Finds the input range a profile needs for a local date range without calculating anything. It
// goes through the same build_profile_days as the real run, so both work from the same parameters
// and base overrides.
HRESULT CalculateDaysEngine::profile_input_range(const DataRequest& request, bool zoneLocal, double localStart,
                                                 double localEnd, double& start, double& end) {
    std::vector<ProfileCalcDay> days;
    ProfileDateSet holidays, curtailDays;
    std::vector<ProfileOverrideRow> overrides;
    const HRESULT hr = build_profile_days(days, localStart, localEnd, holidays, curtailDays, nullptr, overrides);
    if (hr < 0) return hr;
    const ProfileMessageSink sink = [this](int priority, const std::string& text) { add_message(priority, text); };
    if (!ProfileOuterRange(days, start, end, sink)) return com::E_FAIL;
    if (zoneLocal) return com::S_OK;
    int zone = -1;
    // The last input with a positive time zone decides. If none has one, the range is returned in
    // local time.
    for (const intervals::ChannelRequest* r : request.inputs)
        if (r && r->timeZone > 0) zone = r->timeZone;
    if (zone <= 0) return com::S_OK;
    double gmtStart = 0, gmtEnd = 0;
    // Both ends are converted into temporaries first, so a failed conversion never leaves one end
    // in GMT and the other in local time.
    if (!time_zones_ || !time_zones_->LocalToGmt(start, &gmtStart, -1, zone) ||
        !time_zones_->LocalToGmt(end, &gmtEnd, -1, zone, true))
        return com::E_FAIL;
    start = gmtStart;
    end = gmtEnd;
    return com::S_OK;
}

}  // namespace tessor
