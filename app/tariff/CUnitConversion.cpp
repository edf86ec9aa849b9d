/*
 * Turns single values and whole gas tariffs between US and metric units. Each public conversion
 * hands its metric formula to convert, which looks at nUnitSystem and decides whether the formula
 * is applied. convertRate walks seasons, periods and blocks and overwrites their figures through
 * the same conversions. Nothing marks a tariff as converted, so a second call in the same
 * direction scales it again.
 */
#include "app/tariff/CUnitConversion.h"

#include "app/tariff/CRate.h"

namespace {
constexpr double GJPerMMBtu = 1.055056;
constexpr double KgPerLb = 0.45359;
constexpr double MetresPerFoot = 0.3048;
}  // namespace

std::string CUnitConversion::sUnitLabel(int16_t code) const {
    const bool us = nUnitSystem == 0;
    if (!us && nUnitSystem != 1) return {};
    switch (code) {
    case 0: return us ? "MMBtu" : "GJ";
    case 1: return us ? "MMBtu/day" : "GJ/day";
    case 2: return us ? "lbs" : "kg";
    case 3: return us ? "feet" : "m";
    // The degree sign is two UTF-8 bytes. The literal is split after it because a hex escape takes
    // in all the hex digits that follow, and F and C are hex digits.
    case 4: return us ? "\xC2\xB0"
                        "F"
                      : "\xC2\xB0"
                        "C";
    case 11: return us ? "Btu" : "kJ";
    case 31: return us ? "foot" : "m";
    default: return {};
    }
}

// The arithmetic runs in double and is rounded to float once, at the end. A result of 0 may mean
// unreadable input as well as a true zero.
template <class F>
float CUnitConversion::convert(const Variant& value, F metric) const {
    if (!value.IsNumeric()) return 0;
    const double v = value.ToDouble();
    if (nUnitSystem == 0) return static_cast<float>(v);
    if (nUnitSystem == 1) return static_cast<float>(metric(v));
    return 0;
}

float CUnitConversion::fFromMMBtu(const Variant& v) const {
    return convert(v, [](double x) { return x * GJPerMMBtu; });
}
float CUnitConversion::fToMMBtu(const Variant& v) const {
    return convert(v, [](double x) { return x / GJPerMMBtu; });
}
float CUnitConversion::fFromLbs(const Variant& v) const {
    return convert(v, [](double x) { return x * KgPerLb; });
}
float CUnitConversion::fToLbs(const Variant& v) const {
    return convert(v, [](double x) { return x / KgPerLb; });
}
float CUnitConversion::fFromFeet(const Variant& v) const {
    return convert(v, [](double x) { return x * MetresPerFoot; });
}
float CUnitConversion::fToFeet(const Variant& v) const {
    return convert(v, [](double x) { return x / MetresPerFoot; });
}
float CUnitConversion::fFromDegF(const Variant& v) const {
    // 212 gives 180 * 5 / 9 = 100. Multiplying first keeps the sum in double; 5 / 9 alone would be
    // integer division and give 0.
    return convert(v, [](double x) { return (x - 32) * 5 / 9; });
}
float CUnitConversion::fToDegF(const Variant& v) const {
    return convert(v, [](double x) { return x * 9 / 5 + 32; });
}
float CUnitConversion::fFromDeltaDegF(const Variant& v) const {
    // A temperature difference has no offset of 32: 18 degrees F of difference is 10 degrees C.
    return convert(v, [](double x) { return x * 5 / 9; });
}
float CUnitConversion::fToDeltaDegF(const Variant& v) const {
    return convert(v, [](double x) { return x * 9 / 5; });
}

void CUnitConversion::convertRate(CRate& rate, bool fromUS) const {
    if (rate.b_ElectricRate != 0) return;
    // A price per unit of energy goes the opposite way to a quantity of energy.
    auto price = [&](float v) { return fromUS ? fToMMBtu(Variant(v)) : fFromMMBtu(Variant(v)); };
    auto quantity = [&](float v) { return fromUS ? fFromMMBtu(Variant(v)) : fToMMBtu(Variant(v)); };
    for (int32_t i = 0; i <= rate.nGetLastSeasonIndex(); ++i) {
        CRateSeasonElement& s = *rate.o_SeasonRate(i);
        s.f_SurchargeDollarsPerKWh = price(s.f_SurchargeDollarsPerKWh);
        const int32_t lastAdjustment = rate.bHasSecondCharges(i) ? 1 : 0;
        // The second adjustment is converted only when the season has second charges. Percentages
        // carry no unit and stay as they are.
        for (int32_t k = 0; k <= lastAdjustment; ++k)
            if (!s.bAdjustInPercent(k)) s.f_AdjustPercent(k, price(s.f_AdjustPercent(k)));
        for (int32_t t = 0; t <= s.nGetLastTouIndex(); ++t) {
            CRateTOUElement& tou = *s.o_TouRate(t);
            for (bool demand : {false, true}) {
                for (int32_t b = 0; b <= tou.nGetLastBlockIndex(demand); ++b) {
                    CRateBlockElement& block = demand ? *tou.o_DemandBlockRate(b) : *tou.o_EnergyBlockRate(b);
                    // Limit and price move in opposite directions, so a full block costs the same:
                    // 100 MMBtu at 10 becomes 105.5056 GJ at about 9.478, still 1000.
                    block.f_Limit = quantity(block.f_Limit);
                    block.f_PricePerUnit = price(block.f_PricePerUnit);
                }
            }
        }
    }
}

void CUnitConversion::ConvertRateFromUS(CRate& rate) const { convertRate(rate, true); }
void CUnitConversion::ConvertRateToUS(CRate& rate) const { convertRate(rate, false); }
