/*
 * Holds a utility tariff as seasons, each with time-of-use periods and stepped prices, and turns
 * meter readings into monthly bills. The seasons and their periods have to be in place before
 * SetNumberOfMonths sizes the buffers; readings then go in through AddReading day by day,
 * CalculateRateCost runs once, and the monthly getters read the result. Engine carries the state
 * between these calls: energy and peaks per day and period, the first day of each billing month,
 * and scratch totals for the stretch of one season being billed. Sums are worked in double and
 * rounded to float at each step, so the order of additions is part of the result.
 */
#include "app/tariff/CRate.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/core/modDate.h"
#include "platform/oleaut/OleDate.h"

namespace {

// Stands in for the array bounds error that callers expect: the accessors below raise it for
// negative indexes, while many of them answer an index that is too high with a neutral value.
[[noreturn]] void SubscriptError() { throw RuntimeError(vberr::SubscriptRange); }

// Re-raises any failure of `fn` with the routine's name as its source.
template <class F>
void WithSource(const char* source, F&& fn) {
    // A RateError passes through untouched, so when routines nest, the source named is the
    // innermost one. Only a plain RuntimeError gets this routine's name.
    try {
        fn();
    } catch (const RateError&) {
        throw;
    } catch (const RuntimeError& e) {
        throw RateError(e.Number(), e.Description(), source);
    }
}

// Midnight of a date-time; a stamp a hair below midnight counts as midnight.
double DayOf(double t) {
    // Adding half a second before the floor absorbs rounding in the stamp: 45000.999999 is about
    // 0.09 seconds short of midnight and gives day 45001. HourOf rounds to the second too, so such
    // a reading lands in hour 0 of the same new day. Negative stamps store the time as a
    // magnitude, so floor would give the wrong day for them.
    if (t >= 0) return std::floor(t + 0.5 / 86400.0);
    return oledate::DatePart(t);
}

// Cuts a double result back to single precision. Dropping one of these calls changes the last
// digits of the bills.
float Sgl(double v) { return static_cast<float>(v); }

// The hour oledate::Hour reads (the stamp rounded to the nearest second), for
// a stamp from 1899-12-30 on without splitting it into calendar parts: the
// bill asks it of every reading.
int HourOf(double t) {
    // Written as a negated range so that a NaN also takes the general route.
    if (!(t >= 0 && t <= oledate::MaxDate)) return oledate::Hour(t);
    // The milliseconds into the day, rounded half up as llround rounds these
    // (the difference to the day is exact, and so is x - ms).
    const double x = (t - std::trunc(t)) * 86400000.0;
    // The cast truncates, and the next line rounds up by hand. For 0.041666, a little under 1 AM,
    // x is 3599942.4 and ms 3599942; adding 500 and dividing gives second 3600, so the hour is 1
    // and not 0.
    uint32_t ms = static_cast<uint32_t>(x);
    if (x - ms >= 0.5) ++ms;
    // Rounding up can reach a full day, which is hour 0.
    if (ms >= 86400000u) ms -= 86400000u;
    const uint32_t second = (ms + 500) / 1000;  // 86400 rolls over to the next day
    return static_cast<int>(second % 86400 / 3600);
}

// Whether a reading at t comes before the hour of the last reading day, as
// DateDiff("h", last, t) < 0 says. Stamps from 1899-12-30 on order as their
// numbers do; only older ones need the calendar.
bool BeforeHourOf(double last, double t) {
    // The cheap comparison settles readings that arrive in order; the calendar difference is
    // worked out only when the stamp is older than the last day or lies before 1899-12-30.
    if (t >= 0 && (last < 0 || t >= last)) return false;
    return oledate::DateDiff("h", last, t) < 0;
}

}  // namespace

// ---------------------------------------------------------------- blocks

float CRateBlockElement::fGetLimit(float fPeakDemand) const {
    // A multiplier of 0 means a fixed step. Otherwise the step grows with demand: limit 100,
    // multiplier 1 and a peak of 50 give a step of 5000.
    if (f_ExpansionMultiplier == 0) return f_Limit;
    return Sgl(static_cast<double>(f_Limit) * f_ExpansionMultiplier * fPeakDemand);
}

// The price comes before the multiplier here, while nAddEnergyBlockRate takes the multiplier
// first. All three are floats, so swapped arguments compile without complaint.
int32_t CRateBlockElement::nDefineBlock(float fNewLimit, float fNewPrice, float fNewMultiplier) {
    f_Limit = fNewLimit;
    f_PricePerUnit = fNewPrice;
    f_ExpansionMultiplier = fNewMultiplier;
    return 0;
}

// ---------------------------------------------------------------- periods

CRateTOUElement::CRateTOUElement() {
    // A period starts with one zero-priced step of each kind, because nCalcCost needs a last block
    // to bill the remainder at and raises an error without one.
    nAddDemandBlockRate(0, 0);
    nAddEnergyBlockRate(0, 0, 0);
}

int16_t CRateTOUElement::b_ActiveWeekday(int32_t nIndex) const {
    if (nIndex < 0) SubscriptError();
    // The table has entries 0 to 24, though billing asks only for hours 0 to 23. Above 24 the
    // getter answers 0 and the setter does nothing; a negative hour raises an error in both.
    return nIndex > 24 ? 0 : weekday_[static_cast<size_t>(nIndex)];
}

void CRateTOUElement::b_ActiveWeekday(int32_t nIndex, int16_t value) {
    if (nIndex < 0) SubscriptError();
    if (nIndex <= 24) weekday_[static_cast<size_t>(nIndex)] = value;
}

int16_t CRateTOUElement::b_ActiveWeekend(int32_t nIndex) const {
    if (nIndex < 0) SubscriptError();
    return nIndex > 24 ? 0 : weekend_[static_cast<size_t>(nIndex)];
}

void CRateTOUElement::b_ActiveWeekend(int32_t nIndex, int16_t value) {
    if (nIndex < 0) SubscriptError();
    if (nIndex <= 24) weekend_[static_cast<size_t>(nIndex)] = value;
}

CRateBlockRef CRateTOUElement::o_EnergyBlockRate(int32_t nIndex) const {
    // A negative index raises an error here, whereas o_DemandBlockRate answers it with null. Both
    // give null past the end.
    if (nIndex < 0) SubscriptError();
    return nIndex < static_cast<int32_t>(energy_.size()) ? energy_[static_cast<size_t>(nIndex)] : nullptr;
}

CRateBlockRef CRateTOUElement::o_DemandBlockRate(int32_t nIndex) const {
    if (nIndex < 0 || nIndex >= static_cast<int32_t>(demand_.size())) return nullptr;
    return demand_[static_cast<size_t>(nIndex)];
}

int32_t CRateTOUElement::nAddEnergyBlockRate(float fNewLimit, float fNewExpandMultiplier, float fNewPricePerUnit) {
    auto b = std::make_shared<CRateBlockElement>();
    b->nDefineBlock(fNewLimit, fNewPricePerUnit, fNewExpandMultiplier);
    // The id is the position the block is about to take, so ids run 0, 1, 2 as long as blocks are
    // added and removed at the end. nCalcCost walks the steps by these ids.
    b->n_BlockID = static_cast<int32_t>(energy_.size());
    energy_.push_back(std::move(b));
    return 0;
}

int32_t CRateTOUElement::nAddDemandBlockRate(float fNewLimit, float fNewPricePerUnit) {
    auto b = std::make_shared<CRateBlockElement>();
    // The multiplier 1 goes with the 1.0 that nCalcCost passes as peak demand: limit * 1 * 1
    // leaves a demand step at its plain limit.
    b->nDefineBlock(fNewLimit, fNewPricePerUnit, 1);
    b->n_BlockID = static_cast<int32_t>(demand_.size());
    demand_.push_back(std::move(b));
    return 0;
}

int32_t CRateTOUElement::nDeleteLastBlock(bool bDemandBlock) {
    auto& list = bDemandBlock ? demand_ : energy_;
    if (!list.empty()) list.pop_back();
    return 0;
}

// Gives -1 for an empty list.
int32_t CRateTOUElement::nGetLastBlockIndex(bool bDemandBlock) const {
    return static_cast<int32_t>((bDemandBlock ? demand_ : energy_).size()) - 1;
}

int32_t CRateTOUElement::nGetBlockIndex(bool bDemandBlock, int32_t nSearchBlockID) const {
    const auto& list = bDemandBlock ? demand_ : energy_;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i]->n_BlockID == nSearchBlockID) return static_cast<int32_t>(i);
    return -1;
}

bool CRateTOUElement::bContainsTime(double oCheckDate) const {
    // Weekday numbers 1 and 7 are the weekend. Nothing here knows holidays, so one that falls on a
    // Wednesday follows the weekday hours.
    const int wd = oledate::Weekday(oCheckDate);
    return bContainsHour(wd == 1 || wd == 7, oledate::Hour(oCheckDate));
}

int32_t CRateTOUElement::nAddToEnergy(float fEnergyIncrement) {
    f_TotalEnergy = Sgl(static_cast<double>(f_TotalEnergy) + fEnergyIncrement);
    return 0;
}

int32_t CRateTOUElement::nAdjustPeakDemand(float fCheckDemand) {
    if (fCheckDemand > f_PeakDemand) f_PeakDemand = fCheckDemand;
    return 0;
}

// Brings both lists to the source's length first and then copies the blocks' contents. Assigning
// the shared pointers instead would leave two tariffs editing the same blocks. The block ids are
// copied along with the prices.
int32_t CRateTOUElement::nCopyBlockRatesFrom(const CRateTOUElement& src) {
    while (demand_.size() < src.demand_.size()) nAddDemandBlockRate(0, 0);
    while (demand_.size() > src.demand_.size()) nDeleteLastBlock(true);
    for (size_t i = 0; i < demand_.size(); ++i) *demand_[i] = *src.demand_[i];
    while (energy_.size() < src.energy_.size()) nAddEnergyBlockRate(0, 0, 0);
    while (energy_.size() > src.energy_.size()) nDeleteLastBlock(false);
    for (size_t i = 0; i < energy_.size(); ++i) *energy_[i] = *src.energy_[i];
    return 0;
}

// ---------------------------------------------------------------- seasons

CRateSeasonElement::CRateSeasonElement(double startDate, double endDate)
    : o_StartDate(startDate), o_EndDate(endDate) {
    // A new season gets one period that is active in all 24 hours of both tables, so its readings
    // have a place before other periods are defined; -1 is the value for true.
    nAddTou();
    for (int h = 0; h < 24; ++h) {
        tou_[0]->b_ActiveWeekday(h, -1);
        tou_[0]->b_ActiveWeekend(h, -1);
    }
}

float CRateSeasonElement::f_AdjustPercent(int32_t i) const {
    if (i < 0) SubscriptError();
    // There are two surcharges, 0 and 1. Reading a higher index gives 0, which bills as no
    // surcharge, and writing one is ignored. f_TaxRate works the same way.
    return i > 1 ? 0 : adjustPercent_[static_cast<size_t>(i)];
}

void CRateSeasonElement::f_AdjustPercent(int32_t i, float value) {
    if (i < 0) SubscriptError();
    if (i <= 1) adjustPercent_[static_cast<size_t>(i)] = value;
}

float CRateSeasonElement::f_TaxRate(int32_t i) const {
    if (i < 0) SubscriptError();
    return i > 1 ? 0 : taxRate_[static_cast<size_t>(i)];
}

void CRateSeasonElement::f_TaxRate(int32_t i, float value) {
    if (i < 0) SubscriptError();
    if (i <= 1) taxRate_[static_cast<size_t>(i)] = value;
}

// The index picks what is charged on and the bits of the mask pick which surcharge applies: bit 0
// the first, bit 1 the second. CalcSurcharges shows the components: 0 customer charge, 1 energy, 2
// demand, 3 the per-kWh charge, 4 the first surcharge.
int32_t CRateSeasonElement::n_ApplySurchargeTo(int32_t c) const {
    if (c < 0) SubscriptError();
    return c > nSurchargeComponentCount ? -1 : surchargeMask_[static_cast<size_t>(c)];
}

int32_t CRateSeasonElement::n_ApplySurchargeTo(int32_t c, int32_t value) {
    if (c < 0) SubscriptError();
    if (c > nSurchargeComponentCount) return -1;
    surchargeMask_[static_cast<size_t>(c)] = value;
    return 0;
}

// Uses the layout of the surcharge masks with two more components: 5 is the surcharges so far and
// 6 the tax of the first round.
int32_t CRateSeasonElement::n_ApplyTaxTo(int32_t c) const {
    if (c < 0) SubscriptError();
    return c > nTaxComponentCount ? -1 : taxMask_[static_cast<size_t>(c)];
}

int32_t CRateSeasonElement::n_ApplyTaxTo(int32_t c, int32_t value) {
    if (c < 0) SubscriptError();
    if (c > nTaxComponentCount) return -1;
    taxMask_[static_cast<size_t>(c)] = value;
    return 0;
}

namespace {
// Gives 0 or 1, so CalcSurcharges can multiply an amount by it. Mask 2 answers 1 for bit 1 and 0
// for bit 0. The callers keep nBit within 0 to 15.
int32_t MaskBit(int32_t mask, int32_t nBit) { return (mask >> nBit) & 1; }
void SetMaskBit(int32_t& mask, int32_t nBit, int32_t nValue) {
    // A positive value sets the bit and 0 clears it; a negative value, -1 included, leaves the
    // mask as it was.
    if (nValue > 0) mask |= (1 << nBit);
    else if (nValue == 0) mask &= ~(1 << nBit);
}
}  // namespace

int32_t CRateSeasonElement::bApplySurcharge(int32_t nBit, int32_t nComponent) const {
    if (nBit < 0 || nComponent < 0) SubscriptError();
    if (nComponent > nSurchargeComponentCount || nBit > 15) return 0;
    return MaskBit(surchargeMask_[static_cast<size_t>(nComponent)], nBit);
}

void CRateSeasonElement::bApplySurcharge(int32_t nBit, int32_t nComponent, int32_t nValue) {
    if (nBit < 0 || nComponent < 0) SubscriptError();
    if (nComponent > nSurchargeComponentCount || nBit > 15) return;
    SetMaskBit(surchargeMask_[static_cast<size_t>(nComponent)], nBit, nValue);
}

int32_t CRateSeasonElement::bApplyTax(int32_t nBit, int32_t nComponent) const {
    if (nBit < 0 || nComponent < 0) SubscriptError();
    if (nComponent > nTaxComponentCount || nBit > 15) return 0;
    return MaskBit(taxMask_[static_cast<size_t>(nComponent)], nBit);
}

void CRateSeasonElement::bApplyTax(int32_t nBit, int32_t nComponent, int32_t nValue) {
    if (nBit < 0 || nComponent < 0) SubscriptError();
    if (nComponent > nTaxComponentCount || nBit > 15) return;
    SetMaskBit(taxMask_[static_cast<size_t>(nComponent)], nBit, nValue);
}

bool CRateSeasonElement::bAdjustInPercent(int32_t nBit) const {
    if (nBit < 0) SubscriptError();
    return nBit <= 15 && MaskBit(adjustInPercent_, nBit) != 0;
}

void CRateSeasonElement::bAdjustInPercent(int32_t nBit, int32_t nValue) {
    if (nBit < 0) SubscriptError();
    if (nBit > 15) return;
    // Here a value of -1 does set the bit, unlike in SetMaskBit.
    if (nValue != 0) adjustInPercent_ |= (1 << nBit);
    else adjustInPercent_ &= ~(1 << nBit);
}

// Months count from 0 here, so January is 0 and December 11.
int16_t CRateSeasonElement::b_RatchetMonth(int32_t m) const {
    if (m < 0) SubscriptError();
    return m > 11 ? 0 : ratchetMonth_[static_cast<size_t>(m)];
}

void CRateSeasonElement::b_RatchetMonth(int32_t m, int16_t value) {
    if (m < 0) SubscriptError();
    if (m <= 11) ratchetMonth_[static_cast<size_t>(m)] = value;
}

bool CRateSeasonElement::bIsRatcheted() const {
    // Both parts are needed: a percentage above 0 and at least one month marked as setting the
    // ratchet.
    if (!(f_RatchetPercentOfPeakKW > 0)) return false;
    return std::any_of(ratchetMonth_.begin(), ratchetMonth_.end(), [](int16_t v) { return v != 0; });
}

float CRateSeasonElement::f_RatchetDemand(int32_t y) const {
    // Years count from 1. The -1 for an unknown year lies below any real demand, so the larger-of
    // in nCalcBillingDemand then falls back on the measured peak.
    if (y < 1 || y > static_cast<int32_t>(ratchetDemand_.size())) return -1;
    return ratchetDemand_[static_cast<size_t>(y - 1)];
}

void CRateSeasonElement::f_RatchetDemand(int32_t y, float value) {
    if (y < 1 || y > static_cast<int32_t>(ratchetDemand_.size())) SubscriptError();
    ratchetDemand_[static_cast<size_t>(y - 1)] = value;
}

// Sets every year back to 0 rather than keeping old values, so the ratchets have to be filled
// again after it.
void CRateSeasonElement::ResizeRatchetDemand(int32_t n) { ratchetDemand_.assign(static_cast<size_t>(std::max(n, 0)), 0.0f); }

// Keeps the highest ratchet of billing year y. With 80 percent, a month peaking at 200 gives 160,
// and a later month peaking at 150 gives 120 and changes nothing. Months not marked in
// b_RatchetMonth are passed over.
void CRateSeasonElement::SetRatchetDemand(float fPeak, int32_t nBillingMonth, int32_t y) {
    if (b_RatchetMonth(nBillingMonth - 1) == 0) return;
    const float v = Sgl(static_cast<double>(f_RatchetPercentOfPeakKW) * fPeak / 100.0);
    if (v > f_RatchetDemand(y)) f_RatchetDemand(y, v);
}

CRateTOURef CRateSeasonElement::o_TouRate(int32_t i) const {
    if (i < 0) SubscriptError();
    return i < static_cast<int32_t>(tou_.size()) ? tou_[static_cast<size_t>(i)] : nullptr;
}

int32_t CRateSeasonElement::nAddTou() {
    auto t = std::make_shared<CRateTOUElement>();
    t->n_TouID = static_cast<int32_t>(tou_.size());
    tou_.push_back(std::move(t));
    return 0;
}

int32_t CRateSeasonElement::nDeleteLastTou() {
    if (!tou_.empty()) tou_.pop_back();
    return 0;
}

int32_t CRateSeasonElement::nFindTouIndex(int32_t nTouID) const {
    for (size_t i = 0; i < tou_.size(); ++i)
        if (tou_[i]->n_TouID == nTouID) return static_cast<int32_t>(i);
    return -1;
}

// Copies the periods only: their ids, totals, blocks and 24 hours. Dates, charges, masks and
// ratchet settings are copied by nCopyRateFrom.
int32_t CRateSeasonElement::nCopySeasonFrom(const CRateSeasonElement& src) {
    while (tou_.size() < src.tou_.size()) nAddTou();
    while (tou_.size() > src.tou_.size()) nDeleteLastTou();
    int32_t status = 0;
    for (size_t j = 0; j < tou_.size(); ++j) {
        CRateTOUElement& to = *tou_[j];
        const CRateTOUElement& from = *src.tou_[j];
        to.f_PeakDemand = from.f_PeakDemand;
        to.f_TotalEnergy = from.f_TotalEnergy;
        to.n_TouID = from.n_TouID;
        status = to.nCopyBlockRatesFrom(from);
        for (int h = 0; h < 24; ++h) {
            to.b_ActiveWeekday(h, from.b_ActiveWeekday(h));
            to.b_ActiveWeekend(h, from.b_ActiveWeekend(h));
        }
    }
    return status;
}

// ---------------------------------------------------------------- tariff

namespace {
// A season's bounds as the season lookup reads them, with the dates they came from.
struct SeasonSpan {
    // Kept exactly as read from the season, so seasonOfDay can notice an edited date by plain
    // comparison.
    double start, end;  // the season's dates
    double s, e;        // their days
    // For example 1 November to 30 April, where the start month 11 is greater than the end month
    // 4.
    bool wraps;         // the season runs over the turn of the year
};
}  // namespace

struct CRate::Engine {
    std::vector<SeasonSpan> spans;
    int spansYear = 0;
    // A day's remembered season counts only while the number stored with it equals this one.
    uint32_t spansBuilt = 0;  // counts the spans' rebuilds
    // reading history
    std::vector<double> readTime;
    std::vector<float> readUsage, readPeak;
    // A placeholder older than the readings to come, so that the first reading opens both a new
    // day and a new billing month.
    double lastReadingDay = oledate::DateSerial(1880, 1, 1);
    int32_t lastBillMonth = 0, lastBillYear = 0;
    // the day being filled: its season, weekend flag and billing month
    double cacheDay = -1;
    int32_t cacheSeason = -1;
    bool cacheWeekend = false;
    int32_t cacheBillMonth = 0, cacheBillYear = 0;
    std::array<int32_t, 24> cachePeriod{};  // the day's period of each hour

    int32_t P = 0;  // largest last period index
    int32_t dayCount = 0;
    // Entry 0 is a filler; the first day with readings is 1. A day without readings gets no entry,
    // so positions are not calendar distances.
    std::vector<double> dayDate;     // 0 .. dayCount
    // Each day's season as its readings found it, and the spans it came from.
    std::vector<int32_t> daySeason;
    std::vector<uint32_t> daySeasonSpans;
    std::vector<float> dayEnergy;    // (day, period) at day * (P + 1) + period
    std::vector<float> dayPeak;
    // The month's number and year, and the position in dayDate where it begins.
    std::vector<int32_t> billMonth, billYear, firstDay;  // 1 .. months
    std::vector<float> pEnergy, pPeak, pBilling, pEnergyCost, pDemandCost, pAdjustCost;  // 0 .. P
    float customer = 0, surchargeTotal = 0, taxTotal = 0;
    std::vector<float> energyUse, peakDemand, energyDollars, demandDollars, customerDollars, surchargeDollars,
        adjustmentDollars, taxDollars;  // 1 .. months
    // Nothing in this code sets it back, so one CRate object works out one bill.
    bool calculated = false;
};

CRate::CRate() : engine_(std::make_unique<Engine>()) {
    // A new tariff has one season covering the whole reference year, so every date finds a season
    // from the start.
    nAddSeason(oledate::DateSerial(nReferenceYear, 1, 1), oledate::DateSerial(nReferenceYear, 12, 31));
    engine_->lastBillMonth = nBillingMonthOf(engine_->lastReadingDay);
    engine_->lastBillYear = nBillingYearOf(engine_->lastReadingDay);
}

// Defined here because Engine is a complete type only in this source file, and destroying the
// owning pointer needs that.
CRate::~CRate() = default;

CRate::Engine& CRate::engine() { return *engine_; }
const CRate::Engine& CRate::engine() const { return *engine_; }

// Months count from 0, and February has 28 days in every year.
int32_t CRate::nDaysInMonth(int32_t i) {
    static const int32_t days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (i < 0) SubscriptError();
    return i > 11 ? 0 : days[i];
}

std::string CRate::sMonthName(int32_t i) {
    static const char* const names[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
    if (i < 0) SubscriptError();
    return i > 11 ? std::string() : names[i];
}

CRateSeasonRef CRate::o_SeasonRate(int32_t nIndex) const {
    if (nIndex < 0) SubscriptError();
    return nIndex < static_cast<int32_t>(seasons_.size()) ? seasons_[static_cast<size_t>(nIndex)] : nullptr;
}

// The season's id is its position at this moment; nCopyRateFrom replaces it with the source's id.
int32_t CRate::nAddSeason(double StartDate, double EndDate) {
    auto s = std::make_shared<CRateSeasonElement>(StartDate, EndDate);
    s->n_SeasonID = static_cast<int32_t>(seasons_.size());
    seasons_.push_back(std::move(s));
    return 0;
}

int32_t CRate::nDeleteLastSeason() {
    if (!seasons_.empty()) seasons_.pop_back();
    return 0;
}

int32_t CRate::nFindSeasonByID(int32_t nSeasonID) const {
    for (size_t i = 0; i < seasons_.size(); ++i)
        if (seasons_[i]->n_SeasonID == nSeasonID) return static_cast<int32_t>(i);
    return -1;
}

// Only month and day are used, so the same seasons serve readings of any year.
int32_t CRate::nFindSeasonIndex(double oDate) const {
    if (seasons_.empty()) SubscriptError();
    const oledate::Parts p = oledate::Split(oDate);
    return seasonOfDay(p.month, p.day);
}

// Returns the first season that holds the day, so the lower index wins where seasons overlap, and
// -1 when none does. There has to be at least one season; both callers check that first.
int32_t CRate::seasonOfDay(int month, int day) const {
    // The bill asks this of every day: the seasons' bounds are worked out once
    // and kept while the seasons' dates stay what they were.
    Engine& g = *engine_;
    bool fresh = g.spans.size() == seasons_.size();
    // Seasons can be edited directly through their pointers without the tariff being told, so the
    // dates are compared on every call.
    for (size_t i = 0; fresh && i < seasons_.size(); ++i)
        fresh = g.spans[i].start == seasons_[i]->o_StartDate && g.spans[i].end == seasons_[i]->o_EndDate;
    if (!fresh) {
        // Counted before the attempt, so days remembered under the old spans are looked up again
        // even if the rebuild fails.
        ++g.spansBuilt;
        g.spans.clear();
        try {
            // Built in a local list: if a date raises an error halfway, g.spans stays empty and
            // the slower lookup below takes over.
            std::vector<SeasonSpan> spans;
            for (const CRateSeasonRef& season : seasons_) {
                const double s = DayOf(season->o_StartDate), e = DayOf(season->o_EndDate);
                spans.push_back({season->o_StartDate, season->o_EndDate, s, e, oledate::Month(s) > oledate::Month(e)});
            }
            g.spansYear = oledate::Year(seasons_[0]->o_StartDate);
            g.spans = std::move(spans);
        } catch (const RuntimeError&) {
            // A date out of range: the lookup below raises the error where it meets it.
        }
    }
    if (g.spans.empty()) {
        // DateSerial rolls 29 February of a common year over to 1 March.
        const double probe = oledate::DateSerial(oledate::Year(seasons_[0]->o_StartDate), month, day);
        for (size_t i = 0; i < seasons_.size(); ++i) {
            const double s = DayOf(seasons_[i]->o_StartDate), e = DayOf(seasons_[i]->o_EndDate);
            const bool wraps = oledate::Month(s) > oledate::Month(e);
            const bool in = wraps ? (probe >= s || probe <= e) : (probe >= s && probe <= e);
            if (in) return static_cast<int32_t>(i);
        }
        return -1;
    }
    // The day is moved into the year of the first season's start date, so the bounds of all
    // seasons have to lie in that year. A reading of 29 February therefore counts as 1 March when
    // that year is a common one.
    const double probe = oledate::DateSerial(g.spansYear, month, day);
    for (size_t i = 0; i < g.spans.size(); ++i) {
        const SeasonSpan& span = g.spans[i];
        // A wrapping season holds the two ends of the year: from 1 November to 30 April, 15
        // January passes the second test and 15 December the first.
        const bool in = span.wraps ? (probe >= span.s || probe <= span.e) : (probe >= span.s && probe <= span.e);
        if (in) return static_cast<int32_t>(i);
    }
    return -1;
}

bool CRate::bHasSecondCharges(int32_t nIndex) const {
    const CRateSeasonRef s = o_SeasonRate(nIndex);
    if (!s) SubscriptError();
    return s->f_AdjustPercent(1) != 0 || s->f_TaxRate(1) != 0;
}

bool CRate::RateIsRatcheted() const {
    return std::any_of(seasons_.begin(), seasons_.end(), [](const CRateSeasonRef& s) { return s->bIsRatcheted(); });
}

// Makes an independent copy of the tariff. The readings, the reading day and the billing results
// are not taken over. src has to be a different object, since this one's seasons are cleared
// before src's are read.
int32_t CRate::nCopyRateFrom(const CRate& src) {
    int32_t status = 0;
    WithSource("CRate: nCopyRateFrom ", [&] {
        s_ReferenceName = src.s_ReferenceName;
        s_UtilityName = src.s_UtilityName;
        s_CityState = src.s_CityState;
        s_RateClass = src.s_RateClass;
        s_RateType = src.s_RateType;
        s_RateName = src.s_RateName;
        b_ElectricRate = src.b_ElectricRate;
        s_EffectiveDate = src.s_EffectiveDate;
        s_Comments = src.s_Comments;
        seasons_.clear();
        for (const CRateSeasonRef& from : src.seasons_) {
            // The dates given here are placeholders; the source's id and dates overwrite them just
            // below.
            nAddSeason(oledate::DateSerial(nReferenceYear, 1, 1), oledate::DateSerial(nReferenceYear, 12, 31));
            CRateSeasonElement& to = *seasons_.back();
            to.n_SeasonID = from->n_SeasonID;
            to.o_StartDate = from->o_StartDate;
            to.o_EndDate = from->o_EndDate;
            to.f_CustomerCharge = from->f_CustomerCharge;
            to.f_MinimumBill = from->f_MinimumBill;
            to.f_TaxRate(0, from->f_TaxRate(0));
            to.f_TaxRate(1, from->f_TaxRate(1));
            to.f_SurchargeDollarsPerKWh = from->f_SurchargeDollarsPerKWh;
            to.f_AdjustPercent(0, from->f_AdjustPercent(0));
            to.f_AdjustPercent(1, from->f_AdjustPercent(1));
            for (int m = 0; m < 12; ++m) to.b_RatchetMonth(m, from->b_RatchetMonth(m));
            to.f_RatchetPercentOfPeakKW = from->f_RatchetPercentOfPeakKW;
            status = to.nCopySeasonFrom(*from);
            for (int c = 0; c <= CRateSeasonElement::nSurchargeComponentCount; ++c)
                to.n_ApplySurchargeTo(c, from->n_ApplySurchargeTo(c));
            for (int c = 0; c <= CRateSeasonElement::nTaxComponentCount; ++c) to.n_ApplyTaxTo(c, from->n_ApplyTaxTo(c));
            to.n_AdjustInPercent(from->n_AdjustInPercent());
        }
    });
    return status;
}

// ---------------------------------------------------------------- engine

int32_t CRate::nBillingMonthOf(double date) const {
    const oledate::Parts p = oledate::Split(date);
    return billingMonthOf(p.month, p.day);
}

// A billing month ends on the reading day. With reading day 15, 15 March belongs to March, 16
// March to April and 16 December to January.
int32_t CRate::billingMonthOf(int month, int day) const {
    if (day <= readingDay_) return month;
    return month == 12 ? 1 : month + 1;
}

int32_t CRate::nBillingYearOf(double date) const { return billingYearOf(date, oledate::Year(date)); }

// The counterpart of the step from December to January above: with reading day 15, 16 December
// 2011 is billed in 2012.
int32_t CRate::billingYearOf(double date, int year) const {
    return DayOf(date) > oledate::DateSerial(year, 12, readingDay_) ? year + 1 : year;
}

// Drops the day and month totals gathered so far, so it has to run before the first reading. Any
// failure comes out with the same description and source, keeping only its own number.
void CRate::SetNumberOfMonths(int16_t NumberOfMonths) {
    try {
        if (NumberOfMonths < 1) throw RuntimeError(vberr::SubscriptRange);
        numMonths_ = NumberOfMonths;
        ResizeRateArrays();
    } catch (const RuntimeError& e) {
        throw RateError(e.Number(), "Error resizing variables", "CRate:SetNumberOfMonths");
    }
}

void CRate::ResizeRateArrays() {
    Engine& g = engine();
    g.P = 0;
    // The rows of the day tables are as wide as the season with the most periods. A period added
    // to a season after this has no column if it goes beyond P, and AddReading raises an error for
    // it.
    for (const CRateSeasonRef& s : seasons_) g.P = std::max(g.P, s->nGetLastTouIndex());
    const size_t periods = static_cast<size_t>(g.P) + 1;
    for (auto* v : {&g.pEnergy, &g.pPeak, &g.pBilling, &g.pEnergyCost, &g.pDemandCost, &g.pAdjustCost})
        v->assign(periods, 0.0f);
    // One row for the filler day 0, so that day d starts at d * (P + 1) without an offset.
    g.dayEnergy.assign(periods, 0.0f);
    g.dayPeak.assign(periods, 0.0f);
    g.dayDate.assign(1, 0.0);
    g.daySeason.assign(1, -1);
    g.daySeasonSpans.assign(1, 0);
    g.dayCount = 0;
    const size_t months = static_cast<size_t>(numMonths_) + 1;
    for (auto* v : {&g.energyUse, &g.peakDemand, &g.energyDollars, &g.demandDollars, &g.customerDollars,
                    &g.surchargeDollars, &g.adjustmentDollars, &g.taxDollars})
        v->assign(months, 0.0f);
    for (auto* v : {&g.billMonth, &g.billYear, &g.firstDay}) v->assign(months, 0);
    // Room for the months' hours and days, so feeding them does not move them.
    const size_t hours = months * 31 * 24, days = months * 31 + 1;
    g.readTime.reserve(hours);
    g.readUsage.reserve(hours);
    g.readPeak.reserve(hours);
    g.dayDate.reserve(days);
    g.daySeason.reserve(days);
    g.daySeasonSpans.reserve(days);
    g.dayEnergy.reserve(days * periods);
    g.dayPeak.reserve(days * periods);
}

void CRate::AddReadingDay(double day) {
    Engine& g = engine();
    ++g.dayCount;
    const size_t periods = static_cast<size_t>(g.P) + 1;
    g.dayEnergy.resize(g.dayEnergy.size() + periods, 0.0f);
    g.dayPeak.resize(g.dayPeak.size() + periods, 0.0f);
    g.dayDate.push_back(day);
    g.daySeason.push_back(-1);
    // One less than the current count matches no later state, so the season counts as unknown
    // until AddReading fills it in. At count 0 the unsigned value wraps to 4294967295, which does
    // not match either.
    g.daySeasonSpans.push_back(g.spansBuilt - 1);  // none yet
}

void CRate::AddReading(double oTimeDate, float fUsage, float fPeak) {
    Engine& g = engine();
    // The last reading day is kept as midnight, so readings within one day may come in any order,
    // while one from an earlier day is refused.
    if (BeforeHourOf(g.lastReadingDay, oTimeDate))
        throw RateError(rateerr::AddReadingOrder, RuntimeError::StandardDescription(rateerr::AddReadingOrder),
                        "CRAte:AddReading");
    // The history is written before the checks further down, so a reading that fails there, for
    // lack of a season for instance, stays in it.
    g.readTime.push_back(oTimeDate);
    g.readUsage.push_back(fUsage);
    g.readPeak.push_back(fPeak);

    const double day = DayOf(oTimeDate);
    if (day != g.lastReadingDay) AddReadingDay(day);
    // Season, weekend flag and period table are worked out once a day. A change to a season's
    // hours between two readings of the same day is therefore not seen before the next day.
    if (day != g.cacheDay) {
        g.cacheDay = day;
        // The day's season, billing month and year from one split of its date.
        if (seasons_.empty()) SubscriptError();
        const oledate::Parts p = oledate::Split(day);
        g.cacheSeason = seasonOfDay(p.month, p.day);
        if (g.dayDate[static_cast<size_t>(g.dayCount)] == day) {
            g.daySeason[static_cast<size_t>(g.dayCount)] = g.cacheSeason;
            // Taken after seasonOfDay, which may have rebuilt the spans and raised the count.
            g.daySeasonSpans[static_cast<size_t>(g.dayCount)] = g.spansBuilt;
        }
        const int wd = oledate::Weekday(day);
        g.cacheWeekend = wd == 1 || wd == 7;
        g.cacheBillMonth = billingMonthOf(p.month, p.day);
        g.cacheBillYear = billingYearOf(day, p.year);
        if (g.cacheSeason >= 0) {
            // The first period that holds the hour; period 0 when none does.
            const CRateSeasonElement& season = *seasons_[static_cast<size_t>(g.cacheSeason)];
            g.cachePeriod.fill(0);
            // Runs from the last period down, so the lowest one writes last and wins. If periods 1
            // and 2 both hold hour 14, it is first given 2 and then 1.
            for (int32_t t = season.nGetLastTouIndex(); t >= 0; --t) {
                const CRateTOURef tou = season.o_TouRate(t);
                for (int hour = 0; hour < 24; ++hour)
                    if (tou->bContainsHour(g.cacheWeekend, hour)) g.cachePeriod[static_cast<size_t>(hour)] = t;
            }
        }
    }
    // Checked outside the block above, so each further reading of such a day fails as well and not
    // just the first.
    if (g.cacheSeason < 0) SubscriptError();  // a reading in no season
    const int32_t period = g.cachePeriod[static_cast<size_t>(HourOf(oTimeDate))];
    if (period > g.P) SubscriptError();
    // With P = 2 a row has 3 columns, so day 3, period 1 is slot 3 * 3 + 1 = 10.
    const size_t slot = static_cast<size_t>(g.dayCount) * (static_cast<size_t>(g.P) + 1) + static_cast<size_t>(period);
    g.dayEnergy[slot] = Sgl(static_cast<double>(g.dayEnergy[slot]) + fUsage);
    if (fPeak > g.dayPeak[slot]) g.dayPeak[slot] = fPeak;

    // A month opens when its number or year differs from that of the previous reading. If readings
    // jump from March to June, June takes the next entry and the months between get none.
    if (g.cacheBillMonth != g.lastBillMonth || g.cacheBillYear != g.lastBillYear) {
        // Readings that reach into more months than SetNumberOfMonths allowed raise an error here,
        // before anything is written past the arrays.
        if (monthCount_ >= numMonths_) SubscriptError();
        ++monthCount_;
        g.billMonth[static_cast<size_t>(monthCount_)] = g.cacheBillMonth;
        g.billYear[static_cast<size_t>(monthCount_)] = g.cacheBillYear;
        g.firstDay[static_cast<size_t>(monthCount_)] = g.dayCount;
    }
    if (monthCount_ < 1) SubscriptError();
    const size_t m = static_cast<size_t>(monthCount_);
    g.energyUse[m] = Sgl(static_cast<double>(g.energyUse[m]) + fUsage);
    if (fPeak > g.peakDemand[m]) g.peakDemand[m] = fPeak;

    // Moved on only after every check has passed.
    g.lastReadingDay = day;
    g.lastBillMonth = g.cacheBillMonth;
    g.lastBillYear = g.cacheBillYear;
}

// Counts from the month's first day with readings to the same date a month later: from 16 January
// to 16 February is 31. CalculateRateCost divides by this to prorate.
int32_t CRate::nDaysInBillingMonth(int32_t i) const {
    const Engine& g = engine();
    const double d0 = g.dayDate[static_cast<size_t>(g.firstDay[static_cast<size_t>(i)])];
    return static_cast<int32_t>(std::lround(modDate::DateAddEx("m", 1, d0) - d0));
}

void CRate::CalculateRateCost() {
    Engine& g = engine();
    // The month's dollars are added up and not assigned, so a second run would double them.
    if (g.calculated)
        throw RateError(vberr::InvalidCall, "The bill of these readings has been worked out already.",
                        "CRate:CalculateRateCost");
    // Set before the work begins, so a run that fails partway cannot be repeated on half-filled
    // totals.
    g.calculated = true;

    // Billing-year index of every month.
    std::vector<int32_t> yIndex(static_cast<size_t>(numMonths_) + 1, 0);
    int32_t Y = 0;
    for (int32_t i = 1; i <= numMonths_; ++i) {
        // Months billed in November 2011, December 2011 and January 2012 get the indexes 1, 1 and
        // 2.
        if (i == 1 || g.billYear[static_cast<size_t>(i)] != g.billYear[static_cast<size_t>(i - 1)]) ++Y;
        yIndex[static_cast<size_t>(i)] = Y;
    }
    for (const CRateSeasonRef& s : seasons_) s->ResizeRatchetDemand(Y);
    // The ratchets of all months are set before any month is billed, so a high peak late in a
    // billing year also raises the billed demand of its earlier months. Each season takes the
    // peaks of every month, whichever season that month lies in.
    for (int32_t i = 1; i <= numMonths_; ++i)
        for (const CRateSeasonRef& s : seasons_)
            s->SetRatchetDemand(g.peakDemand[static_cast<size_t>(i)], g.billMonth[static_cast<size_t>(i)],
                                yIndex[static_cast<size_t>(i)]);

    const size_t periods = static_cast<size_t>(g.P) + 1;
    for (int32_t i = 1; i <= numMonths_; ++i) {
        const int32_t d0 = g.firstDay[static_cast<size_t>(i)];
        if (d0 < 1 || d0 > g.dayCount) SubscriptError();  // a month without readings
        const int32_t D = nDaysInBillingMonth(i);
        // The month stops the day before the next month's first day, so no
        // day is billed twice when readings start late or days are missing.
        int32_t dEnd = std::min(d0 + D - 1, g.dayCount);
        // With reading day 15 and readings from 20 January, D is 31 and the month would run to row
        // 31. The next month opens on 16 February, row 28, so this one stops at row 27.
        if (i < std::min(monthCount_, numMonths_)) dEnd = std::min(dEnd, g.firstDay[static_cast<size_t>(i + 1)] - 1);
        const int32_t y = yIndex[static_cast<size_t>(i)];

        int32_t current = nFindSeasonIndex(g.dayDate[static_cast<size_t>(d0)]);
        if (current < 0) SubscriptError();
        int32_t h = 0;
        // Bills one stretch of a season, with f as its share of the month. The order matters:
        // costs need the billing demand, surcharges need the scaled demand cost, and the minimum
        // needs the surcharges and taxes. Clearing comes last so the next stretch starts from
        // zero.
        auto close = [&](int32_t seasonIndex, float f) {
            const CRateSeasonElement& season = *seasons_[static_cast<size_t>(seasonIndex)];
            for (int32_t t = 0; t <= season.nGetLastTouIndex(); ++t) {
                nCalcBillingDemand(season, t, y);
                nCalcCost(season, t);
                // Demand is priced for a whole month, so a stretch of 12 days out of 30 pays 0.4
                // of it. Energy cost is not scaled, since it already covers just the energy of
                // these days.
                g.pDemandCost[static_cast<size_t>(t)] = Sgl(static_cast<double>(g.pDemandCost[static_cast<size_t>(t)]) * f);
            }
            CalcSurcharges(season, f);
            ApplyMinimumBill(season, f);
            AccumulateMonthTotals(i);
            ClearPeriodTotals();
        };
        for (int32_t d = d0; d <= dEnd; ++d) {
            // The day's season as its readings found it, unless the seasons'
            // dates changed since (the lookup above rebuilt the spans).
            const size_t k = static_cast<size_t>(d);
            const int32_t s =
                g.daySeasonSpans[k] == g.spansBuilt ? g.daySeason[k] : nFindSeasonIndex(g.dayDate[k]);
            if (s < 0) SubscriptError();
            if (s != current) {
                // The days before the change are billed under the old season. Each stretch then
                // walks its price steps from the first one again with its own energy and peak.
                close(current, Sgl(static_cast<double>(h) / D));
                current = s;
                h = 0;
            }
            const CRateSeasonElement& season = *seasons_[static_cast<size_t>(current)];
            const size_t base = static_cast<size_t>(d) * periods;
            for (int32_t t = 0; t <= season.nGetLastTouIndex(); ++t) {
                const size_t k = static_cast<size_t>(t);
                g.pEnergy[k] = Sgl(static_cast<double>(g.pEnergy[k]) + g.dayEnergy[base + k]);
                if (g.dayPeak[base + k] > g.pPeak[k]) g.pPeak[k] = g.dayPeak[base + k];
            }
            ++h;
        }
        // Closes the stretch still open at the month's end. When days are missing, h stays below D
        // and the fixed charges shrink accordingly: 27 rows of 31 pay 27/31.
        close(current, Sgl(static_cast<double>(h) / D));
    }
}

void CRate::nCalcBillingDemand(const CRateSeasonElement& season, int32_t t, int32_t y) {
    WithSource("CRate: nCalcBillingDemand", [&] {
        Engine& g = engine();
        const size_t k = static_cast<size_t>(t);
        if (t < 0 || t > g.P) SubscriptError();
        // Billed demand is the measured peak or the year's ratchet, whichever is larger: a peak of
        // 90 against a ratchet of 160 bills 160. The same ratchet applies to each period of the
        // season; without one it is 0 and the peak stands.
        g.pBilling[k] = std::max(g.pPeak[k], season.f_RatchetDemand(y));
    });
}

void CRate::nCalcCost(const CRateSeasonElement& season, int32_t t) {
    WithSource("CRate: nCalcCost", [&] {
        Engine& g = engine();
        const size_t k = static_cast<size_t>(t);
        const CRateTOUElement& tou = *season.o_TouRate(t);
        // Walks the steps by id, each covering its limit, the last one open-ended.
        auto walk = [&](bool demand, float quantity, float limitArg) {
            const int32_t n = tou.nGetLastBlockIndex(demand);
            double cost = 0;
            float rest = quantity;
            bool done = false;
            for (int32_t id = 0; id < n && !done; ++id) {
                const int32_t idx = tou.nGetBlockIndex(demand, id);
                // An id that no block carries is skipped and its share falls to the next step.
                if (idx < 0) continue;
                const CRateBlockRef b = demand ? tou.o_DemandBlockRate(idx) : tou.o_EnergyBlockRate(idx);
                const float L = b->fGetLimit(limitArg);
                // A quantity that exactly fills the step takes the other branch, which ends the
                // walk with nothing left for the last step.
                if (L < rest) {
                    cost = Sgl(cost + static_cast<double>(b->f_PricePerUnit) * L);
                    rest = Sgl(static_cast<double>(rest) - L);
                } else {
                    cost = Sgl(cost + static_cast<double>(b->f_PricePerUnit) * rest);
                    rest = 0;
                    done = true;
                }
            }
            const int32_t last = tou.nGetBlockIndex(demand, n);
            if (last < 0) throw RuntimeError(vberr::ObjectVarNotSet, "No block carries the last block id.");
            const CRateBlockRef b = demand ? tou.o_DemandBlockRate(last) : tou.o_EnergyBlockRate(last);
            return Sgl(cost + static_cast<double>(rest) * b->f_PricePerUnit);
        };
        // The energy steps stretch with the period's measured peak, not with the ratcheted billing
        // demand.
        g.pEnergyCost[k] = walk(false, g.pEnergy[k], g.pPeak[k]);
        g.pDemandCost[k] = walk(true, g.pBilling[k], 1.0f);
        g.pAdjustCost[k] = Sgl(static_cast<double>(season.f_SurchargeDollarsPerKWh) * g.pEnergy[k]);
    });
}

void CRate::CalcSurcharges(const CRateSeasonElement& season, float f) {
    WithSource("CRate: CalcSurcharges", [&] {
        Engine& g = engine();
        // The customer charge is prorated here; the demand cost arrives already scaled by the
        // caller.
        const double C = Sgl(static_cast<double>(season.f_CustomerCharge) * f);
        const double Ec = fSumPeriodEnergyCost(), Dc = fSumPeriodDemandCost(), Ac = fSumPeriodSurcharge(),
                     Eu = fSumPeriodEnergy();
        double S1 = 0, S2 = 0, St = 0, Tt = 0, Tp = 0;
        for (int32_t b = 0; b <= 1; ++b) {
            if (season.bAdjustInPercent(b)) {
                // In the first round S1 is still 0, so component 4 matters only to the second
                // surcharge. With 100 of energy cost, 10 percent on energy gives a surcharge of
                // 10.
                const double base = Ec * season.bApplySurcharge(b, 1) + C * season.bApplySurcharge(b, 0) +
                                    Dc * season.bApplySurcharge(b, 2) + Ac * season.bApplySurcharge(b, 3) +
                                    S1 * season.bApplySurcharge(b, 4);
                St = Sgl(base * (season.f_AdjustPercent(b) / 100.0) + St);
            } else {
                // Without the percent flag the same field is an amount per unit of energy: 0.002
                // on 5000 is 10.
                St = Sgl(static_cast<double>(season.f_AdjustPercent(b)) * Eu + St);
            }
            // Component 5 stands for the surcharges so far, so a second tax on
            // it also taxes the first surcharge.
            if (b == 0) S1 = St;
            else S2 = St;
            // The surcharge of this round is already in, so the first tax can cover it: 5 percent
            // on energy 100 plus surcharge 10 is 5.50. Component 6 lets the second tax fall on the
            // first.
            const double base = Ec * season.bApplyTax(b, 1) + C * season.bApplyTax(b, 0) + Dc * season.bApplyTax(b, 2) +
                                Ac * season.bApplyTax(b, 3) + S1 * season.bApplyTax(b, 4) +
                                S2 * season.bApplyTax(b, 5) + Tp * season.bApplyTax(b, 6);
            Tt = Sgl(base * (season.f_TaxRate(b) / 100.0) + Tt);
            Tp = Tt;
        }
        g.customer = Sgl(C);
        g.surchargeTotal = Sgl(St);
        g.taxTotal = Sgl(Tt);
    });
}

void CRate::ApplyMinimumBill(const CRateSeasonElement& season, float f) {
    Engine& g = engine();
    const double total = static_cast<double>(fSumPeriodDemandCost()) + fSumPeriodEnergyCost() + fSumPeriodSurcharge() +
                         g.surchargeTotal + g.taxTotal + g.customer;
    const float M = Sgl(static_cast<double>(season.f_MinimumBill) * f);
    // The shortfall goes on the customer charge after the taxes are worked out, so it is not
    // taxed. With a minimum of 50 and half a month, M is 25; a total of 18 adds 7.
    if (M > total) g.customer = Sgl(g.customer + (M - total));
}

// Adds rather than assigns, because a month in which the season changes passes here once for each
// stretch. surchargeDollars takes the per-kWh charge, while the two surcharges of CalcSurcharges
// go to adjustmentDollars.
void CRate::AccumulateMonthTotals(int32_t i) {
    Engine& g = engine();
    const size_t m = static_cast<size_t>(i);
    auto add = [](float& to, double v) { to = Sgl(to + v); };
    add(g.energyDollars[m], fSumPeriodEnergyCost());
    add(g.demandDollars[m], fSumPeriodDemandCost());
    add(g.surchargeDollars[m], fSumPeriodSurcharge());
    add(g.adjustmentDollars[m], g.surchargeTotal);
    add(g.taxDollars[m], g.taxTotal);
    add(g.customerDollars[m], g.customer);
}

// Without this the old season's energy and peaks would be billed again under the next one. The
// month's own totals are left alone.
void CRate::ClearPeriodTotals() {
    Engine& g = engine();
    for (auto* v : {&g.pEnergy, &g.pPeak, &g.pBilling, &g.pEnergyCost, &g.pDemandCost, &g.pAdjustCost})
        std::fill(v->begin(), v->end(), 0.0f);
    g.customer = g.surchargeTotal = g.taxTotal = 0;
}

namespace {
float Sum(const std::vector<float>& v) {
    double s = 0;
    // Rounded after each addition, not just at the end, in the same way as the other running
    // totals.
    for (float x : v) s = Sgl(s + x);
    return Sgl(s);
}
}  // namespace

float CRate::fSumPeriodEnergy() const { return Sum(engine().pEnergy); }
float CRate::fSumPeriodEnergyCost() const { return Sum(engine().pEnergyCost); }
float CRate::fSumPeriodDemandCost() const { return Sum(engine().pDemandCost); }
float CRate::fSumPeriodSurcharge() const { return Sum(engine().pAdjustCost); }

float CRate::monthValue(const std::vector<float>& values, int32_t n, const char* source, bool lowIsRateError) const {
    // Too high a month is a RateError for every getter. Below 1 it is one only for the adjustment
    // and tax getters; the others raise the plain bounds error.
    if (n > numMonths_ || (n < 1 && lowIsRateError))
        throw RateError(rateerr::MonthIndex, RuntimeError::StandardDescription(rateerr::MonthIndex), source);
    if (n < 1) SubscriptError();
    return values[static_cast<size_t>(n)];
}

// Energy use and peak demand are filled by AddReading and can be read before the bill is worked
// out; the dollar getters show 0 until CalculateRateCost has run.
float CRate::f_EnergyUse(int32_t n) const { return monthValue(engine().energyUse, n, "CRate:EnergyUse", false); }
float CRate::f_PeakDemand(int32_t n) const { return monthValue(engine().peakDemand, n, "CRate:PeakDemand", false); }
float CRate::f_EnergyDollars(int32_t n) const {
    return monthValue(engine().energyDollars, n, "CRate:EnergyDollars", false);
}
float CRate::f_DemandDollars(int32_t n) const {
    return monthValue(engine().demandDollars, n, "CRate:DemandDollars", false);
}
float CRate::f_CustomerDollars(int32_t n) const {
    return monthValue(engine().customerDollars, n, "CRate:CustomerDollars", false);
}
float CRate::f_SurchargeDollars(int32_t n) const {
    return monthValue(engine().surchargeDollars, n, "CRate:SurchargedDollars", false);
}
float CRate::f_AdjustmentDollars(int32_t n) const {
    return monthValue(engine().adjustmentDollars, n, "CRate:AdjustmentDollars", true);
}
float CRate::f_TaxDollars(int32_t n) const { return monthValue(engine().taxDollars, n, "CRate:TaxDollars", true); }

float CRate::fTotalPerMonth(int32_t n) const {
    // A month past the end counts as 0 here, while the single getters raise an error for it.
    if (n > numMonths_) return 0;
    if (n < 1) SubscriptError();
    const Engine& g = engine();
    const size_t m = static_cast<size_t>(n);
    // The six parts are added in double and rounded once, so the total can differ in the last
    // digit from a sum rounded step by step.
    double t = g.demandDollars[m];
    t += g.customerDollars[m];
    t += g.surchargeDollars[m];
    t += g.energyDollars[m];
    t += g.taxDollars[m];
    t += g.adjustmentDollars[m];
    return Sgl(t);
}

int32_t CRate::nBillingMonth(int32_t i) const {
    // Bounded by the months that readings have opened, not by the number asked for in
    // SetNumberOfMonths.
    if (i < 1 || i > monthCount_) SubscriptError();
    return engine().billMonth[static_cast<size_t>(i)];
}

int32_t CRate::nBillingYear(int32_t i) const {
    if (i < 1 || i > monthCount_) SubscriptError();
    return engine().billYear[static_cast<size_t>(i)];
}

float CRate::fReadingUsage(int32_t i) const {
    const Engine& g = engine();
    // Readings count from 0 in the order they were added, unlike the months, which count from 1.
    if (i < 0 || i >= static_cast<int32_t>(g.readUsage.size())) SubscriptError();
    return g.readUsage[static_cast<size_t>(i)];
}

// Drops just the list of single readings. The day and month totals stay, so the bill can still be
// worked out afterwards, but fReadingUsage then raises an error for any index.
void CRate::ClearReadings() {
    Engine& g = engine();
    g.readTime.clear();
    g.readUsage.clear();
    g.readPeak.clear();
}
