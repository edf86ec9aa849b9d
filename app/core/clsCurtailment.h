#pragma once
// One curtailment (demand-response) event: a day and a start and end time of day.
#include <memory>
#include <string>

#include "platform/oleaut/Variant.h"

class clsCurtailment : public Object {
public:
    // The day of the event; setting it drops the time of day.
    double CurtailmentDate() const { return date_; }
    void CurtailmentDate(double value);
    // Times of day (0 <= t < 1); setting one keeps only the time of day, to the second.
    double StartTime() const { return start_; }
    void StartTime(double value);
    double EndTime() const { return end_; }
    void EndTime(double value);

    std::string Comment;

private:
    double date_ = 0;
    double start_ = 0;
    double end_ = 0;
};
using clsCurtailmentRef = std::shared_ptr<clsCurtailment>;
