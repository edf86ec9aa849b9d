// The curtailment view's options table without the view: keys in load order,
// defaults, ranges, stored texts, and a stored value that does not read.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <variant>
#include <vector>

#include "app/core/modRegistry.h"
#include "app/curtailment/CurtailmentOptions.h"
#include "platform/oleaut/Locale.h"
#include "platform/oleaut/OleDate.h"

using namespace curtailment;
using oledate::DateSerial;
using oledate::TimeSerial;

namespace {

// A fixed day stands in for the current date, so the date defaults can be compared with a known
// text, "2026-03-14".
const double kToday = DateSerial(2026, 3, 14);

// Options kept in a map instead of controls.
struct Store {
    std::map<std::string, double> values;
    // The accessors capture this Store by pointer, so the Store has to outlive the table and must
    // not be moved while the table is in use.
    settingstable::Table Table() {
        return OptionsTable(
            [this](const OptionSpec& s) {
                // The key is copied into a string that both closures own, so they do not hold on
                // to the spec passed in.
                const std::string key = s.Key;
                // Reading goes through the map's operator[], which inserts 0 for a key that is
                // absent. Saving a table from a sparsely filled Store therefore sees 0 for the
                // missing options, and the read leaves an entry behind.
                return OptionAccess{[this, key] { return values[key]; }, [this, key](double v) { values[key] = v; }};
            },
            kToday);
    }
};

}  // namespace

// The order is part of the expectation: the vectors are compared element by element, so moving an
// option in the table fails here just as adding or dropping one does.
TEST(CurtailmentOptions, KeysLoadInTheViewsOrder) {
    Store store;
    EXPECT_EQ(store.Table().Keys(),
              (std::vector<std::string>{
                  "AnalysisMethod", "AverageDayEndTime", "AverageDayMethod", "AverageDays", "AverageDayStartTime",
                  "AverageDayTimeMethod", "AverageDayType", "AverageEndDate", "AverageLimit", "AverageStartDate",
                  "AveragingMethod", "DemandIncentive", "EnergyIncentive", "ErrorCorrect", "ErrorCorrection",
                  "ExcludeCurtailmentDays", "ExcludeHolidays", "FlatAverageEndTime", "FlatAverageStartTime",
                  "FlatAverageMethod", "ForecastingMethod", "HighestDayMethod", "IncentiveType", "NYISOCustomerClass",
                  "NYISOMeteringMethod", "NYISOReductionMethod", "NYISOWeatherTrueup", "SimilarDayMethod",
                  "SpecificDate", "TrueupForecast", "TrueupMethod", "TrueupTimeMethod", "TrueupStartTime",
                  "TrueupEndTime", "ShowDates", "ShowOptions", "CurtailmentDate"}));
    // Looking up an unknown key throws instead of returning a null or a blank spec.
    EXPECT_THROW(StoredOption("NoSuchOption"), std::out_of_range);
}

TEST(CurtailmentOptions, DefaultsAndRanges) {
    struct Case {
        const char* key;
        const char* text;  // the default as stored
        // Compared for rows of kind Int alone; the 0, 0 given for switches, times, dates and
        // incentives is filler.
        int32_t min, max;
    };
    // Times are parts of a day, so the end times' default of 1.0 is written "24:00:00" and stays
    // distinct from a start time of 0, written "00:00:00". The two date options take their default
    // from the day passed in, not from a constant in the table.
    const Case cases[] = {
        {"ForecastingMethod", "0", 0, 4},        {"AveragingMethod", "0", 0, 3},
        {"AverageDays", "10", 1, 28},            {"AverageLimit", "30", 1, 365},
        {"AverageDayType", "1", 0, 2},           {"AverageDayTimeMethod", "1", 0, 2},
        {"SimilarDayMethod", "0", 0, 1},         {"HighestDayMethod", "0", 0, 1},
        {"FlatAverageMethod", "0", 0, 2},        {"NYISOReductionMethod", "0", 0, 2},
        {"ErrorCorrection", "0", -100, 100},     {"AnalysisMethod", "0", 0, 3},
        {"TrueupTimeMethod", "0", 0, 2},         {"IncentiveType", "0", 0, 1},
        {"ErrorCorrect", "True", 0, 0},          {"TrueupForecast", "True", 0, 0},
        {"NYISOWeatherTrueup", "True", 0, 0},    {"ExcludeHolidays", "True", 0, 0},
        {"ShowOptions", "True", 0, 0},           {"AverageDayStartTime", "00:00:00", 0, 0},
        {"AverageDayEndTime", "24:00:00", 0, 0}, {"TrueupEndTime", "24:00:00", 0, 0},
        {"AverageStartDate", "2026-03-14", 0, 0}, {"CurtailmentDate", "2026-03-14", 0, 0},
        {"EnergyIncentive", "0", 0, 0},          {"DemandIncentive", "0", 0, 0},
    };
    Store store;
    const settingstable::Table table = store.Table();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const OptionSpec& spec = StoredOption(c.key);
        // The default is compared in its stored form, which checks the number and the way it is
        // written together: a switch has to give "True", not "1".
        EXPECT_EQ(StoredText(spec, DefaultValue(spec, kToday)), c.text);
        const settingstable::Row* row = table.Find(c.key);
        // ASSERT rather than EXPECT, because the row is dereferenced right after.
        ASSERT_NE(row, nullptr);
        if (row->kind == settingstable::Kind::Int) {
            EXPECT_EQ(row->min, c.min);
            EXPECT_EQ(row->max, c.max);
        }
        // With nothing stored, loading gives the default.
        modRegistry::DeleteRegKeyTree("", "CurtailmentSettings");
        // This goes the whole way round: the table reads the row, the text is parsed to a number,
        // and the number is written as text again. CurtailmentDate passes too, since Read is
        // called on its row directly and does not depend on the row being loaded with the table.
        EXPECT_EQ(StoredText(spec, ReadStoredText(spec, table.Read(*row).ToString(), kToday)), c.text);
    }
    // Only the view's own day is read apart.
    EXPECT_FALSE(table.Find("CurtailmentDate")->loadWithTable);
    EXPECT_TRUE(table.Find("SpecificDate")->loadWithTable);
}

TEST(CurtailmentOptions, AStoredValueThatDoesNotReadFallsBackToItsDefault) {
    // The case "7/20/2005" needs a locale that puts the month first; the year-month-day dates are
    // read in the same run.
    Locale::SetCurrent("en_US");
    // Removes what earlier tests stored, so a key without a case here cannot carry a value over.
    modRegistry::DeleteRegKeyTree("", "CurtailmentSettings");
    struct Case {
        const char* key;
        const char* stored;
        // The number expected in the Store: 1 or 0 for a switch, a part of a day for a time, a
        // date serial for a date.
        double value;
    };
    // Text that cannot be read gives the default, while a readable number outside the range moves
    // to the nearest limit: "400" for AverageLimit gives 365, not its default of 30. 30 February
    // has the right form but is no date, so it falls back to kToday. "2.5" becomes 2 for the
    // whole-number ErrorCorrection but stays 2.5 for DemandIncentive.
    const Case cases[] = {
        {"AverageDays", "many", 10},
        {"AverageLimit", "400", 365},  // numbers are held to the range
        {"ForecastingMethod", "-3", 0},
        {"ErrorCorrection", "2.5", 2},  // whole numbers, halves to even
        {"ErrorCorrect", "perhaps", 1},
        {"NYISOWeatherTrueup", "False", 0},
        {"ShowDates", "0", 0},
        {"AverageStartDate", "2005-02-30", kToday},
        {"AverageEndDate", "7/20/2005", DateSerial(2005, 7, 20)},  // the old locale form still reads
        {"SpecificDate", "2005-07-04", DateSerial(2005, 7, 4)},
        {"TrueupEndTime", "25:99:00", 1.0},
        {"TrueupStartTime", "not a time", 0},
        {"AverageDayStartTime", "13:00:00", TimeSerial(13, 0, 0)},
        {"FlatAverageEndTime", "24:00:00", 1.0},
        {"EnergyIncentive", "lots", 0},
        {"DemandIncentive", "2.5", 2.5},
    };
    for (const Case& c : cases)
        modRegistry::SaveRegSetting("", "CurtailmentSettings", c.key, Variant(std::string(c.stored)));
    Store store;
    // Load hands each parsed value to the option's setter, which is how it reaches store.values.
    store.Table().Load();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The count has to be checked before the lookup below, because operator[] would insert a 0
        // and make the cases that expect 0 pass without a load.
        ASSERT_EQ(store.values.count(c.key), 1u);
        // The tolerance is in days: 1e-9 is under a tenth of a millisecond, enough for rounding in
        // a value such as 13/24 but far less than a second.
        EXPECT_NEAR(store.values[c.key], c.value, 1e-9);
    }
    // The view's own day is not loaded with the table.
    EXPECT_EQ(store.values.count("CurtailmentDate"), 0u);
    Locale::SetCurrent("");
}

TEST(CurtailmentOptions, SavedTextsAndTheFieldsTheCalculationReads) {
    Store store;
    // The start date carries half a day, noon, to show that the stored text keeps the date and
    // drops the time. Options not listed here are saved from the 0 that the getter supplies.
    store.values = {{"AverageLimit", 45}, {"TrueupEndTime", 1.0}, {"AverageStartDate", DateSerial(2005, 7, 20) + 0.5},
                    {"EnergyIncentive", 0.125}, {"ErrorCorrect", 0}, {"FlatAverageStartTime", TimeSerial(9, 30, 0)}};
    store.Table().Save();
    const auto stored = [](const char* key) { return modRegistry::GetRegSetting("", "CurtailmentSettings", key); };
    EXPECT_EQ(stored("AverageLimit"), "45");
    EXPECT_EQ(stored("TrueupEndTime"), "24:00:00");
    EXPECT_EQ(stored("AverageStartDate"), "2005-07-20");
    EXPECT_EQ(stored("EnergyIncentive"), "0.125");
    EXPECT_EQ(stored("ErrorCorrect"), "False");
    EXPECT_EQ(stored("FlatAverageStartTime"), "09:30:00");

    // Each option with a field sets it; the view's own options set none.
    BaselineOptions o;
    // SetField is called for each stored option, also those without a field, so it has to accept
    // them without failing.
    for (const OptionSpec& spec : StoredOptions()) SetField(o, spec, DefaultValue(spec, kToday));
    EXPECT_EQ(o.AverageLimit, 30);
    EXPECT_EQ(o.AverageDayType, 1);
    EXPECT_EQ(o.AverageDayTimeMethod, 1);
    EXPECT_TRUE(o.TrueupForecast);
    EXPECT_TRUE(o.ErrorCorrect);
    EXPECT_TRUE(o.NYISOWeatherTrueup);
    EXPECT_EQ(o.AverageDayEndTime, 1.0);
    EXPECT_EQ(o.AverageStartDate, kToday);
    // SpecificDate went through the loop above as well, yet it must not add an entry to this list.
    EXPECT_TRUE(o.SpecificDates.empty());
    SetField(o, StoredOption("ShowDates"), 0);
    SetField(o, StoredOption("ErrorCorrection"), -7);
    EXPECT_EQ(o.ErrorCorrection, -7);
}

// A default-made BaselineOptions carries the table's defaults, so a tool or a
// test that starts from one computes what the view computes with nothing stored.
TEST(CurtailmentOptions, ADefaultMadeBaselineOptionsCarriesEveryTableDefault) {
    const BaselineOptions made;
    int fields = 0;
    for (const OptionSpec& spec : StoredOptions()) {
        double value = 0;
        // The variant holds a pointer to a member, and get_if returns a pointer to that, hence the
        // two dereferences in made.**f. An option whose field has none of the three types is
        // skipped by the final else.
        if (const auto* f = std::get_if<int32_t BaselineOptions::*>(&spec.Field))
            value = made.**f;
        else if (const auto* b = std::get_if<bool BaselineOptions::*>(&spec.Field))
            value = made.**b ? 1 : 0;
        else if (const auto* d = std::get_if<double BaselineOptions::*>(&spec.Field))
            value = made.**d;
        else
            continue;
        ++fields;
        // An end time of 0:00 and of 24:00 both run to the end of the day.
        const auto time = [&](double v) { return spec.Kind == OptionKind::EndTime && v == 1.0 ? 0.0 : v; };
        // The comparison is with spec.Default itself, not DefaultValue, so no current day comes
        // into it. For an end time both sides are folded first, so a field of 0 matches a default
        // of 1.0.
        EXPECT_EQ(time(value), time(spec.Default)) << spec.Key;
    }
    // Without this count the loop would pass even if no option had a field. It has to be updated
    // when an option gains or loses one.
    EXPECT_EQ(fields, 30);
}
