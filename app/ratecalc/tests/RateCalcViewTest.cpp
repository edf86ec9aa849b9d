// The rate calculator view over a rates database of three tariffs and a
// document of profiles: its series, grid, delayed recalculation and settings.
#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/chart/testing/RoomForThePlot.h"
#include "app/charttools/testing/ViewTestServices.h"
#include "app/core/modFormatting.h"
#include "app/core/modRegistry.h"
#include "app/core/modTimeZone.h"
#include "app/document/FormRegistry.h"
#include "app/document/modMain.h"
#include "app/model/clsLoadshape.h"
#include "app/ratecalc/RateCalc.h"
#include "app/ratecalc/frmViewRateCalc.h"
#include "app/tariff/CRateIO.h"
#include "platform/chart/Chart2D.h"
#include "platform/grid/FlexGrid.h"
#include "platform/oleaut/Locale.h"
#include "platform/oleaut/OleDate.h"
#include "platform/testing/Modal.h"
#include "platform/testing/TestHome.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/ScriptedPrompts.h"
#include "platform/ui/Toolbar.h"

namespace {

// Drives the rate calculator view end to end and reads back its chart, summary grid, lists, stored
// settings and prompts. The fixture writes three tariffs to a temporary database and stores its
// path before the view is loaded, because the view finds its database through that setting. A
// typical test then loads the view, adds hourly profiles to the document, ticks tariffs and calls
// the timer handler by hand instead of waiting for the delay. What must outlive the view, such as
// ticks and line settings, goes through the registry, so some tests unload and load it again.
// Dialogs are answered by scripted prompts or by a callback that runs while a modal window is
// open.
clsUnitRef unit(const std::string& consumption, const std::string& demand) {
    auto u = std::make_shared<clsUnit>();
    u->Name = consumption;
    u->ConsumptionUnit = consumption;
    u->DemandUnit = demand;
    u->DemandSampleRate = 3600;
    u->IsDemand = false;
    u->IsConsumable = true;
    return u;
}

// One reading an hour of `value` from the start of `first` for `days` days.
clsLoadshapeRef hourly(const std::string& title, clsUnitRef u, double first, int days, double value) {
    auto p = std::make_shared<clsLoadshape>();
    p->Title1 = title;
    p->TimeZone(modTimeZone::GetUTCTimeZone());
    p->Units(std::move(u));
    p->SampleRate(3600);
    p->MeasurementType(MeasurementTypeCode::EndOfInterval);
    // The readings are stamped at the end of their interval, so the first one belongs at 01:00 for
    // the hour that began at midnight. Starting at `first` itself would put one hour into the day
    // before and upset the monthly sums.
    p->StartTime(first + 1.0 / 24);
    p->CopyYVectorIn(std::vector<double>(static_cast<size_t>(days * 24), value), DemandFlag::Raw, true);
    return p;
}

// Holds the database, the scripted prompts and the loaded view for one test. SetUp must finish
// before the view is loaded, since both the tariff lists and the stored settings are expected to
// be in place by then.
class RateCalcView : public ::testing::Test {
protected:
    void SetUp() override {
        viewtest::freshDocument();
        // Ticks and line settings are kept in this section, so whatever an earlier test stored
        // there would otherwise show up in the next one.
        modRegistry::DeleteRegKeyTree("", frmViewRateCalc::Section);
        db = testing_home::makeTempDir("calc") + "/rates.db";
        io.SetRateDBName(db);
        // Stored out of name order on purpose for the checks: Flat A is expected at list position
        // 0 and Flat B at 1, so the lists cannot simply follow the order of storing.
        storeFlat("Flat B", true, 0.2f, 5);
        storeFlat("Flat A", true, 0.1f, 0);
        storeFlat("Gas G", false, 1, 0);
        modRegistry::SaveRegSetting("", "Settings", "RateFile", Variant(db));
    }
    void TearDown() override {
        // A message box whose text begins with "Error #" fails the test even if its own checks
        // passed, so an error reported through a dialog does not go unnoticed.
        for (const auto& shown : prompts.shown())
            if (shown.kind == ui::ScriptedPrompts::Kind::MsgBox && shown.text.rfind("Error #", 0) == 0)
                ADD_FAILURE() << shown.text;
        // The pointer is null when a test never loaded the view or has already unloaded it.
        if (view) ui::Unload(view);
        viewtest::freshDocument();
    }

    // Saves a tariff with one price on its first energy block and a customer charge, both in
    // season 0. The electric flag is written as -1 or 0 rather than 1 or 0. The ASSERT leaves only
    // this helper on failure; the calling test goes on, though it is marked failed.
    void storeFlat(const std::string& name, bool electric, float price, float customer) {
        auto r = std::make_shared<CRate>();
        r->s_ReferenceName = name;
        r->b_ElectricRate = electric ? -1 : 0;
        r->o_SeasonRate(0)->f_CustomerCharge = customer;
        r->o_SeasonRate(0)->o_TouRate(0)->o_EnergyBlockRate(0)->f_PricePerUnit = price;
        io.Rate(r);
        ASSERT_EQ(io.nSaveRateToDatabase(false), 0);
    }

    // Loads the view and makes sure that the two electric tariffs are in list 0 and the gas tariff
    // in list 1. Tests that change the set of tariffs load the view directly, as these counts
    // would not fit.
    void open() {
        view = ui::Load<frmViewRateCalc>();
        ASSERT_EQ(view->lstRates[0]->ListCount(), 2);
        ASSERT_EQ(view->lstRates[1]->ListCount(), 1);
    }

    // Two profiles over January and February 2010: A in kWh, B in cubic feet.
    void twoProfiles() {
        // 59 days are the 31 of January and the 28 of February 2010. At one unit an hour that
        // makes 31 * 24 = 744 units in January and 28 * 24 = 672 in February, the numbers the
        // bills are checked against.
        a = hourly("A", unit("kWh", "kW"), oledate::DateSerial(2010, 1, 1), 59, 1);
        b = hourly("B", unit("cf", "cfh"), oledate::DateSerial(2010, 1, 1), 59, 1);
        modMain::AddProfiles(ProfileSet{a, b});
        modMain::Document().ReferenceProfile = a;
    }

    // Ticks both lists in full, then runs the handler that the delay timer would call, so the
    // results are there on return without an event loop.
    void tickAll() {
        view->picShowAll_Click(0);
        view->picShowAll_Click(1);
        view->tmrUpdateDisplay_Timer();
    }

    // Collects the series labels of a chart group in series order. Groups and labels both count
    // from 1.
    std::vector<std::string> labels(int g) const {
        std::vector<std::string> out;
        const auto& l = view->chtRateCalc->ChartGroups(g).SeriesLabels();
        for (int i = 1; i <= l.Count(); ++i) out.push_back(l.Item(i).Text());
        return out;
    }

    // Gives the expected cell text through the program's own currency formatter, so the
    // comparisons do not spell out a currency format.
    static std::string money(double v) { return modFormatting::FormatCurrencyText(Variant(v), -1); }

    std::string db;
    CRateIO io;
    ui::ScriptedPrompts prompts;
    // Not deleted by the fixture but handed to ui::Unload. A test that unloads the view itself
    // must set this to null, or TearDown would unload it a second time.
    frmViewRateCalc* view = nullptr;
    clsLoadshapeRef a, b;
};

TEST_F(RateCalcView, TwoProfilesUnderThreeTariffsGiveTheirSeriesAndColumns) {
    open();
    twoProfiles();
    tickAll();
    ASSERT_EQ(view->SelectedRateCount(), 3);
    // Bills in dollars: one unit text, one group, R series per profile in ticked order.
    EXPECT_EQ(labels(1), (std::vector<std::string>{"A: Flat A", "A: Flat B", "A: Gas G", "B: Flat A", "B: Flat B",
                                                   "B: Gas G"}));
    EXPECT_TRUE(labels(2).empty());
    EXPECT_EQ(view->chtRateCalc->ChartGroups(1).ChartType(), chart::charttype::Bar);  // aligned, two months
    EXPECT_EQ(view->chtRateCalc->Header().Text(), "Monthly Bill Amount");

    grid::FlexGrid& g = *view->flxSummary;
    // Two profiles by three tariffs, each with a total and a per-unit column, plus the month
    // column: 2 * 3 * 2 + 1 = 13.
    ASSERT_EQ(g.Cols(), 2 * 3 * 2 + 1);
    // Rows 0 to 3 are headers, then come the two months in rows 4 and 5 and the total in row 6,
    // which makes 7.
    ASSERT_EQ(g.Rows(), 2 + 5);
    EXPECT_EQ(g.TextMatrix(0, 1), "A");
    // A fills columns 1 to 6 and B columns 7 to 12. Within a profile a tariff at position t has
    // its total in the profile's first column plus 2 * t.
    EXPECT_EQ(g.TextMatrix(0, 6), "A");
    EXPECT_EQ(g.TextMatrix(0, 7), "B");
    EXPECT_EQ(g.TextMatrix(2, 1), "Flat A");
    EXPECT_EQ(g.TextMatrix(2, 3), "Flat B");
    EXPECT_EQ(g.TextMatrix(2, 5), "Gas G");
    EXPECT_EQ(g.TextMatrix(3, 1), "Total $");
    EXPECT_EQ(g.TextMatrix(3, 2), "$/kWh");
    EXPECT_EQ(g.TextMatrix(3, 8), "$/cf");
    EXPECT_EQ(g.TextMatrix(6, 0), "Total");
    // A under Flat A: 744 kWh in January, 672 in February, at 10 cents.
    EXPECT_EQ(g.TextMatrix(4, 1), money(744 * 0.1f));
    EXPECT_EQ(g.TextMatrix(5, 1), money(672 * 0.1f));
    EXPECT_EQ(g.TextMatrix(6, 1), money(744 * 0.1f + 672 * 0.1f));
    // Under Flat B with its customer charge.
    EXPECT_EQ(g.TextMatrix(4, 3), money(744 * 0.2f + 5));
    // A gas tariff does not bill a kWh profile, nor an electric tariff a cf one: empty, not zero.
    for (int row : {4, 5, 6}) {
        // Column 5 is A under Gas G and column 7 is B under Flat A, the pairs whose units do not
        // fit.
        EXPECT_EQ(g.TextMatrix(row, 5), "") << row;
        EXPECT_EQ(g.TextMatrix(row, 7), "") << row;
    }
    // Column 11 is 7 + 2 * 2, B under Gas G, where gas units meet a gas tariff and a bill is
    // expected.
    EXPECT_NE(g.TextMatrix(4, 11), "");

    // Average prices per unit: the cf profile has its own unit text and goes to group 2.
    view->GraphValue(1);
    // Dollars per kWh and dollars per cubic foot cannot share a scale, so the six series that
    // stood in one group for the bills are split by unit, with axis 2 for the first group and axis
    // 3 for the second.
    EXPECT_EQ(labels(1), (std::vector<std::string>{"A: Flat A", "A: Flat B", "A: Gas G"}));
    EXPECT_EQ(labels(2), (std::vector<std::string>{"B: Flat A", "B: Flat B", "B: Gas G"}));
    EXPECT_EQ(view->chtRateCalc->ChartArea().Axes(2).Title().Text(), "$/kWh");
    EXPECT_EQ(view->chtRateCalc->ChartArea().Axes(3).Title().Text(), "$/cf");
    const chart::ChartData& d1 = view->chtRateCalc->ChartGroups(1).Data();
    ASSERT_EQ(d1.NumPoints(1), 2);
    // Y takes the series first and then the point. The tolerance is there because the price is
    // stored as a float and 0.1 has no exact value in it.
    EXPECT_NEAR(d1.Y(1, 1), 0.1, 1e-6);
    EXPECT_EQ(d1.Y(3, 1), chart::Hole);  // the gas tariff's series holds only missing months

    // Totals: one point per series.
    view->GraphValue(2);
    EXPECT_EQ(view->chtRateCalc->Header().Text(), "Total Bill Amount");
    EXPECT_EQ(view->chtRateCalc->ChartGroups(1).Data().NumPoints(1), 1);
    // (744 + 672) * 0.1 gives 141.60 for A under Flat A, the sum of the two monthly bills.
    EXPECT_NEAR(view->chtRateCalc->ChartGroups(1).Data().Y(1, 1), 744 * 0.1 + 672 * 0.1, 1e-3);
}

// Switching to the view inside the main window's view area, not only
// activating the main window, refreshes the graph tools.
TEST_F(RateCalcView, ActivationInsideTheViewAreaRefreshesTheGraphTools) {
    open();
    EXPECT_TRUE(viewtest::ActivationRefreshesTheGraphTools(view));
}

TEST_F(RateCalcView, ABurstOfTicksComputesOnceAfterTheDelay) {
    open();
    twoProfiles();
    // Later counts are compared with this one, so updates already made while opening the view and
    // adding profiles do not matter.
    const int before = view->UpdateCount();
    view->lstRates[0]->setSelected(0, true);
    view->lstRates[0]->setSelected(1, true);
    view->lstRates[1]->setSelected(0, true);
    EXPECT_EQ(view->UpdateCount(), before) << "nothing is computed while ticks come in";
    EXPECT_TRUE(view->tmrUpdateDisplay->isActive());
    EXPECT_EQ(view->tmrUpdateDisplay->interval(), 500);
    EXPECT_TRUE(view->tmrUpdateDisplay->isSingleShot());
    // The handler is called while the timer is still running, so the inactive timer seen below
    // shows that the handling itself stops it. Otherwise the delay would run out later and compute
    // the same thing again.
    view->tmrUpdateDisplay_Timer();  // the one tick of the delay
    EXPECT_EQ(view->UpdateCount(), before + 1);
    EXPECT_FALSE(view->tmrUpdateDisplay->isActive());
    // Two profiles by three ticked tariffs: all three ticks are in the single computation.
    EXPECT_EQ(labels(1).size(), 6u);
}

TEST_F(RateCalcView, ABillThatFailsIsMissingWithAStatusMessage) {
    open();
    twoProfiles();
    tickAll();
    // The tariff is removed through the fixture's own database object, so the view still has it
    // listed and ticked when it next asks for the bill.
    io.nDeleteRateFromDatabase("Flat B");  // gone behind the view's back
    viewtest::host().statusTexts.clear();
    view->UpdateData(ProfileSet{a});
    grid::FlexGrid& g = *view->flxSummary;
    // Column 3 is A under Flat B. One failed bill leaves its own cells empty, while Flat A in
    // column 1 is still billed.
    for (int row : {4, 5, 6}) EXPECT_EQ(g.TextMatrix(row, 3), "") << row;
    EXPECT_EQ(g.TextMatrix(4, 1), money(744 * 0.1f));
    bool told = false;
    // Only the start of the message is compared: the INFO= prefix, then the profile and the
    // tariff. The reason that follows is left open.
    for (const std::string& s : viewtest::host().statusTexts) told = told || s.rfind("INFO=A: Flat B: ", 0) == 0;
    EXPECT_TRUE(told);
}

TEST_F(RateCalcView, NoTickedTariffLeavesNoSeriesAndAnEmptyGrid) {
    open();
    twoProfiles();
    // Everything is computed once first, so the checks below show that old results are cleared
    // away and not merely that none were made.
    tickAll();
    view->picShowNone_Click(0);
    view->picShowNone_Click(1);
    view->tmrUpdateDisplay_Timer();
    EXPECT_TRUE(labels(1).empty());
    EXPECT_TRUE(labels(2).empty());
    EXPECT_EQ(view->chtRateCalc->Header().Text(), "");
    EXPECT_EQ(view->flxSummary->Rows(), 0);
    EXPECT_EQ(view->flxSummary->Cols(), 0);
}

TEST_F(RateCalcView, TicksAndLineSettingsFollowTheirTariffByName) {
    open();
    twoProfiles();
    view->lstRates[0]->setSelected(1, true);  // Flat B
    view->lstRates[0]->setListIndex(1);
    // The control the popup menu was opened on decides which tariff the next line command
    // addresses; here it is the selected entry of the electric list, Flat B. The menu call
    // therefore has to come before the command.
    modMain::ShowPopupMenu(view->lstRates[0]);
    EXPECT_TRUE(view->ChangeLineColor(255));
    EXPECT_FALSE(view->ChangeLineColor(255)) << "the same colour changes nothing";
    ui::Unload(view);
    // Keeps TearDown from unloading the same view again, should a check fail before the next load.
    view = nullptr;
    // One flag per tariff, electric ones first: Flat A, Flat B, Gas G. The colours are stored per
    // list, and -2 stands for a tariff without a colour of its own.
    EXPECT_EQ(modRegistry::GetRegSetting("", frmViewRateCalc::Section, "RateSelections", ""), "False,True,False");
    EXPECT_EQ(modRegistry::GetRegSetting("", frmViewRateCalc::Section, "LineColor0", ""), "-2,255");

    storeFlat("Flat 0", true, 0.3f, 0);  // sorts first: every electric position moves
    // Loaded without open(), which insists on two electric tariffs where there are now three.
    view = ui::Load<frmViewRateCalc>();
    ASSERT_EQ(view->lstRates[0]->List(2), "Flat B");
    // The tick and the colour were stored at position 1 and come back at position 2, where Flat B
    // now stands. The new tariff starts without a tick and with -2.
    EXPECT_EQ(view->RateSelections(), (std::vector<std::string>{"False", "False", "True", "False"}));
    EXPECT_EQ(view->LineColors(0), (std::vector<int32_t>{-2, -2, 255}));
}

TEST_F(RateCalcView, StoredPositionsWithoutNamesStillApply) {
    // SetUp emptied the section, so these lists come without tariff names and can only be applied
    // by position. Both are longer than needed: of six flags the three tariffs take the first
    // three, and of four widths the two electric tariffs take 3 and 4.
    modRegistry::SaveRegSetting("", frmViewRateCalc::Section, "RateSelections",
                                Variant(std::string("True,False,True,True,True,True")));
    modRegistry::SaveRegSetting("", frmViewRateCalc::Section, "LineWidth0", Variant(std::string("3,4,5,6")));
    modRegistry::SaveRegSetting("", frmViewRateCalc::Section, "GraphValue", Variant(std::string("many")));
    open();
    EXPECT_EQ(view->RateSelections(), (std::vector<std::string>{"True", "False", "True"}));
    EXPECT_EQ(view->LineWidths(0), (std::vector<int32_t>{3, 4}));
    // Nothing was stored for the gas list, so its one tariff starts at -2.
    EXPECT_EQ(view->LineColors(1), (std::vector<int32_t>{-2}));
    EXPECT_EQ(view->GraphValue(), 0) << "a stored value that does not read gives the default";
    EXPECT_FALSE(view->lstRates[0]->isEnabled()) << "no profile open";
    EXPECT_TRUE(view->tbToolbar->ButtonEnabled("EDIT"));
}

TEST_F(RateCalcView, AMissingDatabaseIsLocatedOrMadeNew) {
    const std::string fresh = testing_home::makeTempDir("elsewhere") + "/new.db";
    modRegistry::SaveRegSetting("", "Settings", "RateFile", Variant(std::string("/nowhere/rates.db")));
    // The answers must be in place before the view is loaded, as the prompts come up during
    // loading. The locate dialog is the second of the three, after the notice whose text is
    // checked below.
    prompts.answerFiles({fresh});
    prompts.answerMsgBox(ui::mb::Yes);  // make it
    view = ui::Load<frmViewRateCalc>();
    ASSERT_EQ(prompts.shown().size(), 3u);
    EXPECT_TRUE(prompts.shown()[1].request.allowNewName);  // else the dialog refuses the new name
    EXPECT_EQ(prompts.shown().front().text,
              "The rates database, \"/nowhere/rates.db\", can not be found.\r\nPlease use the following dialog box "
              "to locate and open it.");
    EXPECT_EQ(prompts.shown().front().title, "File not found!");
    // The chosen path replaces the unusable one in the setting, and the new database starts with
    // no tariffs.
    EXPECT_EQ(ratecalc::RateFile(), fresh);
    EXPECT_EQ(view->lstRates[0]->ListCount(), 0);
    EXPECT_EQ(view->lblRates[0]->text().toStdString(), "ELECTRIC RATES (0)");
}

TEST_F(RateCalcView, OneTariffOverTwoProfilesIsNamedOverEachProfilesColumns) {
    open();
    twoProfiles();
    view->lstRates[0]->setSelected(0, true);  // Flat A
    view->tmrUpdateDisplay_Timer();
    grid::FlexGrid& g = *view->flxSummary;
    ASSERT_EQ(g.Cols(), 5);
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    // With a single tariff the four cells of row 2 all read "Flat A". The merged range must still
    // end at c + 1, so that each profile keeps its own heading: columns 1 to 2 for A and 3 to 4
    // for B.
    for (int c : {1, 3}) {
        EXPECT_EQ(g.TextMatrix(2, c), "Flat A");
        g.GetMergedRange(2, c, r1, c1, r2, c2);
        EXPECT_EQ(c1, c);
        EXPECT_EQ(c2, c + 1);
    }
    g.GetMergedRange(0, 0, r1, c1, r2, c2);  // "Billing Month" still spans the header rows
    EXPECT_EQ(r2, 3);
}

TEST_F(RateCalcView, TheFirstTariffOfANewDatabaseIsListedAfterTheWizard) {
    // No database at start and the locate dialog cancelled: the wizard makes the file, the view opens it.
    const std::string fresh = testing_home::makeTempDir("first") + "/rates.db";
    modRegistry::SaveRegSetting("", "Settings", "RateFile", Variant(fresh));
    prompts.cancelFileDialog();
    view = ui::Load<frmViewRateCalc>();
    EXPECT_EQ(view->lstRates[0]->ListCount(), 0);
    // Set up before the button click, because the click opens a modal window and does not return
    // until that is closed. The callback stores the tariff through a separate database object,
    // then closes the window.
    uitest::whenModal([&](QWidget* w) {
        CRateIO other;
        other.SetRateDBName(fresh);
        auto r = std::make_shared<CRate>();
        r->s_ReferenceName = "First";
        r->b_ElectricRate = -1;
        other.Rate(r);
        EXPECT_EQ(other.nSaveRateToDatabase(false), 0);
        w->close();
    });
    view->tbToolbar_ButtonClick("EDIT");
    // The view held an empty list before the click, so the new tariff can only be here if the
    // lists were read again after the wizard closed.
    ASSERT_EQ(view->lstRates[0]->ListCount(), 1);
    EXPECT_EQ(view->lstRates[0]->List(0), "First");
}

TEST_F(RateCalcView, HiddenProfilesAreExcludedOrKeepTheAxesAsHidden) {
    open();
    twoProfiles();
    tickAll();
    const chart::ChartGroup& g1 = view->chtRateCalc->ChartGroups(1);
    // Reads the states afresh at each call: series 1 to 3 belong to A and 4 to 6 to B.
    auto states = [&] {
        std::vector<int> v;
        for (int s = 1; s <= g1.Data().NumSeries(); ++s) v.push_back(g1.SeriesDisplay(s));
        return v;
    };
    using namespace chart::display;
    a->Visible(false);
    view->UpdateDisplay(ProfileSet{a});
    // While B is still visible, A's series are left out altogether, and A's grid columns 1 to 6
    // are hidden with them.
    EXPECT_EQ(states(), (std::vector<int>{Exclude, Exclude, Exclude, Show, Show, Show}));
    EXPECT_TRUE(view->flxSummary->ColHidden(1));
    EXPECT_TRUE(view->flxSummary->ColHidden(6));
    EXPECT_FALSE(view->flxSummary->ColHidden(7));
    b->Visible(false);
    view->UpdateDisplay(ProfileSet{b});
    // With no profile visible, B's series are hidden rather than excluded, so the chart still has
    // data to scale its axes by. Once A is shown again, B's become excluded.
    EXPECT_EQ(states(), (std::vector<int>{Exclude, Exclude, Exclude, Hide, Hide, Hide}));
    a->Visible(true);
    view->UpdateDisplay(ProfileSet{a});
    EXPECT_EQ(states(), (std::vector<int>{Show, Show, Show, Exclude, Exclude, Exclude}));
    EXPECT_FALSE(view->flxSummary->ColHidden(1));
}

TEST_F(RateCalcView, ALaterProfileStartsLowerInTheGridAndFurtherAlongX) {
    open();
    // 90 days run from January to the end of March, 31 + 28 + 31, so B, which covers March alone,
    // overlaps only A's last month.
    a = hourly("A", unit("kWh", "kW"), oledate::DateSerial(2010, 1, 1), 90, 1);
    b = hourly("B", unit("kWh", "kW"), oledate::DateSerial(2010, 3, 1), 31, 2);
    modMain::AddProfiles(ProfileSet{a, b});
    modMain::Document().ReferenceProfile = a;
    view->lstRates[0]->setSelected(0, true);  // Flat A
    view->tmrUpdateDisplay_Timer();
    grid::FlexGrid& g = *view->flxSummary;
    // Four header rows, three months and the total make 8. B has no bill in January (row 4), and
    // its March bill (row 6) is also its total (row 7): 744 hours * 2 kWh * 0.1 = 148.80.
    ASSERT_EQ(g.Rows(), 3 + 5);
    EXPECT_EQ(g.TextMatrix(4, 0), "January 2010");
    EXPECT_EQ(g.TextMatrix(4, 3), "");
    EXPECT_EQ(g.TextMatrix(6, 3), money(744 * 2 * 0.1f));
    EXPECT_EQ(g.TextMatrix(7, 3), money(744 * 2 * 0.1f));
    const chart::ChartData& d = view->chtRateCalc->ChartGroups(1).Data();
    // The series no longer share their months, so the chart is a plot with X values for each
    // series instead of the bars used for aligned profiles.
    EXPECT_EQ(view->chtRateCalc->ChartGroups(1).ChartType(), chart::charttype::Plot);
    EXPECT_EQ(d.Layout(), chart::datalayout::General);
    ASSERT_EQ(d.NumPoints(2), 1);
    // X counts months from the earliest one: January is 0, so B's only point, March, is at 2.
    EXPECT_EQ(d.X(2, 1), 2);
    EXPECT_EQ(d.X(1, 1), 0);
}

TEST_F(RateCalcView, TheWizardLeavesTheListsReadAgainAndNoTick) {
    open();
    twoProfiles();
    tickAll();
    ASSERT_GT(view->flxSummary->Rows(), 0);
    uitest::whenModal([](QWidget* w) { w->close(); });  // the close box: nothing stored
    view->tbToolbar_ButtonClick("EDIT");
    // Reading the lists again drops the ticks even though the wizard stored nothing. Grid and
    // chart are already empty here without a call to the timer handler.
    EXPECT_EQ(view->SelectedRateCount(), 0);
    EXPECT_EQ(view->flxSummary->Rows(), 0);
    EXPECT_TRUE(labels(1).empty());
    EXPECT_EQ(view->LineColors(0).size(), 2u);
}

TEST_F(RateCalcView, ALineStyleCommandFromTheChartChangesItsTariffOnly) {
    open();
    twoProfiles();
    tickAll();
    chart::Chart2D& c = *view->chtRateCalc;
    // The marker lines stand on B's second series: Flat B.
    c.ChartArea().Markers("X").SetIsShowing(true);
    c.ChartArea().Markers("X").SetValue(c.ChartGroups(1).Data().X(1, 1));
    c.ChartArea().Markers("X").SetChartGroup(1);
    c.ChartArea().Markers("Y").SetIsShowing(true);
    // Series 5 counts A's three series, then B under Flat A, then B under Flat B.
    c.ChartArea().Markers("Y").SetValue(c.ChartGroups(1).Data().Y(5, 1));
    c.ChartArea().Markers("Y").SetChartGroup(1);
    modMain::ShowPopupMenu(&c);
    EXPECT_TRUE(view->ChangeLineWidth(3));
    // The width is kept for the tariff, not for one series, so A's series under Flat B changes
    // along with the one addressed. Series 1 has no width of its own (-2) and keeps that of its
    // profile.
    EXPECT_EQ(view->LineWidths(0), (std::vector<int32_t>{-2, 3}));
    EXPECT_EQ(c.ChartGroups(1).Styles(2).Line().Width(), 3);  // A under Flat B
    EXPECT_EQ(c.ChartGroups(1).Styles(1).Line().Width(), a->LineWidth);
    view->ResetLineSettings();
    EXPECT_EQ(view->LineWidths(0), (std::vector<int32_t>{-2, -2}));
    modMain::ShowPopupMenu(view->flxSummary);
    // Forgets earlier prompts so that the beep counted below can only come from the refused
    // command.
    prompts.clear();
    EXPECT_FALSE(view->ChangeLineColor(0)) << "the grid addresses no tariff";
    EXPECT_EQ(prompts.count(ui::ScriptedPrompts::Kind::Beep), 1);
}

TEST(RateCalcRegistration, TheViewIsRegisteredUnderItsName) {
    ratecalc::RegisterRateCalculator();
    EXPECT_NE(formreg::Views().Find("frmViewRateCalc"), nullptr);
}

}  // namespace

// An import gone wrong: wild readings give bills as wild (the bill engine
// works in single precision, so up to 1e35 a reading). The bill axis keeps its
// labels a dozen characters wide, still in money, and the plot keeps its room,
// for the monthly and the total bills.
// Both list captions show their count whole in the pane's first width.
TEST_F(RateCalcView, BothListCaptionsShowTheirCount) {
    open();
    view->resize(900, 700);
    view->show();
    // Lets the resize and show events run, so that the labels have their final size before they
    // are measured.
    QApplication::processEvents();
    for (QLabel* label : view->lblRates) {
        SCOPED_TRACE(label->text().toStdString());
        ASSERT_NE(label->text().indexOf('('), -1);
        const QRect room = label->contentsRect();
        // Measures the caption word-wrapped within the label's own contents, so it may take
        // several lines as long as they fit the height.
        const QRect needed = label->fontMetrics().boundingRect(room, Qt::TextWordWrap, label->text());
        EXPECT_LE(needed.width(), room.width());
        EXPECT_LE(needed.height(), room.height());
    }
    view->hide();
}

TEST_F(RateCalcView, HugeBillsLeaveThePlotItsRoom) {
    // The label check looks for a dollar sign, so the locale is set before the view is loaded. The
    // destructor resets it even when an ASSERT leaves the test early.
    struct UsLocale {
        UsLocale() { Locale::SetCurrent("en_US"); }
        ~UsLocale() { Locale::SetCurrent(""); }
    } dollars;
    open();
    twoProfiles();
    const double wild[] = {1e35, -4e34, 3.3e20, 12345678901234567890.0};
    // Every 37th reading from the fifth on is replaced, cycling through the four values: reading 5
    // gets 1e35, 42 gets -4e34, 79 gets 3.3e20. This has to happen before tickAll computes the
    // bills.
    for (int32_t i = 5, k = 0; i <= a->NumPoints(true, true); i += 37, ++k) a->Data(i, -2, true, wild[k % 4]);
    tickAll();
    view->resize(900, 700);
    view->show();
    // 0 shows the monthly bills and 2 the totals.
    for (int32_t graph : {0, 2}) {
        SCOPED_TRACE(graph);
        view->GraphValue(graph);
        QApplication::processEvents();
        // Makes sure the wild readings reached the chart: 1e35 at 10 cents is already 1e34.
        // Without this the room and label checks could pass on ordinary numbers.
        ASSERT_GT(view->chtRateCalc->ChartArea().Axes(2).DataMax(), 1e33);
        charttest::ExpectRoomForThePlot(*view->chtRateCalc);
        for (const chart::AxisTick& t : view->chtRateCalc->Layout().axis[1].ticks)
            EXPECT_NE(t.label.find('$'), std::string::npos) << t.label.substr(0, 40);
    }
    view->hide();
}
