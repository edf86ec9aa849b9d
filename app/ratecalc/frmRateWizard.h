#pragma once
// The rate wizard: creates, edits and deletes the tariffs of a rates
// database, one working copy (m_oRate) at a time, over nine pages. Nothing is
// written before the user finishes, except by Delete Rate. The page order is
// RateWizardPages; the energy and demand pages are one ChargeGrid each over
// RateWizardCharges.
//
// Controls keep their names; indexed controls are maps from their index.
// Setting a control from code runs its handler when the value changes (the
// toggled and textChanged signals), as the pages rely on; the LostFocus
// handlers run on editingFinished. Tests call the handlers directly.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/ratecalc/RateWizardCharges.h"
#include "app/ratecalc/RateWizardPages.h"
#include "app/tariff/CRate.h"
#include "app/tariff/CUnitConversion.h"
#include "platform/ui/Forms.h"

class CRateIO;
class QCheckBox;
class QDateEdit;
class QGroupBox;
class QHBoxLayout;
class QVBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
namespace ui {
class ComboBox;
class ListBox;
}  // namespace ui

namespace ratecalc {

// The hour grid of one day kind, laid out as kTouGrid says.
class TouGrid;
// The controls of one charge kind's page.
struct ChargeGrid;
struct SeasonStartProblem;

}  // namespace ratecalc

class frmRateWizard : public ui::Form {
public:
    static constexpr long White = 0xFFFFFF;

    frmRateWizard();
    ~frmRateWizard() override;

    // Runs the wizard modally on the database; with bSave, a finished rate is
    // stored before it returns. Opening errors reach the caller.
    void ShowRateWizard(const std::string& sRateFile, bool bSave);

    // ---- buttons and page 1
    void cmdNext_Click();
    void cmdPrev_Click();
    void cmdFinish_Click();
    void cmdExit_Click();
    void cmdDeleteRate_Click();
    // ---- page 2, 9
    void cboRateType_Click();
    void cboRateClass_Click();
    // ---- page 3
    void optNumberOfSeasons_Click(int n);
    void dtpStartDate_Change(int i);
    // ---- page 4
    void optTOU_Click(int index);
    // Grid g (0 weekdays, 1 weekends), button 1 left, position in twips.
    void fraGrid_MouseDown(int g, int Button, int Shift, float X, float Y);
    void fraGrid_MouseMove(int g, int Button, int Shift, float X, float Y);
    void cboSeasonList_Click(int k);
    // ---- page 5, 6
    void optBlockRate_Click(int index);
    void optDemandBlock_Click(int index);
    void txtUseCost_LostFocus(int i);
    void txtDemandCost_LostFocus(int i);
    void txtUseBlockSize_LostFocus(int i);
    void txtDemandBlockSize_LostFocus(int i);
    void txtUseBlockCost_LostFocus(int i);
    void txtDemandBlockCost_LostFocus(int i);
    void chkChargeIsPerKW_Click(int i);
    // ---- page 6 ratchet, 7, 8
    void chkDemandIsRatcheted_Click();
    void chkRatchet_Click(int m);
    void txtRatchetPercentage_LostFocus();
    void txtCustomerCharge_LostFocus();
    void txtMinimumCharge_LostFocus();
    void txtCostAdjustment_LostFocus();
    void cmdApplyAllSeasons_Click();
    void optAdjustInPercent_Click(int index);
    void txtSurchargePercent_LostFocus();
    void txtTaxRate_LostFocus();
    void chkSurcharges_Click(int i);
    void chkTaxes_Click(int i);
    void chkSecondCharge_Click();
    void cmdCopyTaxes_Click();

    // The reason a tariff could not be read that the wizard last told the user
    // (empty when none), so its caller does not tell it again.
    const std::string& ToldReadFailure() const { return m_sToldReadFailure; }

    // ---- state for tests
    int Page() const { return ratecalc::PageNumber(m_page); }
    bool Finished() const { return m_bFinished; }
    CRate* Rate() const { return m_oRate.get(); }
    bool RatchetViewShown() const;
    bool SecondCharges() const { return m_bSecondCharges; }
    // Colour of square 96 g + 24 r + h.
    long ShapeColor(int index) const;
    int SeasonCount() const { return m_nSeasons; }
    // The page's frame that is in front (1..9).
    int FrontFrame() const;

    // ---- controls
    QLabel* lblTitle = nullptr;
    QStackedWidget* stkFrames = nullptr;
    std::map<int, QWidget*> fraFrame;  // by page number
    QPushButton *cmdDeleteRate = nullptr, *cmdExit = nullptr, *cmdFinish = nullptr, *cmdPrev = nullptr,
                *cmdNext = nullptr;
    ui::ListBox* lstRates = nullptr;
    QLineEdit *txtUtilityName = nullptr, *txtCityState = nullptr, *txtRateName = nullptr,
              *txtEffectiveDate = nullptr;
    std::map<int, QRadioButton*> optServiceType;
    ui::ComboBox *cboRateType = nullptr, *cboRateClass = nullptr;
    std::map<int, QRadioButton*> optNumberOfSeasons;  // 1, 2, 4, 12
    QLabel* lblStartDate = nullptr;
    QWidget* fraSeasonRows = nullptr;
    std::map<int, QLabel*> lblSeasonName;
    std::map<int, QDateEdit*> dtpStartDate;
    std::map<int, QRadioButton*> optTOU;
    std::map<int, ratecalc::TouGrid*> fraGrid;
    QLabel *lblGridExplanation = nullptr, *lblTOU0 = nullptr;
    std::map<int, ui::ComboBox*> cboSeasonList;  // by page number, 4..8
    std::map<int, QRadioButton*> optBlockRate, optDemandBlock;
    QGroupBox *fraUseChargeWithoutToU = nullptr, *fraUseChargeWithToU = nullptr, *fraBlockChargeWithoutToU = nullptr,
              *fraBlockChargeWithToU = nullptr;
    QGroupBox *fraDemandChargeWithoutToU = nullptr, *fraDemandChargeWithToU = nullptr,
              *fraDemandBlockWithoutToU = nullptr, *fraDemandBlockWithToU = nullptr;
    std::map<int, QLineEdit*> txtUseCost, txtDemandCost, txtUseBlockSize, txtDemandBlockSize, txtUseBlockCost,
        txtDemandBlockCost;
    std::map<int, QCheckBox*> chkChargeIsPerKW;
    std::map<int, QLabel*> lblUnits, lblDemandUnits, lblCostUnit, lblDemandCostUnit, lblChargeIsPerKW;
    QCheckBox* chkDemandIsRatcheted = nullptr;
    QGroupBox* fraRatchetSetup = nullptr;
    std::map<int, QCheckBox*> chkRatchet;
    QLineEdit* txtRatchetPercentage = nullptr;
    QLineEdit *txtCustomerCharge = nullptr, *txtMinimumCharge = nullptr, *txtCostAdjustment = nullptr,
              *txtReactiveDemandCharge = nullptr;
    QLabel* lblAdjustmentUnits = nullptr;
    QPushButton* cmdApplyAllSeasons = nullptr;
    std::map<int, QRadioButton*> optAdjustInPercent;
    QLabel* lblAdjustPercentOf = nullptr;
    QGroupBox *fraSurcharge = nullptr, *fraTax = nullptr;
    QLineEdit *txtSurchargePercent = nullptr, *txtTaxRate = nullptr;
    std::map<int, QCheckBox*> chkSurcharges, chkTaxes;
    QCheckBox* chkSecondCharge = nullptr;
    QPushButton* cmdCopyTaxes = nullptr;
    QLineEdit* txtReferenceName = nullptr;
    QPlainTextEdit* txtComments = nullptr;

protected:
    void Form_Load() override;
    void Form_QueryUnload(bool& cancel, int unloadMode) override;

private:
    // One function a page.
    void buildPages();
    QWidget* frameOf(ratecalc::WizardPage page) const;
    void buildRatesPage();
    void buildBasicsPage();
    void buildSeasonsPage();
    void buildTimeOfUsePage();
    void addSeasonList(ratecalc::WizardPage page, QVBoxLayout* into, const char* caption);
    QVBoxLayout* seasonPage(ratecalc::WizardPage page, const char* text, const char* seasonCaption);
    QVBoxLayout* buildChargePage(ratecalc::ChargeKind kind);
    void buildSingleCharges(ratecalc::ChargeKind kind);
    void buildBlockCharges(ratecalc::ChargeKind kind);
    void buildDemandPage();
    void buildSeasonalChargesPage();
    void buildSurchargesPage();
    void buildNamePage();
    QHBoxLayout* buildButtons();
    void wire();
    void InitializeWizard();
    int nLeavePage(ratecalc::WizardPage page);
    bool RateReferenceNameExists(const std::string& name);
    std::string seasonAdvice(const ratecalc::SeasonStartProblem& problem) const;
    void SetSeasonStartDate(int n);
    int nPreviousSeason(int n) const;
    // Fills the controls of a view from the working tariff.
    void ShowView(ratecalc::WizardView view);
    void showBasics();
    void showSeasons();
    void showTimeOfUse();
    void showRatchet();
    void showSurcharges(bool second);
    void showName();
    void ShowCharges(ratecalc::ChargeKind kind);
    // The view in front, and what Back and Next weigh besides it.
    ratecalc::WizardView shownView() const;
    ratecalc::WizardChoices choices() const;
    ratecalc::ChargeGrid charges(ratecalc::ChargeKind kind);
    // The periods a kind's block choice applies to: energy blocks hold for the
    // whole tariff, demand blocks for the demand page's season. False when
    // there is none.
    bool forEachPeriod(ratecalc::ChargeKind kind, const std::function<void(CRateTOUElement&)>& body);
    void chooseBlocks(ratecalc::ChargeKind kind, int index);
    void chargeCostRule(ratecalc::ChargeKind kind, int i);
    void blockPriceRule(ratecalc::ChargeKind kind, int i);
    void blockSizeRule(ratecalc::ChargeKind kind, int i);
    void PaintTouGrid();
    void AssignTouHour(int g, int Button, float X, float Y);
    void MarkTouCell(int g, int h, int r);
    void RefreshChargeFrames(int s);
    void ShowConsumptionSeason();
    void ShowDemandSeason();
    void ShowSeasonalCharges();
    void ShowSurchargeSeason();
    void ShowSurchargeSet(bool bSecond);
    void SaveRate();
    void bringToFront(ratecalc::WizardPage page);
    void setUnitCaptions();
    // "kWh" and "kW" for an electric tariff; the gas unit and that unit a day for gas.
    std::string energyUnit() const;
    std::string demandUnit() const;
    // The season a page's list chooses; null when none.
    CRateSeasonElement* season(ratecalc::WizardPage page) const;
    int seasonIndex(ratecalc::WizardPage page) const;
    bool showingSecondSet() const;

    std::shared_ptr<CRate> m_oRate;
    std::shared_ptr<CRateIO> m_oRateIO;
    CUnitConversion m_oUnits;
    std::string m_sRateFile;
    bool m_bSave = false;
    ratecalc::WizardPage m_page = ratecalc::WizardPage::Rates;
    std::string m_sOldReferenceName;
    std::string m_sToldReadFailure;
    bool m_bFinished = false;
    bool m_bSecondCharges = false;
    bool m_bRatchetView = false;
    int m_nSeasons = 0;
    std::array<std::string, 30> m_asRateTypes;
    std::array<std::string, 5> m_asRateClasses;
    std::array<long, 4> m_alTouColors{255, 33023, 65535, 65280};
};
