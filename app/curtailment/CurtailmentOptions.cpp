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
        if (used == text.size()) return true;
    } catch (...) {
    }
    try {
        out = CDbl(Variant(text));
        return true;
    } catch (...) {
        return false;
    }
}

bool IsWhole(OptionKind k) { return k == K::Code || k == K::Count; }
}  // namespace

const std::vector<OptionSpec>& StoredOptions() {
    static const std::vector<OptionSpec> table = {
        {"AnalysisMethod", K::Code, 0, 0, 3},
        {"AverageDayEndTime", K::EndTime, 1, 0, 0, &O::AverageDayEndTime},
        {"AverageDayMethod", K::Code, 0, 0, 2},
        {"AverageDays", K::Count, 10, 1, 28, &O::AverageDays},
        {"AverageDayStartTime", K::StartTime, 0, 0, 0, &O::AverageDayStartTime},
        {"AverageDayTimeMethod", K::Code, 1, 0, 2, &O::AverageDayTimeMethod},
        {"AverageDayType", K::Code, 1, 0, 2, &O::AverageDayType},
        {"AverageEndDate", K::Date, 0, 0, 0, &O::AverageEndDate},
        {"AverageLimit", K::Count, 30, 1, 365, &O::AverageLimit},
        {"AverageStartDate", K::Date, 0, 0, 0, &O::AverageStartDate},
        {"AveragingMethod", K::Code, 0, 0, 3, &O::AveragingMethod},
        {"DemandIncentive", K::Number, 0, 0, 0, &O::DemandIncentive},
        {"EnergyIncentive", K::Number, 0, 0, 0, &O::EnergyIncentive},
        {"ErrorCorrect", K::Flag, 1, 0, 0, &O::ErrorCorrect},
        {"ErrorCorrection", K::Count, 0, -100, 100, &O::ErrorCorrection},
        {"ExcludeCurtailmentDays", K::Flag, 1, 0, 0, &O::ExcludeCurtailmentDays},
        {"ExcludeHolidays", K::Flag, 1, 0, 0, &O::ExcludeHolidays},
        {"FlatAverageEndTime", K::EndTime, 1, 0, 0, &O::FlatAverageEndTime},
        {"FlatAverageStartTime", K::StartTime, 0, 0, 0, &O::FlatAverageStartTime},
        {"FlatAverageMethod", K::Code, 0, 0, 2, &O::FlatAverageMethod},
        {"ForecastingMethod", K::Code, 0, 0, 4, &O::ForecastingMethod},
        {"HighestDayMethod", K::Code, 0, 0, 1, &O::HighestDayMethod},
        {"IncentiveType", K::Code, 0, 0, 1},
        {"NYISOCustomerClass", K::Code, 0, 0, 1, &O::NYISOCustomerClass},
        {"NYISOMeteringMethod", K::Code, 0, 0, 2, &O::NYISOMeteringMethod},
        {"NYISOReductionMethod", K::Code, 0, 0, 2, &O::NYISOReductionMethod},
        {"NYISOWeatherTrueup", K::Flag, 1, 0, 0, &O::NYISOWeatherTrueup},
        {"SimilarDayMethod", K::Code, 0, 0, 1, &O::SimilarDayMethod},
        {"SpecificDate", K::Date, 0},
        {"TrueupForecast", K::Flag, 1, 0, 0, &O::TrueupForecast},
        {"TrueupMethod", K::Code, 0, 0, 1, &O::TrueupMethod},
        {"TrueupTimeMethod", K::Code, 0, 0, 2, &O::TrueupTimeMethod},
        {"TrueupStartTime", K::StartTime, 0, 0, 0, &O::TrueupStartTime},
        {"TrueupEndTime", K::EndTime, 1, 0, 0, &O::TrueupEndTime},
        {"ShowDates", K::Flag, 1},
        {"ShowOptions", K::Flag, 1},
        {"CurtailmentDate", K::Date, 0, 0, 0, {}, true},
    };
    return table;
}

const OptionSpec& StoredOption(const std::string& Key) {
    for (const OptionSpec& s : StoredOptions())
        if (Key == s.Key) return s;
    throw std::out_of_range("no curtailment option " + Key);
}

double DefaultValue(const OptionSpec& Spec, double Today) { return Spec.Kind == K::Date ? Today : Spec.Default; }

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
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.15g", Value);
    return buf;
}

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
        const OptionAccess a = Access(spec);
        const std::string key = spec.Key;
        const double def = DefaultValue(spec, Today);
        if (IsWhole(spec.Kind)) {
            t.Int(key, static_cast<int32_t>(def), spec.Min, spec.Max,
                  [a] { return static_cast<int32_t>(RoundHalfEven(a.get())); }, [a](int32_t v) { a.set(v); });
        } else if (spec.Kind == K::Flag) {
            t.Bool(key, def != 0, [a] { return a.get() != 0; }, [a](bool v) { a.set(v ? 1 : 0); });
        } else {
            const OptionSpec* s = &spec;
            t.Text(key, StoredText(spec, def), [a, s] { return StoredText(*s, a.get()); },
                   [a, s, Today](const std::string& text) { a.set(ReadStoredText(*s, text, Today)); });
        }
        if (spec.LoadsApart) t.LoadsApart();
    }
    return t;
}

}  // namespace curtailment
