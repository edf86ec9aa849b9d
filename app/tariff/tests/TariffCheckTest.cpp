// Whether a tariff can be stored, without a window: the reason for each kind
// of tariff that would bill nothing right.
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "app/tariff/CRate.h"
#include "app/tariff/TariffCheck.h"
#include "app/tariff/tests/TariffTestSupport.h"

namespace {

using tarifftest::Date;

// Every text a stored tariff needs.
void named(CRate& r) {
    // The first element spells out std::pair so that the bare braces after it take the same type.
    // Each pair joins a pointer to a text member with the value written through it.
    for (auto [member, text] : {std::pair{&CRate::s_ReferenceName, "Name"}, {&CRate::s_UtilityName, "Utility"},
                                {&CRate::s_CityState, "City"}, {&CRate::s_RateName, "Rate"},
                                {&CRate::s_EffectiveDate, "Date"}})
        r.*member = text;
}

// Each case starts from a named tariff, makes one change and compares the whole message; an empty
// text means the tariff can be stored.
TEST(TariffProblem, NamesWhatWouldBreakABill) {
    struct Case {
        const char* what;
        std::function<void(CRate&)> change;
        const char* problem;
    };
    const char* seasons = "Season definition is not correct. Please enter different dates.";
    const Case cases[] = {
        {"whole", [](CRate&) {}, ""},
        {"no name", [](CRate& r) { r.s_ReferenceName.clear(); }, "You must enter a reference name for this rate."},
        {"no utility", [](CRate& r) { r.s_UtilityName.clear(); },
         "Please completely fill out the basic rate information before saving."},
        {"over the new year", [](CRate& r) {
             // An end before the start runs over the new year: November to April here, with May to
             // October in the second season, so each day is covered once.
             r.o_SeasonRate(0)->o_StartDate = Date(1998, 11, 1);
             r.o_SeasonRate(0)->o_EndDate = Date(1998, 4, 30);
             r.nAddSeason(Date(1998, 5, 1), Date(1998, 10, 31));
         }, ""},
        {"overlap", [](CRate& r) {
             // 1 to 30 June now lies in both seasons.
             r.o_SeasonRate(0)->o_EndDate = Date(1998, 6, 30);
             r.nAddSeason(Date(1998, 6, 1), Date(1998, 12, 31));
         }, seasons},
        {"halves the other way round", [](CRate& r) {
             // The end stays at the default 31 December. List order need not follow the calendar
             // as long as each season starts where the one before it ends, going round the year.
             r.o_SeasonRate(0)->o_StartDate = Date(1998, 7, 1);
             r.nAddSeason(Date(1998, 1, 1), Date(1998, 6, 30));
         }, ""},
        {"out of order", [](CRate& r) {
             // These three also cover the year once, but the list jumps from 30 April to 1
             // September, so the seasons do not follow each other.
             r.o_SeasonRate(0)->o_EndDate = Date(1998, 4, 30);
             r.nAddSeason(Date(1998, 9, 1), Date(1998, 12, 31));
             r.nAddSeason(Date(1998, 5, 1), Date(1998, 8, 31));
         }, seasons},
        {"start after end in one month", [](CRate& r) {
             // Read as a run over the year end this would cover the whole year, yet it is refused,
             // unlike the November to April season above.
             r.o_SeasonRate(0)->o_StartDate = Date(1998, 1, 15);
             r.o_SeasonRate(0)->o_EndDate = Date(1998, 1, 14);
         }, seasons},
        {"no energy block", [](CRate& r) { r.o_SeasonRate(0)->o_TouRate(0)->nDeleteLastBlock(false); },
         "A time-of-use period of this rate has no energy or demand charge."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new tariff for each case keeps one change from leaking into the next.
        CRate r;
        named(r);
        c.change(r);
        EXPECT_EQ(tariffcheck::TariffProblem(r), c.problem);
    }
}

}  // namespace
