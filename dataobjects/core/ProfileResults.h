#pragma once
// What the store reads of a profile (baseline) calculation when it stores
// its results: the result days and, per day, the reference days that entered
// it. The calculation engine's sub-engine answers it.
#include <cstdint>
#include <vector>

#include "dataobjects/core/Nullable.h"

namespace intervals {

// One reference day of a result day.
struct ProfileDayResult {
    double refDate = 0;
    int32_t dow = 0, daytype = 0;
    bool holiday = false, curtailday = false;
    NullableLong instruct = NullLong();
    bool counted = false;
    NullableBool qualifieddate = NullBool(), qualifieddatastatus = NullBool();
    bool prelimbaseline = false;
    int32_t decision = 0;
    NullableLong numexcludedseconds = NullLong(), numexcludedsecondstou = NullLong();
};

class ProfileResultSource {
public:
    virtual ~ProfileResultSource() = default;
    virtual int get_num_days() const = 0;
    virtual double get_day_date(int day) const = 0;
    virtual int32_t profile_type_id() const = 0;
    virtual int32_t day_status(int day) const = 0;
    // The dates of a result day's included (line 0), outlier (1) and
    // status-excluded (2) reference days.
    virtual std::vector<double> day_list(int day, int line) const = 0;
    // The curtailment event, 0 or less for none.
    virtual int32_t curtail_event_id() const = 0;
    virtual int get_num_day_results(int day, int kind) const = 0;
    virtual const ProfileDayResult* find_day_result(int day, int kind, int k) const = 0;
};

}  // namespace intervals
