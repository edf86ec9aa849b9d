#pragma once
// Converts the quantities and prices of a gas tariff between US units
// (MMBtu, pounds, feet, degrees Fahrenheit) and metric units (GJ, kilograms,
// metres, degrees Celsius), and gives the unit labels for captions. Tariffs
// are held and stored in US units; electric tariffs are never converted.
#include <cstdint>
#include <string>

#include "platform/oleaut/Variant.h"

class CRate;

class CUnitConversion {
public:
    // 0 US units (the default), 1 metric; any other value makes every
    // conversion 0 and every label empty.
    int32_t nUnitSystem = 0;

    // Labels of unit codes 0 energy, 1 energy per day, 2 mass, 3 length,
    // 4 temperature, 11 small energy, 31 length (singular); empty for others.
    std::string sUnitLabel(int16_t code) const;

    // Each takes a value of any kind (a number, or text that reads as one;
    // anything else gives 0). "From" turns a US value into the current
    // system, "To" a value of the current system into US units.
    float fFromMMBtu(const Variant& value) const;
    float fToMMBtu(const Variant& value) const;
    float fFromLbs(const Variant& value) const;
    float fToLbs(const Variant& value) const;
    float fFromFeet(const Variant& value) const;
    float fToFeet(const Variant& value) const;
    float fFromDegF(const Variant& value) const;
    float fToDegF(const Variant& value) const;
    float fFromDeltaDegF(const Variant& value) const;
    float fToDeltaDegF(const Variant& value) const;

    // Converts a gas tariff's energy prices and block sizes in place (the
    // energy cost adjustment, surcharges not in percent, block limits and
    // prices); an electric tariff is left alone.
    void ConvertRateFromUS(CRate& rate) const;
    void ConvertRateToUS(CRate& rate) const;

private:
    template <class F>
    float convert(const Variant& value, F metric) const;
    void convertRate(CRate& rate, bool fromUS) const;
};
