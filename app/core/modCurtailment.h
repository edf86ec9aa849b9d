#pragma once
// The curtailment-day test and the curtailment file (one event a line:
// date, start time, end time, comment).
#include <memory>
#include <string>
#include <vector>

#include "app/core/clsCurtailment.h"
#include "platform/oleaut/Collection.h"

namespace modCurtailment {

// True when an event of the list lies on Date (a day at 00:00; a Date with a
// time of day never matches). A null list holds no events.
bool IsCurtailmentDay(double Date, const Collection* Curtailments);

// One event from the fields of a line: date, start, end, then the comment,
// which is every field after the third joined again by its commas. Null for
// fewer than three fields; a RuntimeError when a date or time does not read.
std::shared_ptr<clsCurtailment> CurtailmentFromFields(const std::vector<std::string>& Fields);

// The events of a file (clsCurtailment objects), each line read by
// CurtailmentFromFields. A missing file is announced
// and can be located; the file chosen replaces Path. Lines of fewer than three
// fields are skipped; lines whose date or times do not read are skipped and
// reported once; the rest loads. When an event was read, the program's
// CurtailmentFile becomes Path.
CollectionRef ReadCurtailmentFile(std::string& Path);
// Replaces the file with the events. A file that did not load completely is
// replaced only when the user agrees. True when written.
bool WriteCurtailmentFile(const Collection& Curtailments, const std::string& Path);

}  // namespace modCurtailment
