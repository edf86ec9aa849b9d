#pragma once
// A tariff (utility rate schedule) as a small object tree, and the bill engine
// that lives beside it in CRate.
//
//   CRate                 one tariff: texts, electric or gas, seasons
//   CRateSeasonElement    one season: charges, surcharge and tax masks,
//                         ratchet, time-of-use periods
//   CRateTOUElement       one period: active hours of weekdays and weekend
//                         days, energy blocks and demand blocks
//   CRateBlockElement     one block step: limit, price, expansion multiplier
//
// Booleans are 16-bit integers with True = -1; only a stored -1 counts as an
// active hour. Amounts are Singles (float), as stored. Members that add,
// delete or copy return a 32-bit status, 0 on success. Season dates are kept
// in the reference year 1998; only month and day take part in the lookup.
//
// The engine serves one calculation: SetNumberOfMonths, optionally
// ReadingDay, AddReading in time order, CalculateRateCost once, then the
// monthly reads for months 1 .. the number of months.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/oleaut/RuntimeError.h"

// The tariff classes' own error numbers (shown as the classic negative longs).
namespace rateerr {
constexpr long AddReadingOrder = static_cast<int32_t>(0x80040201u);  // also: no tariff of that name
constexpr long MonthIndex = static_cast<int32_t>(0x80040202u);       // also: corrupt season data
constexpr long CorruptTou = static_cast<int32_t>(0x80040203u);
constexpr long ReadFailed = static_cast<int32_t>(0x80040204u);
constexpr long TablesMissing = static_cast<int32_t>(0x800405E9u);
}  // namespace rateerr

// A RuntimeError that also names the routine that raised it.
class RateError : public RuntimeError {
public:
    RateError(long number, std::string description, std::string source)
        : RuntimeError(number, std::move(description)), source_(std::move(source)) {}
    const std::string& Source() const noexcept { return source_; }

private:
    std::string source_;
};

class CRateBlockElement {
public:
    int32_t n_BlockID = 0;
    float f_Limit = 0;
    float f_PricePerUnit = 0;
    float f_ExpansionMultiplier = 0;

    // The step size: f_Limit, or f_Limit x multiplier x fPeakDemand when the
    // multiplier is not 0.
    float fGetLimit(float fPeakDemand) const;
    int32_t nDefineBlock(float fNewLimit, float fNewPrice, float fNewMultiplier);
};
using CRateBlockRef = std::shared_ptr<CRateBlockElement>;

class CRateTOUElement {
public:
    // A period with no active hour, one zero demand block (multiplier 1) and
    // one zero energy block.
    CRateTOUElement();

    int32_t n_TouID = 0;
    float f_PeakDemand = 0;
    float f_TotalEnergy = 0;

    // Hour flags 0..24 (24 exists but is never consulted). Get returns False
    // and Let ignores the value above 24; a negative hour is error 9.
    int16_t b_ActiveWeekday(int32_t nIndex) const;
    void b_ActiveWeekday(int32_t nIndex, int16_t value);
    int16_t b_ActiveWeekend(int32_t nIndex) const;
    void b_ActiveWeekend(int32_t nIndex, int16_t value);

    // The block at nIndex; none at or above the count. A negative energy
    // index is error 9; a negative demand index gives none.
    CRateBlockRef o_EnergyBlockRate(int32_t nIndex) const;
    CRateBlockRef o_DemandBlockRate(int32_t nIndex) const;
    int32_t nAddEnergyBlockRate(float fNewLimit, float fNewExpandMultiplier, float fNewPricePerUnit);
    int32_t nAddDemandBlockRate(float fNewLimit, float fNewPricePerUnit);
    int32_t nDeleteLastBlock(bool bDemandBlock);
    int32_t nGetLastBlockIndex(bool bDemandBlock) const;
    // Index of the first block of the list whose id is nSearchBlockID; -1 when none.
    int32_t nGetBlockIndex(bool bDemandBlock, int32_t nSearchBlockID) const;
    // Whether the period is in force at that date-time: weekend flags on
    // Saturday and Sunday, weekday flags otherwise (holidays are weekdays).
    bool bContainsTime(double oCheckDate) const;
    bool bContainsHour(bool weekend, int hour) const {
        return (weekend ? weekend_ : weekday_)[static_cast<size_t>(hour)] == -1;
    }
    int32_t nAddToEnergy(float fEnergyIncrement);
    int32_t nAdjustPeakDemand(float fCheckDemand);
    int32_t nCopyBlockRatesFrom(const CRateTOUElement& oTouSource);

private:
    std::array<int16_t, 25> weekday_{};
    std::array<int16_t, 25> weekend_{};
    std::vector<CRateBlockRef> energy_;
    std::vector<CRateBlockRef> demand_;
};
using CRateTOURef = std::shared_ptr<CRateTOUElement>;

class CRateSeasonElement {
public:
    // A season with no charges and one period in force at every hour.
    CRateSeasonElement(double startDate, double endDate);

    int32_t n_SeasonID = 0;
    double o_StartDate = 0;
    double o_EndDate = 0;
    float f_CustomerCharge = 0;
    float f_MinimumBill = 0;
    float f_SurchargeDollarsPerKWh = 0;  // the energy cost adjustment, dollars per unit
    float f_RatchetPercentOfPeakKW = 0;

    // Surcharge values 0..1: percent or dollars per unit, as n_AdjustInPercent says.
    float f_AdjustPercent(int32_t i) const;
    void f_AdjustPercent(int32_t i, float value);
    float f_TaxRate(int32_t i) const;
    void f_TaxRate(int32_t i, float value);
    int32_t n_AdjustInPercent() const { return adjustInPercent_; }
    int32_t n_AdjustInPercent(int32_t value) {
        adjustInPercent_ = value;
        return 0;
    }
    // Whole masks by component (surcharges 0..4, taxes 0..6); Get gives -1 and
    // Let returns -1 (changing nothing) above the bound.
    int32_t n_ApplySurchargeTo(int32_t c) const;
    int32_t n_ApplySurchargeTo(int32_t c, int32_t value);
    int32_t n_ApplyTaxTo(int32_t c) const;
    int32_t n_ApplyTaxTo(int32_t c, int32_t value);
    // One bit of a mask: 1 or 0. Let: positive sets, 0 clears, negative keeps.
    int32_t bApplySurcharge(int32_t nBit, int32_t nComponent) const;
    void bApplySurcharge(int32_t nBit, int32_t nComponent, int32_t nValue);
    int32_t bApplyTax(int32_t nBit, int32_t nComponent) const;
    void bApplyTax(int32_t nBit, int32_t nComponent, int32_t nValue);
    bool bAdjustInPercent(int32_t nBit) const;
    void bAdjustInPercent(int32_t nBit, int32_t nValue);
    static constexpr int16_t nSurchargeComponentCount = 4;
    static constexpr int16_t nTaxComponentCount = 6;

    int16_t b_RatchetMonth(int32_t m) const;
    void b_RatchetMonth(int32_t m, int16_t value);
    bool bIsRatcheted() const;
    // Ratchet demand of billing year y (from 1); -1 outside.
    float f_RatchetDemand(int32_t y) const;
    void f_RatchetDemand(int32_t y, float value);
    void ResizeRatchetDemand(int32_t n);
    // Raises the ratchet of billing year y when the billing month is a ratchet month.
    void SetRatchetDemand(float fPeak, int32_t nBillingMonth, int32_t y);

    CRateTOURef o_TouRate(int32_t i) const;
    int32_t nAddTou();
    int32_t nDeleteLastTou();
    int32_t nGetLastTouIndex() const { return static_cast<int32_t>(tou_.size()) - 1; }
    int32_t nTouUpperBound() const { return static_cast<int32_t>(tou_.size()); }
    int32_t nFindTouIndex(int32_t nTouID) const;
    int32_t nCopySeasonFrom(const CRateSeasonElement& oSource);

private:
    std::array<float, 2> adjustPercent_{};
    std::array<float, 2> taxRate_{};
    int32_t adjustInPercent_ = 0;
    std::array<int32_t, 5> surchargeMask_{};
    std::array<int32_t, 7> taxMask_{};
    std::array<int16_t, 12> ratchetMonth_{};
    std::vector<float> ratchetDemand_;  // element y - 1 is billing year y
    std::vector<CRateTOURef> tou_;
};
using CRateSeasonRef = std::shared_ptr<CRateSeasonElement>;

class CRate {
public:
    // A tariff with one season from 1 January to 31 December of the reference year.
    CRate();
    ~CRate();
    CRate(const CRate&) = delete;
    CRate& operator=(const CRate&) = delete;

    // ---- definition
    std::string s_ReferenceName, s_UtilityName, s_CityState, s_RateClass, s_RateName, s_RateType,
        s_EffectiveDate, s_Comments;
    int16_t b_ElectricRate = 0;

    static constexpr int32_t nReferenceYear = 1998;
    static constexpr int32_t nCustomerChargeIndex = 0;
    static constexpr int32_t nEnergyChargeIndex = 1;
    static constexpr int32_t nDemandChargeIndex = 2;
    static constexpr int32_t nAdjustmentChargeIndex = 3;
    static constexpr int32_t nSurchargeIndex = 4;
    static constexpr int32_t nSecondSurchargeIndex = 5;
    static constexpr int32_t nTaxIndex = 6;
    // Days of month i (0 January) in the reference year; 0 above 11; error 9 below 0.
    static int32_t nDaysInMonth(int32_t i);
    static std::string sMonthName(int32_t i);

    CRateSeasonRef o_SeasonRate(int32_t nIndex) const;
    int16_t NumberOfSeasons() const { return static_cast<int16_t>(seasons_.size()); }
    int32_t nGetLastSeasonIndex() const { return static_cast<int32_t>(seasons_.size()) - 1; }
    int32_t nAddSeason(double StartDate, double EndDate);
    int32_t nDeleteLastSeason();
    int32_t nFindSeasonByID(int32_t nSeasonID) const;
    // The first season that holds the date's month and day; -1 when none.
    // 29 February is looked up as 1 March, since the reference year has no
    // such day.
    int32_t nFindSeasonIndex(double oDate) const;
    bool bHasSecondCharges(int32_t nIndex) const;
    bool RateIsRatcheted() const;
    // Makes this definition a copy of oSource's (engine state is not copied).
    int32_t nCopyRateFrom(const CRate& oSource);

    // ---- bill engine
    // 32 or more is stored as 31; smaller values unchanged. Default 31.
    void ReadingDay(int16_t value) { readingDay_ = value >= 32 ? 31 : value; }
    int16_t ReadingDay() const { return readingDay_; }
    void SetNumberOfMonths(int16_t NumberOfMonths);
    void AddReading(double oTimeDate, float fUsage, float fPeak);
    // Works out the monthly amounts; a second call is refused (error 5)
    // instead of adding the same dollars again.
    void CalculateRateCost();

    float f_EnergyUse(int32_t nMonth) const;
    float f_PeakDemand(int32_t nMonth) const;
    float f_EnergyDollars(int32_t nIndex) const;
    float f_DemandDollars(int32_t nIndex) const;
    float f_CustomerDollars(int32_t nIndex) const;
    float f_SurchargeDollars(int32_t nIndex) const;   // the energy cost adjustment
    float f_AdjustmentDollars(int32_t nIndex) const;  // first and second surcharges
    float f_TaxDollars(int32_t nIndex) const;
    // The month's six dollar amounts added up; 0 above the number of months.
    float fTotalPerMonth(int32_t nMonth) const;

    int32_t nMonthUpperBound() const { return numMonths_; }
    int32_t nPeakMonthUpperBound() const { return numMonths_; }
    // Billing months started by the readings, and the billing month (1..12)
    // and billing year of month i (1 .. that count).
    int32_t nMonthCount() const { return monthCount_; }
    int32_t nBillingMonth(int32_t i) const;
    int32_t nBillingYear(int32_t i) const;
    float fReadingUsage(int32_t i) const;
    void ClearReadings();
    float fSumPeriodEnergy() const;
    float fSumPeriodEnergyCost() const;
    float fSumPeriodDemandCost() const;
    float fSumPeriodSurcharge() const;
    void nCalcBillingDemand(const CRateSeasonElement& season, int32_t t, int32_t y);

    int32_t nBillingMonthOf(double date) const;
    int32_t nBillingYearOf(double date) const;

private:
    struct Engine;
    Engine& engine();
    const Engine& engine() const;
    void ResizeRateArrays();
    void AddReadingDay(double day);
    void nCalcCost(const CRateSeasonElement& season, int32_t t);
    void CalcSurcharges(const CRateSeasonElement& season, float f);
    void ApplyMinimumBill(const CRateSeasonElement& season, float f);
    void AccumulateMonthTotals(int32_t i);
    void ClearPeriodTotals();
    int32_t nDaysInBillingMonth(int32_t i) const;
    // nFindSeasonIndex, nBillingMonthOf and nBillingYearOf from a date's parts.
    int32_t seasonOfDay(int month, int day) const;
    int32_t billingMonthOf(int month, int day) const;
    int32_t billingYearOf(double date, int year) const;
    float monthValue(const std::vector<float>& values, int32_t n, const char* source, bool lowIsRateError) const;

    std::vector<CRateSeasonRef> seasons_;
    int16_t readingDay_ = 31;
    int32_t numMonths_ = 0;
    int32_t monthCount_ = 0;
    std::unique_ptr<Engine> engine_;
};
using CRateRef = std::shared_ptr<CRate>;
