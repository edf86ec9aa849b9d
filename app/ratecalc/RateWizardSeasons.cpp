#include "app/ratecalc/RateWizardSeasons.h"

#include "app/tariff/CRate.h"
#include "platform/oleaut/OleDate.h"

namespace ratecalc {

namespace {

constexpr int kDays = 365;

double yearStart() { return oledate::DateSerial(CRate::nReferenceYear, 1, 1); }

// The date of the reference year on a day of it (any whole number, taken round the year).
double onDay(int day) { return yearStart() + ((day % kDays) + kDays) % kDays; }
int dayOf(double date) { return static_cast<int>(date - yearStart()); }
// Days from a forward to b round the year, 0 on the same day.
int forward(double a, double b) { return ((dayOf(b) - dayOf(a)) % kDays + kDays) % kDays; }

std::optional<double> between(double before, double after, int seasons) {
    const int gap = forward(before, after) == 0 ? kDays : forward(before, after);
    const auto fits = [&](double d) {
        const int f = forward(before, d);
        return f > 0 && f < gap;
    };
    const int y = CRate::nReferenceYear;
    const double step = oledate::DateSerial(y, oledate::Month(before) + 12 / seasons, oledate::Day(before));
    const double stepped = oledate::DateSerial(y, oledate::Month(step), oledate::Day(step));
    if (fits(stepped)) return stepped;
    const double half = onDay(dayOf(before) + gap / 2);
    const double first = oledate::DateSerial(y, oledate::Month(half), 1);
    if (fits(first)) return first;
    if (fits(half)) return half;
    return std::nullopt;
}

}  // namespace

std::optional<SeasonStartProblem> SeasonStartsOutOfOrder(const std::vector<double>& starts) {
    const int n = static_cast<int>(starts.size());
    if (n < 2) return std::nullopt;
    const auto at = [&](int i) { return starts[static_cast<size_t>((i % n + n) % n)]; };
    int behind = 0, earliest = 0;
    for (int i = 0; i < n; ++i) {
        if (at(i) - at(i - 1) < 1) ++behind;
        if (at(i) < at(earliest)) earliest = i;
    }
    if (behind <= 1) return std::nullopt;
    // The earliest start is where the year turns; the first season after it
    // that does not move on is the one to move.
    for (int k = 1; k < n; ++k) {
        const int j = (earliest + k) % n;
        if (at(j) - at(j - 1) >= 1) continue;
        SeasonStartProblem p;
        p.season = j + 1;
        p.previous = (j - 1 + n) % n + 1;
        p.previousStart = at(j - 1);
        p.suggestion = between(at(j - 1), at(j + 1), n);
        return p;
    }
    return std::nullopt;
}

}  // namespace ratecalc
