#pragma once
// Copies, comparisons and the comment-keeping reader of the calendar lists
// that the editors and views share.
#include <memory>
#include <string>
#include <vector>

#include "platform/oleaut/Collection.h"

class clsCurtailment;

namespace curtailment {

// New event or season objects copying every stored field of the list's entries.
CollectionRef CopyCurtailments(const Collection& Events);
CollectionRef CopySeasons(const Collection& Seasons);
// Whether two lists would write the same file.
bool SameCurtailments(const Collection* a, const Collection* b);
bool SameSeasons(const Collection* a, const Collection* b);
bool SameDates(const Collection* a, const Collection* b);

// The season file the season editors write: the per-user default unless set.
std::string SeasonFile();
void SetSeasonFile(const std::string& Path);

// One event from the fields of a line: date, start, end, then the comment (the
// fields after the third joined by commas). Null for fewer than three fields;
// a RuntimeError when a date or time does not read.
std::shared_ptr<clsCurtailment> CurtailmentFromFields(const std::vector<std::string>& Fields);

// The events of a curtailment file, the comment keeping the commas it holds
// (the fields after the third are the comment). Lines that do not read are skipped.
CollectionRef ReadCurtailmentEvents(std::string& Path);

}  // namespace curtailment
