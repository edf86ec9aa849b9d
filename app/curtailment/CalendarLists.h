#pragma once
// Copies and comparisons of the calendar lists that the editors and views
// share.
#include <string>

#include "platform/oleaut/Collection.h"

namespace curtailment {

// New event or season objects copying every stored field of the list's entries.
CollectionRef CopyCurtailments(const Collection& Events);
CollectionRef CopySeasons(const Collection& Seasons);
// Whether two lists would write the same file.
bool SameCurtailments(const Collection* a, const Collection* b);
bool SameSeasons(const Collection* a, const Collection* b);
bool SameDates(const Collection* a, const Collection* b);

// The season file the season editors and views write (the program's calendar
// state): the per-user default unless set.
std::string SeasonFile();
void SetSeasonFile(const std::string& Path);

}  // namespace curtailment
