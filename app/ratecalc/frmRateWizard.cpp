// The rate wizard's form: opening a rates database, the walk through the pages
// with Back and Next, finishing, deleting and saving a rate, and the basic
// information of page 2.
#include "app/ratecalc/frmRateWizard.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QPushButton>
#include <QStackedWidget>

#include "app/chart/modControl.h"
#include "app/ratecalc/RateWizardSeasons.h"
#include "app/ratecalc/frmRateWizardInternal.h"
#include "app/tariff/CRateIO.h"
#include "app/tariff/TariffCheck.h"
#include "platform/dao/Dao.h"
#include "platform/oleaut/OleDate.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/Prompts.h"

namespace {

// Walks the user through the wizard on one working tariff, m_oRate, and stores it at the end.
// ShowRateWizard creates that tariff and its database access, blocks in a modal Show, and calls
// SaveRate once Finish has set m_bFinished. In between, Next and Back take the view in front, let
// nLeavePage check the page and copy its boxes into m_oRate, and bring up the neighbouring view.
// Values are converted from US units after a load and back before a save, so the pages in between
// work on converted figures.
const char* kRateTypes[30] = {"General Service",
                              "Time of Use",
                              "Time of Use (optional)",
                              "Time of Use (mandatory)",
                              "Time of Use / Standby / Supplemental",
                              "Time of Use / Interruptible",
                              "Time of Use / Space Heating",
                              "Air Conditioning",
                              "All Electric",
                              "Assistance",
                              "Assistance / All Electric",
                              "Buy-Back",
                              "CNG for Transportation",
                              "Conservation",
                              "Displacement",
                              "Economic Development",
                              "Interruptible",
                              "Load Management",
                              "Multi-Family",
                              "Procurement",
                              "Space Heating",
                              "Specific Incentives",
                              "Stand-By",
                              "Stand-By (Maintenance)",
                              "Stand-By (Supplementary)",
                              "Stand-By (Back-Up)",
                              "Surplus Power",
                              "Transportation",
                              "Transportation / Standby",
                              "Water Heating"};
const char* kRateClasses[5] = {"Residential", "Commercial", "Industrial", "Commercial / Industrial",
                               "Non-Utility Generators"};
// cmdDeleteRate_Click and nLeavePage recognise this entry by the words ADD NEW in it, so a new
// text must keep them or both tests must change too.
constexpr const char* kAddNew = "_<ADD NEW RATE>_";

}  // namespace

frmRateWizard::frmRateWizard() {
    setObjectName("frmRateWizard");
    setCaption("Rate Wizard");
    buildPages();
    wire();
}

frmRateWizard::~frmRateWizard() = default;

void frmRateWizard::Form_Load() { m_bRatchetView = false; }

// Closing from the window's own menu or button only hides the form. The modal Show then returns
// with the object intact, and m_bFinished is still false, so nothing is saved.
void frmRateWizard::Form_QueryUnload(bool& cancel, int unloadMode) {
    if (unloadMode == ui::unloadmode::FormControlMenu) {
        cancel = true;
        Hide();
    }
}

// ---- opening, sequence, saving ------------------------------------------------------------

void frmRateWizard::ShowRateWizard(const std::string& sRateFile, bool bSave) {
    m_oRate = std::make_shared<CRate>();
    m_oRateIO = std::make_shared<CRateIO>();
    m_bSave = bSave;
    m_bFinished = false;
    m_sOldReferenceName.clear();
    m_sToldReadFailure.clear();
    m_oRateIO->SetRateDBName(sRateFile);
    m_sRateFile = sRateFile;
    m_oUnits = CUnitConversion();
    // Needs the database name set above, because it reads the list of rates through m_oRateIO.
    InitializeWizard();
    m_page = WizardPage::Rates;
    bringToFront(m_page);
    m_bSecondCharges = false;
    // Modal: the call returns once Finish, Exit or the close button hides the form, and the lines
    // below count on that.
    Show(1);
    cmdDeleteRate->setVisible(true);
    // Declared before the save so that its destructor runs after it, on an exception from SaveRate
    // as well. From then on m_oRate is null, which is why several handlers test it.
    struct Release {
        frmRateWizard* f;
        ~Release() {
            f->m_oRate.reset();
            f->m_oRateIO.reset();
        }
    } release{this};
    if (m_bSave && m_bFinished) SaveRate();
}

void frmRateWizard::InitializeWizard() {
    lstRates->Clear();
    lstRates->AddItem(kAddNew);
    modControl::AddCollectionItems(lstRates, *m_oRateIO->sGetAllRateNames(), false);
    lstRates->setListIndex(0);
    cboRateType->Clear();
    for (int i = 0; i < 30; ++i) {
        // The position in the list is also the index into m_asRateTypes, as cboRateType_Click
        // relies on, so both are filled in the same loop and order.
        m_asRateTypes[static_cast<size_t>(i)] = kRateTypes[i];
        cboRateType->AddItem(kRateTypes[i]);
    }
    cboRateClass->Clear();
    for (int i = 0; i < 5; ++i) {
        m_asRateClasses[static_cast<size_t>(i)] = kRateClasses[i];
        cboRateClass->AddItem(kRateClasses[i]);
    }
    m_alTouColors = {255, 33023, 65535, 65280};
    optServiceType[0]->setChecked(true);
    cmdPrev->setEnabled(false);
    cmdNext->setEnabled(true);
    cmdFinish->setText("Finish");
}

void frmRateWizard::bringToFront(WizardPage page) {
    stkFrames->setCurrentWidget(fraFrame[ratecalc::PageNumber(page)]);
    lblTitle->setText(ratecalc::PageTitle(page));
}

// Asks the stacked widget instead of m_page, so it tells what is really in front; 0 when that is
// none of the frames in the map.
int frmRateWizard::FrontFrame() const {
    for (const auto& [p, f] : fraFrame)
        if (stkFrames->currentWidget() == f) return p;
    return 0;
}

bool frmRateWizard::RatchetViewShown() const { return shown(fraRatchetSetup); }

// The title of the surcharge box is the state here: the word Second must stay in the second set's
// title, or shownView takes it for the first.
bool frmRateWizard::showingSecondSet() const { return contains(fraSurcharge->title().toStdString(), "Second"); }

// The demand and surcharge pages hold two views each, so m_page alone cannot tell them apart; the
// ratchet box being shown and the surcharge title decide.
WizardView frmRateWizard::shownView() const {
    switch (m_page) {
    case WizardPage::Rates: return WizardView::Rates;
    case WizardPage::Basics: return WizardView::Basics;
    case WizardPage::Seasons: return WizardView::Seasons;
    case WizardPage::TimeOfUse: return WizardView::TimeOfUse;
    case WizardPage::Energy: return WizardView::Energy;
    case WizardPage::Demand: return shown(fraRatchetSetup) ? WizardView::Ratchet : WizardView::Demand;
    case WizardPage::SeasonalCharges: return WizardView::SeasonalCharges;
    case WizardPage::Surcharges: return showingSecondSet() ? WizardView::SecondSurcharge : WizardView::FirstSurcharge;
    case WizardPage::Name: return WizardView::Name;
    }
    return WizardView::Rates;
}

// Gathers both the ticks on screen and what is already stored for the seasons chosen on the demand
// and surcharge pages. Without a chosen season, the stored side counts as false.
ratecalc::WizardChoices frmRateWizard::choices() const {
    ratecalc::WizardChoices c;
    c.ratchetTicked = chkDemandIsRatcheted->isChecked();
    c.secondTicked = chkSecondCharge->isChecked();
    const CRateSeasonElement* demand = season(WizardPage::Demand);
    c.seasonRatcheted = demand && demand->bIsRatcheted();
    const int surcharges = seasonIndex(WizardPage::Surcharges);
    c.seasonHasSecond = m_oRate && surcharges >= 0 && m_oRate->bHasSecondCharges(surcharges);
    return c;
}

void frmRateWizard::cmdNext_Click() {
    const WizardView from = shownView();
    if (ratecalc::ChecksOnNext(from) && nLeavePage(m_page) != 0) return;
    // choices() is read after nLeavePage, since leaving the first page may have loaded another
    // tariff into m_oRate.
    const std::optional<WizardView> to = ratecalc::NextView(from, choices());
    if (!to) return;
    ShowView(*to);
    m_page = ratecalc::PageOf(*to);
    bringToFront(m_page);
}

void frmRateWizard::cmdPrev_Click() {
    const WizardView from = shownView();
    const std::optional<WizardView> to = ratecalc::PreviousView(from, choices());
    // Unlike Next, Back looks for its target first: with nowhere to go, the page is neither
    // checked nor stored.
    if (!to) return;
    if (ratecalc::ChecksOnBack(from) && nLeavePage(m_page) != 0) return;
    ShowView(*to);
    m_page = ratecalc::PageOf(*to);
    bringToFront(m_page);
}

void frmRateWizard::cmdFinish_Click() {
    // The button's caption tells the two stages apart. While it reads Finish, a click only leads
    // to the name page; with another caption it checks the name and the tariff and closes.
    // Changing the word here means changing it in InitializeWizard as well.
    if (cmdFinish->text() == "Finish") {
        // The page being left keeps its checks, so nothing it would refuse is kept.
        if ((m_page == WizardPage::Basics || m_page == WizardPage::Seasons) && nLeavePage(m_page) != 0) return;
        m_page = WizardPage::Name;
        ShowView(WizardView::Name);
        bringToFront(m_page);
        return;
    }
    const std::string name = txtReferenceName->text().toStdString();
    if (name.empty()) {
        ui::prompts().MsgBox("You must enter a reference name for this rate.", ui::mb::OKOnly, "Enter name");
        return;
    }
    if (contains(name, "\"")) {
        ui::prompts().MsgBox("You cannot use quotations for the reference name.", ui::mb::OKOnly, "Name error");
        return;
    }
    m_oRate->s_ReferenceName = name;
    // The check comes after the name is stored, so it sees the tariff as it would be saved. A
    // problem leaves the wizard open with the name kept.
    const std::string problem = tariffcheck::TariffProblem(*m_oRate);
    if (!problem.empty()) {
        ui::prompts().MsgBox(problem, ui::mb::OKOnly | ui::mb::Exclamation, "Rate not complete");
        return;
    }
    // Set before Hide, because ShowRateWizard reads it as soon as the modal call returns.
    m_bFinished = true;
    Hide();
}

void frmRateWizard::cmdExit_Click() {
    if (m_bSave) {
        const int answer = ui::prompts().MsgBox(
            "You have not yet saved your changes.  Do you want to save \ryour changes before quitting the rate wizard?",
            ui::mb::YesNo | ui::mb::Exclamation, "Confirm");
        if (answer == ui::mb::Yes) {
            // Yes acts like a click on Finish. From page 5, for example, it only moves to the name
            // page and the wizard stays open, as a rate cannot be stored without a reference name.
            cmdFinish_Click();
            return;
        }
    }
    m_bFinished = false;
    Hide();
}

void frmRateWizard::cmdDeleteRate_Click() {
    const int index = lstRates->ListIndex();
    if (index < 0) {
        ui::prompts().MsgBox("You must select a rate to delete.", ui::mb::OKOnly, "Select rate");
        return;
    }
    const std::string name = lstRates->List(index);
    if (contains(name, "ADD NEW")) {
        ui::prompts().MsgBox("You cannot delete a non existing rate");
        return;
    }
    if (!m_bSave) {
        ui::prompts().MsgBox("The rate wizard was opened without saving: no rate is deleted.");
        return;
    }
    // The deletion takes effect at once and leaving by Exit does not undo it, hence the question
    // with No as the default button.
    if (ui::prompts().MsgBox("Delete the rate \"" + name + "\" from the rates database?",
                             ui::mb::YesNo | ui::mb::Question | ui::mb::DefaultButton2, "Delete Rate") != ui::mb::Yes)
        return;
    if (m_oRateIO->nDeleteRateFromDatabase(name) < 0) {
        ui::prompts().MsgBox(
            "Unable to delete the selected rate - an entry with this \r(reference name does not exist.  Database may "
            "be corrupt)",
            ui::mb::OKOnly, "Enter value");
        return;
    }
    lstRates->RemoveItem(index);
    // No entry stays selected, so a second click on Delete cannot hit a neighbouring rate, and
    // Next asks for a choice first.
    lstRates->setListIndex(-1);
}

// Returns 0 when the page may be left and -1, after telling the user why, when it must stay in
// front. On success the basics and seasons pages are copied into m_oRate. Pages without a branch
// here return 0 unchecked.
int frmRateWizard::nLeavePage(WizardPage page) {
    if (page == WizardPage::Rates) {
        const int index = lstRates->ListIndex();
        if (index < 0) {
            ui::prompts().MsgBox("You must select a rate to edit before continuing.", ui::mb::OKOnly, "Select rate");
            return -1;
        }
        const std::string text = lstRates->List(index);
        // For a new rate nothing is read, and m_oRate stays as it is.
        if (contains(text, "ADD NEW") || text.empty()) return 0;
        try {
            if (!m_oRateIO->Rate()) m_oRateIO->Rate(std::make_shared<CRate>());
            // The reference name set on the reader's own rate object selects what is read. The
            // result is then copied, so edits in the wizard do not touch the object m_oRateIO
            // holds.
            m_oRateIO->Rate()->s_ReferenceName = text;
            m_oRateIO->nGetRateValuesFromDatabase();
            m_oRate->nCopyRateFrom(*m_oRateIO->Rate());
        } catch (const RuntimeError& e) {
            m_sToldReadFailure = e.Description();
            ui::prompts().MsgBox("Could not proceed for the following reason:\r\n" + e.Description(),
                                 ui::mb::OKOnly | ui::mb::Critical);
            return -1;
        }
        // SaveRate does the opposite conversion; the two must stay paired or a load and save would
        // change the figures.
        m_oUnits.ConvertRateFromUS(*m_oRate);
        // Remembered so that SaveRate can tell keeping the loaded name from taking one that
        // belongs to another rate.
        m_sOldReferenceName = m_oRate->s_ReferenceName;
        return 0;
    }
    if (page == WizardPage::Basics) {
        if (txtUtilityName->text().isEmpty() || txtCityState->text().isEmpty() || txtRateName->text().isEmpty() ||
            txtEffectiveDate->text().isEmpty()) {
            ui::prompts().MsgBox("Please completely fill out this form before proceeding");
            return -1;
        }
        m_oRate->s_UtilityName = txtUtilityName->text().toStdString();
        m_oRate->s_CityState = txtCityState->text().toStdString();
        m_oRate->b_ElectricRate = flag(optServiceType[0]->isChecked());
        m_oRate->s_RateName = txtRateName->text().toStdString();
        m_oRate->s_EffectiveDate = txtEffectiveDate->text().toStdString();
        m_oRate->s_RateType = cboRateType->Text();
        m_oRate->s_RateClass = cboRateClass->Text();
        return 0;
    }
    if (page == WizardPage::Seasons) {
        const double y0 = oledate::DateSerial(CRate::nReferenceYear, 1, 1);
        if (optNumberOfSeasons[1]->isChecked()) {
            // A single season covers the whole reference year, January 1 to December 31, whatever
            // the date boxes hold.
            if (CRateSeasonElement* s = m_oRate->o_SeasonRate(0).get()) {
                s->o_StartDate = y0;
                s->o_EndDate = oledate::DateSerial(CRate::nReferenceYear, 12, 31);
            }
            return 0;
        }
        int n = 0;
        // The buttons are keyed by the number of seasons they stand for, so the key found is the
        // count itself.
        for (int k : {2, 4, 12})
            if (optNumberOfSeasons[k]->isChecked()) n = k;
        if (n == 0) return 0;
        std::vector<double> starts;
        for (int i = 1; i <= n; ++i) {
            const QDate d = dtpStartDate[i]->date();
            // Only month and day are taken from the box. Its year is dropped, so that all starts
            // compare within the reference year.
            starts.push_back(oledate::DateSerial(CRate::nReferenceYear, d.month(), d.day()));
        }
        // One step back is the turn of the year: December, March, June, September passes, since
        // only March lies before its predecessor. December, June, March, September has two such
        // steps and is refused.
        if (const auto problem = ratecalc::SeasonStartsOutOfOrder(starts)) {
            ui::prompts().MsgBox("Season definition is not correct. Please enter different dates.\r\n\r\n" +
                                     seasonAdvice(*problem),
                                 ui::mb::OKOnly, "Kestrabel");
            return -1;
        }
        // Runs only after the whole set has passed, so a refused page applies none of its dates
        // here.
        for (int i = 1; i <= n; ++i) SetSeasonStartDate(i);
        return 0;
    }
    return 0;
}

// Which box to change and to what, in the page's own names and date form.
std::string frmRateWizard::seasonAdvice(const ratecalc::SeasonStartProblem& p) const {
    const auto name = [this](int i) {
        return "Season " + std::to_string(i) + " (" + lblSeasonName.at(i)->text().toStdString() + ")";
    };
    const auto day = [](double d) {
        // The year 1980 only carries the day and is not shown. Being a leap year, it can also hold
        // February 29.
        return QLocale().toString(QDate(1980, oledate::Month(d), oledate::Day(d)), "MMMM d").toStdString();
    };
    const std::string season = lblSeasonName.at(p.season)->text().toStdString();
    std::string text = name(p.season) + " must start after " + name(p.previous) + ", which starts on " +
                       day(p.previousStart) + ".";
    if (p.suggestion)
        return text + " Set the first day of " + season + " to a date such as " + day(*p.suggestion) + ".";
    // The season after the last is the first: with 4 labels, season 2 gives 2 % 4 + 1 = 3 and
    // season 4 gives 4 % 4 + 1 = 1. This needs lblSeasonName to hold just the seasons in use,
    // numbered from 1.
    const int after = p.season % static_cast<int>(lblSeasonName.size()) + 1;
    return text + " No day is left before " + name(after) + " starts: change its first day too.";
}

bool frmRateWizard::RateReferenceNameExists(const std::string& name) {
    // The database, not the list read at the start: another window may have stored one since.
    const Variant n = m_oRateIO->Database().Scalar(
        "SELECT COUNT(*) FROM GeneralData WHERE lower(sReferenceName) = lower(?)", {Variant(name)});
    return n.ToDouble() > 0;
}

void frmRateWizard::SaveRate() {
    // Converts the working tariff in place, before the copy below is taken. The pages must not
    // show m_oRate after this; the wizard is already hidden and the tariff is released next.
    m_oUnits.ConvertRateToUS(*m_oRate);
    try {
        auto copy = std::make_shared<CRate>();
        copy->nCopyRateFrom(*m_oRate);
        m_oRateIO->Rate(copy);
    } catch (const RuntimeError&) {
        ui::prompts().MsgBox("Error processing the Rate data. Database might be corrupt.\r\nCannot save changes",
                             ui::mb::OKOnly | ui::mb::Critical);
        return;
    }
    auto same = [](const std::string& a, const std::string& b) {
        return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
    };
    std::string name = m_oRate->s_ReferenceName;
    const bool loaded = !m_sOldReferenceName.empty();
    // Repeats until the name is free or is the one the rate was loaded under, ignoring case. A
    // rate loaded as GS-1 and finished as gs-1 passes without a question; finished as GS-2 while a
    // GS-2 is stored, it prompts.
    while (!(loaded && same(name, m_sOldReferenceName)) && RateReferenceNameExists(name)) {
        const std::string answer = ui::prompts().InputBox(
            "The reference name you have chosen for this rate is already in use.  Please select another.",
            "Select another reference name", name);
        if (answer.empty()) return;  // no name: nothing is stored
        if (contains(answer, "\"")) {
            ui::prompts().MsgBox("You cannot use quotations for the reference name.", ui::mb::OKOnly, "Name error");
            // The name is unchanged, so the loop's test holds again and the user is asked once
            // more.
            continue;
        }
        name = answer;
        m_oRate->s_ReferenceName = name;
        // The copy given to m_oRateIO was made before this loop, so it has to be renamed along
        // with the working tariff.
        m_oRateIO->Rate()->s_ReferenceName = name;
    }
    // True only when a loaded rate keeps its name. A loaded rate under a new name is passed as
    // false, just like a newly created one.
    m_oRateIO->nSaveRateToDatabase(loaded && same(name, m_sOldReferenceName));
}

// ---- basic information --------------------------------------------------------------------

void frmRateWizard::cboRateType_Click() {
    const int i = cboRateType->ListIndex();
    // The list reports a negative index when nothing is selected, and m_oRate is null once the
    // wizard has ended; either way there is nothing to store.
    if (m_oRate && i >= 0) m_oRate->s_RateType = m_asRateTypes[static_cast<size_t>(i)];
}

void frmRateWizard::cboRateClass_Click() {
    const int i = cboRateClass->ListIndex();
    if (m_oRate && i >= 0) m_oRate->s_RateClass = m_asRateClasses[static_cast<size_t>(i)];
}
