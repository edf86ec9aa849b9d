// The specific dates shared by the curtailment view and the forecast tool.
#include <gtest/gtest.h>

#include "app/core/modRegistry.h"
#include "app/curtailment/SpecificDates.h"
#include "platform/oleaut/Locale.h"
#include "platform/oleaut/OleDate.h"

using curtailment::SpecificDates;
using oledate::DateSerial;

// Checks that the list and its stored copy stay in step, using a second SpecificDates object that
// can learn of the changes only through Reload. The first stored item shows that the time of day
// is dropped, that the text is year-month-day even under a German locale, and that dates keep the
// order given rather than being sorted. Toggle returns true when it adds a date and false when it
// removes one.
TEST(SpecificDatesTest, EveryChangeIsStoredAndReadBack) {
    Locale::SetCurrent("de_DE");
    SpecificDates& shared = SpecificDates::Shared();
    shared.Set({DateSerial(2005, 7, 20) + 0.5, DateSerial(2004, 2, 29)});
    EXPECT_EQ(modRegistry::GetRegSetting("", "CurtailmentSpecificDates", "Item1"), "2005-07-20");
    EXPECT_TRUE(shared.Toggle(DateSerial(2005, 8, 1)));
    EXPECT_FALSE(shared.Toggle(DateSerial(2005, 7, 20)));
    shared.Add(DateSerial(2004, 2, 29));  // already listed

    SpecificDates other;  // the forecast tool opening
    other.Reload();
    EXPECT_EQ(other.Dates(), (std::vector<double>{DateSerial(2004, 2, 29), DateSerial(2005, 8, 1)}));

    other.Clear();
    EXPECT_EQ(modRegistry::GetRegSetting("", "CurtailmentSpecificDates", "Item1", "none"), "none");
    shared.Reload();
    EXPECT_TRUE(shared.Dates().empty());
    Locale::SetCurrent("");
}

TEST(SpecificDatesTest, OlderLocaleDatesStillReadAndBadOnesAreLeftOut) {
    Locale::SetCurrent("en_US");
    modRegistry::SaveRegSetting("", "CurtailmentSpecificDates", "Item1", Variant(std::string("7/20/2005")));
    modRegistry::SaveRegSetting("", "CurtailmentSpecificDates", "Item2", Variant(std::string("not a date")));
    // Well formed, but February has no 30th, so it must be skipped without ending the read before
    // Item4.
    modRegistry::SaveRegSetting("", "CurtailmentSpecificDates", "Item3", Variant(std::string("2005-02-30")));
    modRegistry::SaveRegSetting("", "CurtailmentSpecificDates", "Item4", Variant(std::string("2005-07-21")));
    SpecificDates list;
    list.Reload();
    EXPECT_EQ(list.Dates(), (std::vector<double>{DateSerial(2005, 7, 20), DateSerial(2005, 7, 21)}));
    // Empties the stored list too, so these entries do not reach a later test.
    list.Clear();
    Locale::SetCurrent("");
}
