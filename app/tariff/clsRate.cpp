/*
 * Works out a load profile's monthly bill in one of three ways, chosen by the rate type, into
 * monthly series that share one index. Where a stored tariff is involved, the order is fixed: load
 * it into the engine RateIO holds, size it, feed it hourly readings, let it price them, then copy
 * its months out. The two price-profile paths instead walk the load's own samples month by month
 * and look up the other profiles by time. Calculate sizes and zeroes the series before any path
 * runs, and turns a thrown error into a message and missing results.
 */
#include "app/tariff/clsRate.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>
#include <vector>

#include "app/model/modInterval.h"
#include "app/tariff/TariffSettings.h"
#include "platform/oleaut/OleDate.h"

namespace {

// What one reading unit of a profile is in the tariff's units: gas tariffs
// are priced per MMBtu, gas profiles counted in cubic feet.
double ReadingFactor(const CRate& rate, const clsLoadshape& profile) {
    // Both conditions must hold for a conversion: an electric tariff, or a profile not counted in
    // "cf", is fed to the engine unchanged.
    if (rate.b_ElectricRate != 0 || profile.Units()->ConsumptionUnit != "cf") return 1;
    return tariffsettings::GasHeatContent() / 1000.0;
}

// The stamps of a profile's hours, in rising order, equal to SampleTime's: the
// start plus whole seconds, shifted by the daylight bias in daylight time. The
// shift changes only at the daylight-saving points and at the turn of a year,
// so stamps there come from the profile and the others step evenly from them
// (asking the profile for every hour was an eighth of a long bill).
class HourStamps {
public:
    HourStamps(const clsLoadshape& P, int32_t step) : P_(P), rate_(P.SampleRate()), start_(P.StartTime()) {
        // Without daylight time the shift never changes, so one stamp taken from the profile is
        // enough and no windows are needed.
        if (!P.ObserveDST()) return;
        // Wider than the distance between two calls, so at least one call lands in the window on
        // each side of a change and the shift is learned anew. At 4 samples an hour the window
        // reaches 6 samples each way.
        const int64_t near = static_cast<int64_t>(step) + 2;
        try {
            for (int32_t year = oledate::Year(P.StartTime()) - 1; year <= oledate::Year(P.EndTime()) + 1; ++year) {
                const int64_t points[] = {P.DSTStartPoint(year), P.DSTEndPoint(year)};
                for (const int64_t p : points) {
                    if (p == 0) {
                        everyStamp_ = true;  // a point that could not be found
                        return;
                    }
                    windows_.push_back({p - near, p + near});
                }
                const int64_t newYear = P.SampleNum(oledate::DateSerial(year, 1, 1), false);
                windows_.push_back({newYear - near, newYear + near});
            }
        } catch (const std::exception&) {
            // Without the points there is no telling where the shift changes, so every stamp is
            // asked of the profile: slower, but with the same values.
            everyStamp_ = true;
        }
        // All windows are equally wide, so sorting by first sample also sorts by last, which the
        // forward skip in operator() depends on.
        std::sort(windows_.begin(), windows_.end());
    }

    // Samples must be asked for in rising order, because next_ only moves forward and passed
    // windows are never looked at again. The first call, and any call near a change, goes to the
    // profile and refreshes shift_; the others compute the stamp from it.
    double operator()(int32_t sample) {
        const int64_t a = (static_cast<int64_t>(sample) - 1) * rate_;
        while (next_ < windows_.size() && windows_[next_].second < sample) ++next_;
        const bool nearPoint = next_ < windows_.size() && windows_[next_].first <= sample;
        if (known_ && !everyStamp_ && !nearPoint) return start_ + static_cast<double>(a + shift_) / 86400.0;
        const double t = P_.SampleTime(sample);
        const double seconds = std::round((t - start_) * 86400.0);
        // Up to this bound a double holds whole seconds exactly, so the cast below neither
        // overflows nor loses a second.
        known_ = std::abs(seconds) < 9e15;
        if (known_) {
            shift_ = static_cast<int64_t>(seconds) - a;
            // The shift is kept only if it gives back the profile's stamp to the last bit;
            // otherwise the next call asks the profile again. For sample 5 at 900 seconds, a is
            // 3600; a stamp 7200 seconds after the start makes the shift 3600.
            known_ = start_ + static_cast<double>(a + shift_) / 86400.0 == t;
        }
        return t;
    }

private:
    const clsLoadshape& P_;
    const int64_t rate_;
    const double start_;
    std::vector<std::pair<int64_t, int64_t>> windows_;  // samples whose stamps come from the profile
    size_t next_ = 0;
    bool everyStamp_ = false;
    bool known_ = false;
    int64_t shift_ = 0;
};

// Feeds the tariff one reading per hour of the profile's whole days: the
// hour's energy and its highest demand, missing and inactive samples left out.
void FeedHours(const clsLoadshape& P, CRate& rate, double factor) {
    const int32_t rate_s = P.SampleRate();
    // Samples are grouped into hours by count alone, so each hour must hold a whole number of
    // them: 900 seconds passes, 2700 and 7200 do not. The test for zero comes first because it
    // guards the remainder.
    if (rate_s <= 0 || rate_s > 3600 || 3600 % rate_s != 0)
        throw RuntimeError(vberr::InvalidCall,
                           "A profile can be billed only when its sample rate divides an hour evenly.");
    const int32_t first = modInterval::IntervalStartSample(modInterval::itDay, P, P.StartDate());
    const int32_t last = modInterval::IntervalEndSample(modInterval::itDay, P, P.EndDate());
    const int32_t step = P.PointsPerHour();
    const std::vector<double>& y = P.RawValues();
    const std::vector<int16_t>& inactive = P.InactiveFlags();
    const double toConsumption = P.ConversionRatio(DemandFlag::Consumption);
    const double toDemand = P.ConversionRatio(DemandFlag::Demand);
    const int32_t n = static_cast<int32_t>(y.size());
    const bool endStamped = P.MeasurementType() == MeasurementTypeCode::EndOfInterval;
    HourStamps stampOf(P, step);
    for (int32_t s = first; s <= last; s += step) {
        // With end-of-interval stamps, the sample before the hour carries the time at which the
        // hour begins.
        const double stamp = stampOf(endStamped ? s - 1 : s);  // the beginning of the hour
        // An hour without a usable sample is still fed, as zeros. As the peak starts at 0,
        // negative demand never shows, while negative energy does lower the sum.
        double energy = 0, peak = 0;
        for (int32_t k = 0; k < step; ++k) {
            const int32_t i = s + k;
            // Whole days can reach beyond the recorded samples at either end, so positions outside
            // 1 to n are passed over.
            if (i < 1 || i > n) continue;
            const double v = y[static_cast<size_t>(i - 1)];
            if (v == MISSING_VALUE || inactive[static_cast<size_t>(i - 1)] != 0) continue;
            energy += v * toConsumption;
            peak = std::max(peak, v * toDemand);
        }
        rate.AddReading(stamp, static_cast<float>(energy * factor), static_cast<float>(peak * factor));
    }
}

// A price profile's value at a time; 0 without a profile.
double PriceAt(const clsLoadshapeRef& profile, double t) {
    if (!profile) return 0;
    // The lookup goes by time, not sample number, so the price profile may have another start or
    // sample rate than the load. A missing price comes back as MISSING_VALUE, which callers test
    // for.
    return profile->Data(profile->SampleNum(t, false), DemandFlag::Raw, false);
}

// Walks the load's billing months, handing each month's first and last sample.
template <class F>
void ForEachBillingMonth(const clsLoadshape& L, int32_t months, F&& month) {
    double T = L.StartTime();
    const int32_t n = L.NumPoints(true, true);
    for (int32_t i = 1; i <= months; ++i) {
        // T may be any time within the month. The sample after a month's last one leads into the
        // next month, so the months have to be walked in order. A callback can be handed first >
        // last and must treat that month as empty.
        const int32_t first = modInterval::IntervalStartSample(modInterval::itBillingMonth, L, T);
        const int32_t last = std::min(modInterval::IntervalEndSample(modInterval::itBillingMonth, L, T), n);
        month(i, first, last);
        T = first > last ? L.SampleTime(first) : L.SampleTime(last + 1);
    }
}

}  // namespace

int32_t clsRate::NumMonths() const {
    if (!Loadshape) return 0;
    return modInterval::IntervalCount(modInterval::itBillingMonth, *Loadshape);
}

std::string clsRate::CommodityUnits() const {
    const bool electric = RateIO && RateIO->Rate() && RateIO->Rate()->b_ElectricRate != 0;
    return electric ? "kWh" : "cf";
}

std::string clsRate::RTPUnits() const { return "$/" + CommodityUnits(); }

std::string clsRate::DisplayUnits(int16_t Mils) const { return Mils == 0 ? "$" : "$/" + CommodityUnits(); }

// Overwrites values but keeps the lengths: after a failure that comes before the sizing in
// Calculate, the series keep the length of the previous run.
void clsRate::fill(double value) {
    for (auto& r : r_) std::fill(r.begin(), r.end(), value);
}

int32_t clsRate::Calculate(int16_t MatchUnits) {
    if (!Loadshape) return 0;
    lastError_.clear();
    try {
        const int32_t months = NumMonths();
        if (months < 1) throw RuntimeError(vberr::SubscriptRange, "The profile spans no billing month.");
        // Zeroing matters as well as sizing: a real-time price bill never writes the demand,
        // customer, adjustment, surcharge or tax series, and they must read as 0.
        for (auto& r : r_) r.assign(static_cast<size_t>(months), 0.0);
        switch (RateType) {
        case 0: calculateTariff(MatchUnits); break;
        case 1: calculateRTP(); break;
        case 2: calculateBaseline(); break;
        default: break;
        }
        return months;
    } catch (const RuntimeError& e) {
        lastError_ = e.Description().empty() ? RuntimeError::StandardDescription(e.Number()) : e.Description();
    } catch (const std::exception& e) {
        lastError_ = e.what();
    }
    // No month of a failed calculation may look like a bill.
    fill(MISSING_VALUE);
    return 0;
}

// Readies the engine for one profile and returns a reference to the object RateIO holds, so it is
// valid only as long as RateIO keeps that Rate.
CRate& clsRate::loadTariff(const std::string& name, const clsLoadshape& profile, int32_t months) {
    if (!RateIO) throw RuntimeError(vberr::ObjectVarNotSet, "No rates database is set.");
    if (!RateIO->Rate()) RateIO->Rate(std::make_shared<CRate>());
    // The name must be set before the database read, which takes no argument of its own.
    RateIO->Rate()->s_ReferenceName = name;
    RateIO->nGetRateValuesFromDatabase();
    CRate& rate = *RateIO->Rate();
    // Checked before the cast, which would otherwise wrap a count above 32767 into a wrong one.
    if (months > INT16_MAX) throw RuntimeError(vberr::Overflow);
    rate.SetNumberOfMonths(static_cast<int16_t>(months));
    // A ReadDate of 0 means the profile has none, and the tariff's own reading day stays.
    if (profile.ReadDate != 0) rate.ReadingDay(profile.ReadDate);
    return rate;
}

void clsRate::copyMonth(const CRate& rate, int32_t from, int32_t to, double factor) {
    const size_t m = static_cast<size_t>(to - 1);
    // Dividing undoes the factor applied in FeedHours: with a factor of 0.001, 5000 cf are fed as
    // 5 and reported as 5000 again. Dollars are copied as they are.
    r_[kConsumption][m] = static_cast<double>(rate.f_EnergyUse(from)) / factor;
    r_[kPeak][m] = static_cast<double>(rate.f_PeakDemand(from)) / factor;
    r_[kBilling][m] = r_[kPeak][m];
    r_[kEnergy][m] = rate.f_EnergyDollars(from);
    r_[kDemand][m] = rate.f_DemandDollars(from);
    r_[kCustomer][m] = rate.f_CustomerDollars(from);
    // The engine's names run crosswise to the results: its surcharge dollars are the energy cost
    // adjustment, and its adjustment dollars are the first and second surcharges.
    r_[kAdjustment][m] = rate.f_SurchargeDollars(from);
    r_[kSurcharge][m] = rate.f_AdjustmentDollars(from);
    r_[kTax][m] = rate.f_TaxDollars(from);
    r_[kTotal][m] = rate.fTotalPerMonth(from);
}

void clsRate::calculateTariff(int16_t MatchUnits) {
    const clsLoadshape& L = *Loadshape;
    const int32_t months = NumMonths();
    CRate& rate = loadTariff(RateSchedule, L, months);
    // Can be tested only after loadTariff, since CommodityUnits reads the tariff just loaded.
    if (MatchUnits != 0 && CommodityUnits() != L.Units()->ConsumptionUnit) {
        fill(MISSING_VALUE);
        return;
    }
    const double factor = ReadingFactor(rate, L);
    FeedHours(L, rate, factor);
    rate.CalculateRateCost();
    for (int32_t n = 1; n <= months; ++n) {
        copyMonth(rate, n, n, factor);
        const size_t m = static_cast<size_t>(n - 1);
        // A month without consumption has no price per unit. With 744 kWh and a total of 84.40
        // dollars the result is about 0.113.
        r_[kMils][m] = r_[kConsumption][m] != 0 ? r_[kTotal][m] / r_[kConsumption][m] : MISSING_VALUE;
    }
}

void clsRate::calculateRTP() {
    const clsLoadshape& L = *Loadshape;
    ForEachBillingMonth(L, NumMonths(), [&](int32_t i, int32_t first, int32_t last) {
        // Starts below any real demand, so a month whose demands are all negative still reports
        // its highest one.
        double consumption = 0, cost = 0, peak = NEG_MISSING_VALUE;
        bool any = false;
        for (int32_t s = first; s <= last; ++s) {
            const double t = L.SampleTime(s);
            const double c = L.Data(s, DemandFlag::Consumption, false);
            const double d = L.Data(s, DemandFlag::Demand, false);
            const double p = PriceAt(RTPProfile, t);
            // An interval lacking either consumption or price drops out entirely, its demand
            // included, so cost and consumption cover the same intervals. For example, 2 kWh at
            // 0.10 and 3 kWh at 0.20 give 0.80 dollars over 5 kWh, or 0.16 per kWh.
            if (c == MISSING_VALUE || p == MISSING_VALUE) continue;
            any = true;
            cost += c * p;
            consumption += c;
            if (d > peak) peak = d;
        }
        const size_t m = static_cast<size_t>(i - 1);
        r_[kConsumption][m] = consumption;
        // A month without a usable sample has no peak.
        r_[kPeak][m] = r_[kBilling][m] = any ? peak : MISSING_VALUE;
        r_[kEnergy][m] = r_[kTotal][m] = cost;
        r_[kMils][m] = consumption != 0 ? cost / consumption : MISSING_VALUE;
    });
}

void clsRate::calculateBaseline() {
    const clsLoadshape& L = *Loadshape;
    if (!BaselineProfile) throw RuntimeError(vberr::ObjectVarNotSet, "No baseline profile is set.");
    const clsLoadshape& B = *BaselineProfile;
    const int32_t months = NumMonths();

    // The baseline's tariff bill over the baseline's own billing months.
    CRate& rate = loadTariff(BaselineRate, B, modInterval::IntervalCount(modInterval::itBillingMonth, B));
    const double factor = ReadingFactor(rate, B);
    FeedHours(B, rate, factor);
    rate.CalculateRateCost();

    // Months of the baseline bill and of the load are matched by the billing
    // month they stand for; a load month the baseline does not cover has no bill.
    std::vector<bool> billed(static_cast<size_t>(months), false);
    for (int32_t i = 1; i <= months; ++i) {
        // Compared by year and month rather than by position, because the baseline may begin in
        // another month than the load.
        const double named = modInterval::NthIntervalStart(modInterval::itBillingMonth, &L, i);
        const int y = oledate::Year(named), mo = oledate::Month(named);
        for (int32_t j = 1; j <= rate.nMonthCount(); ++j) {
            if (rate.nBillingYear(j) == y && rate.nBillingMonth(j) == mo) {
                copyMonth(rate, j, i, factor);
                billed[static_cast<size_t>(i - 1)] = true;
                break;
            }
        }
        if (!billed[static_cast<size_t>(i - 1)])
            for (auto& r : r_) r[static_cast<size_t>(i - 1)] = MISSING_VALUE;
    }

    // Scales a baseline sample to the length of a load sample: with 900 seconds against 3600 the
    // ratio is 0.25, so a baseline hour of 8 kWh counts as 2 kWh in each quarter hour.
    const double ratio = static_cast<double>(L.SampleRate()) / B.SampleRate();
    ForEachBillingMonth(L, months, [&](int32_t i, int32_t first, int32_t last) {
        const size_t m = static_cast<size_t>(i - 1);
        // An unbilled month holds MISSING_VALUE, which must not have dollars added to it.
        if (!billed[m]) return;
        double marginal = 0;
        for (int32_t s = first; s <= last; ++s) {
            const double t = L.SampleTime(s);
            const double c = L.Data(s, DemandFlag::Consumption, false);
            const double b = B.Data(B.SampleNum(t, false), DemandFlag::Consumption, false);
            const double mc = PriceAt(MarginalCostProfile, t);
            const double mr = PriceAt(MarginalCreditProfile, t);
            if (c == MISSING_VALUE || b == MISSING_VALUE || mc == MISSING_VALUE || mr == MISSING_VALUE) continue;
            const double base = b * ratio;
            // With a base of 2, a load of 3 at a cost of 0.12 adds 0.12 dollars, while a load of
            // 1.5 at a credit of 0.05 takes off 0.025. An absent price profile counts as a price
            // of 0.
            marginal += (c - base) * (c > base ? mc : mr);
        }
        // Only the total takes the marginal dollars; the other series stay as copied from the
        // baseline bill. Mils depends on the total, so it is worked out after this.
        r_[kTotal][m] += marginal;
        r_[kMils][m] = r_[kConsumption][m] != 0 ? r_[kTotal][m] / r_[kConsumption][m] : MISSING_VALUE;
    });
}
