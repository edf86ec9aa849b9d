#include "app/model/modAggregate.h"

#include <algorithm>
#include <cmath>

#include "app/model/Missing.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modInterval.h"

namespace modAggregate {
namespace {

// A value of a copied-out series; missing outside the profile.
inline double SampleOf(const std::vector<double>& v, long j) {
    return j >= 1 && j <= static_cast<long>(v.size()) ? v[static_cast<size_t>(j - 1)] : MISSING_VALUE;
}

inline double Difference(double compared, double base) {
    return IsMissing(compared) || IsMissing(base) ? MISSING_VALUE : compared - base;
}

}  // namespace

std::string StatisticName(int32_t Statistic, bool Abbreviated, bool Cumulative) {
    switch (Statistic) {
    case asMinimumDemand: return Abbreviated ? "Min. Demand" : "Minimum Demand";
    case asMaximumDemand: return Abbreviated ? "Max. Demand" : "Maximum Demand";
    case asAverageDemand: return Abbreviated ? "Avg. Demand" : "Average Demand";
    case asLoadFactor: return Abbreviated ? "LF" : "Load Factor";
    case asTotalConsumption:
        if (Cumulative) return Abbreviated ? "Cum. Consump." : "Cumulative Consumption";
        return Abbreviated ? "Tot. Consump." : "Total Consumption";
    case asPercentMissing: return Abbreviated ? "% Missing" : "Percent Missing";
    case asDemandRange: return "Demand Range";
    default: return {};
    }
}

std::string StatisticUnits(const clsLoadshape& Loadshape, int32_t Statistic, int32_t Normalize) {
    switch (Statistic) {
    case asLoadFactor:
    case asPercentMissing: return "%";
    case asTotalConsumption: return Loadshape.DisplayUnits(DemandFlag::Consumption, Normalize);
    case asMinimumDemand:
    case asMaximumDemand:
    case asAverageDemand:
    case asDemandRange: return Loadshape.DisplayUnits(DemandFlag::Demand, Normalize);
    default: return {};
    }
}

int32_t IntervalStatistics(int32_t IntervalType, const clsLoadshape& Loadshape, std::vector<double>& StartDates,
                           std::vector<double>& Consumption, std::vector<double>& PercentMissing,
                           std::vector<double>& MaxDemand, std::vector<double>& MaxTime,
                           std::vector<double>& MinDemand, std::vector<double>& AverageDemand,
                           std::vector<double>& LoadFactor, std::vector<double>& DemandRange, bool Cumulative,
                           bool IncludeInactive) {
    const int32_t n = std::max(modInterval::IntervalCount(IntervalType, Loadshape), 0);
    for (auto* series : {&StartDates, &Consumption, &PercentMissing, &MaxDemand, &MaxTime, &MinDemand,
                         &AverageDemand, &LoadFactor, &DemandRange})
        series->assign(static_cast<size_t>(n), 0.0);

    // The stored values read in place (copies of long profiles cost more than the scan).
    const std::vector<double>& raw = Loadshape.RawValues();
    const std::vector<int16_t>& inactive = Loadshape.InactiveFlags();
    const double toDemand = Loadshape.ConversionRatio(DemandFlag::Demand);
    const double toConsumption = Loadshape.ConversionRatio(DemandFlag::Consumption);
    const long points = static_cast<long>(raw.size());
    const clsUnitRef unit = Loadshape.Units();
    const bool consumable = unit && unit->IsConsumable;

    double cumulative = 0;
    double d = Loadshape.StartDate();
    for (int32_t i = 1; i <= n; ++i) {
        const size_t k = static_cast<size_t>(i - 1);
        StartDates[k] = modInterval::NthIntervalStart(IntervalType, &Loadshape, i);
        const long s1 = modInterval::IntervalStartSample(IntervalType, Loadshape, d);
        const long s2 = modInterval::IntervalEndSample(IntervalType, Loadshape, d);

        long count = 0, maxIndex = 0;
        double demandSum = 0, consumptionSum = 0, maximum = NEG_MISSING_VALUE, minimum = MISSING_VALUE;
        // Samples outside the profile are missing: only the profile's own are visited.
        const long from = std::max(s1, 1L), to = std::min(s2, points);
        for (long j = from; j <= to; ++j) {
            const size_t at = static_cast<size_t>(j - 1);
            if (IsMissing(raw[at]) || (!IncludeInactive && inactive[at] != 0)) continue;
            const double dv = raw[at] * toDemand;
            ++count;
            demandSum += dv;
            consumptionSum += raw[at] * toConsumption;
            if (dv > maximum) {
                maximum = dv;
                maxIndex = j;
            }
            if (dv < minimum) minimum = dv;
        }

        if (count > 0) {
            if (consumable) {
                if (Cumulative) {
                    cumulative += consumptionSum;
                    Consumption[k] = cumulative;
                } else {
                    Consumption[k] = consumptionSum;
                }
            } else {
                Consumption[k] = MISSING_VALUE;
            }
            PercentMissing[k] = 1.0 - static_cast<double>(count) / static_cast<double>(s2 - s1 + 1);
            MaxDemand[k] = maximum;
            MaxTime[k] = Loadshape.SampleTime(static_cast<int32_t>(maxIndex));
            MinDemand[k] = minimum;
            AverageDemand[k] = demandSum / count;
            LoadFactor[k] = maximum != 0 ? AverageDemand[k] / maximum : MISSING_VALUE;
            DemandRange[k] = maximum - minimum;
        } else {
            Consumption[k] = PercentMissing[k] = MaxDemand[k] = MinDemand[k] = AverageDemand[k] = LoadFactor[k] =
                DemandRange[k] = MISSING_VALUE;
            MaxTime[k] = 0;
        }
        d = Loadshape.SampleTime(static_cast<int32_t>(s2 + 1));
    }
    return n;
}

int32_t ComparisonStatistics(int32_t IntervalType, const clsLoadshape& BaseProfile, const clsLoadshape& Loadshape,
                             Array2D<double>& Totals, Array2D<double>& Peaks, Array2D<double>& PeakTimes,
                             Array2D<double>& Averages, Array2D<double>& LoadFactors, std::vector<double>& MBE,
                             std::vector<double>& RMSE, std::vector<double>& CV) {
    const int32_t n = std::max(modInterval::IntervalCount(IntervalType, BaseProfile), 0);
    for (auto* table : {&Totals, &Peaks, &PeakTimes, &Averages, &LoadFactors}) table->Resize(1, n, 1, 3, 0.0);
    for (auto* series : {&MBE, &RMSE, &CV}) series->assign(static_cast<size_t>(n), 0.0);

    std::vector<double> baseDemand, baseConsumption, demand, consumption;
    BaseProfile.CopyYVectorOut(baseDemand, DemandFlag::Demand, false);
    BaseProfile.CopyYVectorOut(baseConsumption, DemandFlag::Consumption, false);
    Loadshape.CopyYVectorOut(demand, DemandFlag::Demand, false);
    Loadshape.CopyYVectorOut(consumption, DemandFlag::Consumption, false);

    // The day of the first sample, as for IntervalStatistics: a midnight start of
    // an end-of-interval profile belongs to the day before.
    double d = BaseProfile.StartDate();
    for (int32_t i = 1; i <= n; ++i) {
        const long s1 = modInterval::IntervalStartSample(IntervalType, BaseProfile, d);
        const long s2 = modInterval::IntervalEndSample(IntervalType, BaseProfile, d);

        long count[2] = {0, 0}, peakIndex[2] = {0, 0}, pairs = 0;
        double demandSum[2] = {0, 0}, consumptionSum[2] = {0, 0}, peak[2] = {NEG_MISSING_VALUE, NEG_MISSING_VALUE};
        double differenceSum = 0, squareSum = 0;
        for (long j = s1; j <= s2; ++j) {
            const long j2 = Loadshape.SampleNum(BaseProfile.SampleTime(static_cast<int32_t>(j)), false);
            const double dv[2] = {SampleOf(baseDemand, j), SampleOf(demand, j2)};
            const double cv[2] = {SampleOf(baseConsumption, j), SampleOf(consumption, j2)};
            const long own[2] = {j, j2};
            for (int side = 0; side < 2; ++side) {
                if (IsMissing(dv[side])) continue;
                ++count[side];
                demandSum[side] += dv[side];
                consumptionSum[side] += cv[side];
                if (dv[side] > peak[side]) {
                    peak[side] = dv[side];
                    peakIndex[side] = own[side];
                }
            }
            if (!IsMissing(dv[0]) && !IsMissing(dv[1])) {
                ++pairs;
                const double diff = dv[1] - dv[0];
                differenceSum += diff;
                squareSum += diff * diff;
            }
        }

        for (int side = 0; side < 2; ++side) {
            const long col = side + 1;
            if (count[side] > 0) {
                const clsLoadshape& profile = side == 0 ? BaseProfile : Loadshape;
                Totals(i, col) = consumptionSum[side];
                Peaks(i, col) = peak[side];
                PeakTimes(i, col) = profile.SampleTime(static_cast<int32_t>(peakIndex[side]));
                Averages(i, col) = demandSum[side] / count[side];
                LoadFactors(i, col) = peak[side] != 0 ? Averages(i, col) / peak[side] : MISSING_VALUE;
            } else {
                Totals(i, col) = Peaks(i, col) = Averages(i, col) = LoadFactors(i, col) = MISSING_VALUE;
                PeakTimes(i, col) = 0;
            }
        }
        for (auto* table : {&Totals, &Peaks, &Averages, &LoadFactors})
            (*table)(i, 3) = Difference((*table)(i, 2), (*table)(i, 1));
        PeakTimes(i, 3) = PeakTimes(i, 1) != 0 && PeakTimes(i, 2) != 0 ? PeakTimes(i, 2) - PeakTimes(i, 1) : 0;

        const size_t k = static_cast<size_t>(i - 1);
        const double baseSum = demandSum[0];
        if (pairs != 0 && baseSum != 0) {
            const double mean = baseSum / pairs;
            MBE[k] = (differenceSum / pairs) / mean;
            RMSE[k] = std::sqrt(squareSum / pairs);
            CV[k] = RMSE[k] / mean;
        } else {
            MBE[k] = RMSE[k] = CV[k] = MISSING_VALUE;
        }
        d = BaseProfile.SampleTime(static_cast<int32_t>(s2 + 1));
    }
    return n;
}

}  // namespace modAggregate
