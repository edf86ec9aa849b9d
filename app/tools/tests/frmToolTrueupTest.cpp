/*
 * Checks the true-up calculation on small profiles worked out by hand, then the dialog that drives
 * it. The first group fills an Inputs record, calls tooltrueup::Trueup, which changes the profile
 * in place, and compares the samples and the Outcome. The second group loads the form over a Doc
 * of daily samples, sets its controls, calls CheckInputs or cmdOK_Click, and reads back the
 * samples, the prompts and the registry. Settings under TrueupSettings outlive a dialog, so tests
 * that depend on them delete or write them before the form is loaded.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/model/modInterval.h"
#include "app/model/modNumeric.h"
#include "app/tools/ToolTrueup.h"
#include "app/tools/tests/ToolsSecondSetTestSupport.h"
#include "platform/oleaut/RuntimeError.h"

using namespace secondset;
using tooltrueup::Inputs;

namespace {


// A sample expected to be missing must equal M exactly; the others may differ by 1e-9. A failed
// ASSERT_EQ returns from this helper only, so the calling test still runs on after a size
// mismatch.
void expectNear(const std::vector<double>& got, const std::vector<double>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        if (want[i] == M)
            EXPECT_EQ(got[i], M) << i;
        else
            EXPECT_NEAR(got[i], want[i], 1e-9) << i;
    }
}

// Two days of four six-hour samples each.
clsLoadshapeRef twoDays(std::vector<double> v, bool demand = true) {
    // With demand false the same numbers are stored as kWh per sample, so 6 kWh in a six-hour
    // sample stands for 1 kW.
    return profile(at(2010, 1, 4), 6 * 3600, v, false, demand ? kW() : kWh());
}

// Every row treats the whole profile as one interval, so a single multiplier and offset cover all
// samples. The expected result is sample times multiplier plus the converted offset, with
// negatives raised to zero when trimming: 1 - 3 gives 0 with trim and -2 without.
TEST(TrueupTool, ScaleAndOffset) {
    struct Case {
        const char* name;
        int32_t rate;
        bool demand;
        int32_t scaleMethod;
        double multiplier, offset;
        bool trim;
        std::vector<double> in, out;
    };
    // In these rows scaleMethod -1 takes the offset as kW, 0 takes it as kWh and -2 adds it as it
    // stands. An offset of 1 kWh on 900-second kW samples is 1 / 0.25 h = 4 kW, so a sample of 1
    // becomes 5.
    const std::vector<Case> cases = {
        // Ten kW on quarter-hour kWh samples is 2.5 kWh a sample.
        {"kW on 15-min kWh", 900, false, -1, 2, 10, true, {1, 2, M, 4}, {4.5, 6.5, M, 10.5}},
        {"kW on hourly kWh", 3600, false, -1, 1, 10, true, {1, 2, 3, 4}, {11, 12, 13, 14}},
        {"kWh on 15-min kW", 900, true, 0, 1, 1, true, {1, 2, 3, 4}, {5, 6, 7, 8}},
        {"raw", 900, true, -2, 1, 1, true, {1, 2, 3, 4}, {2, 3, 4, 5}},
        {"trim", 3600, true, -2, 1, -3, true, {1, 2, 5, 4}, {0, 0, 2, 1}},
        {"no trim", 3600, true, -2, 1, -3, false, {1, 2, 5, 4}, {-2, -1, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = profile(at(2010, 1, 4), c.rate, c.in, false, c.demand ? kW() : kWh());
        Inputs in;
        in.IntervalType = modInterval::itOverall;
        in.Method = tooltrueup::ScaleAndOffset;
        in.ScaleMethod = c.scaleMethod;
        in.Multiplier = {c.multiplier};
        in.Offset = {c.offset};
        in.TrimToZero = c.trim;
        tooltrueup::Outcome out;
        tooltrueup::Trueup(*p, in, out);
        expectNear(values(*p), c.out);
    }
}

// Each day is multiplied by its own new size over the one old size: 200 / 100 doubles day 1 and 50
// / 100 halves day 2.
TEST(TrueupTool, ToSizeByDay) {
    auto p = twoDays({1, 2, 3, 4, 1, 2, 3, 4});
    Inputs in;
    in.IntervalType = modInterval::itDay;
    in.Method = tooltrueup::ToSize;
    in.OldSize = 100;
    in.NewSize = {200, 50};
    tooltrueup::Outcome out;
    tooltrueup::Trueup(*p, in, out);
    expectNear(values(*p), {2, 4, 6, 8, 0.5, 1, 1.5, 2});
}

// With one target a day is multiplied by the target over its own figure: 120 / 60 kWh doubles it,
// 2 / 4 kW halves it. With both targets the load factor has to fit first, so an offset comes
// before the scaling. For 96 kWh and 8 kW the factor is 96 / (24 * 8) = 0.5, and an offset of -1
// turns an average of 2.5 and a peak of 4 into 1.5 and 3.
TEST(TrueupTool, UsageAndDemandByHand) {
    struct Case {
        const char* name;
        bool usage, demand;
        double u1, d1;
        std::vector<double> out;
    };
    // Day 1 is 1, 2, 3, 4 kW over six-hour samples: 60 kWh, peak 4 kW.
    const std::vector<Case> cases = {
        {"usage", true, false, 120, M, {2, 4, 6, 8}},
        {"demand", false, true, M, 2, {0.5, 1, 1.5, 2}},
        // Target load factor 0.625 equals the day's own: no offset, then doubled.
        {"both, same shape", true, true, 120, 8, {2, 4, 6, 8}},
        // Load factor 0.5: offset -1 gives 0 1 2 3, scaled to 96 kWh and 8 kW.
        {"both", true, true, 96, 8, {0, 8.0 / 3, 16.0 / 3, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = twoDays({1, 2, 3, 4, 5, 5, 5, 5});
        Inputs in;
        in.IntervalType = modInterval::itDay;
        in.Method = tooltrueup::UsageAndDemand;
        in.MatchUsage = c.usage;
        in.MatchDemand = c.demand;
        // M in a target list means no target for that day, so day 2 keeps its samples and is
        // reported by its one-based number.
        in.Usage = {c.u1, M};
        in.Demand = {c.d1, M};
        tooltrueup::Outcome out;
        tooltrueup::Trueup(*p, in, out);
        std::vector<double> want = c.out;
        for (int i = 0; i < 4; ++i) want.push_back(5);
        expectNear(values(*p), want);
        EXPECT_EQ(out.unchanged, std::vector<int32_t>{2});  // day 2 has no target
    }
    // On consumption units the targets are the same figures.
    auto q = twoDays({6, 12, 18, 24, 1, 2, 3, 4}, false);
    Inputs in;
    in.IntervalType = modInterval::itDay;
    in.Method = tooltrueup::UsageAndDemand;
    // Day 1 again holds 60 kWh, and its peak sample of 24 kWh over six hours is 4 kW. Day 2 holds
    // 10 kWh with a peak of 4 / 6 kW, so both its targets simply double it. The two match flags
    // are not set here, so the result relies on both being on in a fresh Inputs.
    in.Usage = {96, 20};
    in.Demand = {8, 4.0 / 3};
    tooltrueup::Outcome out;
    tooltrueup::Trueup(*q, in, out);
    // The fourth sample is stored as 48 kWh; read as demand over six hours it is 8 kW.
    EXPECT_NEAR(q->Data(4, DemandFlag::Demand, false), 8, 1e-9);
    expectNear(values(*q), {0, 16, 32, 48, 2, 4, 6, 8});
    EXPECT_TRUE(out.unchanged.empty());
}

// Day 1 has targets that can be met and only day 2 fails, so finding the old samples in both days
// shows that the whole run is undone, not just the failing interval.
TEST(TrueupTool, AFailureUndoesEveryInterval) {
    struct Case {
        const char* name;
        bool usage, demand;
        double u2, d2;
        long number;
        const char* text;
    };
    // Day 2 is flat at 5 kW. 120 kWh over 24 hours averages 5 kW, a load factor of 1 against a 5
    // kW peak, and 240 kWh gives 2. An empty text means that only the error number is compared.
    const std::vector<Case> cases = {
        {"load factor 1", true, true, 120, 5, 50000, "The adjusted load factor is = 100%, I am abandoning the calculation!"},
        {"load factor above 1", true, true, 240, 5, 50000, ""},
        {"to zero", true, false, 0, M, 50001, "I can not true-up to a new value of zero."},
        {"from zero", false, true, M, 3, 50001, "I can not true-up from an original value of zero."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The row is recognised by its message, and only that row gets a day 2 of zeros. If the
        // text changes in the table it must change here too, or day 2 stays at 5 and the case no
        // longer starts from zero.
        const bool zeros = c.text == std::string("I can not true-up from an original value of zero.");
        auto p = twoDays({1, 2, 3, 4, zeros ? 0.0 : 5, zeros ? 0.0 : 5, zeros ? 0.0 : 5, zeros ? 0.0 : 5});
        std::vector<int16_t> flags(8, 0);
        // One inactive sample is set so that flags lost or reset by the failed run would show;
        // with all flags at zero they would not.
        flags[2] = -1;
        p->CopyInactiveVectorIn(flags);
        const auto before = values(*p);
        Inputs in;
        in.IntervalType = modInterval::itDay;
        in.Method = tooltrueup::UsageAndDemand;
        in.MatchUsage = c.usage;
        in.MatchDemand = c.demand;
        in.Usage = {120, c.u2};
        in.Demand = {8, c.d2};
        tooltrueup::Outcome out;
        try {
            tooltrueup::Trueup(*p, in, out);
            ADD_FAILURE() << "no error";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.Number(), c.number);
            if (*c.text) {
                EXPECT_EQ(e.Description(), c.text);
            }
        }
        EXPECT_EQ(out.failedInterval, 2);
        // The comparison is exact because the samples must be put back as they were, not scaled
        // back with a rounding error.
        EXPECT_EQ(values(*p), before);
        std::vector<int16_t> after;
        p->CopyInactiveVectorOut(after);
        EXPECT_EQ(after, flags);
    }
}

// The inactive 100 must not count as the peak: day 1 peaks at 4 kW among its active samples, so
// the factor is 8 / 4 = 2, where 100 would have given 0.08. Day 2 already has its target peak and
// stays as it is.
TEST(TrueupTool, InactiveSamplesKeepTheirValuesAndTakeNoPart) {
    auto p = twoDays({1, 2, 100, 4, 5, 5, 5, 5});
    std::vector<int16_t> flags(8, 0);
    flags[2] = -1;
    p->CopyInactiveVectorIn(flags);
    Inputs in;
    in.IntervalType = modInterval::itDay;
    in.Method = tooltrueup::UsageAndDemand;
    in.MatchUsage = false;
    in.Demand = {8, 5};
    tooltrueup::Outcome out;
    tooltrueup::Trueup(*p, in, out);
    expectNear(values(*p), {2, 4, 100, 8, 5, 5, 5, 5});
}

}  // namespace

// ---- the dialog

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include "app/core/modRegistry.h"
#include "app/tools/frmToolTrueup.h"
#include "platform/ui/ScriptedPrompts.h"

namespace {

// Daily kW samples (one a day), `n` days from the start.
ProfileSet daily(double start, int n) {
    std::vector<double> v;
    // The cycle 1, 2, 3, 4 kW keeps a month's average below its peak, so its load factor is below
    // 1.
    for (int i = 0; i < n; ++i) v.push_back(1 + i % 4);
    return ProfileSet{profile(start, 86400, v, false, kW())};
}

// The constructor takes the selected profiles, so a test declares its Doc before its Dialog.
// Destruction runs in reverse, and the form is unloaded while the document still exists.
struct Dialog {
    frmToolTrueup* f = ui::Load<frmToolTrueup>();
    Dialog() {
        f->setLoadshapes(modMain::SelectedProfiles());
        f->UpdateIntervalDisplay();
    }
    ~Dialog() { ui::Unload(f); }
    void interval(int position) {
        f->cboTrueupInterval->setCurrentIndex(position);
        f->UpdateIntervalDisplay();
    }
};

TEST(TrueupForm, OneRowPerInterval) {
    modRegistry::DeleteRegKeyTree("", "TrueupSettings");
    // The samples run from 1 January 2005 to 28 February 2006, which gives 14 calendar months, 5
    // quarters and one overall row.
    Doc doc(daily(at(2005, 1, 1), 365 + 59));
    Dialog d;
    EXPECT_EQ(d.f->cboTrueupInterval->currentIndex(), 2);  // by Calendar Month
    EXPECT_EQ(d.f->RowCount(), 14);
    d.interval(4);
    ASSERT_EQ(d.f->RowCount(), 5);
    EXPECT_EQ(d.f->row(1).label[0]->text().toStdString(), "Q1-05");
    EXPECT_EQ(d.f->row(5).label[2]->text().toStdString(), "Q1-06");
    d.interval(6);
    ASSERT_EQ(d.f->RowCount(), 1);
    EXPECT_EQ(d.f->row(1).label[1]->text().toStdString(), "Overall");
    EXPECT_FALSE(d.f->updnReadDate->isEnabled());
    d.interval(3);
    EXPECT_TRUE(d.f->updnReadDate->isEnabled());
}

TEST(TrueupForm, ReadDayLabelAndStoredInterval) {
    modRegistry::SaveRegSetting("", "TrueupSettings", "TrueupInterval", Variant(std::string("4")));
    Doc doc(daily(at(2005, 1, 1), 100));
    Dialog d;
    EXPECT_EQ(d.f->cboTrueupInterval->currentText().toStdString(), "by Quarter");
    // 11 to 13 take "th" although they end in 1 to 3, while 21 goes back to "st"; 0 stands for no
    // read day.
    const std::pair<int, const char*> cases[] = {{1, "1st"}, {2, "2nd"}, {3, "3rd"},  {11, "11th"},
                                                 {12, "12th"}, {13, "13th"}, {21, "21st"}, {0, "None"}};
    for (const auto& [day, text] : cases) {
        d.f->updnReadDate->setValue(day);
        EXPECT_EQ(d.f->lblReadDate->text().toStdString(), text);
    }
    modRegistry::DeleteRegKeyTree("", "TrueupSettings");
}

// The test starts with both boxes on. Switching off demand is allowed and disables its fields;
// switching off usage as well would leave nothing to match, so the form turns it back on and
// prompts.
TEST(TrueupForm, MatchBoxesKeepOneOn) {
    Doc doc(daily(at(2005, 1, 1), 60));
    ui::ScriptedPrompts prompts;
    Dialog d;
    d.f->chkMatchDemand->click();
    EXPECT_FALSE(d.f->chkMatchDemand->isChecked());
    EXPECT_FALSE(d.f->row(1).txtDemand->isEnabled());
    d.f->chkMatchUsage->click();
    EXPECT_TRUE(d.f->chkMatchUsage->isChecked());
    EXPECT_EQ(prompts.texts(), std::vector<std::string>{"You must true up to at least ONE parameter"});
}

TEST(TrueupForm, ChecksTheInputs) {
    Doc doc(daily(at(2005, 1, 1), 60));
    ui::ScriptedPrompts prompts;
    Dialog d;
    // The tab position selects the method: 0 for multiplier and offset, 1 for sizes, 2 for usage
    // and demand.
    d.f->tabMethod->setCurrentIndex(1);
    EXPECT_FALSE(d.f->chkTrimToZero->isEnabled());
    d.f->txtOldSize->setText("0");
    EXPECT_FALSE(d.f->CheckInputs());
    d.f->txtOldSize->setText("100");
    d.f->row(2).txtNewSize->setText("abc");
    EXPECT_FALSE(d.f->CheckInputs());
    d.f->row(2).txtNewSize->setText("50");
    EXPECT_TRUE(d.f->CheckInputs());
    EXPECT_EQ(prompts.texts(), (std::vector<std::string>{"The old size can not be zero!", "Be sure to enter a numeric value"}));
}

TEST(TrueupForm, RefusesAnEmptyFactorBox) {
    // An emptied multiplier, offset or new size is no number; only usage and demand may be left empty.
    Doc doc(daily(at(2005, 1, 1), 59));
    for (int t : {0, 1}) {
        for (const char* which : {"multiplier", "offset", "size"}) {
            // Pairs the size box with tab 1 and the other two with tab 0, so three of the six
            // combinations run.
            if ((t == 1) != (std::string(which) == "size")) continue;
            SCOPED_TRACE(which);
            ui::ScriptedPrompts prompts;
            Dialog d;
            d.f->tabMethod->setCurrentIndex(t);
            auto& r = d.f->row(1);
            QLineEdit* box = std::string(which) == "multiplier" ? r.txtMultiplier
                             : std::string(which) == "offset"   ? r.txtOffset
                                                                : r.txtNewSize;
            box->setText("");
            const std::vector<double> before = values(doc.item(1));
            d.f->cmdOK_Click();
            EXPECT_EQ(values(doc.item(1)), before);
            EXPECT_EQ(prompts.texts(), std::vector<std::string>{"Be sure to enter a numeric value"});
        }
    }
}

TEST(TrueupForm, OKTruesUpAndStoresTheSettings) {
    modRegistry::DeleteRegKeyTree("", "TrueupSettings");
    Doc doc(daily(at(2005, 1, 1), 59));  // January and February
    Dialog d;
    d.f->tabMethod->setCurrentIndex(2);
    // With demand still matched, doubling the usage could not work: January averages 76 / 31,
    // about 2.45 kW, against a peak of 4, and twice that load factor of 0.61 is above 1.
    d.f->chkMatchDemand->click();
    // January: the usage doubled.
    const double usage = modNumeric::TextToNumber(d.f->row(1).txtUsage->text().toStdString(), true);
    // QString::number writes six significant digits. January holds 76 * 24 = 1824 kWh, so 3648
    // passes through the text unchanged, which the 1e-9 comparison below needs.
    d.f->row(1).txtUsage->setText(QString::number(usage * 2));
    const std::vector<double> before = values(doc.item(1));
    modMain::Document().Changed = false;
    d.f->cmdOK_Click();
    const std::vector<double> after = values(doc.item(1));
    EXPECT_NEAR(after[0], before[0] * 2, 1e-9);
    // Sample 40 is 10 February, whose row still holds its own usage, so its factor is 1.
    EXPECT_NEAR(after[40], before[40], 1e-9);
    EXPECT_TRUE(modMain::Document().Changed);
    EXPECT_EQ(modRegistry::GetRegSetting("", "TrueupSettings", "MatchDemand"), "False");
    EXPECT_EQ(modRegistry::GetRegSetting("", "TrueupSettings", "TrueupInterval"), "2");
    modRegistry::DeleteRegKeyTree("", "TrueupSettings");
}

TEST(TrueupForm, AFailureNamesTheIntervalAndChangesNothing) {
    modRegistry::DeleteRegKeyTree("", "TrueupSettings");
    Doc doc(daily(at(2005, 1, 1), 59));
    ui::ScriptedPrompts prompts;
    Dialog d;
    d.f->tabMethod->setCurrentIndex(2);
    // February: a target peak equal to the target average.
    const double usage = modNumeric::TextToNumber(d.f->row(2).txtUsage->text().toStdString(), true);
    // February holds seven full cycles, 70 * 24 = 1680 kWh, which over 28 days averages 2.5 kW.
    // With that as the peak the load factor is exactly 1.
    d.f->row(2).txtDemand->setText(QString::number(usage / 28 / 24));
    const std::vector<double> before = values(doc.item(1));
    d.f->cmdOK_Click();
    EXPECT_EQ(values(doc.item(1)), before);
    ASSERT_EQ(prompts.texts().size(), 1u);
    EXPECT_EQ(prompts.texts()[0], "Feb 2005: The adjusted load factor is = 100%, I am abandoning the calculation!");
    // The settings were deleted at the start, so a value here would mean that a failed run had
    // stored them.
    EXPECT_EQ(modRegistry::GetRegSetting("", "TrueupSettings", "MatchDemand"), "");
}

}  // namespace
