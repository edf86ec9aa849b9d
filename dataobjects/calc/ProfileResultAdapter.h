#pragma once
// The store reads a profile run's results through its ProfileResultSource;
// this answers it from the engine's line 0.
#include <map>
#include <utility>

#include "dataobjects/core/ProfileResults.h"

namespace tessor {

class CalculateDaysEngine;

class ProfileResultAdapter : public intervals::ProfileResultSource {
public:
    explicit ProfileResultAdapter(const CalculateDaysEngine& engine) : engine_(engine) {}
    int get_num_days() const override;
    double get_day_date(int day) const override;
    std::int32_t profile_type_id() const override;
    std::int32_t day_status(int day) const override;
    std::vector<double> day_list(int day, int list) const override;
    std::int32_t curtail_event_id() const override;
    int get_num_day_results(int day, int line) const override;
    const intervals::ProfileDayResult* find_day_result(int day, int line, int index) const override;

private:
    const CalculateDaysEngine& engine_;
    // The store's form of each record asked for, kept while the adapter lives.
    mutable std::map<std::pair<int, std::pair<int, int>>, intervals::ProfileDayResult> converted_;
};

}  // namespace tessor
