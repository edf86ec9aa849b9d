/*
 * Checks a tariff step by step and returns the message of the first failure: basic texts, then the
 * seasons' dates, then the periods and blocks inside each season. The date checks work on day
 * numbers within one reference year, so the years stored in the season dates play no part. The
 * tariff is only read.
 */
#include "app/tariff/TariffCheck.h"

#include "app/tariff/CRate.h"
#include "platform/oleaut/OleDate.h"

namespace tariffcheck {

namespace {

int dayOfYear(double date) {
    // Counts from 1, so 1 January is day 1.
    return static_cast<int>(oledate::DatePart(date) - oledate::DateSerial(oledate::Year(date), 1, 1)) + 1;
}

}  // namespace

std::string TariffProblem(const CRate& rate) {
    if (rate.s_UtilityName.empty() || rate.s_CityState.empty() || rate.s_RateName.empty() ||
        rate.s_EffectiveDate.empty())
        return "Please completely fill out the basic rate information before saving.";
    if (rate.s_ReferenceName.empty()) return "You must enter a reference name for this rate.";
    const int n = rate.NumberOfSeasons();
    if (n == 0) return "The rate has no season.";
    // Each season runs from its start to its end (over the turn of the year when
    // its end month comes before its start month) and the next begins the day
    // after; together they cover the year once.
    int covered = 0;
    for (int i = 0; i < n; ++i) {
        const CRateSeasonElement& s = *rate.o_SeasonRate(i);
        const int sm = oledate::Month(s.o_StartDate), em = oledate::Month(s.o_EndDate);
        const int start = dayOfYear(oledate::DateSerial(CRate::nReferenceYear, sm, oledate::Day(s.o_StartDate)));
        const int end = dayOfYear(oledate::DateSerial(CRate::nReferenceYear, em, oledate::Day(s.o_EndDate)));
        // Without this, 15 June to 14 June would count as a full year in the sum below.
        if (sm == em && start > end) return "Season definition is not correct. Please enter different dates.";
        // The added 365 handles a season over the turn of the year: 1 November (305) to 31 March
        // (90) gives 150 + 1 = 151 days. This needs a reference year of 365 days.
        covered += (end - start + 365) % 365 + 1;
        // The last season is followed by the first; a single season must follow itself.
        const CRateSeasonElement& next = *rate.o_SeasonRate((i + 1) % n);
        const int nextStart = dayOfYear(oledate::DateSerial(CRate::nReferenceYear, oledate::Month(next.o_StartDate),
                                                            oledate::Day(next.o_StartDate)));
        if (nextStart != end % 365 + 1) return "Season definition is not correct. Please enter different dates.";
    }
    // Adjoining seasons can still go round more than once: two seasons of 1 January to 31 December
    // each pass the check above but cover 730 days.
    if (covered != 365) return "Season definition is not correct. Please enter different dates.";
    for (int i = 0; i < n; ++i) {
        const CRateSeasonElement& s = *rate.o_SeasonRate(i);
        if (s.nGetLastTouIndex() < 0) return "A season of this rate has no time-of-use period.";
        for (int t = 0; t <= s.nGetLastTouIndex(); ++t) {
            const CRateTOUElement& p = *s.o_TouRate(t);
            if (p.nGetLastBlockIndex(false) < 0 || p.nGetLastBlockIndex(true) < 0)
                return "A time-of-use period of this rate has no energy or demand charge.";
        }
    }
    return {};
}

}  // namespace tariffcheck
