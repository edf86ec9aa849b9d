// Filter rules: the comparison operations, rules over profiles, the limit
// step and the rules in the settings store.
#include <gtest/gtest.h>

#include <vector>

#include "app/core/modRegistry.h"
#include "app/core/modTimeZone.h"
#include "app/model/AnalysisSettings.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modComparison.h"
#include "app/model/modFilterRules.h"
#include "app/model/modLoadshape.h"
#include "platform/oleaut/Locale.h"
#include "platform/oleaut/OleDate.h"
#include "platform/testing/TestSupport.h"

using namespace modComparison;
using modLoadshape::lpPeakDemand;
using modLoadshape::lpStartTime;
using oledate::DateSerial;

namespace {

// By default the profile is hourly and starts on 1 January 2005 in UTC. An empty vector gives a
// profile without values, which the cases on missing peaks and totals use.
std::shared_ptr<clsLoadshape> RuleProfile(const std::string& title, std::vector<double> values,
                                          double start = DateSerial(2005, 1, 1), int32_t rate = 3600) {
    auto ls = std::make_shared<clsLoadshape>();
    ls->Title1 = title;
    ls->TimeZone(modTimeZone::GetUTCTimeZone());
    ls->SampleRate(rate);
    ls->StartTime(start);
    ls->CopyYVectorIn(values, DemandFlag::Raw, true);
    return ls;
}

// The property has to be set first: setting it resets the operation and the comparison value, so
// any other order would lose them.
clsFilterRuleRef Rule(int32_t property, int32_t operation, const Variant& value) {
    auto r = std::make_shared<clsFilterRule>();
    r->LoadshapeProperty(property);
    r->Operation = operation;
    r->ComparisonValue(value);
    return r;
}

// The collection shares the profiles with the vector instead of copying them, so Enabled flags
// changed through the collection can be counted through the vector afterwards.
Collection KeyedOf(const std::vector<std::shared_ptr<clsLoadshape>>& profiles) {
    Collection c;
    for (const auto& p : profiles) c.Add(Variant(p), p->Key);
    return c;
}

int EnabledCount(const std::vector<std::shared_ptr<clsLoadshape>>& profiles) {
    int n = 0;
    for (const auto& p : profiles) n += p->Enabled ? 1 : 0;
    return n;
}

// The analysis settings are global, so they return to their defaults before and after each test;
// otherwise rules or limits set by one would filter the profiles of the next. The locale is fixed
// because date texts such as "1/15/2005" and locale-based text comparison depend on it.
class FilterRuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        Locale::SetCurrent("en_US");
        analysisSettings() = AnalysisSettings();
    }
    void TearDown() override { analysisSettings() = AnalysisSettings(); }
};

}  // namespace

// Runs CompareValues over single pairs, without profiles or rules, so a failure here points to the
// comparison itself. The rows cover the text operations, ordering, empty values, mixed types,
// objects, truth values and unknown operations.
TEST_F(FilterRuleTest, CompareValuesTable) {
    auto object = std::make_shared<clsUnit>();
    auto another = std::make_shared<clsUnit>();
    // The value stands left of the operation and the comparison value right of it: 150.0,
    // opGreater, "100" asks whether 150 is above 100.
    struct Case {
        Variant value;
        int32_t op;
        Variant comparison;
        int32_t method;
        bool expected;
    };
    // Some results are easy to break. opLike respects case even with TextCompare, so "plant" is
    // not like "P*". A number against a numeric text compares as numbers: 99.5 is not above "100",
    // although the text "99.5" would sort after it. An empty value equals both "" and 0. An object
    // against a text fails opEqual and opNotEqual alike, and the operations 15 and -1 are false
    // even for equal texts.
    const Case cases[] = {
        {Variant("Plant"), opContains, Variant("pl"), TextCompare, true},
        {Variant("Plant"), opContains, Variant("pl"), BinaryCompare, false},
        {Variant("Plant"), opNotContains, Variant("pl"), BinaryCompare, true},
        {Variant("Plant"), opContains, Variant(""), BinaryCompare, true},
        {Variant("Plant"), opLike, Variant("P*"), TextCompare, true},
        {Variant("plant"), opLike, Variant("P*"), TextCompare, false},
        {Variant("Plant"), opBeginsWith, Variant("pLA"), TextCompare, true},
        {Variant("Plant"), opBeginsWith, Variant("pLA"), BinaryCompare, false},
        {Variant("Plant"), opNotBeginsWith, Variant("Pla"), BinaryCompare, false},
        {Variant("Plant"), opEndsWith, Variant("ANT"), TextCompare, true},
        {Variant("Plant"), opNotEndsWith, Variant("ant"), BinaryCompare, false},
        // A value shorter than the comparison value fails 6 to 9 alike.
        {Variant("Pl"), opBeginsWith, Variant("Plant"), BinaryCompare, false},
        {Variant("Pl"), opNotBeginsWith, Variant("Plant"), BinaryCompare, false},
        {Variant("Pl"), opEndsWith, Variant("Plant"), BinaryCompare, false},
        {Variant("Pl"), opNotEndsWith, Variant("Plant"), BinaryCompare, false},
        {Variant("Plant"), opEqual, Variant("plant"), TextCompare, true},
        {Variant("Plant"), opEqual, Variant("plant"), BinaryCompare, false},
        {Variant("apple"), opGreater, Variant("Banana"), BinaryCompare, true},  // by character codes
        {Variant("apple"), opLess, Variant("Banana"), TextCompare, true},       // by the locale
        {Variant("b"), opGreaterOrEqual, Variant("b"), BinaryCompare, true},
        {Variant("a"), opLessOrEqual, Variant("b"), BinaryCompare, true},
        {Variant(), opEqual, Variant(""), BinaryCompare, true},
        {Variant(), opEqual, Variant(0.0), BinaryCompare, true},
        {Variant(), opLess, Variant(5.0), BinaryCompare, true},
        {Variant(99.5), opGreater, Variant("100"), BinaryCompare, false},
        {Variant(150.0), opGreater, Variant("100"), BinaryCompare, true},
        {Variant::Date(DateSerial(2005, 2, 1)), opGreater, Variant("1/15/2005"), BinaryCompare, true},
        {Variant(object), opEqual, Variant(object), BinaryCompare, true},
        {Variant(object), opNotEqual, Variant(another), BinaryCompare, true},
        {Variant(object), opEqual, Variant("kW"), BinaryCompare, false},
        {Variant(object), opNotEqual, Variant("kW"), BinaryCompare, false},
        {Variant(object), opGreater, Variant(object), BinaryCompare, false},
        {Variant("True"), opIsTrue, Variant(), BinaryCompare, true},
        {Variant("True"), opIsFalse, Variant(), BinaryCompare, false},
        {Variant("False"), opIsFalse, Variant(), BinaryCompare, true},
        {Variant("maybe"), opIsTrue, Variant(), BinaryCompare, false},
        {Variant("Plant"), 15, Variant("Plant"), BinaryCompare, false},
        {Variant("Plant"), -1, Variant("Plant"), BinaryCompare, false},
    };
    // The rows have no names, so a failure reports the position in the table, counted from 0.
    int row = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(CompareValues(c.value, c.op, c.comparison, c.method), c.expected) << "row " << row;
        ++row;
    }
}

// Rules over a few profiles: texts as texts, peak demands and dates by value.
TEST_F(FilterRuleTest, RulesOverProfiles) {
    // The peaks are 99.5, 150 and 10, and the starts lie before, after and exactly on 1 January
    // 2005, so each limit used below separates the three profiles. The first two titles differ
    // only in case.
    auto plant = RuleProfile("Plant", {10, 99.5}, DateSerial(2004, 12, 31));
    auto lower = RuleProfile("plant", {10, 150}, DateSerial(2005, 2, 1));
    auto office = RuleProfile("Office", {10}, DateSerial(2005, 1, 1));
    auto empty = RuleProfile("Empty", {});

    // The last three fields are the results expected for the profiles of the same names.
    struct Case {
        const char* what;
        clsFilterRuleRef rule;
        int32_t method;
        bool plant, lower, office;
    };
    // Property 1 is compared with the titles. Peaks go by value for the ordering operations, so
    // 99.5 is not above "100", but by their text for opContains: "9" occurs in 99.5 and not in 150
    // or 10. The start rules show that a date typed as text and a date value both compare as
    // dates.
    const Case cases[] = {
        {"contains pl, text", Rule(1, opContains, Variant("pl")), TextCompare, true, true, false},
        {"contains pl, exact", Rule(1, opContains, Variant("pl")), BinaryCompare, false, true, false},
        {"like P*", Rule(1, opLike, Variant("P*")), TextCompare, true, false, false},
        {"peak > 100", Rule(lpPeakDemand, opGreater, Variant("100")), TextCompare, false, true, false},
        {"peak >= 99.5", Rule(lpPeakDemand, opGreaterOrEqual, Variant("99.5")), TextCompare, true, true, false},
        {"peak < 100", Rule(lpPeakDemand, opLess, Variant(100.0)), TextCompare, true, false, true},
        {"peak equals 10", Rule(lpPeakDemand, opEqual, Variant("10")), TextCompare, false, false, true},
        {"start after 1/1/2005", Rule(lpStartTime, opGreater, Variant("1/1/2005")), TextCompare, false, true, false},
        {"start on or before 1 Jan (date value)", Rule(lpStartTime, opLessOrEqual, Variant::Date(DateSerial(2005, 1, 1))),
         TextCompare, true, false, true},
        {"peak text contains 9", Rule(lpPeakDemand, opContains, Variant("9")), TextCompare, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.rule->Value(*plant, c.method), c.plant);
        EXPECT_EQ(c.rule->Value(*lower, c.method), c.lower);
        EXPECT_EQ(c.rule->Value(*office, c.method), c.office);
    }
    // A profile without values has no peak: no number, compared as its empty text.
    EXPECT_FALSE(Rule(lpPeakDemand, opGreater, Variant("100"))->Value(*empty, TextCompare));
    // A time-zone rule compares by the zone's display name.
    plant->TimeZone(modTimeZone::LoadTimeZone("Eastern Standard Time"));
    EXPECT_TRUE(Rule(modLoadshape::lpTimeZone, opEqual, Variant(plant->TimeZone()->DisplayName))
                    ->Value(*plant, TextCompare));
    // Setting the property resets the operation and the comparison value.
    auto rule = Rule(1, opContains, Variant("x"));
    // The rule held opContains and "x"; moving it to another property must leave neither behind.
    // The comparison value becomes the number 0 and not an empty value.
    rule->LoadshapeProperty(lpPeakDemand);
    EXPECT_EQ(rule->Operation, 0);
    EXPECT_EQ(rule->ComparisonValue(), Variant(0.0));
}

// Whole numbers picked from a value list compare by what the entries stand for.
TEST_F(FilterRuleTest, PickedNumbersCompareByValue) {
    using modLoadshape::lpReadDate;
    using modLoadshape::lpSampleRate;
    // The three rates are 900, 3600 and 300 seconds. The third profile keeps the default ReadDate,
    // which the rows below expect to count as on or before the 3rd.
    auto quarterHour = RuleProfile("Q", {1}, DateSerial(2005, 1, 1), 900);
    quarterHour->ReadDate = 22;
    auto hourly = RuleProfile("H", {1}, DateSerial(2005, 1, 1), 3600);
    hourly->ReadDate = 3;
    auto none = RuleProfile("N", {1}, DateSerial(2005, 1, 1), 300);

    struct Case {
        const char* what;
        clsFilterRuleRef rule;
        bool quarterHour, hourly, none;
    };
    // An entry such as "15 minutes" stands for 900, so 3600 is over it and 300 is not; compared as
    // texts, "3600" would sort before "900". A typed "900" works like the entry, and "22" like
    // "22nd of each month".
    const Case cases[] = {
        {"rate is 15 minutes", Rule(lpSampleRate, opEqual, Variant("15 minutes")), true, false, false},
        {"rate over 15 minutes", Rule(lpSampleRate, opGreater, Variant("15 minutes")), false, true, false},
        {"rate under 1 hour", Rule(lpSampleRate, opLess, Variant("1 hour")), true, false, true},
        {"rate of 900 seconds typed", Rule(lpSampleRate, opEqual, Variant("900")), true, false, false},
        {"read on the 22nd", Rule(lpReadDate, opEqual, Variant("22nd of each month")), true, false, false},
        {"read after the 15th", Rule(lpReadDate, opGreater, Variant("15th of each month")), true, false, false},
        {"read on or before the 3rd", Rule(lpReadDate, opLessOrEqual, Variant("3rd of each month")), false, true,
         true},
        {"read day not 22", Rule(lpReadDate, opNotEqual, Variant("22")), false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.rule->Value(*quarterHour, TextCompare), c.quarterHour);
        EXPECT_EQ(c.rule->Value(*hourly, TextCompare), c.hourly);
        EXPECT_EQ(c.rule->Value(*none, TextCompare), c.none);
    }
}

// FilterMethod 0 asks for all rules to hold and 1 for at least one. With no rules, "all" lets
// every profile through and "any" lets none through.
TEST_F(FilterRuleTest, MatchAllAnyAndOff) {
    std::vector<std::shared_ptr<clsLoadshape>> profiles = {RuleProfile("Plant", {1}), RuleProfile("Office", {2})};
    const Collection all = KeyedOf(profiles);
    AnalysisSettings& s = analysisSettings();
    modFilterRules::ApplyFilterRules(all);
    EXPECT_EQ(EnabledCount(profiles), 2);  // all of no rules
    s.FilterMethod = 1;
    modFilterRules::ApplyFilterRules(all);
    EXPECT_EQ(EnabledCount(profiles), 0);  // any of no rules
    // Each rule fits exactly one of the two profiles: Office equals the first, Plant begins with
    // the P of the second. Under "any" both profiles pass, and under "all" neither does.
    s.FilterRules->Add(Variant(Rule(1, opEqual, Variant("Office"))));
    s.FilterRules->Add(Variant(Rule(1, opBeginsWith, Variant("P"))));
    modFilterRules::ApplyFilterRules(all);
    EXPECT_EQ(EnabledCount(profiles), 2);
    s.FilterMethod = 0;
    modFilterRules::ApplyFilterRules(all);
    EXPECT_EQ(EnabledCount(profiles), 0);
    // With matching switched off the same two rules no longer count, and both profiles are enabled
    // again.
    s.FilterMatch = false;
    modFilterRules::ApplyFilterRules(all);
    EXPECT_EQ(EnabledCount(profiles), 2);
}

// Thirty profiles with the single values 0 to 29, of which the first 20 are titled Plant. The
// value equals the index, so the picks by peak or total can be told from the position.
TEST_F(FilterRuleTest, LimitStep) {
    std::vector<std::shared_ptr<clsLoadshape>> profiles;
    for (int i = 0; i < 30; ++i) profiles.push_back(RuleProfile(i < 20 ? "Plant" : "Office", {double(i)}));
    const Collection all = KeyedOf(profiles);
    AnalysisSettings& s = analysisSettings();
    s.FilterLimit = true;
    // All eight pick methods must give the same counts, since a method decides which profiles stay
    // and not how many.
    for (int32_t method = 0; method <= 7; ++method) {
        SCOPED_TRACE(method);
        s.FilterLimitMethod = method;
        s.FilterRules->Clear();
        modFilterRules::ApplyFilterRules(all);
        // No rules let all 30 through, and the limit in the default settings cuts them to 25.
        EXPECT_EQ(EnabledCount(profiles), 25);
        s.FilterRules->Add(Variant(Rule(1, opEqual, Variant("Plant"))));
        modFilterRules::ApplyFilterRules(all);
        // The 20 Plant profiles are already under the limit, so none of them is dropped.
        EXPECT_EQ(EnabledCount(profiles), 20);
    }
    // Profiles enabled outside the filtered ones count against the limit.
    s.FilterRules->Clear();
    s.FilterLimitMethod = modFilterRules::lmHighestPeak;
    // The setting is a function that returns the profiles enabled elsewhere. Its five entries here
    // are plain numbers, so just their count can matter: 25 less 5 leaves 20 places.
    s.EnabledProfiles = [] {
        auto c = std::make_shared<Collection>();
        for (int i = 0; i < 5; ++i) c->Add(Variant(i));
        return c;
    };
    modFilterRules::ApplyFilterRules(all);
    EXPECT_EQ(EnabledCount(profiles), 20);
    // The 20 highest peaks are the values 10 to 29, so index 29 is in and index 9 is the first one
    // out.
    EXPECT_TRUE(profiles[29]->Enabled);
    EXPECT_FALSE(profiles[9]->Enabled);
    // Without this reset the five outside entries would go on using up the limit in the steps
    // below.
    s.EnabledProfiles = nullptr;

    // A pick that takes no profile fails with error 91; the profiles picked
    // before stay enabled, the other candidates disabled.
    s.FilterLimitMethod = 9;
    // The rules are cleared, so 30 candidates exceed the limit and a pick is needed. Method 9
    // takes no profile even on the first pick, which leaves none enabled.
    EXPECT_EQ(testsupport::ErrorNumberOf([&] { modFilterRules::ApplyFilterRules(all); }), 91);
    EXPECT_EQ(EnabledCount(profiles), 0);
    std::vector<std::shared_ptr<clsLoadshape>> someEmpty;
    for (int i = 0; i < 6; ++i)  // four without values: no total to pick by
        someEmpty.push_back(RuleProfile("P", i < 2 ? std::vector<double>{double(i)} : std::vector<double>{}));
    s.FilterLimitMethod = modFilterRules::lmLowestTotal;
    // Six candidates against a limit of 4 make the pick run. The totals 0 and 1 are taken first;
    // the third pick finds only profiles without values and raises the error, so two stay enabled.
    s.FilterLimitValue = 4;
    EXPECT_EQ(testsupport::ErrorNumberOf([&] { modFilterRules::ApplyFilterRules(KeyedOf(someEmpty)); }), 91);
    EXPECT_EQ(EnabledCount(someEmpty), 2);
    EXPECT_TRUE(someEmpty[0]->Enabled);
    EXPECT_TRUE(someEmpty[1]->Enabled);
}

// Calls the single pick directly, without rules or a limit. Profile a has peak 5, total 6 and two
// samples; b has peak and total 9 and one sample; c has no values and starts in March. A pick that
// finds nothing returns null, and it is ApplyFilterRules that turns this into error 91.
TEST_F(FilterRuleTest, PickMethods) {
    using namespace modFilterRules;
    auto a = RuleProfile("A", {5, 1}, DateSerial(2005, 1, 1));
    auto b = RuleProfile("B", {9}, DateSerial(2005, 1, 1));
    auto c = RuleProfile("C", {}, DateSerial(2005, 3, 1));
    EXPECT_EQ(PickByLimitMethod(KeyedOf({a, b}), lmEarliestStart), a);  // the first of equal starts
    // The mark for a missing peak is a huge number and takes part in the comparison, so a profile
    // without values beats the real peak of 9.
    EXPECT_EQ(PickByLimitMethod(KeyedOf({a, b, c}), lmHighestPeak), c);  // no values: the missing peak 1e308
    EXPECT_EQ(PickByLimitMethod(KeyedOf({a, b}), lmHighestPeak), b);
    EXPECT_EQ(PickByLimitMethod(KeyedOf({a, b}), lmLowestPeak), a);
    EXPECT_EQ(PickByLimitMethod(KeyedOf({a, b}), lmHighestTotal), b);
    EXPECT_EQ(PickByLimitMethod(KeyedOf({a, b}), lmLowestTotal), a);
    // Here b comes first in the collection, so a can win only by its longer range and not by its
    // position.
    EXPECT_EQ(PickByLimitMethod(KeyedOf({b, a}), lmLongestRange), a);
    // Unlike a missing peak, a missing total is passed over, so a collection with nothing but c
    // gives no pick.
    EXPECT_EQ(PickByLimitMethod(KeyedOf({c}), lmLowestTotal), nullptr);
    EXPECT_EQ(PickByLimitMethod(KeyedOf({a}), 8), nullptr);
    EXPECT_EQ(PickByLimitMethod(Collection(), lmRandom), nullptr);
    // Ending on the same day: the later candidate wins, whatever its time of day.
    auto lateTime = RuleProfile("L", std::vector<double>(11, 1), DateSerial(2005, 1, 5));  // ends 10:00
    auto earlyTime = RuleProfile("E", std::vector<double>(9, 1), DateSerial(2005, 1, 5));  // ends 08:00
    // Only the day of the end counts. Both end on 5 January, so the tie goes to the later entry
    // although it ends two hours earlier.
    EXPECT_EQ(PickByLimitMethod(KeyedOf({lateTime, earlyTime}), lmLatestEnd), earlyTime);
    // A random pick can be checked only for belonging to the candidates; the repeats make a stray
    // result more likely to show, and nothing is asserted about how evenly the picks fall.
    for (int i = 0; i < 20; ++i) {
        auto picked = PickByLimitMethod(KeyedOf({a, b, c}), lmRandom);
        EXPECT_TRUE(picked == a || picked == b || picked == c);
    }
}

// Follows rules into the settings store and back, with a text, a number, a date and a unit
// property, then saves the loaded rules again to see that the stored texts are stable.
TEST_F(FilterRuleTest, RulesRoundTripThroughTheSettingsStore) {
    Collection rules;
    rules.Add(Variant(Rule(1, opContains, Variant("Plant"))));
    rules.Add(Variant(Rule(lpPeakDemand, opGreater, Variant(99.5))));
    rules.Add(Variant(Rule(lpStartTime, opGreaterOrEqual, Variant::Date(DateSerial(2005, 1, 15)))));
    rules.Add(Variant(Rule(modLoadshape::lpUnits, opEqual, Variant(std::make_shared<clsUnit>()))));
    // The collection holds the rule by reference, so this changes the rule already added and its
    // unit object is replaced by a text before saving.
    rules.Item(4).As<clsFilterRule>()->ComparisonValue(Variant("kWh"));
    rules.Add(Variant(Rule(1, opEqual, Variant("a,b"))));  // stored, but not loaded again
    ASSERT_TRUE(modFilterRules::SaveFilterRules("Kestrabel", "FilterRules", rules));
    CollectionRef stored = modRegistry::GetRegSection("Kestrabel", "FilterRules", 8);
    ASSERT_EQ(stored->Count(), 5);
    // A stored rule is the property, the operation and the comparison value, joined by commas.
    // That is why the value "a,b" gives a line with one field too many.
    EXPECT_EQ(stored->Item(1).ToString(), "1,10,Plant");

    CollectionRef loaded = modFilterRules::LoadFilterRules("Kestrabel", "FilterRules");
    // Five were stored and four load: the line with the additional comma is left out without an
    // error, and the order of the others is kept.
    ASSERT_EQ(loaded->Count(), 4);
    for (long i = 1; i <= 4; ++i) {
        auto before = rules.Item(i).As<clsFilterRule>();
        auto after = loaded->Item(i).As<clsFilterRule>();
        EXPECT_EQ(after->LoadshapeProperty(), before->LoadshapeProperty());
        EXPECT_EQ(after->Operation, before->Operation);
        // The loaded value is compared as text, against the text that PropertyText gives for the
        // original, because a date or number need not return with its former type.
        EXPECT_EQ(after->ComparisonValue().ToString(), modLoadshape::PropertyText(before->ComparisonValue()));
    }
    // The reloaded date rule still compares by date.
    auto profile = RuleProfile("Plant", {1}, DateSerial(2005, 2, 1));
    EXPECT_TRUE(loaded->Item(3).As<clsFilterRule>()->Value(*profile, TextCompare));
    // 2 January is before 15 January, but as texts "1/2/2005" would sort after "1/15/2005", so a
    // false result here shows that dates are being compared.
    EXPECT_FALSE(loaded->Item(3).As<clsFilterRule>()->Value(*RuleProfile("P", {1}, DateSerial(2005, 1, 2)), 1));

    // Saving again gives the same texts.
    ASSERT_TRUE(modFilterRules::SaveFilterRules("Kestrabel", "FilterRules", *loaded));
    CollectionRef again = modRegistry::GetRegSection("Kestrabel", "FilterRules", 8);
    // The section holds four entries and not five, so saving also removes old entries beyond the
    // new count.
    ASSERT_EQ(again->Count(), 4);
    for (long i = 1; i <= 4; ++i) EXPECT_EQ(again->Item(i).ToString(), stored->Item(i).ToString());

    // A property that is not a whole number.
    auto bad = std::make_shared<Collection>();
    // Stored through modRegistry directly, because a clsFilterRule has a numeric property and
    // could not produce this line. Unlike a line with too many fields, it must end the load with
    // an error.
    bad->Add(Variant("x,1,a"));
    ASSERT_TRUE(modRegistry::SaveRegSection("Kestrabel", "FilterRules", bad));
    try {
        modFilterRules::LoadFilterRules("Kestrabel", "FilterRules");
        // Reached only when the load returns normally; without it a load that accepts the bad line
        // would pass unnoticed.
        FAIL() << "expected error 13";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), 13);
    }
}
