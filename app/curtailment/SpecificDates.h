#pragma once
// The specific dates the curtailment view and the forecast tool share: one
// list of days in the order they were marked, kept in the settings section
// CurtailmentSpecificDates (Item1, Item2, ... as ISO dates; older locale
// dates still read). Every change is stored at once, and a form that opens
// reads the list again, so the two forms never overwrite each other's marks.
#include <vector>

namespace curtailment {

class SpecificDates {
public:
    // The program's one list.
    static SpecificDates& Shared();

    // Reads the stored list (values that are not dates are left out, duplicates dropped).
    void Reload();
    const std::vector<double>& Dates() const { return dates_; }
    bool Contains(double Date) const;
    // Each change below stores the list. Dates are taken without their time of day.
    void Add(double Date);  // a date already listed is not added again
    void Remove(double Date);
    // Adds a date that is not listed, removes one that is; true when it is now listed.
    bool Toggle(double Date);
    void Clear();
    void Set(const std::vector<double>& Dates);

private:
    void Store() const;
    std::vector<double> dates_;
};

}  // namespace curtailment
