#pragma once
// The classic general format function: named formats ("Fixed", "Short Date",
// "Medium Time" ...), number pictures (0 # . , % E+ E-), date and time tokens
// (d m y h n s w q ttttt AM/PM ...) and character placeholders (@ & < > !),
// with up to four ;-sections. Separators, names and patterns come from
// Locale::Current().
#include <string>

class Variant;

// firstDayOfWeek 1 Sunday ... 7 Saturday, firstWeekOfYear 1 the week of
// 1 January, 2 the first four-day week, 3 the first full week (0 for either:
// the regional setting); they serve the "w" and "ww" tokens only.
std::string Format(const Variant& value, const std::string& format = {}, int firstDayOfWeek = 1,
                   int firstWeekOfYear = 1);
