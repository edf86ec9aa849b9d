// Profile properties: ids, names, values, labels, keys, copies, sample rates.
#include <gtest/gtest.h>

#include <vector>

#include "app/core/modTimeZone.h"
#include "app/model/AnalysisSettings.h"
#include "app/model/clsLoadshape.h"
#include "app/model/clsSourcePGE.h"
#include "app/model/modLoadshape.h"
#include "platform/oleaut/Locale.h"
#include "platform/oleaut/OleDate.h"
#include "platform/ui/ScriptedPrompts.h"
#include "app/model/testing/TestHelpers.h"

using namespace modLoadshape;
using oledate::DateSerial;
using oledate::TimeSerial;

namespace {

// Builds an hourly profile in UTC that starts at midnight on 1 January 2005. UTC has no clock
// change, so expected dates and values do not depend on the zone of the machine.
std::shared_ptr<clsLoadshape> KeyedProfile(const std::string& key, const std::string& title,
                                           std::vector<double> values) {
    auto ls = std::make_shared<clsLoadshape>();
    ls->Key = key;
    ls->Title1 = title;
    ls->TimeZone(modTimeZone::GetUTCTimeZone());
    ls->SampleRate(3600);
    ls->StartTime(DateSerial(2005, 1, 1));
    ls->CopyYVectorIn(values, DemandFlag::Raw, true);
    return ls;
}

// A list control as the fillers see one.
struct FakeList {
    // The two vectors are parallel: AddItem appends to both, with 0 as item data until setItemData
    // replaces it.
    std::vector<std::string> texts;
    std::vector<int32_t> data;
    void Clear() { texts.clear(), data.clear(); }
    void AddItem(const std::string& t) { texts.push_back(t), data.push_back(0); }
    // Gives the index of the item added last, counted from 0, or -1 while the list is empty. A
    // filler has to ask for it after AddItem and before the next one.
    int NewIndex() const { return static_cast<int>(texts.size()) - 1; }
    // There is no range check, so i must be the index of an item already added.
    void setItemData(int i, int32_t v) { data[static_cast<size_t>(i)] = v; }
};

// The analysis settings outlive a single test, so they are put back to their defaults before and
// after each one. A test may change titles, digits or visible properties without undoing it.
class PropertiesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Expected texts such as "3,600" and "1/1/2005 12:00:00 AM" hold for this locale's
        // separators and date order.
        Locale::SetCurrent("en_US");
        analysisSettings() = AnalysisSettings();
    }
    void TearDown() override { analysisSettings() = AnalysisSettings(); }
};

}  // namespace

TEST_F(PropertiesTest, IdsNamesAndKinds) {
    // The ids are single bits in rising order. Bit 15 appears sign-extended as -32768, and the top
    // bit is spelled as a subtraction because 2147483648 does not fit an int literal. Ten ids of
    // the full set, such as 16 and 1024, are left out here.
    const std::vector<int32_t> shortSet = {1,       2,       4,       8,        128,      -32768,    65536,     131072,
                                           262144,  524288,  1048576, 2097152,  4194304,  8388608,   16777216,  33554432,
                                           67108864, 134217728, 268435456, 536870912, 1073741824, -2147483647 - 1};
    CollectionRef ids = GetPropertyIDs(false);
    // The count is asserted first, since the loop below would otherwise index past the end of
    // shortSet.
    ASSERT_EQ(ids->Count(), 22);
    // Collections count from 1 and the vector from 0, hence the i - 1.
    for (long i = 1; i <= ids->Count(); ++i) EXPECT_EQ(ids->Item(i).ToInt32(), shortSet[static_cast<size_t>(i - 1)]);
    EXPECT_EQ(ids->Item(6).ToInt32(), -32768);
    CollectionRef all = GetPropertyIDs(true);
    ASSERT_EQ(all->Count(), 32);
    // In the full set the position follows the bit: -32768 is bit 15 and so item 16, while it is
    // item 6 in the short set.
    EXPECT_EQ(all->Item(16).ToInt32(), -32768);
    EXPECT_EQ(all->Item(32).ToInt32(), lpWeather);

    EXPECT_EQ(PropertyName(1, true), "Names");
    EXPECT_EQ(PropertyName(4, true), "End Uses");
    EXPECT_EQ(PropertyName(8388608, true), "Strata");
    EXPECT_EQ(PropertyName(lpServiceCity, true), "Service Cities");
    EXPECT_EQ(PropertyName(0, false), "");
    EXPECT_EQ(PropertyValueKind(lpSampleRate), 8195);
    EXPECT_EQ(PropertyValueKind(lpTimeStamp), 8228);
    EXPECT_EQ(PropertyValueKind(lpUnits), 8201);
    EXPECT_EQ(PropertyValueKind(lpRateClass), 8201);
    EXPECT_EQ(PropertyValueKind(lpStartTime), 7);
    EXPECT_EQ(PropertyValueKind(lpStratum), 3);
    EXPECT_EQ(PropertyValueKind(lpVintage), 8);
    // 3 is the bits 1 and 2 together and no id of its own. Such an id gives kind 0 and an empty
    // default instead of an error.
    EXPECT_EQ(PropertyValueKind(3), 0);
    EXPECT_TRUE(PropertyDefaultValue(3).IsEmpty());
    EXPECT_EQ(PropertyDefaultValue(lpObserveDST), Variant(true));
}

// Every id of the catalogue with its names, kind and default value.
TEST_F(PropertiesTest, Catalogue) {
    struct Row {
        int32_t id;
        const char *singular, *plural;
        int32_t kind;
        Variant defaultValue;
    };
    // A Variant that holds a string, not an empty Variant. The test compares types as well, so the
    // two are not interchangeable.
    const Variant text{std::string()};
    // Rows stand in the order of GetPropertyIDs(true), because the loop walks both side by side.
    // The date 29221 is 1 January 1980, counted in days from 30 December 1899.
    const Row rows[] = {
        {1, "Name", "Names", 8, text},
        {2, "Description", "Descriptions", 8, text},
        {4, "End Use", "End Uses", 8, text},
        {8, "Fuel Type", "Fuel Types", 8, text},
        {16, "Start Time", "Start Times", 7, Variant::Date(29221)},
        {32, "Sample Rate", "Sample Rates", 8195, Variant(int32_t(3600))},
        {64, "Time Stamp", "Time Stamps", 8228, Variant(int32_t(1))},
        {128, "Unit of Measure", "Units of Measure", 8201, Variant()},
        {256, "Timezone", "Timezones", 8201, Variant()},
        {512, "Observe DST", "Observes DST", 11, Variant(true)},
        {1024, "Peak Demand", "Peak Demands", 5, Variant(0.0)},
        {2048, "Peak Time", "Peak Times", 7, Variant::Date(29221)},
        {4096, "Average Demand", "Average Demands", 5, Variant(0.0)},
        {8192, "Load Factor", "Load Factors", 5, Variant(0.0)},
        {16384, "Total Usage", "Total Usages", 5, Variant(0.0)},
        {-32768, "Account Number", "Account Numbers", 8, text},
        {65536, "Meter Number", "Meter Numbers", 8, text},
        {131072, "Customer Name", "Customer Names", 8, text},
        {262144, "Service Address", "Service Addresses", 8, text},
        {524288, "Service City", "Service Cities", 8, text},
        {1048576, "Service State", "Service States", 8, text},
        {2097152, "Service Zipcode", "Service Zipcodes", 8, text},
        {4194304, "Rate Class", "Rate Classes", 8201, text},
        {8388608, "Stratum", "Strata", 3, Variant(0.0)},
        {16777216, "Weight", "Weights", 5, Variant(0.0)},
        {33554432, "Read Date", "Read Dates", 8195, Variant(int32_t(0))},
        {67108864, "Billing Date", "Billing Dates", 8195, Variant(int32_t(0))},
        {134217728, "Building Type", "Building Types", 8, text},
        {268435456, "Size", "Sizes", 5, Variant(int32_t(0))},
        {536870912, "Size Unit", "Size Units", 8, text},
        {1073741824, "Vintage", "Vintages", 8, text},
        {-2147483647 - 1, "Weather Zone", "Weather Zones", 8, text},
    };
    CollectionRef all = GetPropertyIDs(true);
    ASSERT_EQ(all->Count(), 32);
    // The increment comes before the access, so the first row reads item 1.
    long i = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.singular);
        EXPECT_EQ(all->Item(++i).ToInt32(), r.id);
        EXPECT_EQ(PropertyName(r.id, false), r.singular);
        EXPECT_EQ(PropertyName(r.id, true), r.plural);
        EXPECT_EQ(PropertyValueKind(r.id), r.kind);
        const Variant def = PropertyDefaultValue(r.id);
        // These two defaults are objects, so only that is checked and the default in the row is
        // not used.
        if (r.id == lpUnits || r.id == lpTimeZone) {
            EXPECT_TRUE(def.IsObject());
        } else {
            // The default's type is checked on its own because it need not follow the kind:
            // Stratum has kind 3 with a double 0.0, and Size has kind 5 with an integer 0.
            EXPECT_EQ(def.Type(), r.defaultValue.Type());
            EXPECT_EQ(def, r.defaultValue);
        }
    }
    // Titles come from the settings.
    analysisSettings().PropertyTitles[2] = "Purpose";
    EXPECT_EQ(PropertyName(4, true), "Purposes");
    EXPECT_EQ(PropertyName(4, false), "Purpose");
}

TEST_F(PropertiesTest, ValuesReadAndWritten) {
    auto ls = KeyedProfile("A", "Plant", {1, 4, 2});
    ls->Title2 = "Main";
    // A read date that was not set is shown as a word, not as a number.
    EXPECT_EQ(GetPropertyValue(*ls, lpReadDate).ToString(), "None");
    ls->ReadDate = 22;
    EXPECT_EQ(GetPropertyValue(*ls, lpReadDate).ToString(), "22nd");
    ls->ReadDate = 11;
    // 22 ends in "nd" by its last digit, but 11 takes "th" and not "st", so the ending cannot come
    // from the last digit alone.
    EXPECT_EQ(GetPropertyValue(*ls, lpReadDate).ToString(), "11th");
    EXPECT_EQ(GetPropertyValue(*ls, lpStartTime).ToString(), "1/1/2005 12:00:00 AM");
    EXPECT_EQ(GetPropertyValue(*ls, lpSampleRate).ToString(), "3,600");
    EXPECT_EQ(GetPropertyValue(*ls, lpTimeStamp).ToString(), "End of Interval");
    // The number of digits sets the decimals of the computed values below: the peak 4 is shown as
    // "4.00".
    analysisSettings().DisplayDigits = 2;
    EXPECT_EQ(GetPropertyValue(*ls, lpPeakDemand).ToString(), "4.00");
    // Load factor is the average over the peak: (1 + 4 + 2) / 3 = 2.3333, divided by 4 gives
    // 0.5833.
    EXPECT_EQ(GetPropertyValue(*ls, lpLoadFactor).ToString(), "58.33%");
    // The catalogue's default for this property is true, yet the profile is in UTC, which has no
    // daylight saving.
    EXPECT_EQ(GetPropertyValue(*ls, lpObserveDST).ToString(), "False");
    // An object property returns the profile's own unit object, not a text.
    EXPECT_EQ(GetPropertyValue(*ls, lpUnits).As<clsUnit>(), ls->Units());
    EXPECT_TRUE(GetPropertyValue(*ls, 3).IsEmpty());

    SetPropertyValue(*ls, lpTitle2, Variant("Annex"));
    EXPECT_EQ(ls->Title2, "Annex");
    // Text is converted to the type of the field, so a caller can pass what a user typed.
    SetPropertyValue(*ls, lpWeight, Variant("2.5"));
    EXPECT_EQ(ls->Weight, 2.5);
    SetPropertyValue(*ls, lpWeight, Variant("heavy"));  // does not convert: unchanged
    EXPECT_EQ(ls->Weight, 2.5);
    SetPropertyValue(*ls, lpSampleRate, Variant(int32_t(0)));  // not a rate: unchanged
    EXPECT_EQ(ls->SampleRate(), 3600);
    SetPropertyValue(*ls, lpTimeStamp, Variant(int32_t(0)));
    // The time stamp property is held in MeasurementType, and 0 is a valid value for it, unlike
    // for the sample rate.
    EXPECT_EQ(ls->MeasurementType(), 0);
    SetPropertyValue(*ls, lpPeakDemand, Variant(99.0));  // computed: not written
    SetPropertyValue(*ls, lpTimeZone, Variant("Eastern Standard Time"));
    EXPECT_EQ(ls->TimeZone()->StandardName, "Eastern Standard Time");
    // The zone's display name (what its value list offers) is taken too.
    const std::string display = ls->TimeZone()->DisplayName;
    // Going back to UTC first makes the next write do the work. Without it the check would pass
    // even if the display name were ignored.
    ls->TimeZone(modTimeZone::GetUTCTimeZone());
    SetPropertyValue(*ls, lpTimeZone, Variant(display));
    EXPECT_EQ(ls->TimeZone()->StandardName, "Eastern Standard Time");
    EXPECT_EQ(PropertyText(GetPropertyValue(*ls, lpTimeZone)), display);
}

TEST_F(PropertiesTest, LabelsAndKeys) {
    auto ls = KeyedProfile("B", "Plant", {1});
    // A new collection replaces the default choice, so the labels below hold just the properties
    // added here.
    analysisSettings().VisibleProperties = std::make_shared<Collection>();
    analysisSettings().VisibleProperties->Add(Variant(int32_t(1)));
    analysisSettings().VisibleProperties->Add(Variant(int32_t(2)));
    // With the second argument true the key and ": " come first, and without it just the property
    // values are joined.
    EXPECT_EQ(ProfileLabel(*ls, true), "B: Plant");
    EXPECT_EQ(ProfileLabel(*ls, false), "Plant");
    ls->Title2 = "Boiler";
    // Title2 was visible before but blank, and a blank value adds no delimiter. Once it is filled
    // it follows after ", ".
    EXPECT_EQ(ProfileLabel(*ls, true), "B: Plant, Boiler");
    ls->Title2.clear();
    analysisSettings().PropertyDelimiter = "";
    ls->Title1 = "Plant ";
    // The blank at the end of the title is kept, so labels are not trimmed.
    EXPECT_EQ(ProfileLabel(*ls, false), "Plant ");
    analysisSettings().VisibleProperties->Add(Variant(int32_t(lpMeterNumber)));
    ls->MeterNumber = "M7";
    EXPECT_EQ(ProfileLabel(*ls, false), "Plant M7");

    struct Case {
        const char* label;
        const char* key;
    } cases[] = {
        {"AB: Plant, Boiler", "AB"},
        {"AB\r\nPlant", "AB"},
        {"AB: x\r\ny", "AB"},
        {": Plant ", ": Plant"},
        {"  Plant  ", "Plant"},
        {"", ""},
    };
    // The key ends at ": " or at a line break, whichever comes first, so "AB: x\r\ny" gives "AB".
    // A colon at the very start ends nothing: ": Plant " is just trimmed to ": Plant", as is a
    // label without any separator.
    for (const Case& c : cases) EXPECT_EQ(KeyFromLabel(c.label), c.key) << c.label;
}

TEST_F(PropertiesTest, CommonValues) {
    // a and c agree in title and values, while b differs in both. That gives an equal and an
    // unequal pair for each kind of property.
    auto a = KeyedProfile("A", "Plant", {1, 2});
    auto b = KeyedProfile("B", "Office", {1, 5});
    auto c = KeyedProfile("C", "Plant", {1, 2});
    EXPECT_EQ(CommonPropertyValue(1, Of({a, c})).ToString(), "Plant");
    // For a text property that differs, the answer is "Multiple " and the plural name.
    EXPECT_EQ(CommonPropertyValue(1, Of({a, b, c})).ToString(), "Multiple Names");
    // The peaks 2 and 5 differ, and for a number the answer is then the property's default, 0.0,
    // not a "Multiple" text. A caller cannot tell it from a common peak of 0.
    EXPECT_EQ(CommonPropertyValue(lpPeakDemand, Of({a, b})), Variant(0.0));
    EXPECT_EQ(CommonPropertyValue(lpPeakDemand, Of({a, c})).ToString(), GetPropertyValue(*a, lpPeakDemand).ToString());
    EXPECT_EQ(CommonPropertyValue(lpObserveDST, Of({a, b})).ToString(), "False");
    auto other = std::make_shared<clsUnit>();
    other->Name = "therms";
    b->Units(other);
    // Units are objects, yet a difference is reported as text, so a caller has to look at what the
    // Variant holds.
    EXPECT_EQ(CommonPropertyValue(lpUnits, Of({a, b})).ToString(), "Multiple Units of Measure");
    try {
        CommonPropertyValue(1, Collection());
        FAIL() << "expected error 5";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), 5);
    }
}

TEST_F(PropertiesTest, CopyAndFind) {
    ui::ScriptedPrompts prompts;
    auto src = KeyedProfile("D", "Plant", {1, 2, 3});
    src->Source(std::make_shared<clsSourcePGE>());
    src->Title2 = "Main";
    src->ReadDate = 15;
    src->LineColor = 255;
    // Flags are 16-bit with -1 for true, so the second of the three values is inactive.
    std::vector<int16_t> flags = {0, -1, 0};
    src->CopyInactiveVectorIn(flags);

    prompts.answerInput("");
    // The form that asks for a name can return nullptr, so a caller must check the result before
    // using it.
    EXPECT_EQ(CopyProfile(*src, true, true), nullptr);
    EXPECT_EQ(prompts.last().text, "Enter a new name for the profile:");
    EXPECT_EQ(prompts.last().defaultText, "Copy of Plant");

    prompts.answerInput("Second plant");
    // The second argument chooses whether the name is asked for, the third whether the source is
    // kept.
    auto copy = CopyProfile(*src, true, false);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->Title1, "Second plant");
    EXPECT_EQ(copy->Key, "D");
    EXPECT_EQ(copy->Source(), nullptr);
    // The key is carried over but the GUID is new, so a copy can be told from its source by GUID
    // and not by key.
    EXPECT_NE(copy->GUID, src->GUID);

    // Without the prompt the title becomes "Copy of " and the old title.
    auto withSource = CopyProfile(*src, false, true);
    EXPECT_EQ(withSource->Title1, "Copy of Plant");
    EXPECT_EQ(withSource->Title2, "Main");
    // Both profiles hold the same descriptor object, so a change made through one is seen through
    // the other.
    EXPECT_EQ(withSource->Source(), src->Source());
    // The colour goes back to -2, the value a profile has when none was chosen, instead of taking
    // 255 from the source.
    EXPECT_EQ(withSource->LineColor, -2);
    EXPECT_EQ(withSource->ReadDate, 0);  // not copied
    EXPECT_EQ(withSource->StartTime(), src->StartTime());
    EXPECT_EQ(withSource->Data(2, DemandFlag::Raw, true), 2);  // inactive values copied too
    EXPECT_EQ(withSource->Units(), src->Units());

    auto twin = KeyedProfile("E", "Twin", {1});
    twin->GUID = src->GUID;
    // src and twin share a GUID and twin comes later in the list, so the last match wins.
    EXPECT_EQ(FindProfileByGUID(Of({src, twin, copy}), src->GUID), twin);
    EXPECT_EQ(FindProfileByGUID(Of({src}), "{nobody}"), nullptr);
    EXPECT_EQ(MaxSampleRate(Collection()), 0);
    copy->SampleRate(900);
    // The largest number is the longest interval: 3600 seconds against 900.
    EXPECT_EQ(MaxSampleRate(Of({copy, src})), 3600);
}

TEST_F(PropertiesTest, SampleRates) {
    CollectionRef rates = GetStandardSampleRates();
    ASSERT_EQ(rates->Count(), 30);
    // A rate is the length of an interval in seconds and must fit a whole number of times into an
    // hour. 3600 has 45 divisors, so the 30 rates are a selection.
    for (const auto& e : *rates) EXPECT_EQ(3600 % e.value.ToInt32(), 0);
    EXPECT_EQ(SampleRateName(900), "15 minutes");
    // Above one hour the name stays in seconds, even for two full hours. 90 below is also given in
    // seconds, as it is no whole number of minutes.
    EXPECT_EQ(SampleRateName(7200), "7200 seconds");
    EXPECT_EQ(SampleRateName(1), "1 second");
    EXPECT_EQ(SampleRateName(60), "1 minute");
    EXPECT_EQ(SampleRateName(3600), "1 hour");
    EXPECT_EQ(SampleRateName(90), "90 seconds");

    ui::ScriptedPrompts prompts;
    const double day = DateSerial(2005, 1, 1);
    // 0:15 is 900 seconds after midnight, exactly one interval, so nothing is asked.
    EXPECT_TRUE(ValidateSampleRate(day + TimeSerial(0, 15, 0), 900));
    EXPECT_TRUE(prompts.shown().empty());
    prompts.answerMsgBox(ui::mb::No);
    // 0:07 is 420 seconds after midnight and no multiple of 900. The user decides, and the answer
    // becomes the result: No gives false here, Yes gives true below.
    EXPECT_FALSE(ValidateSampleRate(day + TimeSerial(0, 7, 0), 900));
    EXPECT_EQ(prompts.last().title, "Check start time and/or sample rate...");
    EXPECT_NE(prompts.last().text.find("a sample rate of 15 minutes."), std::string::npos);
    prompts.answerMsgBox(ui::mb::Yes);
    EXPECT_TRUE(ValidateSampleRate(day + TimeSerial(0, 7, 0), 900));
    // 3600 divided by 7 leaves 2, so the rate is refused whatever the start time.
    EXPECT_FALSE(ValidateSampleRate(day, 7));
    EXPECT_EQ(prompts.last().text, "The proposed sample rate will not divide evenly into an hour.");
    EXPECT_EQ(prompts.last().title, "Check sample rate...");
}

TEST_F(PropertiesTest, ListFillers) {
    FakeList list;
    modLoadshapeControls::FillPropertyList(list);
    ASSERT_EQ(list.texts.size(), 22u);
    EXPECT_EQ(list.texts[0], "Name");
    // List indexes count from 0, so index 5 is item 6 of the short id set.
    EXPECT_EQ(list.data[5], -32768);
    modLoadshapeControls::FillPropertyValueList(list, lpReadDate);
    // The filler clears the list first, otherwise the 22 property names would still stand before
    // the 31 days.
    ASSERT_EQ(list.texts.size(), 31u);
    EXPECT_EQ(list.texts[21], "22nd of each month");
    // Item data carries the day itself, one more than the index, so code can read the choice
    // without parsing the text.
    EXPECT_EQ(list.data[21], 22);
    modLoadshapeControls::FillPropertyValueList(list, lpObserveDST);
    // The item data is the stored form of the flag, -1 for true and then 0 for false.
    EXPECT_EQ(list.data, (std::vector<int32_t>{-1, 0}));
    modLoadshapeControls::FillPropertyValueList(list, lpVintage);
    EXPECT_EQ(list.texts, (std::vector<std::string>{"New (1979 or newer)", "Old (pre 1979)"}));
    modLoadshapeControls::FillPropertyValueList(list, lpAccountNumber);
    // A free text property offers no values, but the items of the previous fill are still removed.
    EXPECT_TRUE(list.texts.empty());
}

TEST_F(PropertiesTest, TimeZonesListWestToEast) {
    const auto entries = modLoadshapeControls::PropertyValueEntries(lpTimeZone);
    const CollectionRef names = modTimeZone::GetTimeZoneNames();
    ASSERT_GT(entries.size(), 100u);
    // Equal counts show that the sorted entries neither drop nor add a zone.
    ASSERT_EQ(static_cast<long>(entries.size()), names->Count());
    // "(UTC-05:00) ..." -> -300; "(UTC) ..." -> 0.
    auto offset = [](const std::string& t) {
        // A bare "(UTC)" has no digits, so it must be answered before std::stoi would throw on it.
        if (t.rfind("(UTC)", 0) == 0) return 0;
        // ASSERT cannot be used in a lambda that returns a value, so a wrong start is reported and
        // the parsing goes on.
        EXPECT_EQ(t.rfind("(UTC", 0), 0u) << t;
        // Hours stand at positions 5 and 6 and minutes at 8 and 9, with the sign at 4.
        // "(UTC+05:30)" gives 5 * 60 + 30 = 330.
        const int minutes = std::stoi(t.substr(5, 2)) * 60 + std::stoi(t.substr(8, 2));
        return t[4] == '-' ? -minutes : minutes;
    };
    // The start value of a whole day west lies below the real offsets, and -1 marks an entry not
    // found yet.
    int last = -24 * 60, westOfUtc = -1, farEast = -1;
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        const int o = offset(e.text);
        // Several zones share an offset, so equal neighbours are allowed.
        EXPECT_GE(o, last) << e.text;
        last = o;
        if (e.text.rfind("(UTC-01:00)", 0) == 0) westOfUtc = static_cast<int>(i);
        if (e.text.rfind("(UTC+14:00)", 0) == 0) farEast = static_cast<int>(i);
        // The item data still finds the zone in the database's order.
        EXPECT_EQ(modTimeZone::LoadTimeZone(names->Item(e.itemData).ToString())->DisplayName, e.text);
    }
    ASSERT_GE(westOfUtc, 0);
    // farEast needs no check of its own: left at -1 it would fail here, since westOfUtc is at
    // least 0.
    EXPECT_LT(westOfUtc, farEast);
}
