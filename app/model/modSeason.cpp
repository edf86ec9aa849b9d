/*
 * Looks up the program's seasons by date or by position and reads and writes them as
 * comma-separated lines. The lookups filter the calendar's list anew on each call, but the season
 * objects in the result are the shared ones. SeasonOfDate and OffsetSeason set the year on those
 * objects, so a season obtained earlier can change its dates with a later lookup. Ordinals combine
 * that year with the place in the list, which lets seasons be counted across years.
 */
#include "app/model/modSeason.h"

#include <vector>

#include "app/core/AppCalendar.h"
#include "app/core/modAppPaths.h"
#include "app/core/modCalendarFile.h"
#include "app/core/modFile.h"
#include "app/model/modNumeric.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/oleaut/Strings.h"

namespace modSeason {
namespace {

// Name, type, start and end make 4 fields, two columns of 24 hours make 48, and the visible flag
// is the last: 53.
constexpr int kFieldCount = 53;

// Keeps the order of the calendar's list, on which the places and ordinals below depend. Entries
// that are not seasons are skipped, and without a list the result is empty.
std::vector<clsSeasonRef> ProgramSeasons(bool (*keep)(const clsSeason&)) {
    std::vector<clsSeasonRef> out;
    const CollectionRef& list = appCalendar().Seasons;
    if (!list) return out;
    for (const auto& entry : *list) {
        auto season = entry.value.As<clsSeason>();
        if (season && keep(*season)) out.push_back(std::move(season));
    }
    return out;
}

bool IsVisible(const clsSeason& s) { return s.Visible(); }
bool IsVisibleStandard(const clsSeason& s) { return s.Visible() && s.IsStandard(); }
bool IsVisibleBlock(const clsSeason& s) { return s.Visible() && !s.IsStandard(); }

CollectionRef ToCollection(const std::vector<clsSeasonRef>& seasons) {
    auto out = std::make_shared<Collection>();
    for (const auto& s : seasons) out->Add(Variant(s));
    return out;
}

// Compares object identity, not names or dates, and counts from 1. A season that is not in the
// list gets the place of the last one; an empty list gives 0.
int32_t IndexAmong(const std::vector<clsSeasonRef>& standard, const clsSeasonRef& season) {
    for (size_t i = 0; i < standard.size(); ++i)
        if (standard[i] == season) return static_cast<int32_t>(i + 1);
    return static_cast<int32_t>(standard.size());
}

int32_t OrdinalAmong(const std::vector<clsSeasonRef>& standard, const clsSeasonRef& season) {
    if (standard.empty()) return 0;
    // Consecutive seasons get consecutive numbers, also over a year's end. With four seasons the
    // fourth of 2023 is 4 + 2023 * 4 = 8096 and the first of 2024 is 8097.
    return IndexAmong(standard, season) + season->Year() * static_cast<int32_t>(standard.size());
}

// One season of a line; error 13 (or another conversion error) when a field does not read.
clsSeasonRef ParseSeason(const std::vector<std::string>& f) {
    // The fields are indexed without a check, so the caller must have made sure that there are
    // kFieldCount of them.
    auto season = std::make_shared<clsSeason>();
    season->Name(vbstr::Trim(f[0]));
    season->SeasonType(CLng(Variant(f[1])));
    // The type first, so that the dates are stored by its rules.
    season->StartDate(CDate(Variant(f[2])));
    season->EndDate(CDate(Variant(f[3])));
    // Fields 4 to 27 fill column 0 and fields 28 to 51 column 1, the order in which SeasonLine
    // writes them.
    for (int hour = 0; hour < 24; ++hour) season->TOUPeriod(hour, 0, CLng(Variant(f[4 + hour])));
    for (int hour = 0; hour < 24; ++hour) season->TOUPeriod(hour, 1, CLng(Variant(f[28 + hour])));
    season->Visible(CBool(Variant(f[52])));
    return season;
}

// A set with a season starting on 29 February: the season before it ends on
// the 28th. Files keep that end; older ones widened it to the end of February,
// which overlapped the start by a day.
void EndBeforeLeapDayStarts(const Collection& seasons) {
    const auto leapDayStart = [](const clsSeason& s) {
        const oledate::Parts p = oledate::Split(s.StartDate());
        return s.IsStandard() && p.month == 2 && p.day == 29;
    };
    for (const auto& a : seasons) {
        const auto next = a.value.As<clsSeason>();
        if (!next || !leapDayStart(*next)) continue;
        for (const auto& b : seasons) {
            const auto s = b.value.As<clsSeason>();
            // Seasons of another type form a set of their own and keep their ends.
            if (!s || !s->IsStandard() || s->SeasonType() != next->SeasonType()) continue;
            const oledate::Parts end = oledate::Split(s->EndDate());
            if (end.month == 2 && end.day == 29) s->EndBefore(next->StartDate());
        }
    }
}

std::string SeasonLine(const clsSeason& season) {
    // The stored limits, not those of the year the season was last looked up in.
    clsSeason s(season);
    // Setting the year on a copy leaves the shared season at the year its last lookup gave it.
    s.Year(0);
    std::string line = s.Name();
    line += ',' + std::to_string(s.SeasonType());
    line += ',' + oledate::IsoDate(s.StartDate());
    line += ',' + oledate::IsoDate(s.EndDate());
    for (int column = 0; column < 2; ++column)
        for (int hour = 0; hour < 24; ++hour) line += ',' + std::to_string(s.TOUPeriod(hour, column));
    line += s.Visible() ? ",True" : ",False";
    return line;
}

}  // namespace

CollectionRef GetVisibleSeasons() { return ToCollection(ProgramSeasons(IsVisible)); }
CollectionRef GetStandardSeasons() { return ToCollection(ProgramSeasons(IsVisibleStandard)); }
CollectionRef GetDateBlocks() { return ToCollection(ProgramSeasons(IsVisibleBlock)); }

// The first match in list order wins, and null means that no visible standard season covers the
// date. Seasons tested before the match have their year changed as well.
clsSeasonRef SeasonOfDate(double Date) {
    const int year = oledate::Year(Date);
    // Without the time of day, an afternoon on the last day of a season still falls within it.
    const double day = oledate::DatePart(Date);
    for (const auto& season : ProgramSeasons(IsVisibleStandard)) {
        season->Year(static_cast<int16_t>(year));
        // A season may run over New Year. For one starting on 1 November and the date 15 January
        // 2024, the start in 2024 is still ahead, so the season that began in 2023 is tried.
        if (season->StartDate() > Date) season->Year(static_cast<int16_t>(year - 1));
        if (modNumeric::BetweenDouble(day, season->StartDate(), season->EndDate(), true)) return season;
    }
    return nullptr;
}

clsSeasonRef OffsetSeason(const clsSeasonRef& Season, int32_t N) {
    if (!Season) throw RuntimeError(vberr::ObjectVarNotSet);
    if (!Season->IsStandard()) return Season;
    const auto standard = ProgramSeasons(IsVisibleStandard);
    const int32_t c = static_cast<int32_t>(standard.size());
    if (c == 0) return nullptr;
    // A place counted from 0, which may be negative or beyond the list. With four seasons, one
    // step back from the first gives -1, which becomes place 3 of the year before; five steps on
    // from the second give 6, place 2 of the next year.
    const int32_t b = IndexAmong(standard, Season) + N - 1;
    // Floor division, so that a step back before the first season wraps into the year before.
    int32_t years = b / c, place = b % c;
    if (place < 0) {
        place += c;
        --years;
    }
    // Taken from Season before the result is changed, because a step by whole years returns the
    // same object.
    const int16_t year = static_cast<int16_t>(Season->Year() + years);
    const clsSeasonRef& result = standard[static_cast<size_t>(place)];
    result->Year(year);
    return result;
}

int32_t SeasonIndex(const clsSeasonRef& Season) { return IndexAmong(ProgramSeasons(IsVisibleStandard), Season); }

int32_t SeasonOrdinal(const clsSeasonRef& Season) {
    if (!Season) throw RuntimeError(vberr::ObjectVarNotSet);
    return OrdinalAmong(ProgramSeasons(IsVisibleStandard), Season);
}

int32_t SeasonsBetween(double Date1, double Date2) {
    // The first ordinal is taken before the second lookup: both may return the
    // same object with different years.
    const int32_t first = SeasonOrdinal(SeasonOfDate(Date1));
    return SeasonOrdinal(SeasonOfDate(Date2)) - first;
}

CollectionRef ReadSeasonFile(std::string& Path) {
    auto seasons = std::make_shared<Collection>();
    modCalendarFile::ReadLines(Path, "season", "Open Season File", [&](const std::vector<std::string>& fields) {
        // A name holding a comma gives more fields: that season is lost unless reported.
        if (fields.size() != kFieldCount) return false;
        seasons->Add(Variant(ParseSeason(fields)));
        return true;
    });
    // Done once all lines are in, since the two seasons concerned may stand in either order in the
    // file.
    EndBeforeLeapDayStarts(*seasons);
    return seasons;
}

bool WriteSeasonFile(const Collection& Seasons, const std::string& Path) {
    std::vector<modCalendarFile::FieldText> names;
    // SeasonLine writes names without quotes, so a comma in one would add a field and the line
    // would no longer have kFieldCount of them. The names are therefore tested before the write
    // begins.
    for (const auto& entry : Seasons)
        if (auto season = entry.value.As<clsSeason>())
            names.push_back({"name of the season \"" + season->Name() + "\"", season->Name(), false});
    if (!modCalendarFile::TextsFit("season", names)) return false;
    if (!calendarfiles::MayReplace("season", Path)) return false;
    const bool written = modFile::ReplaceFileAtomically(Path, [&](int fn) {
        for (const auto& entry : Seasons) {
            auto season = entry.value.As<clsSeason>();
            if (!season) continue;
            // A failed line ends the callback with false, and Written is then called only if the
            // replacement as a whole reports success.
            if (!modFile::PutText(fn, SeasonLine(*season), "\r\n")) return false;
        }
        return true;
    });
    if (written) calendarfiles::Written(Path);
    return written;
}

std::string DefaultSeasonFile() { return modAppPaths::EnsureUserDataFile("seasons.txt"); }

}  // namespace modSeason
