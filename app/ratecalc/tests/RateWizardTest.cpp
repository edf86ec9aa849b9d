// The rate wizard driven through its pages offscreen, as a user would, with
// what it stores read back from the rates database.
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <functional>

#include <gtest/gtest.h>

#include "app/ratecalc/frmRateWizard.h"
#include "app/charttools/PeriodGridLayout.h"
#include "app/tariff/CRateIO.h"
#include "app/tariff/TariffCheck.h"
#include "app/tariff/tests/TariffTestSupport.h"
#include "platform/dao/Dao.h"
#include "platform/testing/Modal.h"
#include "platform/testing/TestHome.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/ScriptedPrompts.h"

namespace {

using tarifftest::Date;

// Each test gets its own database path and its own prompt script. run() drives the wizard's
// handlers on that path, while store(), read() and count() each open a separate CRateIO on it, so
// a check sees what reached the database and not what the wizard still holds in memory. The script
// outlives a single run(), which is why tests with two runs clear it in between.
class RateWizard : public ::testing::Test {
protected:
    void SetUp() override { db = testing_home::makeTempDir("rates") + "/rates.db"; }

    // Opens the wizard on the database and drives it while it is shown; the
    // drive must end it (Done or Cancel).
    void run(bool save, const std::function<void(frmRateWizard&)>& drive) {
        auto* w = ui::Load<frmRateWizard>();
        // The drive is registered before the wizard is shown because ShowRateWizard comes back
        // only when the dialog ends. The lambda captures by reference, which works because w and
        // drive both live until that call returns.
        uitest::whenModal([&](QWidget*) { drive(*w); });
        w->ShowRateWizard(db, save);
        ui::Unload(w);
    }

    // Stores a tariff as the database's own writer does.
    void store(CRate& rate) {
        // The writer takes a shared_ptr, and callers keep their tariff on the stack, so a copy is
        // handed over. A return value of 0 means the save succeeded.
        CRateIO io;
        io.SetRateDBName(db);
        auto copy = std::make_shared<CRate>();
        copy->nCopyRateFrom(rate);
        io.Rate(copy);
        ASSERT_EQ(io.nSaveRateToDatabase(false), 0);
    }

    // The reference name set on the reader's own tariff is the key for the load, which then fills
    // that same object. The load's result is not checked here, so callers judge it by the fields
    // they compare. The returned shared_ptr keeps the tariff alive after the reader is gone.
    std::shared_ptr<CRate> read(const std::string& name) {
        CRateIO io;
        io.SetRateDBName(db);
        io.Rate()->s_ReferenceName = name;
        io.nGetRateValuesFromDatabase();
        return io.Rate();
    }

    // GeneralData holds one row for each stored tariff, so this tells a replaced tariff (count
    // unchanged) from an added one.
    long count() {
        CRateIO io;
        io.SetRateDBName(db);
        return static_cast<long>(io.Database().Scalar("SELECT COUNT(*) FROM GeneralData").ToDouble());
    }

    // setText moves no focus, so a field whose handler runs on leaving it needs that handler
    // passed in and called by hand. Fields typed without one are picked up when the wizard leaves
    // the page.
    static void type(QLineEdit* box, const std::string& text, const std::function<void()>& lostFocus = {}) {
        box->setText(QString::fromStdString(text));
        if (lostFocus) lostFocus();
    }

    // Fills page 2 as a user does.
    static void basics(frmRateWizard& w) {
        type(w.txtUtilityName, "Pendrova Power");
        type(w.txtCityState, "Springfield, OR");
        // Needed because a new tariff starts as natural gas. Tests that want gas must therefore
        // choose option 1 after calling basics(), or this line would undo their choice.
        w.optServiceType[0]->setChecked(true);
        type(w.txtRateName, "TOU-8");
        type(w.txtEffectiveDate, "2010-01-01");
        // Entry 1 is "Time of Use" here and "Commercial" in the class list below, the texts that
        // expectedTouRate() expects.
        w.cboRateType->setListIndex(1);
        w.cboRateClass->setListIndex(1);
    }

    // Clicks the weekday grid (first argument 0) with the left button (1) in the season the page's
    // list has selected. Rows run from on peak at 0 down to off peak at 3, the reverse of the
    // tariff's period index, so row 0 paints period 3. The offsets move the click off the square's
    // corner into its inside.
    static void paintWeekday(frmRateWizard& w, int hour, int row) {
        w.fraGrid_MouseDown(0, 1, 0, ratecalc::kTouGrid.CellLeft(hour) + 30, ratecalc::kTouGrid.CellTop(row) + 10);
    }

    std::string db;
    ui::ScriptedPrompts prompts;
};

// The tariff the walk below enters, built directly.
void expectedTouRate(CRate& r) {
    // Also serves later tests as a ready stored tariff, so a changed value here has to be changed
    // in the walk's typed input and in those tests' expectations too.
    r.s_ReferenceName = "Pendrova TOU-8";
    r.s_UtilityName = "Pendrova Power";
    r.s_CityState = "Springfield, OR";
    r.s_RateName = "TOU-8";
    r.s_EffectiveDate = "2010-01-01";
    r.s_RateType = "Time of Use";
    r.s_RateClass = "Commercial";
    r.s_Comments = "entered by the wizard";
    r.b_ElectricRate = -1;
    // A new tariff already has one season, so one call makes two. The dates passed are
    // placeholders, overwritten just below.
    r.nAddSeason(Date(1998, 1, 1), Date(1998, 12, 31));
    // Winter runs over the new year, so its end lies before its start within the same year 1998.
    // With summer from May 1 to October 31 the two seasons cover each day of the year once.
    r.o_SeasonRate(0)->o_StartDate = Date(1998, 11, 1);
    r.o_SeasonRate(0)->o_EndDate = Date(1998, 4, 30);
    r.o_SeasonRate(1)->o_StartDate = Date(1998, 5, 1);
    r.o_SeasonRate(1)->o_EndDate = Date(1998, 10, 31);
    // Columns follow the period index, off peak first and on peak last. The walk types the same
    // prices on peak first, so its arrays are these rows reversed.
    const float energy[2][4] = {{0.08f, 0.12f, 0.15f, 0.2f}, {0.07f, 0.11f, 0.14f, 0.25f}};
    const float demand[2][4] = {{1, 2, 3, 4}, {1.5f, 2.5f, 3.5f, 9}};
    for (int i = 0; i < 2; ++i) {
        CRateSeasonElement& s = *r.o_SeasonRate(i);
        // A season starts with one period, and three more give the indexes 0 to 3 used below.
        for (int t = 1; t <= 3; ++t) s.nAddTou();
        for (int t = 0; t < 4; ++t) {
            CRateTOUElement& p = *s.o_TouRate(t);
            p.o_EnergyBlockRate(0)->f_PricePerUnit = energy[i][t];
            p.o_EnergyBlockRate(0)->f_Limit = -1;
            p.o_DemandBlockRate(0)->f_PricePerUnit = demand[i][t];
        }
        // On peak: weekdays 12-17 in winter, 13-18 in summer; off peak the rest.
        for (int h = 12 + i; h <= 17 + i; ++h) {
            // Period 0 starts out holding the hours, so an on-peak hour has to be cleared there as
            // well as set in period 3; otherwise it would belong to two periods. -1 stands for
            // true.
            s.o_TouRate(0)->b_ActiveWeekday(h, 0);
            s.o_TouRate(3)->b_ActiveWeekday(h, -1);
        }
        s.f_CustomerCharge = 10;
        s.f_MinimumBill = 20;
        s.f_SurchargeDollarsPerKWh = 0.001f;
        s.f_AdjustPercent(0, 2.5f);
        s.f_AdjustPercent(1, 0.003f);
        // Marks the first adjustment, 2.5, as a percentage and leaves the second, 0.003, as an
        // amount in $/kWh.
        s.n_AdjustInPercent(1);
        s.bApplySurcharge(0, CRate::nEnergyChargeIndex, 1);
        s.f_TaxRate(0, 8.25f);
        s.f_TaxRate(1, 1);
        s.bApplyTax(0, CRate::nCustomerChargeIndex, 1);
        s.bApplyTax(0, CRate::nEnergyChargeIndex, 1);
        // The second tax (index 1) is charged on the first tax, which is what box 7 on the second
        // view of page 8 sets.
        s.bApplyTax(1, CRate::nTaxIndex, 1);
    }
}

TEST_F(RateWizard, WalkedPageByPageStoresTheTariffBuiltInCode) {
    run(true, [&](frmRateWizard& w) {
        // Entry 0 stands for a new tariff and is selected when the wizard opens, so Next needs no
        // choice first. Stored tariffs follow from index 1.
        EXPECT_EQ(w.lstRates->List(0), "_<ADD NEW RATE>_");
        w.cmdNext_Click();
        ASSERT_EQ(w.Page(), 2);
        basics(w);
        w.cmdNext_Click();
        ASSERT_EQ(w.Page(), 3);
        // The options are indexed by the number of seasons they stand for, not by position.
        w.optNumberOfSeasons[2]->setChecked(true);
        // Only month and day count: the page works in 1980 and the tariff in 1998. The user gives
        // starts alone, and each season ends the day before the next one starts, so November 1 and
        // May 1 give ends of April 30 and October 31.
        w.dtpStartDate[1]->setDate(QDate(1980, 11, 1));
        w.dtpStartDate[2]->setDate(QDate(1980, 5, 1));
        w.cmdNext_Click();
        ASSERT_EQ(w.Page(), 4);
        w.optTOU[1]->setChecked(true);
        for (int season = 0; season < 2; ++season) {
            // The season lists are indexed by page number, 4 to 8. Painting goes to the season
            // selected here, so the selection must come before the clicks.
            w.cboSeasonList[4]->setListIndex(season);
            for (int h = 12 + season; h <= 17 + season; ++h) paintWeekday(w, h, 0);
        }
        // The loop leaves summer selected, so these colours are summer's, with on peak from 13 to
        // 18. A square's index is row * 24 + hour: 72 + 12 is off peak at hour 12, and the weekend
        // grid follows from 96.
        EXPECT_EQ(w.ShapeColor(13), 255);        // on peak, hour 13, weekdays: red
        EXPECT_EQ(w.ShapeColor(12), w.White);      // summer's hour 12 is off peak
        EXPECT_EQ(w.ShapeColor(72 + 12), 65280);
        EXPECT_EQ(w.ShapeColor(96 + 72 + 12), 65280);  // weekends stay off peak
        w.cmdNext_Click();
        ASSERT_EQ(w.Page(), 5);
        EXPECT_FALSE(w.fraUseChargeWithToU->isHidden());
        const char* energy[2][4] = {{"0.2", "0.15", "0.12", "0.08"}, {"0.25", "0.14", "0.11", "0.07"}};
        for (int season = 0; season < 2; ++season) {
            w.cboSeasonList[5]->setListIndex(season);
            // Boxes 10 to 13 run from on peak to off peak, so box 10 + k belongs to period 3 - k.
            // For winter, box 10 takes 0.2 for period 3 and box 13 takes 0.08 for period 0. The
            // season has to be selected first, since the handler writes to that one.
            for (int k = 0; k < 4; ++k) type(w.txtUseCost[10 + k], energy[season][k], [&] { w.txtUseCost_LostFocus(10 + k); });
        }
        w.cmdNext_Click();
        ASSERT_EQ(w.Page(), 6);
        const char* demand[2][4] = {{"4", "3", "2", "1"}, {"9", "3.5", "2.5", "1.5"}};
        for (int season = 0; season < 2; ++season) {
            w.cboSeasonList[6]->setListIndex(season);
            for (int k = 0; k < 4; ++k)
                type(w.txtDemandCost[10 + k], demand[season][k], [&] { w.txtDemandCost_LostFocus(10 + k); });
        }
        EXPECT_EQ(w.lblDemandUnits[1]->text().toStdString(), "$/kW");
        w.cmdNext_Click();
        ASSERT_EQ(w.Page(), 7);
        type(w.txtCustomerCharge, "10", [&] { w.txtCustomerCharge_LostFocus(); });
        type(w.txtMinimumCharge, "20", [&] { w.txtMinimumCharge_LostFocus(); });
        type(w.txtCostAdjustment, "0.001", [&] { w.txtCostAdjustment_LostFocus(); });
        // The three charges were typed for one season only. Without this copy the other season
        // would lack 10, 20 and 0.001, and the comparison at the end would fail.
        w.cmdApplyAllSeasons_Click();
        w.cmdNext_Click();
        ASSERT_EQ(w.Page(), 8);
        EXPECT_EQ(w.fraSurcharge->title().toStdString(), "First Surcharge");
        w.optAdjustInPercent[0]->setChecked(true);
        type(w.txtSurchargePercent, "2.5", [&] { w.txtSurchargePercent_LostFocus(); });
        w.chkSurcharges[2]->setChecked(true);
        type(w.txtTaxRate, "8.25", [&] { w.txtTaxRate_LostFocus(); });
        w.chkTaxes[1]->setChecked(true);
        w.chkTaxes[2]->setChecked(true);
        // Box 7 charges a tax on the first tax, so it makes sense only for the second one and
        // stays hidden until the second view.
        EXPECT_TRUE(w.chkTaxes[7]->isHidden());
        // With this ticked, the following Next stays on page 8 and turns it to the second
        // surcharge and tax instead of going on to page 9.
        w.chkSecondCharge->setChecked(true);
        w.cmdNext_Click();
        ASSERT_EQ(w.Page(), 8);
        EXPECT_EQ(w.fraTax->title().toStdString(), "Second Tax");
        EXPECT_FALSE(w.chkTaxes[7]->isHidden());
        // The second surcharge of a new tariff starts as an amount per unit, so 0.003 is typed
        // without choosing an option first.
        EXPECT_TRUE(w.optAdjustInPercent[1]->isChecked());
        EXPECT_EQ(w.optAdjustInPercent[1]->text().toStdString(), "$/kWh");
        type(w.txtSurchargePercent, "0.003", [&] { w.txtSurchargePercent_LostFocus(); });
        type(w.txtTaxRate, "1", [&] { w.txtTaxRate_LostFocus(); });
        w.chkTaxes[7]->setChecked(true);
        // Surcharges and taxes of both views were entered for one season; this carries them to the
        // other, which expectedTouRate() requires to be equal.
        w.cmdCopyTaxes_Click();
        w.cmdNext_Click();
        ASSERT_EQ(w.Page(), 9);
        // The proposed name is the utility name, a space and the rate name. The next typing
        // replaces it, so the tariff must be stored under the typed name and not the proposed one.
        EXPECT_EQ(w.txtReferenceName->text().toStdString(), "Pendrova Power TOU-8");
        EXPECT_EQ(w.cmdFinish->text().toStdString(), "Done");
        type(w.txtReferenceName, "Pendrova TOU-8");
        w.txtComments->setPlainText("entered by the wizard");
        w.cmdFinish_Click();
    });
    // A walk with valid input must raise no message at all. If one appears, its text goes into the
    // failure output.
    EXPECT_TRUE(prompts.shown().empty()) << (prompts.shown().empty() ? "" : prompts.last().text);
    CRate expected;
    expectedTouRate(expected);
    tarifftest::ExpectSameDefinition(expected, *read("Pendrova TOU-8"));
}

// A first user on the wizard's own defaults: a new tariff is not electric, so
// page 2 shows "Natural gas"; two seasons both start on January 1, so the Next
// that leaves the seasons page says which box to change and to what, and with
// that one change the next Next goes on.
TEST_F(RateWizard, TheDefaultsSayWhichSeasonToChangeOnTheFirstNext) {
    run(false, [&](frmRateWizard& w) {
        w.cmdNext_Click();
        ASSERT_EQ(w.Page(), 2);
        EXPECT_TRUE(w.optServiceType[1]->isChecked());
        type(w.txtUtilityName, "Pendrova Power");
        type(w.txtCityState, "Springfield, OR");
        type(w.txtRateName, "G-1");
        type(w.txtEffectiveDate, "2010-01-01");
        w.cmdNext_Click();
        ASSERT_EQ(w.Page(), 3);
        EXPECT_TRUE(w.optNumberOfSeasons[1]->isChecked());
        w.optNumberOfSeasons[2]->setChecked(true);
        EXPECT_EQ(w.dtpStartDate[1]->date(), QDate(1980, 1, 1));
        EXPECT_EQ(w.dtpStartDate[2]->date(), QDate(1980, 1, 1));
        // Picking two seasons with equal starts is not an error by itself; the dates are checked
        // only when the user tries to leave the page.
        EXPECT_TRUE(prompts.shown().empty());
        w.cmdNext_Click();
        EXPECT_EQ(w.Page(), 3);
        ASSERT_EQ(prompts.shown().size(), 1u);
        EXPECT_EQ(prompts.last().text,
                  "Season definition is not correct. Please enter different dates.\r\n\r\nSeason 2 (Summer) must "
                  "start after Season 1 (Winter), which starts on January 1. Set the first day of Summer to a date "
                  "such as July 1.");
        // Takes the message's own suggestion word for word, so the test also proves that the
        // suggested date is accepted. The count staying at 1 below shows that the second Next
        // raised nothing new.
        w.dtpStartDate[2]->setDate(QDate(1980, 7, 1));
        w.cmdNext_Click();
        EXPECT_EQ(w.Page(), 4);
        EXPECT_EQ(prompts.shown().size(), 1u);
        w.cmdExit_Click();
    });
}

// Prices read as money per unit and block sizes as units: "$/kWh" after each
// energy price and over the price columns, "kWh" beside the block sizes, "$/kW"
// and "kW" for demand; a gas tariff the same in its own unit.
TEST_F(RateWizard, PricesReadAsDollarsPerUnitAndBlockSizesAsUnits) {
    // One row for each service option: its index on page 2, then the energy and demand units its
    // labels must show.
    struct Case {
        int service;
        const char *energy, *demand;
    } cases[] = {{0, "kWh", "kW"}, {1, "MMBtu", "MMBtu/d"}};
    const auto text = [](const QLabel* l) { return l->text().toStdString(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.energy);
        const std::string energyPrice = std::string("$/") + c.energy, demandPrice = std::string("$/") + c.demand;
        run(false, [&](frmRateWizard& w) {
            w.cmdNext_Click();
            basics(w);
            // Has to follow basics(), which selects electric in both cases.
            w.optServiceType[c.service]->setChecked(true);
            w.cmdNext_Click();  // 3
            w.cmdNext_Click();  // 4
            w.optTOU[1]->setChecked(true);
            w.cmdNext_Click();  // 5
            // Labels 0 to 4 stand with prices and 5 to 6 with block sizes, so the first group
            // carries "$/" and the second the bare unit. Page 6 numbers its demand labels the same
            // way.
            for (int i = 0; i <= 4; ++i) EXPECT_EQ(text(w.lblUnits[i]), energyPrice) << i;
            for (int i = 5; i <= 6; ++i) EXPECT_EQ(text(w.lblUnits[i]), c.energy) << i;
            for (int k = 1; k <= 4; ++k) EXPECT_EQ(text(w.lblCostUnit[k]), energyPrice) << k;
            EXPECT_EQ(text(w.lblChargeIsPerKW[1]), "per kW");
            // A charge per kW exists for an electric tariff only, so the label must be hidden
            // exactly when the service is not option 0.
            EXPECT_EQ(w.lblChargeIsPerKW[1]->isHidden(), c.service != 0);
            w.cmdNext_Click();  // 6
            for (int i = 0; i <= 4; ++i) EXPECT_EQ(text(w.lblDemandUnits[i]), demandPrice) << i;
            for (int i = 5; i <= 6; ++i) EXPECT_EQ(text(w.lblDemandUnits[i]), c.demand) << i;
            for (int k = 1; k <= 4; ++k) EXPECT_EQ(text(w.lblDemandCostUnit[k]), demandPrice) << k;
            w.cmdNext_Click();  // 7
            EXPECT_EQ(text(w.lblAdjustmentUnits), energyPrice);
            w.cmdNext_Click();  // 8
            EXPECT_EQ(w.optAdjustInPercent[1]->text().toStdString(), energyPrice);
            w.cmdExit_Click();
        });
    }
    EXPECT_TRUE(prompts.shown().empty());
}

TEST_F(RateWizard, BackNextAndFinishFollowTheirTables) {
    // The button to press, followed by what must hold afterwards: the page, the caption of the
    // Finish button, and whether Back and Next are enabled.
    struct Step {
        const char* button;
        int page;
        const char* finish;
        bool backEnabled;
        bool nextEnabled;
    };
    // Covers the ends as well as the middle. Back on page 2 stays on page 2, Next on page 9 stays
    // on page 9, and Finish on page 5 jumps straight to page 9. The handlers are called directly,
    // so a step can press a button that is disabled at that moment, as steps 2 and 12 do.
    const Step steps[] = {
        {"next", 2, "Finish", false, true},  {"back", 2, "Finish", false, true}, {"next", 3, "Finish", true, true},
        {"back", 2, "Finish", false, true},  {"next", 3, "Finish", true, true},  {"next", 4, "Finish", true, true},
        {"next", 5, "Finish", true, true},   {"next", 6, "Finish", true, true},  {"next", 7, "Finish", true, true},
        {"next", 8, "Finish", true, true},   {"next", 9, "Done", true, false},   {"next", 9, "Done", true, false},
        {"back", 8, "Finish", true, true},   {"back", 7, "Finish", true, true},  {"back", 6, "Finish", true, true},
        {"back", 5, "Finish", true, true},   {"finish", 9, "Done", true, false},
    };
    run(false, [&](frmRateWizard& w) {
        EXPECT_FALSE(w.cmdFinish->isEnabled());
        EXPECT_FALSE(w.cmdPrev->isEnabled());
        int n = 0;
        for (const Step& s : steps) {
            SCOPED_TRACE("step " + std::to_string(++n) + " " + s.button);
            if (std::string(s.button) == "next") {
                w.cmdNext_Click();
                // Page 2 is filled in once, on the first arrival, and the later steps rely on the
                // values it left.
                if (w.Page() == 2 && n == 1) basics(w);
            } else if (std::string(s.button) == "back") {
                w.cmdPrev_Click();
            } else {
                w.cmdFinish_Click();
            }
            EXPECT_EQ(w.Page(), s.page);
            // Page() is the wizard's page number and FrontFrame() the frame it has on top;
            // checking both catches a number that moves on without its frame.
            EXPECT_EQ(w.FrontFrame(), s.page);
            EXPECT_EQ(w.cmdFinish->text().toStdString(), s.finish);
            EXPECT_EQ(w.cmdPrev->isEnabled(), s.backEnabled);
            EXPECT_EQ(w.cmdNext->isEnabled(), s.nextEnabled);
        }
        w.cmdFinish_Click();  // Done
        EXPECT_TRUE(w.Finished());
    });
    EXPECT_EQ(count(), 0) << "saving was off";
}

TEST_F(RateWizard, TheTwoViewsOfTheDemandAndSurchargePagesStayOnTheirPage) {
    run(false, [&](frmRateWizard& w) {
        w.cmdNext_Click();
        basics(w);
        w.cmdNext_Click();  // 3, one season
        w.cmdNext_Click();  // 4
        w.cmdNext_Click();  // 5
        w.cmdNext_Click();  // 6
        // Ticking the box gives page 6 a second view, so Next shows the ratchet settings before
        // page 7, and Back passes through both views again before page 5.
        w.chkDemandIsRatcheted->setChecked(true);  // one period: no error
        w.cmdNext_Click();
        EXPECT_EQ(w.Page(), 6);
        EXPECT_TRUE(w.RatchetViewShown());
        w.chkRatchet[6]->setChecked(true);
        type(w.txtRatchetPercentage, "80", [&] { w.txtRatchetPercentage_LostFocus(); });
        w.cmdNext_Click();
        EXPECT_EQ(w.Page(), 7);
        w.cmdPrev_Click();  // the season is ratcheted: back to the ratchet view
        EXPECT_EQ(w.Page(), 6);
        EXPECT_TRUE(w.RatchetViewShown());
        w.cmdPrev_Click();
        EXPECT_EQ(w.Page(), 6);
        EXPECT_FALSE(w.RatchetViewShown());
        w.cmdPrev_Click();
        EXPECT_EQ(w.Page(), 5);
        EXPECT_TRUE(prompts.shown().empty());
        w.cmdExit_Click();  // saving off: no question
        EXPECT_FALSE(w.Finished());
    });
}

TEST_F(RateWizard, SeasonsThatDoNotFollowEachOtherAreRefusedAtFinish) {
    run(true, [&](frmRateWizard& w) {
        w.cmdNext_Click();
        basics(w);
        w.cmdNext_Click();
        w.optNumberOfSeasons[2]->setChecked(true);
        w.dtpStartDate[1]->setDate(QDate(1980, 5, 1));
        w.dtpStartDate[2]->setDate(QDate(1980, 5, 1));
        // Finish from page 3 makes the same season check as Next, so it cannot be used to jump
        // past bad dates to page 9.
        w.cmdFinish_Click();
        EXPECT_EQ(w.Page(), 3);
        // The suggested date lies six months after the first season's start: May 1 gives November
        // 1 here, as January 1 gives July 1 on the defaults.
        EXPECT_EQ(prompts.last().text,
                  "Season definition is not correct. Please enter different dates.\r\n\r\nSeason 2 (Summer) must "
                  "start after Season 1 (Winter), which starts on May 1. Set the first day of Summer to a date such "
                  "as November 1.");
        // Four seasons in calendar order pass; one pair swapped does not.
        w.optNumberOfSeasons[4]->setChecked(true);
        // The order is judged around the year, not from January, so a first season starting in
        // December is valid as long as the rest follow in turn.
        const int months[] = {12, 3, 6, 9};
        for (int i = 1; i <= 4; ++i) w.dtpStartDate[i]->setDate(QDate(1980, months[i - 1], 1));
        // Swaps the second and third starts. December, June, March, September cannot be passed in
        // one trip round the year, so Next must refuse.
        w.dtpStartDate[2]->setDate(QDate(1980, 6, 1));
        w.dtpStartDate[3]->setDate(QDate(1980, 3, 1));
        // Clears the earlier refusal so that the count below covers this Next alone.
        prompts.clear();
        w.cmdNext_Click();
        EXPECT_EQ(w.Page(), 3);
        EXPECT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 1);
        w.dtpStartDate[2]->setDate(QDate(1980, 3, 1));
        w.dtpStartDate[3]->setDate(QDate(1980, 6, 1));
        w.cmdFinish_Click();
        EXPECT_EQ(w.Page(), 9);
        w.cmdFinish_Click();
    });
    const auto stored = read("Pendrova Power TOU-8");
    ASSERT_EQ(stored->NumberOfSeasons(), 4);
    EXPECT_EQ(stored->o_SeasonRate(0)->o_StartDate, Date(1998, 12, 1));
    // The last season ends the day before the first one starts: December 1 gives November 30. An
    // empty string from TariffProblem means it found nothing wrong.
    EXPECT_EQ(stored->o_SeasonRate(3)->o_EndDate, Date(1998, 11, 30));
    EXPECT_EQ(tariffcheck::TariffProblem(*stored), "");
}

TEST_F(RateWizard, AStoredTariffWithAGapIsNeverStoredAgain) {
    CRate broken;
    broken.s_ReferenceName = "Gap";
    broken.s_UtilityName = "U";
    broken.s_CityState = "C";
    broken.s_RateName = "R";
    broken.s_EffectiveDate = "E";
    broken.b_ElectricRate = -1;
    broken.o_SeasonRate(0)->o_EndDate = Date(1998, 5, 31);  // June to December in no season
    store(broken);
    run(true, [&](frmRateWizard& w) {
        w.lstRates->setListIndex(1);
        w.cmdNext_Click();
        ASSERT_EQ(w.Page(), 2);
        // Finish on page 2 jumps to page 9 without checking the seasons, so the gap is caught by
        // the next press, Done, which stays on page 9 and saves nothing.
        w.cmdFinish_Click();
        ASSERT_EQ(w.Page(), 9);
        w.cmdFinish_Click();  // Done
        EXPECT_EQ(w.Page(), 9);
        EXPECT_FALSE(w.Finished());
        // Only the general sentence appears. The advice on which start to move belongs to two
        // seasons in the wrong order, and here a single season merely ends too early.
        EXPECT_EQ(prompts.last().text, "Season definition is not correct. Please enter different dates.");
        // The answer must be queued before Cancel is pressed, because the question comes up inside
        // that call.
        prompts.answerMsgBox(ui::mb::No);
        w.cmdExit_Click();  // saving on: the question, answered No
    });
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(prompts.last().title, "Confirm");
}

TEST_F(RateWizard, FieldHandlersShapeTheWorkingTariff) {
    run(false, [&](frmRateWizard& w) {
        w.cmdNext_Click();
        basics(w);
        w.optServiceType[1]->setChecked(true);  // natural gas
        w.cmdNext_Click();
        w.optNumberOfSeasons[12]->setChecked(true);
        // The wizard's own working tariff, so the checks see what a handler changed at once,
        // without a save.
        CRate& r = *w.Rate();
        ASSERT_EQ(r.NumberOfSeasons(), 12);
        // February ends on the 28th because the tariff's year is 1998; the page's own year, 1980,
        // is a leap year and would give the 29th.
        EXPECT_EQ(r.o_SeasonRate(1)->o_EndDate, Date(1998, 2, 28));
        EXPECT_EQ(w.cboSeasonList[7]->List(11), "December");
        w.optNumberOfSeasons[2]->setChecked(true);
        ASSERT_EQ(r.NumberOfSeasons(), 2);
        w.dtpStartDate[1]->setDate(QDate(1980, 10, 1));
        w.dtpStartDate[2]->setDate(QDate(1980, 4, 1));
        w.cmdNext_Click();  // 4
        w.optTOU[1]->setChecked(true);
        // Last index 3 means four periods. The check looks at the second season while the first is
        // shown, because the option applies to the whole tariff.
        EXPECT_EQ(r.o_SeasonRate(1)->nGetLastTouIndex(), 3);
        const float x = ratecalc::kTouGrid.CellLeft(5) + 30, y = ratecalc::kTouGrid.CellTop(0) + 10;
        w.fraGrid_MouseDown(0, 2, 0, x, y);  // right button: nothing
        EXPECT_EQ(r.o_SeasonRate(0)->o_TouRate(3)->b_ActiveWeekday(5), 0);
        // Painting an hour moves it: period 3 gains hour 5 and period 0 loses it, so each hour
        // keeps a single period.
        w.fraGrid_MouseDown(0, 1, 0, x, y);
        EXPECT_EQ(r.o_SeasonRate(0)->o_TouRate(3)->b_ActiveWeekday(5), -1);
        EXPECT_EQ(r.o_SeasonRate(0)->o_TouRate(0)->b_ActiveWeekday(5), 0);
        EXPECT_EQ(w.ShapeColor(5), 255);
        // Turning time of use off drops the extra periods, and the one left must take hour 5 back,
        // or that hour would have no price.
        w.optTOU[0]->setChecked(true);  // no time of use after all
        EXPECT_EQ(r.o_SeasonRate(0)->nGetLastTouIndex(), 0);
        EXPECT_EQ(r.o_SeasonRate(0)->o_TouRate(0)->b_ActiveWeekday(5), -1);
        w.cmdNext_Click();  // 5
        EXPECT_EQ(w.lblUnits[0]->text().toStdString(), "$/MMBtu");
        EXPECT_TRUE(w.chkChargeIsPerKW[0]->isHidden());
        w.optBlockRate[1]->setChecked(true);
        // Five blocks, again in a season that is not the one shown.
        EXPECT_EQ(r.o_SeasonRate(1)->o_TouRate(0)->nGetLastBlockIndex(false), 4);
        const char* sizes[] = {"100", "200", "300", "400"};
        for (int b = 0; b < 4; ++b) type(w.txtUseBlockSize[b], sizes[b], [&] { w.txtUseBlockSize_LostFocus(b); });
        // The last block's limit is the sum of the four sizes before it: 100 + 200 + 300 + 400 =
        // 1000. The earlier blocks keep their own size, which is why block 1 still holds 200
        // further down.
        EXPECT_EQ(r.o_SeasonRate(0)->o_TouRate(0)->o_EnergyBlockRate(4)->f_Limit, 1000);
        // Box 4 shows that derived sum, so a value typed into it is replaced by 1000 when the
        // field is left.
        type(w.txtUseBlockSize[4], "50", [&] { w.txtUseBlockSize_LostFocus(4); });
        EXPECT_EQ(w.txtUseBlockSize[4]->text().toStdString(), "1000");
        // Text that is no number brings a message and leaves the stored size as it was.
        type(w.txtUseBlockSize[1], "lots", [&] { w.txtUseBlockSize_LostFocus(1); });
        EXPECT_EQ(prompts.last().text, "Block Sizes must be numeric values");
        EXPECT_EQ(r.o_SeasonRate(0)->o_TouRate(0)->o_EnergyBlockRate(1)->f_Limit, 200);
        w.optBlockRate[0]->setChecked(true);
        EXPECT_EQ(r.o_SeasonRate(0)->o_TouRate(0)->nGetLastBlockIndex(false), 0);
        w.cmdNext_Click();  // 6
        EXPECT_EQ(w.lblDemandUnits[0]->text().toStdString(), "$/MMBtu/d");
        w.cmdNext_Click();  // 7
        w.cmdNext_Click();  // 8
        EXPECT_EQ(w.optAdjustInPercent[1]->text().toStdString(), "$/MMBtu");
        w.optAdjustInPercent[0]->setChecked(true);
        // In percent the surcharge can be applied to chosen charges, so their boxes appear. Box 5
        // is held back for the second view.
        EXPECT_FALSE(w.chkSurcharges[4]->isHidden());
        EXPECT_TRUE(w.chkSurcharges[5]->isHidden());
        EXPECT_TRUE(r.o_SeasonRate(0)->bAdjustInPercent(0));
        w.cmdExit_Click();
    });
}

// The time-of-use page's hour grid as a user reads it: each square tells its
// hour and period, the mark "Noon" stands on the edge between the squares of
// 11 AM to Noon and Noon to 1 PM (so noon to 6 PM are the squares between
// the marks), the period names keep apart, and a click on a square assigns
// its own hour.
TEST_F(RateWizard, TheHourGridTellsEachSquaresHourUnderMarksOnTheHoursEnds) {
    run(false, [&](frmRateWizard& w) {
        w.cmdNext_Click();
        basics(w);
        w.cmdNext_Click();
        w.optNumberOfSeasons[1]->setChecked(true);
        w.cmdNext_Click();
        ASSERT_EQ(w.Page(), 4);
        w.optTOU[1]->setChecked(true);
        auto* grid = w.findChild<QWidget*>("fraGrid_0");
        ASSERT_NE(grid, nullptr);
        // Laid out as the other time-of-use grids, in squares.
        const charttools::PeriodGridLayout g = charttools::LayOutPeriodGrid(grid->fontMetrics(), "", true, true);
        EXPECT_GE(g.cellWidth, 12);  // a square to aim at
        // Sends the tooltip event straight to the grid and reads the text it put up. Hiding the
        // tip afterwards keeps one square's text from being read as the next one's. The position
        // comes from the layout computed above, so a grid drawn with other measures would name
        // another hour.
        const auto tip = [&](int hour, int row) {
            const QRect square = g.cell(hour, row);
            QHelpEvent help(QEvent::ToolTip, square.center(), grid->mapToGlobal(square.center()));
            QApplication::sendEvent(grid, &help);
            const std::string text = QToolTip::text().toStdString();
            QToolTip::hideText();
            return text;
        };
        EXPECT_EQ(tip(0, 3), "Midnight to 1 AM (Off Peak)");
        EXPECT_EQ(tip(11, 0), "11 AM to Noon (On Peak)");
        EXPECT_EQ(tip(12, 0), "Noon to 1 PM (On Peak)");
        EXPECT_EQ(tip(17, 1), "5 PM to 6 PM (Mid Peak 1)");
        EXPECT_EQ(tip(23, 2), "11 PM to Midnight (Mid Peak 2)");
        const std::pair<const char*, int> marks[] = {{"Noon", 12}, {"6 PM", 18}};
        for (const auto& [text, hour] : marks)
            for (int i = 0; i < charttools::PeriodGridLayout::MarkCount; ++i) {
                if (std::string(charttools::PeriodGridLayout::Marks[i].text) == text) {
                    // A mark must be centred within one pixel of the left edge of its hour's
                    // square, which is where that hour begins.
                    EXPECT_NEAR(g.marks[i].center().x(), g.cell(hour, 0).left(), 1) << text;
                }
            }
        for (int a = 0; a < 4; ++a)
            for (int b = a + 1; b < 4; ++b) EXPECT_FALSE(g.rowNames[a].intersects(g.rowNames[b])) << a << " " << b;
        // Noon to 6 PM on peak, clicked square by square.
        for (int hour = 12; hour < 18; ++hour) {
            const QPointF at = g.cell(hour, 0).center();
            // A real mouse event, unlike paintWeekday(), so the way from a pixel on the grid to
            // its hour is tested too.
            QMouseEvent press(QEvent::MouseButtonPress, at, grid->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            QApplication::sendEvent(grid, &press);
        }
        for (int hour = 0; hour < 24; ++hour)
            EXPECT_EQ(w.ShapeColor(hour), hour >= 12 && hour < 18 ? 255 : w.White) << hour;
        w.cmdExit_Click();
    });
}

TEST_F(RateWizard, RatchetsRefuseTimeOfUseAndPercentagesOutOfRange) {
    run(false, [&](frmRateWizard& w) {
        w.cmdNext_Click();
        basics(w);
        w.cmdNext_Click();
        w.cmdNext_Click();  // 4
        w.optTOU[1]->setChecked(true);
        w.cmdNext_Click();
        w.cmdNext_Click();  // 6
        CRate& r = *w.Rate();
        // Sets a ratchet month directly in the tariff, so that the refusal can be seen to clear
        // it. The box itself stays ticked.
        r.o_SeasonRate(0)->b_RatchetMonth(3, -1);
        w.chkDemandIsRatcheted->setChecked(true);
        EXPECT_EQ(prompts.last().text, "Error:  Time of Use Rates cannot use ratchets!");
        EXPECT_EQ(prompts.last().title, "Ferrow PRO Input Error Warning");
        EXPECT_EQ(r.o_SeasonRate(0)->b_RatchetMonth(3), 0);
        EXPECT_TRUE(w.chkDemandIsRatcheted->isChecked());
        struct Case {
            const char* text;
            float stored;
            const char* message;
        };
        // The order matters, since stored is the value after each input. 100 is accepted as the
        // upper end, the three refused inputs must leave it at 100, and 75 shows that a valid
        // number is still taken afterwards.
        const Case cases[] = {{"100", 100, nullptr},
                              {"101", 100, "The percentage number must be a value between 0 and 100"},
                              {"-5", 100, "The percentage number must be a value between 0 and 100"},
                              {"80%", 100, "The input for percentage must be a numeric value"},
                              {"75", 75, nullptr}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            prompts.clear();
            type(w.txtRatchetPercentage, c.text, [&] { w.txtRatchetPercentage_LostFocus(); });
            EXPECT_EQ(r.o_SeasonRate(0)->f_RatchetPercentOfPeakKW, c.stored);
            if (c.message)
                EXPECT_EQ(prompts.last().text, c.message);
            else
                EXPECT_TRUE(prompts.shown().empty());
        }
        w.cmdExit_Click();
    });
}

TEST_F(RateWizard, ARateThatCannotBeLoadedKeepsTheUserOnTheFirstPage) {
    CRate gone;
    gone.s_ReferenceName = "Gone";
    store(gone);
    run(false, [&](frmRateWizard& w) {
        CRateIO io;
        io.SetRateDBName(db);
        io.nDeleteRateFromDatabase("Gone");  // by another window, after the list was read
        w.lstRates->setListIndex(1);
        w.cmdNext_Click();
        EXPECT_EQ(w.Page(), 1);
        // rfind from position 0 tests only how the text begins; the reason that follows is left
        // open.
        EXPECT_EQ(prompts.last().text.rfind("Could not proceed for the following reason:\r\n", 0), 0u);
        EXPECT_EQ(prompts.last().style, ui::mb::OKOnly | ui::mb::Critical);
        w.lstRates->setListIndex(-1);
        w.cmdNext_Click();
        EXPECT_EQ(prompts.last().text, "You must select a rate to edit before continuing.");
        w.cmdExit_Click();
    });
}

TEST_F(RateWizard, ANameInUseIsAskedForAgainAndAnEmptyAnswerStoresNothing) {
    CRate other;
    other.s_ReferenceName = "Taken";
    store(other);
    // The answers are used in this order, one for each time the wizard asks. The first two are
    // refused, and "Free" ends the asking.
    prompts.answerInput("taken");     // the same name in other letters is in use too
    prompts.answerInput("Bad \"q\"");  // refused like the name page does
    prompts.answerInput("Free");
    run(true, [&](frmRateWizard& w) {
        w.cmdNext_Click();
        basics(w);
        w.cmdFinish_Click();
        type(w.txtReferenceName, "Taken");
        w.cmdFinish_Click();
    });
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(read("Free")->s_RateName, "TOU-8");
    // The tariff that already had the name must be untouched: it was stored without a rate name
    // and still has none.
    EXPECT_EQ(read("Taken")->s_RateName, "");

    prompts.clear();
    prompts.answerInput("");
    run(true, [&](frmRateWizard& w) {
        w.cmdNext_Click();
        basics(w);
        w.cmdFinish_Click();
        // Differs from the stored "Free" only in case, so it counts as in use and brings up the
        // question that gets the empty answer.
        type(w.txtReferenceName, "FREE");
        w.cmdFinish_Click();
    });
    EXPECT_EQ(count(), 2) << "an empty answer cancels the save";
}

TEST_F(RateWizard, ALoadedRateKeptUnderItsNameReplacesItself) {
    CRate mine;
    expectedTouRate(mine);
    store(mine);
    run(true, [&](frmRateWizard& w) {
        w.lstRates->setListIndex(1);
        w.cmdNext_Click();
        EXPECT_EQ(w.txtRateName->text().toStdString(), "TOU-8");
        EXPECT_TRUE(w.optServiceType[0]->isChecked());
        EXPECT_EQ(w.cboRateType->Text(), "Time of Use");
        // Changes a field but not the reference name. Done must then replace the stored row rather
        // than ask for another name or add a second one.
        type(w.txtRateName, "TOU-9");
        w.cmdFinish_Click();
        w.cmdFinish_Click();
    });
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(read("Pendrova TOU-8")->s_RateName, "TOU-9");
}

TEST_F(RateWizard, DeleteAsksFirstAndDeletesNothingWithSavingOff) {
    CRate a, b;
    a.s_ReferenceName = "A";
    b.s_ReferenceName = "B";
    store(a);
    store(b);
    // With saving off, a delete must leave both rows in the database.
    run(false, [&](frmRateWizard& w) {
        w.lstRates->setListIndex(1);
        w.cmdDeleteRate_Click();
        w.cmdExit_Click();
    });
    EXPECT_EQ(count(), 2);
    prompts.clear();
    // Two answers for the two deletes of a stored tariff below. The refusal for entry 0 comes
    // first and must not use one up, or the No and Yes would reach the wrong clicks.
    prompts.answerMsgBox(ui::mb::No);
    prompts.answerMsgBox(ui::mb::Yes);
    run(true, [&](frmRateWizard& w) {
        w.lstRates->setListIndex(0);
        w.cmdDeleteRate_Click();
        EXPECT_EQ(prompts.last().text, "You cannot delete a non existing rate");
        w.lstRates->setListIndex(1);
        w.cmdDeleteRate_Click();  // No
        // Three entries are the one for a new tariff plus the two stored ones. After the Yes the
        // list shrinks and nothing is selected.
        EXPECT_EQ(w.lstRates->ListCount(), 3);
        w.cmdDeleteRate_Click();  // Yes
        EXPECT_EQ(w.lstRates->ListCount(), 2);
        EXPECT_EQ(w.lstRates->ListIndex(), -1);
        // Nothing selected: said so, not blamed on the database.
        w.cmdDeleteRate_Click();
        EXPECT_EQ(prompts.last().text, "You must select a rate to delete.");
        EXPECT_EQ(w.lstRates->ListCount(), 2);
        w.close();  // the close box: hides, never saves, asks nothing
    });
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(prompts.pendingAnswers(), 0u);
}

}  // namespace

namespace {

// A stored two-season time-of-use tariff walked page by page: every page shows
// what the tariff holds, and its handlers change the season their list names.
TEST_F(RateWizard, EachPageShowsTheTariffAndEditsTheSeasonItsListNames) {
    CRate mine;
    expectedTouRate(mine);
    // Differs from the entry basics() picks, so the list on page 2 must show the stored text and
    // not a usual choice.
    mine.s_RateType = "Water Heating";
    store(mine);
    run(false, [&](frmRateWizard& w) {
        w.lstRates->setListIndex(1);
        w.cmdNext_Click();  // 2
        EXPECT_EQ(w.cboRateType->Text(), "Water Heating");
        EXPECT_TRUE(w.optServiceType[0]->isChecked());
        w.cmdNext_Click();  // 3
        EXPECT_TRUE(w.optNumberOfSeasons[2]->isChecked());
        EXPECT_EQ(w.dtpStartDate[1]->date(), QDate(1980, 11, 1));
        EXPECT_EQ(w.dtpStartDate[2]->date(), QDate(1980, 5, 1));
        w.cmdNext_Click();  // 4
        ASSERT_EQ(w.Page(), 4);
        EXPECT_TRUE(w.optTOU[1]->isChecked());
        EXPECT_EQ(w.ShapeColor(12), 255);       // weekday 12:00 on peak, top row
        EXPECT_EQ(w.ShapeColor(72), 65280);     // weekday 0:00 off peak, bottom row
        EXPECT_EQ(w.ShapeColor(72 + 12), 0xFFFFFF);
        w.cmdNext_Click();  // 5
        CRate& r = *w.Rate();
        EXPECT_EQ(w.txtUseCost[10]->text().toStdString(), "0.2");
        EXPECT_EQ(w.txtUseCost[13]->text().toStdString(), "0.08");
        // The energy block option reaches all periods of both seasons, unlike the demand block
        // option further down, which changes only the season its list has selected.
        w.optBlockRate[1]->setChecked(true);
        for (int i = 0; i < 2; ++i)
            for (int t = 0; t < 4; ++t) EXPECT_EQ(r.o_SeasonRate(i)->o_TouRate(t)->nGetLastBlockIndex(false), 4);
        // Written past the page on purpose: the box can show 0.5 only if choosing the season in
        // the list fills the fields again from the tariff.
        r.o_SeasonRate(1)->o_TouRate(2)->o_EnergyBlockRate(2)->f_PricePerUnit = 0.5f;
        w.cboSeasonList[5]->setListIndex(1);
        EXPECT_EQ(w.txtUseBlockCost[22]->text().toStdString(), "0.5");  // block 2 of Mid Peak 1
        type(w.txtUseBlockCost[23], "0.75", [&] { w.txtUseBlockCost_LostFocus(23); });
        EXPECT_EQ(r.o_SeasonRate(1)->o_TouRate(2)->o_EnergyBlockRate(3)->f_PricePerUnit, 0.75f);
        // The on-peak period next to it must keep its price of 0, which shows that box 23 writes
        // to one period alone.
        EXPECT_EQ(r.o_SeasonRate(1)->o_TouRate(3)->o_EnergyBlockRate(3)->f_PricePerUnit, 0.0f);
        // Box 11 stands for block 1 and sets the multiplier in all four periods of the selected
        // season, while the other season stays at 0.
        w.chkChargeIsPerKW[11]->setChecked(true);
        for (int t = 0; t < 4; ++t) {
            EXPECT_EQ(r.o_SeasonRate(1)->o_TouRate(t)->o_EnergyBlockRate(1)->f_ExpansionMultiplier, 1.0f);
            EXPECT_EQ(r.o_SeasonRate(0)->o_TouRate(t)->o_EnergyBlockRate(1)->f_ExpansionMultiplier, 0.0f);
        }
        w.cmdNext_Click();  // 6
        ASSERT_EQ(w.Page(), 6);
        w.cboSeasonList[6]->setListIndex(1);
        w.optDemandBlock[1]->setChecked(true);
        EXPECT_EQ(r.o_SeasonRate(1)->o_TouRate(0)->nGetLastBlockIndex(true), 4);
        EXPECT_EQ(r.o_SeasonRate(0)->o_TouRate(0)->nGetLastBlockIndex(true), 0);
        w.cmdNext_Click();  // 7
        ASSERT_EQ(w.Page(), 7);
        w.cboSeasonList[7]->setListIndex(1);
        type(w.txtCustomerCharge, "33", [&] { w.txtCustomerCharge_LostFocus(); });
        EXPECT_EQ(r.o_SeasonRate(0)->f_CustomerCharge, 10.0f);
        w.cmdApplyAllSeasons_Click();
        EXPECT_EQ(r.o_SeasonRate(0)->f_CustomerCharge, 33.0f);
        w.cmdNext_Click();  // 8, first view
        ASSERT_EQ(w.Page(), 8);
        // Ticked on arrival because the loaded tariff holds a second surcharge and tax.
        EXPECT_TRUE(w.chkSecondCharge->isChecked());
        EXPECT_TRUE(w.chkSurcharges[5]->isHidden());
        EXPECT_TRUE(w.chkTaxes[6]->isHidden());
        EXPECT_TRUE(w.chkTaxes[7]->isHidden());
        w.cmdNext_Click();  // second view
        ASSERT_TRUE(w.SecondCharges());
        EXPECT_FALSE(w.chkTaxes[6]->isHidden());
        EXPECT_FALSE(w.chkTaxes[7]->isHidden());
        w.chkTaxes[5]->setChecked(true);
        // Box 5 stands for charge index 4, one less than its number. On the second view it belongs
        // to the second tax, so the first tax must not change.
        EXPECT_TRUE(r.o_SeasonRate(0)->bApplyTax(1, 4));
        EXPECT_FALSE(r.o_SeasonRate(0)->bApplyTax(0, 4));
        w.optAdjustInPercent[0]->setChecked(true);
        for (int i = 1; i <= 5; ++i) EXPECT_FALSE(w.chkSurcharges[i]->isHidden()) << i;
        // Clearing the box zeroes the second surcharge and tax of the shown season only and
        // returns to the first view. The other season keeps its tax of 1 until Copy Taxes brings
        // the zeros over.
        w.chkSecondCharge->setChecked(false);
        EXPECT_EQ(r.o_SeasonRate(0)->f_AdjustPercent(1), 0.0f);
        EXPECT_EQ(r.o_SeasonRate(0)->f_TaxRate(1), 0.0f);
        EXPECT_EQ(r.o_SeasonRate(1)->f_TaxRate(1), 1.0f);
        EXPECT_FALSE(w.SecondCharges());
        EXPECT_EQ(w.fraSurcharge->title().toStdString(), "First Surcharge");
        w.cmdCopyTaxes_Click();
        EXPECT_EQ(r.o_SeasonRate(1)->f_TaxRate(1), 0.0f);
        EXPECT_EQ(r.o_SeasonRate(1)->n_AdjustInPercent(), r.o_SeasonRate(0)->n_AdjustInPercent());
        EXPECT_EQ(r.o_SeasonRate(1)->f_CustomerCharge, 33.0f);
        w.cmdExit_Click();
    });
}

// Page 3 reshapes the seasons from the end; page 9 proposes a name.
TEST_F(RateWizard, SeasonCountsKeepTheFirstSeasonsAndTheNameIsProposed) {
    run(false, [&](frmRateWizard& w) {
        w.cmdNext_Click();
        basics(w);
        w.cmdNext_Click();  // 3
        CRate& r = *w.Rate();
        w.optNumberOfSeasons[2]->setChecked(true);
        w.dtpStartDate[1]->setDate(QDate(1980, 10, 1));
        w.dtpStartDate[2]->setDate(QDate(1980, 4, 1));
        // A marker value on the second season, to show that going to four seasons keeps the
        // existing ones and does not rebuild them.
        r.o_SeasonRate(1)->f_CustomerCharge = 7;
        w.optNumberOfSeasons[4]->setChecked(true);
        ASSERT_EQ(r.NumberOfSeasons(), 4);
        EXPECT_EQ(r.o_SeasonRate(1)->o_StartDate, Date(1998, 4, 1));
        EXPECT_EQ(r.o_SeasonRate(1)->f_CustomerCharge, 7.0f);
        // Added seasons start out covering the whole year, so the user has to set their dates
        // before Next lets the page go.
        EXPECT_EQ(r.o_SeasonRate(3)->o_StartDate, Date(1998, 1, 1));
        EXPECT_EQ(r.o_SeasonRate(3)->o_EndDate, Date(1998, 12, 31));
        // Each later page has its own season list, and all five must follow a change of the count.
        for (int k = 4; k <= 8; ++k) {
            EXPECT_EQ(w.cboSeasonList[k]->ListCount(), 4);
            EXPECT_EQ(w.cboSeasonList[k]->Text(), "Winter");
            EXPECT_EQ(w.cboSeasonList[k]->List(3), "Autumn");
        }
        // Names depend on the count: the third of four seasons is Summer, while with two seasons
        // the second one is.
        EXPECT_EQ(w.lblSeasonName[3]->text().toStdString(), "Summer");
        w.optNumberOfSeasons[1]->setChecked(true);
        ASSERT_EQ(r.NumberOfSeasons(), 1);
        // The season that remains is stretched back to the whole year; keeping its October 1 start
        // would leave months without a season.
        EXPECT_EQ(r.o_SeasonRate(0)->o_StartDate, Date(1998, 1, 1));
        EXPECT_EQ(r.o_SeasonRate(0)->o_EndDate, Date(1998, 12, 31));
        EXPECT_TRUE(w.lblStartDate->isHidden());
        EXPECT_EQ(w.cboSeasonList[8]->Text(), "The entire year");
        w.cmdFinish_Click();
        ASSERT_EQ(w.Page(), 9);
        EXPECT_EQ(w.txtReferenceName->text().toStdString(), "Pendrova Power TOU-8");
        EXPECT_EQ(r.s_ReferenceName, "Pendrova Power TOU-8");
        EXPECT_EQ(w.cmdFinish->text().toStdString(), "Done");
        EXPECT_FALSE(w.cmdNext->isEnabled());
        w.cmdExit_Click();
    });
}

}  // namespace
