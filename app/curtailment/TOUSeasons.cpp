/*
 * Turns a load profile into labelled season points, evaluates a point into figures per period, and
 * converts period maps to and from text. The season objects are shared, so one object can stand
 * behind several points that differ only in year. Each point therefore carries its own year, which
 * Evaluate puts on the season for the length of one calculation and then sets back to 0. The two
 * map functions use the same order, day type first and hour within it.
 */
#include "app/curtailment/TOUSeasons.h"

#include <cstring>

#include "app/model/clsLoadshape.h"
#include "app/model/modInterval.h"
#include "app/model/modSeason.h"

namespace tou {

const char* PeriodName(int Period) {
    // The index is the period code, with 4 for the whole season; a code outside 0..4 gives an
    // empty string.
    static const char* const names[] = {"Off Peak", "Mid Peak 2", "Mid Peak 1", "On Peak", "All Periods"};
    return Period >= 0 && Period <= 4 ? names[Period] : "";
}

std::vector<SeasonPoint> SeasonPoints(const clsLoadshape& Profile) {
    std::vector<SeasonPoint> points;
    const int32_t a = modInterval::IntervalCount(modInterval::itSeason, Profile);
    if (a > 0) {
        // Without a season at the start date the loop never runs, and only date blocks are
        // returned.
        const clsSeasonRef first = modSeason::SeasonOfDate(Profile.StartTime());
        for (int32_t j = 1; first && j <= a; ++j) {
            SeasonPoint p;
            p.Label = modInterval::IntervalLabel(modInterval::itSeason, &Profile, j, false);
            p.ShortLabel = modInterval::IntervalLabel(modInterval::itSeason, &Profile, j, true);
            // The label calls move the shared season's year; the step is taken last.
            p.Season = modSeason::OffsetSeason(modSeason::SeasonOfDate(Profile.StartTime()), j - 1);
            if (!p.Season) break;
            // Copied now because the year on the shared season is reset below and may differ for
            // the next point.
            p.Year = p.Season->Year();
            points.push_back(p);
        }
    }
    const CollectionRef blocks = modSeason::GetDateBlocks();
    for (const auto& entry : *blocks) {
        SeasonPoint p;
        p.Season = entry.value.As<clsSeason>();
        // Date blocks use their name for both labels and keep the default Year of 0.
        p.Label = p.ShortLabel = p.Season->Name();
        points.push_back(p);
    }
    // Standard seasons carry no year between calculations.
    for (const auto& p : points) p.Season->Year(0);
    return points;
}

SeasonStatistics Evaluate(const SeasonPoint& Point, clsLoadshape& Profile) {
    SeasonStatistics s;
    clsSeason& season = *Point.Season;
    season.Year(Point.Year);
    // The destructor resets the year on every way out, including an exception from Calculate, so
    // no year leaks into later uses of the shared season.
    struct Reset {
        clsSeason& s;
        ~Reset() { s.Year(0); }
    } reset{season};
    season.Calculate(Profile);
    for (int p = 0; p <= kAllPeriods; ++p) {
        s.Demand[static_cast<size_t>(p)] = season.Demand(p);
        s.Energy[static_cast<size_t>(p)] = season.Energy(p);
        s.EnergyFraction[static_cast<size_t>(p)] = season.EnergyFraction(p);
        s.LoadFactor[static_cast<size_t>(p)] = season.LoadFactor(p);
    }
    return s;
}

bool ParsePeriodMap(const std::string& Text, std::array<int32_t, 48>& Codes) {
    // Codes are gathered here first, so an early return leaves the caller's array as it was.
    std::array<int32_t, 48> read{};
    size_t n = 0;
    size_t i = 0;
    while (i < Text.size()) {
        const char c = Text[i];
        if (c == '\t' || c == ',' || c == ' ' || c == '\r' || c == '\n' || c == ';') {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < Text.size() && !std::strchr("\t, \r\n;", Text[j])) ++j;
        const std::string field = Text.substr(i, j - i);
        // A field must be one digit from 0 to 3, so "12" and "4" both fail, and a 49th code fails
        // before it could be written past the array.
        if (field.size() != 1 || field[0] < '0' || field[0] > '3' || n >= read.size()) return false;
        read[n++] = field[0] - '0';
        i = j;
    }
    if (n != read.size()) return false;
    Codes = read;
    return true;
}

std::string PeriodMapText(const clsSeason& Season) {
    std::string out;
    for (int day = 0; day < 2; ++day) {
        for (int hour = 0; hour < 24; ++hour) {
            // Tabs go between hours only, giving 23 tabs per row and no empty field at its end.
            if (hour > 0) out += '\t';
            out += std::to_string(Season.TOUPeriod(hour, day));
        }
        if (day == 0) out += "\r\n";
    }
    return out;
}

}  // namespace tou
