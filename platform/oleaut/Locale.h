#pragma once
// The user's regional settings, read once from ICU for the locale named by
// LC_ALL / LC_NUMERIC / LANG (tests set it with Locale::SetCurrent). Date and
// time patterns use the Windows pattern letters (d dd ddd dddd M MM MMM MMMM
// yy yyyy h hh H HH m mm s ss t tt) that the program's formats expect.
#include <string>
#include <vector>

class Locale {
public:
    enum class DateOrder { MDY, DMY, YMD };

    static const Locale& Current();
    // "en_US", "de_DE", "en_US.UTF-8"; an empty name goes back to the environment.
    static void SetCurrent(const std::string& name);
    // The settings of a named ICU locale, leaving the current one as it is.
    static Locale ForName(const std::string& name);

    std::string name;  // ICU name, e.g. "en_US"

    // Numbers.
    std::string decimalSep = ".";
    std::string groupSep = ",";
    int groupSize = 3;
    int defaultDigits = 2;     // decimals of the regional number format
    bool leadingZero = true;   // 0.5 rather than .5
    std::string minusSign = "-";

    // Currency.
    std::string currencySymbol = "$";
    bool currencyPrefix = true;  // symbol before the number
    bool currencySpace = false;  // a blank between symbol and number
    int currencyDigits = 2;

    // Dates and times.
    std::string shortDatePattern = "M/d/yyyy";
    std::string longDatePattern = "dddd, MMMM d, yyyy";
    std::string longTimePattern = "h:mm:ss tt";
    std::string shortTimePattern = "h:mm tt";
    std::string dateSep = "/";
    std::string timeSep = ":";
    std::string am = "AM", pm = "PM";
    DateOrder dateOrder = DateOrder::MDY;
    int firstDayOfWeek = 1;   // 1 Sunday ... 7 Saturday
    int firstWeekOfYear = 1;  // 1 the week of 1 January, 2 first 4-day week, 3 first full week
    std::vector<std::string> monthNames, monthAbbrevs;  // 12 each
    std::vector<std::string> dayNames, dayAbbrevs;      // 7 each, Sunday first

    // A date-time by a Windows-style pattern.
    std::string FormatDatePattern(double oleDate, const std::string& pattern) const;
    std::string ShortDate(double oleDate) const { return FormatDatePattern(oleDate, shortDatePattern); }
    std::string LongDate(double oleDate) const { return FormatDatePattern(oleDate, longDatePattern); }
    std::string LongTime(double oleDate) const { return FormatDatePattern(oleDate, longTimePattern); }

    // The number with `digits` decimals (-1: the regional default), rounded half
    // away from zero on its decimal form. Three-state flags: -1 yes, 0 no, -2 regional.
    std::string FormatNumber(double value, int digits = -1, int includeLeadingDigit = -2,
                             int useParensForNegative = -2, int groupDigits = -2) const;
    std::string FormatCurrency(double value, int digits = -1, int includeLeadingDigit = -2,
                               int useParensForNegative = -2, int groupDigits = -2) const;
    std::string FormatPercent(double value, int digits = -1, int includeLeadingDigit = -2,
                              int useParensForNegative = -2, int groupDigits = -2) const;

    // Reads a date, a time or both as the regional settings write them (also
    // ISO yyyy-mm-dd and month names). False when the text is no date.
    bool ParseDateTime(const std::string& text, double& oleDate) const;

    // Digits of |value| rounded half away from zero to `digits` decimals:
    // the integer part and the fraction part as texts.
    static void RoundedDigits(double value, int digits, std::string& intPart, std::string& fracPart);
};
