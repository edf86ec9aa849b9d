#pragma once
// The monthly bill of one load profile over the billing months it spans,
// under one of three kinds of rate (RateType):
//   0  a tariff of the rates database: the profile's hours are fed to the
//      tariff's bill engine and its monthly results copied;
//   1  a real-time price profile: each interval's consumption times the
//      price at its time;
//   2  a baseline profile billed under a stored tariff, plus the load's
//      deviations from the baseline at marginal cost (above) or credit
//      (at or below) prices.
//
// Results are eleven monthly series, month i at element i - 1, made anew by
// every Calculate. A gas tariff is priced per MMBtu while gas profiles are
// in cubic feet: their readings are turned into MMBtu with the heat content
// of the settings, and consumption and demand are reported back in cubic
// feet, so Mils is dollars per cubic foot as DisplayUnits says.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/model/clsLoadshape.h"
#include "app/tariff/CRateIO.h"

class clsRate {
public:
    enum class RateKind : int32_t { Tariff = 0, RealTimePrice = 1, Baseline = 2 };

    // ---- inputs
    clsLoadshapeRef Loadshape;
    CRateIORef RateIO;
    std::string RateSchedule;  // reference name of the tariff (rate type 0)
    int32_t RateType = 0;
    clsLoadshapeRef RTPProfile;             // rate type 1: price per unit, raw units
    clsLoadshapeRef BaselineProfile;        // rate type 2
    std::string BaselineRate;               // rate type 2: tariff of the baseline
    clsLoadshapeRef MarginalCostProfile;    // rate type 2: price above the baseline
    clsLoadshapeRef MarginalCreditProfile;  // rate type 2: price at or below it

    // ---- derived
    // Billing months spanned by Loadshape; 0 without one.
    int32_t NumMonths() const;
    // "kWh" for an electric tariff in RateIO's Rate, else "cf".
    std::string CommodityUnits() const;
    std::string RTPUnits() const;
    // "$" for Mils 0, else "$/" and the commodity units.
    std::string DisplayUnits(int16_t Mils) const;

    // Computes every result. Returns NumMonths when it ran to its end (also
    // when the units did not match and every result is MISSING_VALUE), 0
    // without a Loadshape (nothing changes) and 0 on failure, when every
    // result is MISSING_VALUE and LastError says why.
    int32_t Calculate(int16_t MatchUnits);
    const std::string& LastError() const { return lastError_; }

    // ---- results (copies)
    std::vector<double> TotalConsumption() const { return r_[kConsumption]; }
    std::vector<double> PeakDemand() const { return r_[kPeak]; }
    std::vector<double> BillingDemand() const { return r_[kBilling]; }
    std::vector<double> EnergyDollars() const { return r_[kEnergy]; }
    std::vector<double> DemandDollars() const { return r_[kDemand]; }
    std::vector<double> CustomerDollars() const { return r_[kCustomer]; }
    std::vector<double> AdjustmentDollars() const { return r_[kAdjustment]; }  // energy cost adjustment
    std::vector<double> SurchargeDollars() const { return r_[kSurcharge]; }    // first and second surcharges
    std::vector<double> TaxDollars() const { return r_[kTax]; }
    std::vector<double> TotalDollars() const { return r_[kTotal]; }
    std::vector<double> Mils() const { return r_[kMils]; }

private:
    enum Result { kConsumption, kPeak, kBilling, kEnergy, kDemand, kCustomer, kAdjustment, kSurcharge, kTax, kTotal,
                  kMils, kResults };
    void fill(double value);
    CRate& loadTariff(const std::string& name, const clsLoadshape& profile, int32_t months);
    void calculateTariff(int16_t MatchUnits);
    void calculateRTP();
    void calculateBaseline();
    // Copies engine month `from` into result month `to` (both from 1).
    void copyMonth(const CRate& rate, int32_t from, int32_t to, double unitsPerReading);

    std::array<std::vector<double>, kResults> r_;
    std::string lastError_;
};
