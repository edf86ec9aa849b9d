#include "dataobjects/calc/CalculateDaysEngine.h"

#include <algorithm>

#include "dataobjects/calc/EngineValues.h"
#include "dataobjects/core/Exception.h"

namespace tessor {

namespace {

// Far above any real definition; a larger index would only exhaust memory.
constexpr int kMaxLines = 65536;

template <class T>
void GrowTo(std::vector<T>& list, std::size_t n, const T& fill) {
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
    clear(calcType);
    force_recursive_on_the_fly = 0;
}

void CalculateDaysEngine::clear(int calcType) {
    calc_type_ = calcType;
    locale = -99;
    does_dst_ = -1;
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
    const std::string& shown = expr_names_[i].empty() ? expr_bodies_[i] : expr_names_[i];
    AssignTruncated(kLabelLength, expr_labels_[i], shown.c_str(), "...");
    return com::S_OK;
}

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

HRESULT CalculateDaysEngine::set_comparison(int compareMode, int ncomparisons, const char* spec, int ilensec) {
    if (calc_type_ != DBO_CALC_COMPARISON) return DBO_E_CALC_TYPE;
    if (compareMode != 0 || ncomparisons < 0 || ncomparisons > kMaxLines) return DBO_E_BADVALUE;
    num_comparisons_ = ncomparisons;
    line_interval_lengths_.assign(static_cast<std::size_t>(ncomparisons), ilensec);
    accumulate_.assign(static_cast<std::size_t>(ncomparisons), -1);
    if (ilensec > 0) force_interval_length = ilensec;
    comparison_.reset();
    comparison_.spec = spec ? spec : "";
    return Unimplemented("Comparison specifiers");
}

HRESULT CalculateDaysEngine::Unimplemented(const char* what) {
    format_message(kPriorityError, "%s are not supported by this version of the calculation engine", what);
    return DBO_E_UNIMP;
}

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

HRESULT CalculateDaysEngine::set_does_dst(std::uint8_t v) {
    if (calc_type_ < DBO_CALC_EXPR || calc_type_ > DBO_CALC_COMPARISON) return DBO_E_CALC_TYPE;
    does_dst_ = v ? 1 : 0;
    return com::S_OK;
}

HRESULT CalculateDaysEngine::set_default_does_dst(std::uint8_t v) {
    if (calc_type_ != DBO_CALC_EXPR && calc_type_ != DBO_CALC_PROFILE) return DBO_E_CALC_TYPE;
    default_does_dst_ = v ? 1 : 0;
    return com::S_OK;
}

HRESULT CalculateDaysEngine::set_holidays(int count, const double* dates) {
    if (count < 0 || (count > 0 && !dates)) return DBO_E_BADVALUE;
    holidays_.assign(dates, dates + count);
    return com::S_OK;
}

int CalculateDaysEngine::get_holidays(double* out, int capacity) const {
    if (!out || capacity <= 0) return 0;
    const int n = std::min(capacity, get_num_holidays());
    std::copy(holidays_.begin(), holidays_.begin() + n, out);
    return n;
}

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

void CalculateDaysEngine::add_message(int priority, const std::string& text) {
    if (log_messages_) {
        try {
            if (!log_callback_) return;
            EngineMessage m;
            m.priority = priority;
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

void CalculateDaysEngine::append_messages(const CalculateDaysEngine& other) {
    message_texts_.insert(message_texts_.end(), other.message_texts_.begin(), other.message_texts_.end());
    message_priorities_.insert(message_priorities_.end(), other.message_priorities_.begin(),
                               other.message_priorities_.end());
}

void SubEngineLogCallback(void* context, const EngineMessage* message) {
    if (!context || !message) return;
    static_cast<CalculateDaysEngine*>(context)->add_message(message->priority, message->text ? message->text : "");
}

}  // namespace tessor
