/*
 * Holds the table of stored options and converts an option between number, settings text and
 * BaselineOptions field. A double is the common form: ReadStoredText makes one from text,
 * StoredText writes it back, and SetField turns it into the field's own type. OptionsTable makes a
 * settings row from each table row, with accessors that go through the caller's get and set. The
 * table is built on first use and then stays in place, which the settings rows rely on because
 * some keep pointers into it.
 */
#include "app/curtailment/CurtailmentOptions.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "app/core/modDate.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/Variant.h"

namespace curtailment {

namespace {
using K = OptionKind;
using O = BaselineOptions;

// "." decimals are written; a locale decimal still reads.
bool ReadNumber(const std::string& text, double& out) {
    try {
        size_t used = 0;
        out = std::stod(text, &used);
        // stod stops at the first character it cannot use, so the number counts only if the whole
        // text was consumed. With "." as the decimal sign, "1,5" gives 1 with one character of
        // three used, and the text goes on to CDbl. Text that makes stod throw goes there too.
        if (used == text.size()) return true;
    } catch (...) {
    }
    try {
        out = CDbl(Variant(text));
        return true;
    } catch (...) {
        // out may still hold the part stod read, such as 12 from "12abc", so a caller must not use
        // it after false.
        return false;
    }
}

bool IsWhole(OptionKind k) { return k == K::Code || k == K::Count; }
}  // namespace

// The columns follow OptionSpec: key, kind, default, Min, Max, field, control, captions,
// LoadsApart. A Code's Max is its number of captions less one: AnalysisMethod has four captions
// and the range 0 to 3, so a new choice changes both. An end time's default of 1 is the end of the
// day. Nothing in the initializer may construct a BaselineOptions, whose constructor calls back
// into this function while the static is still being built.
const std::vector<OptionSpec>& StoredOptions() {
    static const std::vector<OptionSpec> table = {
        {"AnalysisMethod", K::Code, 0, 0, 3, {}, "cboAnalysisMethod",
         "(No Hourly Grouping)|Minimum Hourly Demand|Maximum Hourly Demand|Average Hourly Demand"},
        {"AverageDayEndTime", K::EndTime, 1, 0, 0, &O::AverageDayEndTime, "dtpAverageDayTime1"},
        {"AverageDayMethod", K::Code, 0, 0, 2, {}, "cboAverageDayMethod",
         "Arithmetic Average Day Profile|Weighted Average Day Profile|Load Duration Curve Indexed Average Day Profile"},
        {"AverageDays", K::Count, 10, 1, 28, &O::AverageDays, "updnAverageDays"},
        {"AverageDayStartTime", K::StartTime, 0, 0, 0, &O::AverageDayStartTime, "dtpAverageDayTime0"},
        {"AverageDayTimeMethod", K::Code, 1, 0, 2, &O::AverageDayTimeMethod, "cboAverageDayTimeMethod",
         "the hours of|the curtailment period|the entire day"},
        {"AverageDayType", K::Code, 1, 0, 2, &O::AverageDayType, "cboAverageDayType", "days|weekdays/weekends|same days"},
        {"AverageEndDate", K::Date, 0, 0, 0, &O::AverageEndDate, "dtpAverageTime1"},
        {"AverageLimit", K::Count, 30, 1, 365, &O::AverageLimit, "updnAverageLimit"},
        {"AverageStartDate", K::Date, 0, 0, 0, &O::AverageStartDate, "dtpAverageTime0"},
        {"AveragingMethod", K::Code, 0, 0, 3, &O::AveragingMethod, "cboAveragingMethod",
         "the previous|all the|the most similar|the highest"},
        {"DemandIncentive", K::Number, 0, 0, 0, &O::DemandIncentive, "txtIncentive1"},
        {"EnergyIncentive", K::Number, 0, 0, 0, &O::EnergyIncentive, "txtIncentive0"},
        {"ErrorCorrect", K::Flag, 1, 0, 0, &O::ErrorCorrect, "chkErrorCorrect",
         "Modify the forecast by adjusting the value for each interval by"},
        {"ErrorCorrection", K::Count, 0, -100, 100, &O::ErrorCorrection, "updnErrorCorrection"},
        {"ExcludeCurtailmentDays", K::Flag, 1, 0, 0, &O::ExcludeCurtailmentDays, "chkExcludeCurtailmentDays",
         "Exclude Curtailment Days"},
        {"ExcludeHolidays", K::Flag, 1, 0, 0, &O::ExcludeHolidays, "chkExcludeHolidays", "Exclude Holidays"},
        {"FlatAverageEndTime", K::EndTime, 1, 0, 0, &O::FlatAverageEndTime, "dtpFlatAverageTime1"},
        {"FlatAverageStartTime", K::StartTime, 0, 0, 0, &O::FlatAverageStartTime, "dtpFlatAverageTime0"},
        {"FlatAverageMethod", K::Code, 0, 0, 2, &O::FlatAverageMethod, "optFlatAverageMethod",
         "Average the actual load from|Average|Use the following demand"},
        {"ForecastingMethod", K::Code, 0, 0, 4, &O::ForecastingMethod, "tabForecastingMethod",
         "N-Day Average|Specific Day Average|Flat Average|Same Day|NYISO Method"},
        {"HighestDayMethod", K::Code, 0, 0, 1, &O::HighestDayMethod, "cboHighestDayMethod",
         "the maximum demand|the total consumption"},
        {"IncentiveType", K::Code, 0, 0, 1, {}, "optIncentiveType",
         "Calculate a rebate based upon the following fixed incentives for the curtailed load|"
         "Calculate a rebate based upon the following real time price profile"},
        {"NYISOCustomerClass", K::Code, 0, 0, 1, &O::NYISOCustomerClass, "optNYISOCustomerClass",
         "Emergency DRP|Day Ahead DRP"},
        {"NYISOMeteringMethod", K::Code, 0, 0, 2, &O::NYISOMeteringMethod, "optNYISOMeteringMethod", "6.1a|6.1b|6.1c"},
        {"NYISOReductionMethod", K::Code, 0, 0, 2, &O::NYISOReductionMethod, "optNYISOReductionMethod",
         "Interruptible Load Only|Local Generation Only|Interruptible Load AND Local Generation"},
        {"NYISOWeatherTrueup", K::Flag, 1, 0, 0, &O::NYISOWeatherTrueup, "chkNYISOWeatherTrueup",
         "Perform a weather sensitive trueup"},
        {"SimilarDayMethod", K::Code, 0, 0, 1, &O::SimilarDayMethod, "cboSimilarDayMethod",
         "the closest average value|the least RMS error"},
        {"SpecificDate", K::Date, 0, 0, 0, {}, "mvwSpecificDate"},
        {"TrueupForecast", K::Flag, 1, 0, 0, &O::TrueupForecast, "chkTrueupForecast", "True-up the forecast by"},
        {"TrueupMethod", K::Code, 0, 0, 1, &O::TrueupMethod, "cboTrueupMethod",
         "performing a ratio adjustment|adding a constant offset"},
        {"TrueupTimeMethod", K::Code, 0, 0, 2, &O::TrueupTimeMethod, "cboTrueupTimeMethod",
         "the hours of|the start of the curtailment|the non-curtailment period"},
        {"TrueupStartTime", K::StartTime, 0, 0, 0, &O::TrueupStartTime, "dtpTrueupTime0"},
        {"TrueupEndTime", K::EndTime, 1, 0, 0, &O::TrueupEndTime, "dtpTrueupTime1"},
        {"ShowDates", K::Flag, 1},
        {"ShowOptions", K::Flag, 1},
        {"CurtailmentDate", K::Date, 0, 0, 0, {}, "dtpCurtailmentDate", nullptr, true},
    };
    return table;
}

// Matches the key exactly, case included. The reference stays valid because the table is static.
const OptionSpec& StoredOption(const std::string& Key) {
    for (const OptionSpec& s : StoredOptions())
        if (Key == s.Key) return s;
    throw std::out_of_range("no curtailment option " + Key);
}

// Splits at each bar and keeps the order, so a caption's position is its code. "6.1a|6.1b|6.1c"
// has bars at 4 and 9, so the pieces start at 0, 5 and 10 and the last runs to the end of the
// text. A row without captions gives an empty list.
std::vector<std::string> Captions(const OptionSpec& Spec) {
    std::vector<std::string> out;
    if (!Spec.Captions) return out;
    std::string text = Spec.Captions;
    for (size_t from = 0;;) {
        const size_t bar = text.find('|', from);
        out.push_back(text.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
        if (bar == std::string::npos) return out;
        from = bar + 1;
    }
}

double DefaultValue(const OptionSpec& Spec, double Today) { return Spec.Kind == K::Date ? Today : Spec.Default; }

// The value is rounded before the cast for whole numbers, since a cast alone would cut 9.9999 down
// to 9. A date loses its time of day through floor.
std::string StoredText(const OptionSpec& Spec, double Value) {
    switch (Spec.Kind) {
    case K::Code:
    case K::Count: return std::to_string(static_cast<int32_t>(RoundHalfEven(Value)));
    case K::Flag: return Value != 0 ? "True" : "False";
    case K::Date: return oledate::IsoDate(std::floor(Value));
    case K::StartTime:
    case K::EndTime: return modDate::StoredTime(Value);
    case K::Number: break;
    }
    // Fifteen significant digits hide binary noise, so 0.1 + 0.2 is written as 0.3. The longest
    // such text, with sign, point and exponent, fits the 32 characters.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.15g", Value);
    return buf;
}

// Each kind reads the form StoredText writes. v is used only when its reader reports success;
// otherwise the row's default stands, which for a date is Today just as it was passed in.
double ReadStoredText(const OptionSpec& Spec, const std::string& Text, double Today) {
    const double fallback = DefaultValue(Spec, Today);
    double v = 0;
    switch (Spec.Kind) {
    case K::Code:
    case K::Count:
        return settingstable::ParseInt(Text, static_cast<int32_t>(fallback), Spec.Min, Spec.Max);
    case K::Flag: return settingstable::ParseBool(Text, fallback != 0) ? 1 : 0;
    case K::Date:
        return modDate::ReadStoredDate(Text, v, modDate::BadIsoDate::Fails) ? std::floor(v) : fallback;
    case K::StartTime:
    case K::EndTime: return modDate::ReadStoredTime(Text, v, modDate::BadIsoTime::ReadsOldForm) ? v : fallback;
    case K::Number: return ReadNumber(Text, v) ? v : fallback;
    }
    return fallback;
}

// Every field the table holds takes the table's default; a date's is none (0),
// the view putting today in its place.
BaselineOptions::BaselineOptions() {
    // Uses the row's Default directly, not DefaultValue, which is what leaves dates at 0.
    // AverageDays, for example, becomes 10, while fields without a row, such as
    // FlatAverageIntervals, keep their initializers from the header.
    for (const OptionSpec& spec : StoredOptions()) SetField(*this, spec, spec.Default);
}

// The variant's alternative decides the conversion, and a row with no field matches none of the
// branches. The range is not checked here, and a fraction is cut off for an integer field, so the
// caller passes a whole number within Min and Max. ErrorCorrection is a Count kept in a double
// field and takes the last branch.
void SetField(BaselineOptions& Options, const OptionSpec& Spec, double Value) {
    if (const auto* f = std::get_if<int32_t O::*>(&Spec.Field))
        Options.**f = static_cast<int32_t>(Value);
    else if (const auto* b = std::get_if<bool O::*>(&Spec.Field))
        Options.**b = Value != 0;
    else if (const auto* d = std::get_if<double O::*>(&Spec.Field))
        Options.**d = Value;
}

settingstable::Table OptionsTable(const std::function<OptionAccess(const OptionSpec&)>& Access, double Today) {
    settingstable::Table t("CurtailmentSettings");
    for (const OptionSpec& spec : StoredOptions()) {
        // Access runs once per row, while the table is being built. The lambdas below copy the
        // accessors, so whatever those refer to must outlive the returned table.
        const OptionAccess a = Access(spec);
        const std::string key = spec.Key;
        const double def = DefaultValue(spec, Today);
        if (IsWhole(spec.Kind)) {
            t.Int(key, static_cast<int32_t>(def), spec.Min, spec.Max,
                  [a] { return static_cast<int32_t>(RoundHalfEven(a.get())); }, [a](int32_t v) { a.set(v); });
        } else if (spec.Kind == K::Flag) {
            t.Bool(key, def != 0, [a] { return a.get() != 0; }, [a](bool v) { a.set(v ? 1 : 0); });
        } else {
            // The pointer is captured instead of the loop's reference to make plain that the row
            // itself is kept; it points into the static table and outlasts this call. Today is
            // copied, so a date that does not read later falls back to the day given at building.
            const OptionSpec* s = &spec;
            t.Text(key, StoredText(spec, def), [a, s] { return StoredText(*s, a.get()); },
                   [a, s, Today](const std::string& text) { a.set(ReadStoredText(*s, text, Today)); });
        }
        // Names no key, so it has to follow directly on the call that added this option's row.
        if (spec.LoadsApart) t.LoadsApart();
    }
    return t;
}

}  // namespace curtailment
