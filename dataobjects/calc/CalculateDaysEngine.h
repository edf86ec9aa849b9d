#pragma once
// One calculation of the data-object layer: its type, its lines and
// settings, and its message list. The run and its results come later; a
// calculation type without its run answers DBO_E_UNIMP with a log line.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dataobjects/calc/Comparison.h"
#include "dataobjects/calc/ComparisonSpec.h"
#include "dataobjects/calc/Curtailment.h"
#include "dataobjects/core/CalculationLink.h"
#include "dataobjects/core/ChannelRequest.h"
#include "dataobjects/core/IntervalSeries.h"
#include "dataobjects/calc/ProfileDriver.h"
#include "dataobjects/core/Nullable.h"
#include "dataobjects/core/Query.h"
#include "dataobjects/core/Results.h"
#include "toolkit/runtime/tk.h"

class SL_CONNECT;
class SL_TABLE;

namespace tessor {

class TimeZoneCache;
struct DayInstruction;

inline constexpr int kPriorityArgument = 16;
inline constexpr int kPriorityError = 4096;
inline constexpr int kPriorityWarning = 8192;
inline constexpr int kPriorityTrace = 65536;
inline constexpr std::size_t kLabelLength = 64;

// Asked (context, date, flag, an integer, value, status code); true or false.
using InputProvider = bool (*)(void* context, double date, bool flag, int integer, double value, std::uint32_t status);

class CalculateDaysEngine : public CalculationEngine {
public:
    CalculateDaysEngine(SL_CONNECT* connection, TimeZoneCache* timeZones, int calcType, int schemaVersion,
                        EngineLogCallback logCallback, void* logContext);

    void clear(int calcType);
    int calc_type() const override { return calc_type_; }

    // Line definition.
    HRESULT set_aggregate(const char* text);
    const std::string& aggregate() const { return aggregate_spec_; }
    HRESULT set_expression(int line, const char* name, const char* body, int ilensec);
    HRESULT set_profile_input(int index, int inputType, const char* spec, int ilensec);
    HRESULT set_comparison(int compareMode, int ncomparisons, const char* spec, int ilensec);

    // Lines; an index outside the lines answers the neutral value.
    int get_num_lines() const;
    int get_interval_length(int line) const;
    int get_interval_count(int line) const;
    int get_max_interval_count() const;
    int get_accumulate(int line) const;
    std::string get_expression_body(int line) const { return Item(expr_bodies_, line); }
    std::string get_expression_name(int line) const { return Item(expr_names_, line); }
    std::string get_label(int line) const;

    // Settings.
    HRESULT set_does_dst(std::uint8_t v);
    int get_does_dst() const { return does_dst_; }
    HRESULT set_default_does_dst(std::uint8_t v);
    int get_default_does_dst() const { return default_does_dst_; }
    int default_cid = -1, default_aid = -1, default_rid = -1;
    int default_interval_length = -1, force_interval_length = -1;
    int holiday_source = 1, holiday_definition_id = -1;
    int profile_type_id = -1, profile_aid = -1, profile_cycle_id = -1;
    int curtail_event_id = -1, curtail_contract_id = -1, profile_day_set_id = -1;
    int channel_specifier_mode = 0;
    int locale = -99;
    NullableDouble notification_time{0, true};
    std::uint8_t force_recursive_on_the_fly = 0;

    // A negative count is refused; null dates with a positive count too.
    HRESULT set_holidays(int count, const double* dates);
    int get_num_holidays() const { return static_cast<int>(holidays_.size()); }
    // Copies at most capacity dates; the number copied.
    int get_holidays(double* out, int capacity) const;
    void set_profile_tou_times(const NullableDouble& start, const NullableDouble& end);
    bool get_profile_tou_times(NullableDouble& start, NullableDouble& end) const;
    void set_option(int which, std::uint8_t v);
    std::uint8_t option(int which) const { return which >= 0 && which < 4 ? options_[which] : 0; }
    bool channel_exists_ex(const char*, int, int) const { return true; }

    // Messages.
    void add_message(int priority, const std::string& text) override;
    // A text of the pipeline's trace, written only with the trace switch (option 3) on.
    void trace(const char* text) {
        if (options_[3]) add_message(kPriorityTrace, text);
    }
    // Through the toolkit formatter, its argument types checked.
    template <typename... A>
    void format_message(int priority, const char* format, A... args) {
        std::string text;
        StringPrintf(text, format, args...);
        add_message(priority, text);
    }
    HRESULT log_messages(std::uint8_t flag) override;
    bool logging() const { return log_messages_ != 0; }
    void clear_messages();
    int get_num_messages() const { return static_cast<int>(message_texts_.size()); }
    std::string get_message(int index) const { return Item(message_texts_, index); }
    int get_message_priority(int index) const;
    void append_messages(const CalculateDaysEngine& other);

    SL_CONNECT* connection() const { return connection_; }
    TimeZoneCache* time_zones() const { return time_zones_; }
    int schema_version() const { return schema_version_; }
    const ComparisonSpec& comparison() const { return comparison_; }

    // The run's range and the result-day grid.
    // With a run's request at locale -99, the inputs whose channels observe
    // daylight saving in a known zone decide the zone (the last one wins).
    HRESULT set_calc_range(double dtstart, double dtend, int locale, const DataRequest* request = nullptr) override;
    HRESULT prepare_days() override;
    double dtstart() const { return dtstart_; }
    double dtend() const { return dtend_; }
    int resolved_zone() const { return resolved_zone_; }

    // Results; a day or line outside the grid answers the neutral value.
    int get_num_days() const { return static_cast<int>(num_days_); }
    double get_day_date(int day) const;
    int get_dst_boundary_type(int day) const;
    int get_day_status(int day) const;
    bool get_day_transition_time(int day, double& out) const;
    bool get_day_offset_change(int day, double& out) const;
    int day_index(double date) const;
    // Copy the line-day when capacity (negative: unchecked) holds it; the
    // count written, 0 when it does not fit.
    int get_intervals(int day, int line, double* out, int capacity) const;
    int get_status(int day, int line, std::int32_t* out, int capacity) const;
    int get_extra_hour_intervals(int day, int line, double* out, int capacity) const;
    int get_extra_hour_status(int day, int line, std::int32_t* out, int capacity) const;
    // The whole day as one series at the line's length: 24 hours, or 25 on a
    // day that repeats an hour (hours 0-1, the repeated hour, hours 2-23).
    int get_inserted(int day, int line, double* values, std::int32_t* codes, int capacity);
    int put_day_series(int day, int line, double* values, std::int32_t* codes);
    int transfer_day(int day, int line, int callerLength, double* values, std::int32_t* codes, int direction,
                     bool accumulate, int capacity);

    // The run: the inputs it needs, their ranges, the fetch and the type's calculation.
    HRESULT full_calculate(CalculationStore* store, double dtstart, double dtend, int locale, bool validate);
    HRESULT validate_expressions(CalculationStore* store, int locale);
    HRESULT identify_aggregates(RequestList& requests, DataRequest& request, bool zoneLocal, int zone) override;
    HRESULT update_agg_dates(DataRequest& request, bool zoneLocal, double gmtStart, double gmtEnd,
                             std::vector<intervals::ChannelRequest*>& changed, double localStart, double localEnd,
                             int startMarker, int endMarker) override;
    HRESULT calculate(double dtstart, double dtend, int locale, DataRequest* request) override;
    // A virtual channel's definition as the store read it.
    void define_virtual(const VirtualSetup& setup) override;
    std::unique_ptr<intervals::ProfileResultSource> profile_results() const override;
    HRESULT validate_expr(int locale, DataRequest* request);

    // The expression run; verify only compiles, binds and settles lengths.
    HRESULT calculate_expr(bool verifyOnly, DataRequest* request);

    // Input loading: a new engine becomes the engine of one matched request;
    // its line 0 then takes the sum of the request's channels.
    HRESULT add_input(intervals::ChannelRequest* request) override;
    HRESULT load_input_days(const InputPlan& plan, InputDays& days, bool reportMissing,
                            CalculationStore* store) override;
    // One fetched channel between the days and a line over the result days.
    HRESULT load_channel_day(InputDays& days, int line, int row, int chan, NullableDouble start, NullableDouble end,
                             const ChannelMove& move, CalculationStore* store) override;
    intervals::ChannelRequest* current_input() const { return current_input_; }

    // The providers kept per input index; clear keeps them.
    void set_input_provider(int index, InputProvider provider, void* context);
    // The provider's answer; false when the index has none.
    bool call_input_provider(int index, double date, bool flag, int integer, double value, std::uint32_t status) const;

    // For the sub-engines the store fills with an input's days.
    void set_line_interval_length(int line, int seconds);
    void set_input_does_dst(int v) { does_dst_ = v; }

    // Line lists for the calculations.
    const std::vector<int>& line_interval_lengths() const { return line_interval_lengths_; }
    std::vector<int>& accumulate_flags() { return accumulate_; }

private:
    static std::string Item(const std::vector<std::string>& list, int index) {
        return index >= 0 && static_cast<std::size_t>(index) < list.size() ? list[static_cast<std::size_t>(index)]
                                                                          : std::string();
    }

    bool HasLineDay(int day, int line) const;
    // The day's change under the toolkit's rule set 0.
    int ToolkitDayTransition(double date, double& transition, double& change) const;
    // Whether the store matched the input to a channel and loaded it into an engine.
    static bool HasData(const intervals::ChannelRequest* r);

    SL_CONNECT* connection_;
    TimeZoneCache* time_zones_;
    int schema_version_;
    EngineLogCallback log_callback_;
    void* log_context_;

    int calc_type_ = 0;
    int does_dst_ = -1;
    // DoesDST as the client put it (-1: not put); a run at -99 starts from it.
    int put_does_dst_ = -1;
    int default_does_dst_ = -1;
    int num_comparisons_ = 0;
    std::uint8_t log_messages_ = 0;
    std::uint8_t options_[4] = {0, 1, 1, 0};
    NullableDouble tou_start_{0, true}, tou_end_{1.0, true};
    std::vector<double> holidays_;
    ComparisonSpec comparison_;
    std::string aggregate_spec_;

    std::vector<std::string> message_texts_;
    std::vector<int> message_priorities_;
    std::vector<std::string> expr_bodies_, expr_names_, expr_labels_;
    std::vector<std::string> profile_specs_, profile_labels_;
    std::vector<int> profile_input_types_;
    std::vector<int> line_interval_lengths_;
    std::vector<int> accumulate_;
    intervals::ChannelRequest* current_input_ = nullptr;
    std::vector<InputProvider> input_providers_;
    std::vector<void*> input_provider_contexts_;

    double dtstart_ = 0, dtend_ = 0;
    TK_TIMESTAMP_STRUCT ts_start_{}, ts_end_{};
    unsigned num_days_ = 0;
    int resolved_zone_ = -1;
    // Locale -99 with no input deciding and daylight saving asked for.
    bool toolkit_rules_ = false;
    std::vector<int> day_dst_type_, day_status_;
    std::vector<double> day_dates_, day_transition_time_, day_offset_change_, day_transition_other_;
    std::vector<std::vector<std::vector<double>>> values_, extra_values_;
    std::vector<std::vector<std::vector<StatusCell>>> status_, extra_status_;

    // Profiles and baselines.
public:
    // The client's settings as a run's curtailment starts from them; the run
    // changes its copy only.
    CurtailmentSettings curtailment_start() const;

    // Profile and curtailment tables.
public:
    // Adds the dates of a holiday definition to the set; true (a table that
    // does not open gives no dates).
    bool load_holiday_dates(int holidayDefinitionId, std::set<double>& dates) const;
    // The curtailment's settings on top of the given ones (the client's are
    // never written) and the day instructions of its day sets; false when the
    // event (or contract) select or the ProfileDay table does not open. An id
    // column holding something other than a whole number throws.
    bool load_curtailment(int eventId, int contractId, CurtailmentSettings& settings,
                          std::vector<DayInstruction>& instructions);
    // A comparison specifier ("ProgramID=..;EventDate=yyyymmdd;Lines=ProgramBAP,
    // NotifiedBAP,AcceptingBAP") into the comparison entries: four lines per named set.
    HRESULT parse_bap_spec(const char* text, ComparisonSpec& spec);
    // The four lines of one set of contracts or events (the open select) with
    // the program's event windows.
    HRESULT add_bap_lines(ComparisonSpec& spec, SL_TABLE& table, const std::vector<ProgramEventWindow>& windows);

    // Profile driver and comparisons.
public:
    // One result day per day of [dtstart, dtend) with the run's profile
    // parameters; the date sets are the days' own and must outlive them.
    HRESULT build_profile_days(std::vector<ProfileCalcDay>& days, double dtstart, double dtend,
                               ProfileDateSet& holidays, ProfileDateSet& curtailDays, int* ilensec,
                               std::vector<ProfileOverrideRow>& overrides);
    HRESULT calculate_profile(DataRequest* request);
    // The input days the result days of a local range need, as local dates or
    // (zoneLocal false) in GMT through the inputs' zone.
    HRESULT profile_input_range(const DataRequest& request, bool zoneLocal, double localStart, double localEnd,
                                double& start, double& end);
    // The reads of a profile run; an unset one reads the tables of the
    // engine's connection.
    ProfileTableReaders profile_tables;
    // The profile type of the last run, after its curtailment.
    int run_profile_type_id() const { return run_profile_type_id_; }

    // Profile results; indexes outside them give 0 or none.
    enum ProfileDayList { kIncludedDays = 0, kOutlierDays = 1, kExcludedIscDays = 2 };
    const std::vector<double>* profile_day_list(int list, int day, int line) const;
    int get_num_included_days(int day, int line) const { return ListSize(kIncludedDays, day, line); }
    int get_num_outlier_days(int day, int line) const { return ListSize(kOutlierDays, day, line); }
    int get_num_excluded_isc_days(int day, int line) const { return ListSize(kExcludedIscDays, day, line); }
    // Copy the first capacity dates (all of them when capacity is negative or
    // not below the list's size); false when the day or line is not there.
    bool get_included_days(int day, int line, int capacity, double* out) const {
        return CopyList(kIncludedDays, day, line, capacity, out);
    }
    bool get_outlier_days(int day, int line, int capacity, double* out) const {
        return CopyList(kOutlierDays, day, line, capacity, out);
    }
    bool get_excluded_isc_days(int day, int line, int capacity, double* out) const {
        return CopyList(kExcludedIscDays, day, line, capacity, out);
    }
    int get_num_day_results(int day, int line) const;
    const DayResult* find_day_result(int day, int line, int index) const;

    HRESULT calculate_comparison(CalculationStore* store, double dtstart, double dtend, int locale);
    // The parsed comparison, for a caller that builds its lines itself.
    ComparisonSpec& comparison_spec() { return comparison_; }
    // Computes one member's sub-engine over the run's range; unset: the
    // sub-engine's own run through the store.
    std::function<HRESULT(CalculateDaysEngine& sub, CalculationStore* store, double dtstart, double dtend, int locale)>
        comparison_member_run;
    // Comparison results; indexes outside them give 0 or -1.
    int get_num_included_channels(int line) const;
    int get_included_channel_aid(int line, int channel) const;
    int get_included_channel_rid(int line, int channel) const;
    int get_included_channel_number(int line, int channel) const;
    int get_num_included_channel_missing_intervals(int line, int channel, int day, int comptime) const;

private:
    const IncludedChannel* FindIncludedChannel(int line, int channel) const;
    // A group's members into the lines of kind 0 and 2; false fails the run.
    bool AddComparisonGroup(int key, const std::vector<std::unique_ptr<CalculateDaysEngine>>& subs, int members,
                            HRESULT& result, std::vector<std::vector<std::vector<double>>>& previous,
                            std::vector<std::vector<std::vector<double>>>& previousExtra);
    // The kind-1 lines from the completed sums.
    void DifferenceLines();

    bool CopyList(int list, int day, int line, int capacity, double* out) const;
    int ListSize(int list, int day, int line) const {
        const std::vector<double>* dates = profile_day_list(list, day, line);
        return dates ? static_cast<int>(dates->size()) : 0;
    }
    ProfileTableReaders TableReaders();
    // The selection's view of this engine's result days.
    ProfileInputView InputView() const;
    HRESULT CopyProfileResults(std::vector<ProfileCalcDay>& days, int ilensec);
    void ReportProfileDates(const std::vector<std::vector<double>>& perLine, const char* one, const char* many);

    int run_profile_type_id_ = -1;
    // [line][day] lists of the last profile run.
    std::vector<std::vector<std::vector<double>>> profile_lists_[3];
    std::vector<std::vector<std::vector<DayResult>>> day_results_;
    std::vector<std::vector<IncludedChannel>> included_channels_;
};

}  // namespace tessor

namespace tessor {
// Hands a sub-engine's (or the store's) messages to the engine given as context.
void SubEngineLogCallback(void* context, const EngineMessage* message);
// Since the last reset: the engines the store had made (a fetch's virtual
// channels and their inputs), which a walk sets up once whatever its windows.
std::int64_t CalculationEnginesMade();
void ResetCalculationEnginesMade();
}  // namespace tessor
