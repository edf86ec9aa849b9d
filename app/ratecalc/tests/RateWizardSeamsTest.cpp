// The rate wizard's page order and its charge grids, without a window.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/ratecalc/RateWizardCharges.h"
#include "app/ratecalc/RateWizardPages.h"
#include "app/ratecalc/RateWizardSeasons.h"
#include "app/tariff/CRate.h"
#include "platform/oleaut/OleDate.h"

namespace {

using namespace ratecalc;
using V = WizardView;

// Checks the rules behind the rate wizard as plain functions, with no window: which page follows
// which, how control numbers map to periods and blocks, how block limits and single charges are
// kept, and when season starts are out of order. Most tests walk a table of cases and trace the
// case at hand, so a failure names its row. The block rules run once for energy and once for
// demand charges, on a period element made afresh for each test.
std::string name(std::optional<WizardView> v) {
    if (!v) return "none";
    // The enum value is used as the index, so the texts must stay in the order of WizardView, and
    // a new view needs its entry here.
    const char* names[] = {"Rates",   "Basics",          "Seasons",        "TimeOfUse",       "Energy", "Demand",
                           "Ratchet", "SeasonalCharges", "FirstSurcharge", "SecondSurcharge", "Name"};
    return names[static_cast<int>(*v)];
}

TEST(RateWizardPages, NextAndBackLeadWhereTheChoicesSay) {
    WizardChoices none;
    WizardChoices all;
    // The four flags are switched together, so each row follows either the shortest way through
    // the wizard, nine views, or the longest, eleven, which adds Ratchet and SecondSurcharge.
    all.ratchetTicked = all.secondTicked = all.seasonRatcheted = all.seasonHasSecond = true;
    struct Case {
        WizardView from;
        WizardChoices choices;
        // An empty value means that there is no way on in that direction: back from Rates and
        // Basics, or next from Name.
        std::optional<WizardView> next, back;
    } cases[] = {
        {V::Rates, none, V::Basics, std::nullopt},
        {V::Basics, none, V::Seasons, std::nullopt},
        {V::Seasons, none, V::TimeOfUse, V::Basics},
        {V::TimeOfUse, none, V::Energy, V::Seasons},
        {V::Energy, none, V::Demand, V::TimeOfUse},
        {V::Demand, none, V::SeasonalCharges, V::Energy},
        {V::Demand, all, V::Ratchet, V::Energy},
        {V::Ratchet, all, V::SeasonalCharges, V::Demand},
        {V::SeasonalCharges, none, V::FirstSurcharge, V::Demand},
        {V::SeasonalCharges, all, V::FirstSurcharge, V::Ratchet},
        {V::FirstSurcharge, none, V::Name, V::SeasonalCharges},
        {V::FirstSurcharge, all, V::SecondSurcharge, V::SeasonalCharges},
        {V::SecondSurcharge, all, V::Name, V::FirstSurcharge},
        {V::Name, none, std::nullopt, V::FirstSurcharge},
        {V::Name, all, std::nullopt, V::SecondSurcharge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(name(c.from));
        // Compared by name, so a failure prints page names and not bare enum numbers.
        EXPECT_EQ(name(NextView(c.from, c.choices)), name(c.next));
        EXPECT_EQ(name(PreviousView(c.from, c.choices)), name(c.back));
    }
}

TEST(RateWizardPages, EveryViewBelongsToItsNumberedFrame) {
    // Eleven views share nine frames: Demand and Ratchet are both on page 6, and the two surcharge
    // views on page 8.
    struct Case {
        WizardView view;
        int page;
        const char* title;
    } cases[] = {
        {V::Rates, 1, "Select a Rate to Edit"},
        {V::Basics, 2, "Enter Basic Rate Information"},
        {V::Seasons, 3, "Enter Number of Seasons"},
        {V::TimeOfUse, 4, "Enter Time-Of-Use Periods"},
        {V::Energy, 5, "Enter Consumption Costs"},
        {V::Demand, 6, "Enter Demand Costs"},
        {V::Ratchet, 6, "Enter Demand Costs"},
        {V::SeasonalCharges, 7, "Enter Additional Seasonal Charges"},
        {V::FirstSurcharge, 8, "Enter Surcharge and Tax Rates"},
        {V::SecondSurcharge, 8, "Enter Surcharge and Tax Rates"},
        {V::Name, 9, "This rate has been successfully entered"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(name(c.view));
        EXPECT_EQ(PageNumber(PageOf(c.view)), c.page);
        EXPECT_STREQ(PageTitle(PageOf(c.view)), c.title);
        // The number leads back to the page, not to the view: 6 gives the same page for Demand and
        // for Ratchet.
        EXPECT_EQ(PageFromNumber(c.page), PageOf(c.view));
    }
    // Only the first pages check their entries on leaving; Back checks the seasons alone.
    EXPECT_TRUE(ChecksOnNext(V::Rates) && ChecksOnNext(V::Basics) && ChecksOnNext(V::Seasons));
    EXPECT_FALSE(ChecksOnNext(V::TimeOfUse) || ChecksOnNext(V::Name));
    EXPECT_TRUE(ChecksOnBack(V::Seasons));
    EXPECT_FALSE(ChecksOnBack(V::Basics) || ChecksOnBack(V::TimeOfUse));
}

TEST(RateWizardCharges, BoxNumbersNameTheirPeriodAndBlock) {
    // With time of use, the row is 3 - period. A cost box is 10 + row, a size box 10 + block and a
    // price box 10 * (row + 1) + block. Period 2, block 1 is row 1, so its size box is 11 and its
    // price box 21. Without time of use there is one row, and the block itself is the number. A
    // cost of -1 marks a block past the first, for which no cost box is checked.
    struct Case {
        ChargeCell cell;
        int cost, size, price;
    } cases[] = {
        {{false, 0, 0}, 0, 0, 0},   {{false, 0, 3}, -1, 3, 3},  {{false, 0, 4}, -1, 4, 4},
        {{true, 3, 0}, 10, 10, 10},  // on peak: the first row and column
        {{true, 2, 1}, -1, 11, 21}, {{true, 1, 0}, 12, 10, 30}, {{true, 0, 0}, 13, 10, 40},  // off peak: the last
        {{true, 0, 4}, -1, 14, 44},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cell.tou) + "/" + std::to_string(c.cell.period) + "/" +
                     std::to_string(c.cell.block));
        if (c.cost >= 0) {
            EXPECT_EQ(CostBox(c.cell), c.cost);
            EXPECT_EQ(CostCell(c.cost), c.cell);
        }
        EXPECT_EQ(SizeBox(c.cell), c.size);
        // One row of size boxes serves all periods, so the period cannot be recovered from the
        // number and comes back as 0: box 10, reached from period 3, gives period 0, block 0.
        EXPECT_EQ(SizeCell(c.size), (ChargeCell{c.cell.tou, 0, c.cell.block}));
        EXPECT_EQ(PriceBox(c.cell), c.price);
        EXPECT_EQ(PriceCell(c.price), c.cell);
    }
    // The grids' rows run from on peak (period 3) down to off peak (period 0).
    for (int row = 0; row <= kLastPeriod; ++row) {
        EXPECT_EQ(PeriodOfRow(row), kLastPeriod - row);
        EXPECT_EQ(RowOfPeriod(PeriodOfRow(row)), row);
        // Cost boxes run down the rows, 10 for on peak to 13 for off peak.
        EXPECT_EQ(CostBox({true, PeriodOfRow(row), 0}), 10 + row);
    }
}

TEST(RateWizardCharges, EachKindNamesItsOwnControls) {
    const ChargeTexts& e = Texts(ChargeKind::Energy);
    const ChargeTexts& d = Texts(ChargeKind::Demand);
    EXPECT_STREQ(e.costBox, "txtUseCost");
    EXPECT_STREQ(d.costBox, "txtDemandCost");
    EXPECT_STREQ(e.blockTouFrame, "fraBlockChargeWithToU");
    EXPECT_STREQ(d.blockTouFrame, "fraDemandBlockWithToU");
    EXPECT_TRUE(e.perPeakKW);
    EXPECT_FALSE(d.perPeakKW);
    // Holds strings, so names are compared by their text and not by pointer. The ten names of each
    // kind must all differ; an insert that finds its name already there fails and prints it.
    std::set<std::string> names;
    for (const ChargeTexts* t : {&e, &d})
        for (const char* n : {t->choiceOption, t->costBox, t->sizeBox, t->priceBox, t->unitLabel, t->costUnitLabel,
                              t->singleFrame, t->singleTouFrame, t->blockFrame, t->blockTouFrame})
            EXPECT_TRUE(names.insert(n).second) << n;
}

// The block rules on a period of each kind, as the two pages apply them.
class ChargeKinds : public ::testing::TestWithParam<ChargeKind> {};

TEST_P(ChargeKinds, BlocksAreMadeFiveOrOneAndTheOverBlockSumsTheOthers) {
    const ChargeKind kind = GetParam();
    const ChargeKind other = kind == ChargeKind::Energy ? ChargeKind::Demand : ChargeKind::Energy;
    CRateTOUElement p;
    // Noted before any change, so that the check below can tell whether setting one kind's blocks
    // touched the other's.
    const int otherBlocks = LastBlock(p, other);
    SetBlocks(p, kind, true);
    // LastBlock gives an index, not a count: 4 means five blocks, 0 means one and -1 none.
    ASSERT_EQ(LastBlock(p, kind), 4);
    for (int k = 0; k <= 4; ++k) EXPECT_EQ(Block(p, kind, k)->n_BlockID, k);
    EXPECT_EQ(LastBlock(p, other), otherBlocks) << "the other kind's blocks are left alone";
    // The steps build on one another. After 100, 200 and 50 the sum is 350; the 7 given to the
    // over block itself is not kept, and lowering block 1 to 20 gives 100 + 20 + 50 = 170. Whole
    // numbers this small are exact in a float, so plain equality will do.
    struct Step {
        int block;
        float limit, sum;
    } steps[] = {{0, 100, 100}, {1, 200, 300}, {3, 50, 350}, {4, 7, 350}, {1, 20, 170}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.block);
        EXPECT_EQ(SetBlockLimit(p, kind, s.block, s.limit), s.sum);
        EXPECT_EQ(Block(p, kind, 4)->f_Limit, s.sum);
    }
    SetBlockPrice(p, kind, 3, 0.25f);
    EXPECT_EQ(Block(p, kind, 3)->f_PricePerUnit, 0.25f);
    EXPECT_EQ(Block(p, kind, 2)->f_PricePerUnit, 0.0f);
    SetBlocks(p, kind, false);
    EXPECT_EQ(LastBlock(p, kind), 0);
    // Going back from one block to five has to work as well, since the choice can be changed more
    // than once.
    SetBlocks(p, kind, true);
    EXPECT_EQ(LastBlock(p, kind), 4);
}

TEST_P(ChargeKinds, ASingleChargeIsTheFirstBlocksPrice) {
    const ChargeKind kind = GetParam();
    CRateTOUElement p;
    SetBlocks(p, kind, false);
    // A limit left over from earlier block entries, to see what setting a single charge does with
    // it.
    Block(p, kind, 0)->f_Limit = 12;
    SetSingleCharge(p, kind, 0.5f);
    EXPECT_EQ(SingleCharge(p, kind), 0.5f);
    // An energy charge holds for every unit; a demand charge keeps its limit.
    EXPECT_EQ(Block(p, kind, 0)->f_Limit, kind == ChargeKind::Energy ? -1.0f : 12.0f);
    while (LastBlock(p, kind) >= 0) p.nDeleteLastBlock(kind == ChargeKind::Demand);
    // With all blocks gone, reading the charge gives 0 and setting one neither fails nor creates a
    // block.
    EXPECT_EQ(SingleCharge(p, kind), 0.0f);
    SetSingleCharge(p, kind, 1);  // no block: nothing to set
    EXPECT_EQ(LastBlock(p, kind), -1);
}

// The generator puts Energy or Demand into the test names in place of an index.
INSTANTIATE_TEST_SUITE_P(EnergyAndDemand, ChargeKinds, ::testing::Values(ChargeKind::Energy, ChargeKind::Demand),
                         [](const auto& info) { return info.param == ChargeKind::Energy ? "Energy" : "Demand"; });

// Which season to move and to what day: the first out of order counted round
// the year from the earliest start, and a day between its neighbours.
TEST(RateWizardSeasons, TheSeasonOutOfOrderAndADayThatPutsItRight) {
    using MD = std::pair<int, int>;
    // Seasons are numbered from 1. In "a pair swapped" the count starts at season 3 on March 1 and
    // goes on through September 1 and December 1 to season 2 on June 1, which should come after
    // December. January 1 lies between December 1 and March 1, so it is offered. In "no day
    // between", season 3 would have to fall between March 1 and March 2.
    struct Case {
        const char* what;
        std::vector<MD> starts;
        int season, previous;  // 0: in order
        MD previousStart, suggestion;  // {0, 0}: no day offered
    } cases[] = {
        {"two on January 1", {{1, 1}, {1, 1}}, 2, 1, {1, 1}, {7, 1}},
        {"two on May 1", {{5, 1}, {5, 1}}, 2, 1, {5, 1}, {11, 1}},
        {"over the turn of the year", {{11, 1}, {5, 1}}, 0, 0, {}, {}},
        {"one season", {{3, 1}}, 0, 0, {}, {}},
        {"four on January 1", {{1, 1}, {1, 1}, {1, 1}, {1, 1}}, 2, 1, {1, 1}, {4, 1}},
        {"four in order", {{12, 1}, {3, 1}, {6, 1}, {9, 1}}, 0, 0, {}, {}},
        {"a pair swapped", {{12, 1}, {6, 1}, {3, 1}, {9, 1}}, 2, 1, {12, 1}, {1, 1}},
        {"no day between", {{1, 1}, {3, 1}, {3, 1}, {3, 2}}, 3, 2, {3, 1}, {0, 0}},
        {"the months", {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}, {10, 1}, {11, 1}, {12, 1}},
         0, 0, {}, {}},
    };
    // Puts all starts in the same reference year, so that only month and day decide their order.
    const auto date = [](MD md) { return oledate::DateSerial(CRate::nReferenceYear, md.first, md.second); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> starts;
        for (MD md : c.starts) starts.push_back(date(md));
        const auto p = SeasonStartsOutOfOrder(starts);
        if (c.season == 0) {
            EXPECT_FALSE(p);
            continue;
        }
        ASSERT_TRUE(p);
        EXPECT_EQ(p->season, c.season);
        EXPECT_EQ(p->previous, c.previous);
        EXPECT_EQ(p->previousStart, date(c.previousStart));
        if (c.suggestion.first == 0) {
            EXPECT_FALSE(p->suggestion);
            continue;
        }
        ASSERT_TRUE(p->suggestion);
        EXPECT_EQ(*p->suggestion, date(c.suggestion));
        // The day offered puts the starts in order.
        std::vector<double> mended = starts;
        // Season numbers start at 1 and the vector at 0.
        mended[static_cast<size_t>(c.season - 1)] = *p->suggestion;
        // Moving one season is enough only in these cases. With four starts on January 1, putting
        // season 2 on April 1 still leaves seasons 3 and 4 on the same day as season 1.
        if (c.starts.size() == 2 || std::string(c.what) == "a pair swapped") {
            EXPECT_FALSE(SeasonStartsOutOfOrder(mended));
        }
    }
}

}  // namespace
