/*
 * Presents an engine's profile results in the types of the intervals namespace. Simple queries go
 * straight to engine_, so they reflect its current state. Day results are converted when asked for
 * and kept in converted_, and callers get pointers to those copies instead of the engine's own
 * records.
 */
#include "dataobjects/calc/ProfileResultAdapter.h"

#include "dataobjects/calc/CalculateDaysEngine.h"

namespace tessor {

namespace {

intervals::NullableLong Long(const NullableLong& v) {
    return v.null ? intervals::NullLong() : intervals::NullableLong(v.value);
}

// A negative number stands for unknown and becomes null; 0 becomes false and any other value true.
intervals::NullableBool NullableBoolOf(int v) { return v < 0 ? intervals::NullBool() : intervals::NullableBool(v != 0); }

}  // namespace

int ProfileResultAdapter::get_num_days() const { return engine_.get_num_days(); }

double ProfileResultAdapter::get_day_date(int day) const { return engine_.get_day_date(day); }

std::int32_t ProfileResultAdapter::profile_type_id() const { return engine_.run_profile_type_id(); }

std::int32_t ProfileResultAdapter::day_status(int day) const { return engine_.get_day_status(day); }

std::vector<double> ProfileResultAdapter::day_list(int day, int list) const {
    const std::vector<double>* dates = engine_.profile_day_list(list, day, 0);
    return dates ? *dates : std::vector<double>{};
}

std::int32_t ProfileResultAdapter::curtail_event_id() const { return engine_.curtail_event_id; }

int ProfileResultAdapter::get_num_day_results(int day, int line) const { return engine_.get_num_day_results(day, line); }

const intervals::ProfileDayResult* ProfileResultAdapter::find_day_result(int day, int line, int index) const {
    const DayResult* r = engine_.find_day_result(day, line, index);
    if (!r) return nullptr;
    // Keyed by day, line and index, so asking again refreshes the same entry from the engine.
    intervals::ProfileDayResult& out = converted_[{day, {line, index}}];
    out.refDate = r->refdaydate;
    out.dow = r->dow;
    out.daytype = r->daytype;
    out.holiday = r->holiday;
    out.curtailday = r->curtailday;
    out.instruct = Long(r->instruct);
    out.counted = r->counted;
    out.qualifieddate = NullableBoolOf(r->qualifieddate);
    out.qualifieddatastatus = NullableBoolOf(r->qualifieddatastatus);
    out.prelimbaseline = r->prelimbaseline;
    out.decision = r->decision;
    out.numexcludedseconds = Long(r->numexcludedseconds);
    out.numexcludedsecondstou = Long(r->numexcludedsecondstou);
    return &out;
}

}  // namespace tessor
