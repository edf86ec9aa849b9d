/*
 * Holds the setup of one day-based calculation and the grid of interval values and status cells
 * that it works on, indexed first by line and then by day. clear picks the calculation type, and
 * the setters for expressions, profile inputs and comparisons refuse a call that does not fit it.
 * set_calc_range then fixes the date range and how daylight saving is decided, and prepare_days
 * turns both into dated, typed days with arrays sized from the line interval lengths. The getters
 * and transfer_day work on that grid, so they return nothing useful until prepare_days has
 * succeeded. Messages are either buffered or passed straight to the log callback, depending on one
 * flag.
 */
#include "dataobjects/calc/CalculateDaysEngine.h"

#include <algorithm>
#include <cmath>

#include "dataobjects/calc/DayAlignment.h"
#include "dataobjects/core/EngineValues.h"
#include "dataobjects/core/TimeZoneCache.h"
#include "dataobjects/core/Exception.h"
#include "dataobjects/calc/Expressions.h"
#include "dataobjects/core/ChannelRequest.h"

namespace tessor {

namespace {

// Far above any real definition; a larger index would only exhaust memory.
constexpr int kMaxLines = 65536;

template <class T>
void GrowTo(std::vector<T>& list, std::size_t n, const T& fill) {
    // A longer list is left as it is, so defining a low line again cannot cut off higher ones.
    // Existing entries keep their values; the fill goes only to new ones.
    if (list.size() < n) list.resize(n, fill);
}

}  // namespace

CalculateDaysEngine::CalculateDaysEngine(SL_CONNECT* connection, TimeZoneCache* timeZones, int calcType,
                                         int schemaVersion, EngineLogCallback logCallback, void* logContext)
    : connection_(connection),
      time_zones_(timeZones),
      schema_version_(schemaVersion),
      log_callback_(logCallback),
      log_context_(logContext) {
    // clear does the shared initialisation, so a new engine and a reused one start from the same
    // defaults. The flag on the next line is set here alone because clear does not touch it.
    clear(calcType);
    force_recursive_on_the_fly = 0;
}

// Returns the engine to its defaults for a new calculation type. The input providers, the
// aggregate text and resolved_zone_ survive the call, so a caller that reuses the engine must
// replace them itself where they no longer apply.
void CalculateDaysEngine::clear(int calcType) {
    calc_type_ = calcType;
    // -99 makes set_calc_range look for a zone in the inputs instead of using a given one.
    locale = -99;
    // -1 means not decided yet, as opposed to 0 for no and 1 for yes; prepare_days refuses a
    // nonzero locale while does_dst_ is still -1.
    does_dst_ = put_does_dst_ = -1;
    // The request belongs to the run that matched it and is gone with it.
    current_input_ = nullptr;
    comparison_.reset();
    log_messages_ = 0;
    default_cid = default_aid = default_rid = -1;
    default_interval_length = force_interval_length = -1;
    holiday_source = 1;
    holiday_definition_id = -1;
    default_does_dst_ = -1;
    profile_type_id = profile_aid = profile_cycle_id = -1;
    curtail_event_id = curtail_contract_id = profile_day_set_id = -1;
    channel_specifier_mode = 0;
    // The null flag is set, but the values still span the whole day, 0 to 1.0 as fractions of a
    // day. set_profile_tou_times falls back to the same pairs.
    tou_start_ = {0, true};
    tou_end_ = {1.0, true};
    notification_time = {0, true};
    num_comparisons_ = 0;
    options_[0] = 0;
    options_[1] = 1;
    options_[2] = 1;
    options_[3] = 0;
    message_texts_.clear();
    message_priorities_.clear();
    expr_bodies_.clear();
    expr_names_.clear();
    expr_labels_.clear();
    profile_specs_.clear();
    profile_labels_.clear();
    profile_input_types_.clear();
    line_interval_lengths_.clear();
    accumulate_.clear();
    holidays_.clear();
    dtstart_ = dtend_ = 0;
    ts_start_ = ts_end_ = {};
    num_days_ = 0;
    toolkit_rules_ = false;
    // The transition lists stay; the next run resizes them.
    day_dst_type_.clear();
    day_status_.clear();
    day_dates_.clear();
    values_.clear();
    status_.clear();
    extra_values_.clear();
    extra_status_.clear();
    for (auto& list : profile_lists_) list.clear();
    day_results_.clear();
    included_channels_.clear();
    run_profile_type_id_ = -1;
}

HRESULT CalculateDaysEngine::set_aggregate(const char* text) {
    aggregate_spec_ = text ? text : "";
    return com::S_OK;
}

HRESULT CalculateDaysEngine::set_expression(int line, const char* name, const char* body, int ilensec) {
    if (calc_type_ != DBO_CALC_EXPR) return DBO_E_CALC_TYPE;
    if (line >= kMaxLines) return DBO_E_BADVALUE;
    if (line < 0) line = static_cast<int>(expr_bodies_.size());
    const auto n = static_cast<std::size_t>(line) + 1;
    GrowTo(expr_bodies_, n, std::string());
    GrowTo(expr_names_, n, std::string());
    GrowTo(expr_labels_, n, std::string());
    GrowTo(line_interval_lengths_, n, 0);
    GrowTo(accumulate_, n, -1);
    const auto i = static_cast<std::size_t>(line);
    if (body) expr_bodies_[i] = body;
    if (name) expr_names_[i] = name;
    line_interval_lengths_[i] = ilensec;
    // The label shows the name, or the expression body when there is no name. It is built from the
    // stored strings, not the arguments, so it stays right when one of them was null.
    const std::string& shown = expr_names_[i].empty() ? expr_bodies_[i] : expr_names_[i];
    AssignTruncated(kLabelLength, expr_labels_[i], shown.c_str(), "...");
    return com::S_OK;
}

// Works like set_expression for profile inputs: a negative index appends and a null spec keeps the
// old one. Inputs created to fill a gap get type -1 and length 0.
HRESULT CalculateDaysEngine::set_profile_input(int index, int inputType, const char* spec, int ilensec) {
    if (calc_type_ != DBO_CALC_PROFILE) return DBO_E_CALC_TYPE;
    if (index >= kMaxLines) return DBO_E_BADVALUE;
    if (index < 0) index = static_cast<int>(profile_specs_.size());
    const auto n = static_cast<std::size_t>(index) + 1;
    GrowTo(profile_specs_, n, std::string());
    GrowTo(profile_labels_, n, std::string());
    GrowTo(profile_input_types_, n, -1);
    GrowTo(line_interval_lengths_, n, 0);
    GrowTo(accumulate_, n, -1);
    const auto i = static_cast<std::size_t>(index);
    if (spec) profile_specs_[i] = spec;
    profile_input_types_[i] = inputType;
    line_interval_lengths_[i] = ilensec;
    AssignTruncated(kLabelLength, profile_labels_[i], profile_specs_[i].c_str(), "...");
    return com::S_OK;
}

// Sets all comparison lines at once with one shared interval length, replacing earlier per-line
// lengths. The spec must parse to exactly ncomparisons entries. The count and lengths are stored
// before parsing, so they stay changed even when the call returns an error.
HRESULT CalculateDaysEngine::set_comparison(int compareMode, int ncomparisons, const char* spec, int ilensec) {
    if (calc_type_ != DBO_CALC_COMPARISON) return DBO_E_CALC_TYPE;
    if (compareMode != 0 || ncomparisons < 0 || ncomparisons > kMaxLines) return DBO_E_BADVALUE;
    num_comparisons_ = ncomparisons;
    line_interval_lengths_.assign(static_cast<std::size_t>(ncomparisons), ilensec);
    accumulate_.assign(static_cast<std::size_t>(ncomparisons), -1);
    // A zero or negative length leaves an earlier forced length in place.
    if (ilensec > 0) force_interval_length = ilensec;
    const HRESULT hr = parse_bap_spec(spec, comparison_);
    if (hr < 0) return hr;
    return comparison_.entries.size() != static_cast<std::size_t>(ncomparisons) ? MaxOrNegative(hr, DBO_E_FAIL) : hr;
}

// The line count follows from the calculation type, and prepare_days sizes the grid by it. An
// aggregate always has one line, even before its text is set.
int CalculateDaysEngine::get_num_lines() const {
    switch (calc_type_) {
    case DBO_CALC_AGG: return 1;
    case DBO_CALC_EXPR: return static_cast<int>(expr_bodies_.size());
    case DBO_CALC_PROFILE: return static_cast<int>(profile_specs_.size());
    case DBO_CALC_COMPARISON: return num_comparisons_;
    default: return 0;
    }
}

int CalculateDaysEngine::get_interval_length(int line) const {
    if (line < 0 || static_cast<std::size_t>(line) >= line_interval_lengths_.size()) return 0;
    return line_interval_lengths_[static_cast<std::size_t>(line)];
}

// An aggregate line gets its length here, since set_aggregate stores only the text and clear
// empties the length list. accumulate_ grows along with it so that both lists cover the same
// lines.
void CalculateDaysEngine::set_line_interval_length(int line, int seconds) {
    if (line < 0 || line >= kMaxLines) return;
    const auto n = static_cast<std::size_t>(line) + 1;
    GrowTo(line_interval_lengths_, n, 0);
    GrowTo(accumulate_, n, -1);
    line_interval_lengths_[static_cast<std::size_t>(line)] = seconds;
}

// Counts the intervals of a plain 24-hour day, without a repeated hour. The division by hour comes
// first, so 900 s gives 4 * 24 = 96. prepare_days sizes its arrays with the same arithmetic, and
// the two must stay in step.
int CalculateDaysEngine::get_interval_count(int line) const {
    const int length = get_interval_length(line);
    return length > 0 ? (3600 / length) * 24 : 0;
}

int CalculateDaysEngine::get_max_interval_count() const {
    int most = 0;
    for (int line = 0; line < get_num_lines(); ++line) most = std::max(most, get_interval_count(line));
    return most;
}

int CalculateDaysEngine::get_accumulate(int line) const {
    if (line < 0 || static_cast<std::size_t>(line) >= accumulate_.size()) return -1;
    return accumulate_[static_cast<std::size_t>(line)];
}

std::string CalculateDaysEngine::get_label(int line) const {
    if (calc_type_ == DBO_CALC_EXPR) return Item(expr_labels_, line);
    if (calc_type_ == DBO_CALC_PROFILE) return Item(profile_labels_, line);
    return {};
}

// The type check is a range test and relies on the order of the DBO_CALC constants. set_calc_range
// may later overwrite does_dst_, while put_does_dst_ keeps what the caller asked for.
HRESULT CalculateDaysEngine::set_does_dst(std::uint8_t v) {
    if (calc_type_ < DBO_CALC_EXPR || calc_type_ > DBO_CALC_COMPARISON) return DBO_E_CALC_TYPE;
    does_dst_ = put_does_dst_ = v ? 1 : 0;
    return com::S_OK;
}

HRESULT CalculateDaysEngine::set_default_does_dst(std::uint8_t v) {
    if (calc_type_ != DBO_CALC_EXPR && calc_type_ != DBO_CALC_PROFILE) return DBO_E_CALC_TYPE;
    default_does_dst_ = v ? 1 : 0;
    return com::S_OK;
}

// A count of 0 with null dates is valid and empties the list.
HRESULT CalculateDaysEngine::set_holidays(int count, const double* dates) {
    if (count < 0 || (count > 0 && !dates)) return DBO_E_BADVALUE;
    holidays_.assign(dates, dates + count);
    return com::S_OK;
}

// Copies as many dates as fit and returns that number, unlike the interval getters, which copy
// nothing into a buffer that is too small.
int CalculateDaysEngine::get_holidays(double* out, int capacity) const {
    if (!out || capacity <= 0) return 0;
    const int n = std::min(capacity, get_num_holidays());
    std::copy(holidays_.begin(), holidays_.begin() + n, out);
    return n;
}

// Times are fractions of a day and are clamped to 0 to 1, so -0.2 becomes 0 and 1.5 becomes 1.0. A
// null bound takes the matching end of the day and stays marked null, which lets readers tell it
// from an explicit 0 or 1.0.
void CalculateDaysEngine::set_profile_tou_times(const NullableDouble& start, const NullableDouble& end) {
    auto clamp = [](double v) { return v > 1 ? 1.0 : (v <= 0 ? 0.0 : v); };
    tou_start_ = start.null ? NullableDouble{0, true} : NullableDouble{clamp(start.value), false};
    tou_end_ = end.null ? NullableDouble{1.0, true} : NullableDouble{clamp(end.value), false};
}

bool CalculateDaysEngine::get_profile_tou_times(NullableDouble& start, NullableDouble& end) const {
    start = tou_start_;
    end = tou_end_;
    return true;
}

void CalculateDaysEngine::set_option(int which, std::uint8_t v) {
    if (which >= 0 && which < 4) options_[which] = v;
}

// With the flag set, a message goes straight to the callback and is not stored; without a callback
// it is dropped. With the flag clear, it is buffered until log_messages turns the flag on.
// Failures leave as ZQ_EXCEPTION with a location code.
void CalculateDaysEngine::add_message(int priority, const std::string& text) {
    if (log_messages_) {
        try {
            if (!log_callback_) return;
            EngineMessage m;
            m.priority = priority;
            // The pointer refers to the caller's string, so a callback that needs the text later
            // has to copy it.
            m.text = text.c_str();
            log_callback_(log_context_, &m);
        } catch (ZQ_EXCEPTION& e) {
            e.PushLocation(10110);
            throw;
        } catch (...) {
            throw ZQ_EXCEPTION(10110);
        }
        return;
    }
    try {
        message_texts_.push_back(text);
        message_priorities_.push_back(priority);
    } catch (...) {
        // Both lists stay the same length.
        message_texts_.resize(message_priorities_.size());
        throw ZQ_EXCEPTION(10111);
    }
}

// Switching logging on replays the buffered messages in their original order and then empties the
// buffer, even when there is no callback. The flag is set before the replay, so a message added
// from inside the callback goes out directly and does not change the list being walked.
HRESULT CalculateDaysEngine::log_messages(std::uint8_t flag) {
    log_messages_ = flag;
    if (!flag) return com::S_OK;
    if (log_callback_) {
        for (std::size_t i = 0; i < message_texts_.size(); ++i) {
            EngineMessage m;
            m.priority = message_priorities_[i];
            m.text = message_texts_[i].c_str();
            log_callback_(log_context_, &m);
        }
    }
    clear_messages();
    return com::S_OK;
}

void CalculateDaysEngine::clear_messages() {
    message_texts_.clear();
    message_priorities_.clear();
}

int CalculateDaysEngine::get_message_priority(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= message_priorities_.size()) return 0;
    return message_priorities_[static_cast<std::size_t>(index)];
}

// Copies the other engine's buffered messages into this buffer without calling the log callback,
// even when direct logging is on.
void CalculateDaysEngine::append_messages(const CalculateDaysEngine& other) {
    message_texts_.insert(message_texts_.end(), other.message_texts_.begin(), other.message_texts_.end());
    message_priorities_.insert(message_priorities_.end(), other.message_priorities_.begin(),
                               other.message_priorities_.end());
}

// Indexes skipped over get a null provider, which call_input_provider reports as false. The
// context is kept as a bare pointer, so it has to stay valid for as long as the provider can be
// called.
void CalculateDaysEngine::set_input_provider(int index, InputProvider provider, void* context) {
    if (index < 0 || index >= kMaxLines) return;
    const auto n = static_cast<std::size_t>(index) + 1;
    GrowTo(input_providers_, n, InputProvider{nullptr});
    GrowTo(input_provider_contexts_, n, static_cast<void*>(nullptr));
    input_providers_[static_cast<std::size_t>(index)] = provider;
    input_provider_contexts_[static_cast<std::size_t>(index)] = context;
}

// False means either that no provider is set for the index or that the provider itself returned
// false; the caller cannot tell the two apart.
bool CalculateDaysEngine::call_input_provider(int index, double date, bool flag, int integer, double value,
                                              std::uint32_t status) const {
    if (index < 0 || static_cast<std::size_t>(index) >= input_providers_.size()) return false;
    const InputProvider provider = input_providers_[static_cast<std::size_t>(index)];
    if (!provider) return false;
    void* context = static_cast<std::size_t>(index) < input_provider_contexts_.size()
                        ? input_provider_contexts_[static_cast<std::size_t>(index)]
                        : nullptr;
    return provider(context, date, flag, integer, value, status);
}

// Lets an inner engine log through an outer one: the context must be the outer
// CalculateDaysEngine. Its add_message then buffers or forwards the text by its own flag.
void SubEngineLogCallback(void* context, const EngineMessage* message) {
    if (!context || !message) return;
    static_cast<CalculateDaysEngine*>(context)->add_message(message->priority, message->text ? message->text : "");
}


// A request counts as having data only when it matched channels and its sub-engine is a
// CalculateDaysEngine. A null request or sub-engine gives false.
bool CalculateDaysEngine::HasData(const intervals::ChannelRequest* r) {
    return r && !r->matchedChannels.empty() && dynamic_cast<CalculateDaysEngine*>(r->subEngine);
}

// Stores the range and settles daylight saving before prepare_days builds the days. A positive
// locale asks the zone cache, 0 means no daylight saving, and -99 derives the zone from the
// inputs; other values are refused. The dates and locale are stored before the checks, so they
// stay changed after an error.
HRESULT CalculateDaysEngine::set_calc_range(double dtstart, double dtend, int locale_, const DataRequest* request) {
    try {
        dtstart_ = dtstart;
        locale = locale_;
        dtend_ = dtend;
        if (dtend < dtstart + HALF_SECOND) return DBO_E_DATES;
        tk_date_to_timestamp(dtstart, &ts_start_);
        tk_date_to_timestamp(dtend, &ts_end_);
        toolkit_rules_ = false;
        if (locale > 0) {
            does_dst_ = time_zones_ && time_zones_->DoesDST(locale) ? 1 : 0;
        } else if (locale == 0) {
            does_dst_ = 0;
        } else if (locale == -99) {
            // Without daylight saving no zone is needed, because prepare_days then gives every day
            // type 0.
            if (does_dst_ == 0) return com::S_OK;
            // This run's inputs decide before a zone an earlier run left.
            int decided = -1;
            bool anyData = false;
            if (request)
                for (const intervals::ChannelRequest* r : request->inputs) {
                    anyData = anyData || HasData(r);
                    // The loop does not stop at the first match, so the last input whose zone
                    // observes daylight saving wins. Zones without it do not count as a decision.
                    if (r && r->timeZone > 0 && time_zones_ && time_zones_->DoesDST(r->timeZone)) decided = r->timeZone;
                }
            if (decided > 0) {
                // Only the zone is settled here. does_dst_ keeps its value, and if that is still
                // -1, prepare_days answers DBO_E_DOES_DST_UNKNOWN until something sets it.
                resolved_zone_ = decided;
                return com::S_OK;
            }
            // No input decided a zone: the toolkit's rule set, never a guessed zone.
            toolkit_rules_ = resolved_zone_ <= 0;
            // The first input with data decides daylight saving, when the
            // calculation meets it; the default only serves a run without one.
            if (anyData || resolved_zone_ > 0) return com::S_OK;
            if (default_does_dst_ == 1) {
                does_dst_ = 1;
            } else if (default_does_dst_ == 0 || HasData(current_input_)) {
                // The client's default 0, or an input engine over its own rows.
                does_dst_ = 0;
                add_message(kPriorityWarning,
                            "No input decided daylight saving; the calculation runs without daylight saving");
            }
            // Otherwise daylight saving stays unknown, which the run then answers.
        } else {
            return DBO_E_LOCALE;
        }
        return com::S_OK;
    } catch (ZQ_EXCEPTION& e) {
        e.PushLocation(10067);
        throw;
    } catch (...) {
        throw ZQ_EXCEPTION(10067);
    }
}

// Classifies a day by the toolkit's rules: 0 for standard time or a failed lookup, 1 for daylight
// time all day, 2 for the day it starts and 3 for the day it ends. Both outputs are fractions of a
// day and are written only for 2 and 3, so the caller must initialise them, as prepare_days does
// with zeros.
int CalculateDaysEngine::ToolkitDayTransition(double date, double& transition, double& change) const {
    TK_TIMESTAMP_STRUCT ts{};
    if (!tk_date_to_timestamp(date, &ts)) return 0;
    for (int kind : {2, 3}) {
        TK_DATE_STRUCT on{};
        TK_TIME_STRUCT at{};
        std::int32_t offset = 0;
        // The toolkit numbers the start of daylight time 2 and its end otherwise.
        if (!tk_dst_change_date(static_cast<std::uint32_t>(ts.year), kind, &on, 0)) continue;
        if (on.month != ts.month || on.day != ts.day) continue;
        if (!tk_dst_change_time(static_cast<std::uint32_t>(ts.year), kind, &at, 0) || !tk_dst_offset(&offset, 0))
            return 0;
        int seconds = at.hour * 3600 + at.minute * 60 + at.second;
        // The end time is moved on by the offset. With a toolkit time of 02:00 and an offset of
        // 3600, the result is 7200 + 3600 = 10800 s, or 0.125 of a day, and the change is -3600 /
        // 86400. A start at 02:00 stays at 7200 s with a positive change.
        if (kind == 3) seconds += offset;
        transition = seconds / 86400.0;
        change = (kind == 2 ? offset : -offset) / 86400.0;
        return kind;
    }
    // Daylight time all day between the two changes, as the zone table says it.
    return tk_dst_state_of_date(date, 0) == 1 ? 1 : 0;
}

// Builds the grid in three steps: size the lists, date and classify each day, then fill the cell
// arrays. The last step needs the day types, since only a type 3 day gets an extra hour. Line
// definitions, interval lengths and set_calc_range must all come first.
HRESULT CalculateDaysEngine::prepare_days() {
    // Days touched in part count in full, and the tolerance absorbs rounding at midnight. A range
    // from 45000.5 to 45001.25 gives 45002 - 45000 = 2 days, while 45000 to 45002 also gives 2,
    // because an end exactly at midnight does not open another day.
    const double n = std::floor(std::ceil(dtend_ - HALF_SECOND) - std::floor(dtstart_ + HALF_SECOND) + HALF_SECOND);
    if (n < 1) return DBO_E_DATES;
    // A range of millions of years is no run; refusing it keeps the grid finite.
    if (n > 1e6) return DBO_E_DATES;
    num_days_ = static_cast<unsigned>(n);
    if (locale != 0 && does_dst_ == -1) return DBO_E_DOES_DST_UNKNOWN;
    const std::size_t days = num_days_;
    const auto lines = static_cast<std::size_t>(get_num_lines());
    values_.resize(lines);
    status_.resize(lines);
    extra_values_.resize(lines);
    extra_status_.resize(lines);
    for (std::size_t l = 0; l < lines; ++l) {
        values_[l].resize(days);
        status_[l].resize(days);
        extra_values_[l].resize(days);
        extra_status_[l].resize(days);
    }
    // -1 marks a day whose type is unknown; it remains when there is no zone cache to ask.
    day_dst_type_.assign(days, -1);
    day_transition_time_.assign(days, 0);
    day_offset_change_.assign(days, 0);
    day_transition_other_.assign(days, -1.23456e+78);
    day_dates_.assign(days, 0);
    day_status_.assign(days, -1);
    for (std::size_t d = 0; d < days; ++d) {
        // Adding the tolerance before rounding down keeps a start that falls a hair short of
        // midnight on the intended day. day_index uses the same tolerance.
        const double date = std::floor(static_cast<double>(d) + HALF_SECOND + dtstart_);
        day_dates_[d] = date;
        if (locale > 0) {
            day_dst_type_[d] = time_zones_ ? time_zones_->GetDayTransition(date, locale, &day_transition_time_[d],
                                                                            &day_offset_change_[d],
                                                                            &day_transition_other_[d])
                                           : -1;
        } else if (locale == -99) {
            // The second transition value is dropped here, so day_transition_other_ keeps its
            // initial filler for a zone taken from the inputs.
            double other = 0;
            if (does_dst_ == 0)
                day_dst_type_[d] = 0;
            else if (toolkit_rules_)
                day_dst_type_[d] = ToolkitDayTransition(date, day_transition_time_[d], day_offset_change_[d]);
            else if (time_zones_)
                day_dst_type_[d] = time_zones_->GetDayTransition(date, resolved_zone_, &day_transition_time_[d],
                                                                 &day_offset_change_[d], &other);
        } else if (locale == 0) {
            day_dst_type_[d] = 0;
            day_transition_other_[d] = 0;
        } else {
            return DBO_E_LOCALE;
        }
    }
    for (std::size_t l = 0; l < lines; ++l) {
        const int length = get_interval_length(static_cast<int>(l));
        // One line without a usable length fails the whole run, even if earlier lines have already
        // been filled.
        if (length <= 0) {
            if (calc_type_ == DBO_CALC_EXPR)
                format_message(kPriorityError, "Invalid interval length of %d s for expression '%s'", length,
                               get_label(static_cast<int>(l)).c_str());
            else
                add_message(kPriorityError, "Invalid interval length");
            return DBO_E_INVALID_ILEN;
        }
        // p is the number of intervals per hour. At 900 s it is 4, so a day has 96 cells and the
        // repeated hour adds 4 in the separate extra arrays. The main arrays keep 24 hours on
        // every day, whatever its type.
        const auto p = static_cast<std::size_t>(3600 / length);
        for (std::size_t d = 0; d < days; ++d) {
            values_[l][d].assign(p * 24, 0.0);
            status_[l][d].assign(p * 24, StatusCell{});
            if (day_dst_type_[d] == 3) {
                extra_values_[l][d].assign(p, 0.0);
                extra_status_[l][d].assign(p, StatusCell{});
            }
        }
    }
    return com::S_OK;
}

double CalculateDaysEngine::get_day_date(int day) const {
    return day >= 0 && static_cast<std::size_t>(day) < day_dates_.size() ? day_dates_[static_cast<std::size_t>(day)]
                                                                         : 0;
}

int CalculateDaysEngine::get_dst_boundary_type(int day) const {
    return day >= 0 && static_cast<std::size_t>(day) < day_dst_type_.size()
               ? day_dst_type_[static_cast<std::size_t>(day)]
               : -1;
}

int CalculateDaysEngine::get_day_status(int day) const {
    return day >= 0 && static_cast<std::size_t>(day) < day_status_.size() ? day_status_[static_cast<std::size_t>(day)]
                                                                         : -1;
}

// The result says only that the index is valid. On a day without a transition the time is usually
// just the initial 0, so check get_dst_boundary_type as well.
bool CalculateDaysEngine::get_day_transition_time(int day, double& out) const {
    const bool ok = day >= 0 && static_cast<std::size_t>(day) < day_dst_type_.size() &&
                    static_cast<std::size_t>(day) < day_transition_time_.size();
    out = ok ? day_transition_time_[static_cast<std::size_t>(day)] : 0;
    return ok;
}

bool CalculateDaysEngine::get_day_offset_change(int day, double& out) const {
    const bool ok = day >= 0 && static_cast<std::size_t>(day) < day_dst_type_.size() &&
                    static_cast<std::size_t>(day) < day_offset_change_.size();
    out = ok ? day_offset_change_[static_cast<std::size_t>(day)] : 0;
    return ok;
}

// The result is not limited to the grid. With a first day of 45000, 45001.5 gives 1 and 44998
// gives -2, and a date after the range gives an index past the last day, so callers must check it
// before indexing.
int CalculateDaysEngine::day_index(double date) const {
    if (day_dates_.empty()) return -1;
    return static_cast<int>(std::floor(date - day_dates_[0] + HALF_SECOND));
}

// Guards the indexing in the getters and transfer_day. It looks only at values_, which is enough
// because prepare_days gives the status and extra lists the same line and day counts.
bool CalculateDaysEngine::HasLineDay(int day, int line) const {
    return line >= 0 && static_cast<std::size_t>(line) < values_.size() && day >= 0 &&
           static_cast<std::size_t>(day) < values_[static_cast<std::size_t>(line)].size();
}

namespace {

// Copies everything or nothing: 96 cells into a capacity of 95 return 0 and leave the buffer
// alone. A negative capacity skips the check, and the caller then answers for the buffer size.
template <class T, class Out, class Read>
int CopyOut(const std::vector<T>& from, Out* out, int capacity, Read read) {
    const int n = static_cast<int>(from.size());
    if (!out || (capacity >= 0 && capacity < n)) return 0;
    for (int i = 0; i < n; ++i) out[i] = read(from[static_cast<std::size_t>(i)]);
    return n;
}

}  // namespace

int CalculateDaysEngine::get_intervals(int day, int line, double* out, int capacity) const {
    if (!HasLineDay(day, line)) return 0;
    return CopyOut(values_[static_cast<std::size_t>(line)][static_cast<std::size_t>(day)], out, capacity,
                   [](double v) { return v; });
}

int CalculateDaysEngine::get_status(int day, int line, std::int32_t* out, int capacity) const {
    if (!HasLineDay(day, line)) return 0;
    return CopyOut(status_[static_cast<std::size_t>(line)][static_cast<std::size_t>(day)], out, capacity,
                   [](const StatusCell& c) { return static_cast<std::int32_t>(c.code); });
}

// Returns 0 for a day without a repeated hour, because its extra array is empty.
int CalculateDaysEngine::get_extra_hour_intervals(int day, int line, double* out, int capacity) const {
    if (!HasLineDay(day, line)) return 0;
    return CopyOut(extra_values_[static_cast<std::size_t>(line)][static_cast<std::size_t>(day)], out, capacity,
                   [](double v) { return v; });
}

int CalculateDaysEngine::get_extra_hour_status(int day, int line, std::int32_t* out, int capacity) const {
    if (!HasLineDay(day, line)) return 0;
    return CopyOut(extra_status_[static_cast<std::size_t>(line)][static_cast<std::size_t>(day)], out, capacity,
                   [](const StatusCell& c) { return static_cast<std::int32_t>(c.code); });
}

// Reads a day as one continuous series with the repeated hour in its place, where get_intervals
// returns only the 24-hour part. Only an accumulate setting of exactly 1 counts as accumulating,
// so the undecided -1 is treated as not.
int CalculateDaysEngine::get_inserted(int day, int line, double* values, std::int32_t* codes, int capacity) {
    return transfer_day(day, line, -1, values, codes, 1, get_accumulate(line) == 1, capacity);
}

// Writes the caller's series into the grid. No capacity is checked, so the arrays must hold the
// full day at the line's interval length, which is 25 hours on a repeated-hour day.
int CalculateDaysEngine::put_day_series(int day, int line, double* values, std::int32_t* codes) {
    return transfer_day(day, line, -1, values, codes, -1, get_accumulate(line) == 1, -1);
}

// Moves a day between the caller's arrays and the grid, resampling when the two interval lengths
// differ. Direction 1 fills the caller's arrays and -1 fills the grid. Returns the number of
// caller intervals, or 0 on failure; codes may be null to move values alone.
int CalculateDaysEngine::transfer_day(int day, int line, int callerLength, double* values, std::int32_t* codes,
                                      int direction, bool accumulate, int capacity) {
    if (!HasLineDay(day, line) || !values) return 0;
    const int length = get_interval_length(line);
    if (length <= 0) return 0;
    if (callerLength <= 0) callerLength = length;
    // Intervals per hour on the caller's side (f) and on the line's side (p).
    const int f = 3600 / callerLength, p = 3600 / length;
    if (f <= 0) return 0;
    auto& v = values_[static_cast<std::size_t>(line)][static_cast<std::size_t>(day)];
    auto& c = status_[static_cast<std::size_t>(line)][static_cast<std::size_t>(day)];
    auto& xv = extra_values_[static_cast<std::size_t>(line)][static_cast<std::size_t>(day)];
    auto& xc = extra_status_[static_cast<std::size_t>(line)][static_cast<std::size_t>(day)];
    // A repeated-hour day never squeezes into 24 hours: that would drop an hour unseen.
    const bool repeated =
        get_dst_boundary_type(day) == 3 && static_cast<int>(xv.size()) == p && static_cast<int>(xc.size()) == p;
    // At a caller length of 900 s, f is 4, so a repeated-hour day needs 100 intervals and any
    // other day 96.
    const int needed = (repeated ? 25 : 24) * f;
    if (capacity >= 0 && capacity < needed) return 0;
    // One caller stretch against one line stretch.
    auto move = [&](int callerFrom, int callerCount, double* lineValues, StatusCell* lineCells, int lineCount) {
        bool ok = ResampleIntervals(values + callerFrom, callerCount, lineValues, lineCount, accumulate, true,
                                    direction);
        if (codes) {
            ok = ok && (direction == 1 ? ResampleCellsToCodes(reinterpret_cast<std::uint32_t*>(codes) + callerFrom,
                                                              callerCount, lineCells, lineCount, true, 1)
                                       : ResampleCodesToCells(lineCells, lineCount,
                                                              reinterpret_cast<std::uint32_t*>(codes) + callerFrom,
                                                              callerCount, true, 1));
        }
        return ok;
    };
    bool ok;
    // The caller's series puts the extra hour after the first two hours. With f = 4, intervals 0
    // to 7 match the start of the main array, 8 to 11 the extra array and 12 to 99 the remaining
    // 22 hours. A failing stretch stops the rest but does not undo those already moved, so a
    // return of 0 can leave the target partly written.
    if (repeated)
        ok = move(0, 2 * f, v.data(), c.data(), 2 * p) && move(2 * f, f, xv.data(), xc.data(), p) &&
             move(3 * f, 22 * f, v.data() + 2 * p, c.data() + 2 * p, 22 * p);
    else
        ok = move(0, 24 * f, v.data(), c.data(), 24 * p);
    return ok ? needed : 0;
}

// Profiles and baselines.

CurtailmentSettings CalculateDaysEngine::curtailment_start() const {
    // Returns a copy of the current settings, so later changes to the engine do not reach it. Null
    // time bounds keep their null flags.
    CurtailmentSettings s;
    s.profile_type_id = profile_type_id;
    s.tou_start = tou_start_;
    s.tou_end = tou_end_;
    s.notification_time = notification_time;
    s.holiday_source = holiday_source;
    s.holiday_definition_id = holiday_definition_id;
    s.curtail_contract_id = curtail_contract_id;
    return s;
}

}  // namespace tessor
