#pragma once
// The season lists, the season of a date, stepping and counting seasons for
// the seasonal interval type, and the season file. Operations without a list
// argument work on the program-wide list (appCalendar().Seasons; an absent list
// counts as empty).
#include <cstdint>
#include <string>

#include "app/model/clsSeason.h"
#include "platform/oleaut/Collection.h"

namespace modSeason {

// New collections holding the program-wide list's own season objects.
CollectionRef GetVisibleSeasons();
CollectionRef GetStandardSeasons();  // visible, not date blocks
CollectionRef GetDateBlocks();       // visible date blocks

// The standard season that holds Date, with its Year set; null when none does.
// Sets Year on every standard season it tries.
clsSeasonRef SeasonOfDate(double Date);
// The standard season N (>= 0) places after Season, with its Year set; a date
// block is its own result; null when there is no standard season.
clsSeasonRef OffsetSeason(const clsSeasonRef& Season, int32_t N);
// 1-based place among the standard seasons; their count when it is not one of them.
int32_t SeasonIndex(const clsSeasonRef& Season);
// SeasonIndex + Year x the number of standard seasons; 0 when there are none.
int32_t SeasonOrdinal(const clsSeasonRef& Season);
// Ordinal of Date2's season minus that of Date1's. Error 91 when no standard
// season holds one of the dates.
int32_t SeasonsBetween(double Date1, double Date2);

// Reads a season file (one season a line, 53 comma-separated fields). A missing
// file is announced and can be located; the file chosen replaces Path. Lines
// that do not read are skipped and reported once; the rest loads.
CollectionRef ReadSeasonFile(std::string& Path);
// Replaces the file with the seasons. A file that did not load completely is
// replaced only when the user agrees. True when written.
bool WriteSeasonFile(const Collection& Seasons, const std::string& Path);
// The per-user season file, copied from the program's data folder on first use.
std::string DefaultSeasonFile();

}  // namespace modSeason
