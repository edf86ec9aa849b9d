#pragma once
// The rate calculator view: every open profile billed under every ticked
// electric and gas tariff of the rates database, month by month, as a chart
// (two unit groups) and a summary grid of monthly bills and average prices.
//
// Profile w and ticked tariff r own chart series r of the profile's block in
// its group and grid columns ((w - 1) R + r - 1) 2 + 1 and + 2. Tick changes
// wait 500 ms so a run of ticks costs one calculation.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/document/Protocols.h"
#include "platform/ui/Forms.h"
#include "app/document/CommandProtocols.h"

class CRateIO;
class clsRate;
class QLabel;
class QTimer;
class QToolButton;
namespace chart {
class Chart2D;
}
namespace grid {
class FlexGrid;
}
namespace ui {
class CheckListBox;
class ComboBox;
class SizerContainer;
class TabContainer;
class ImageList;
class Toolbar;
}  // namespace ui

class frmViewRateCalc : public ui::Form,
                        public protocol::LineStyleCommands,
                        public role::View,
                        public protocol::AddProfilesMember,
                        public protocol::RemoveProfilesMember,
                        public protocol::UpdateDataMember,
                        public protocol::UpdateDisplayMember,
                        public protocol::ChartMember,
                        public protocol::UpdateToolbarMember {
public:
    static constexpr const char* Section = "RateCalculatorSettings";

    frmViewRateCalc();
    ~frmViewRateCalc() override;

    void AddProfiles(const ProfileSet& Loadshapes) override;
    void RemoveProfiles(const ProfileSet& Loadshapes) override;
    void UpdateData(const ProfileSet& Loadshapes) override;
    void UpdateDisplay(const ProfileSet& Loadshapes) override;
    chart::Chart2D* Chart() override;
    bool UpdateToolbar() override;

    // Line-style commands of the popup menu, on the entry last right-clicked.
    void SetLineColor(int32_t Color) override { ChangeLineColor(Color); }
    void SetLinePattern(int32_t Pattern) override { ChangeLinePattern(Pattern); }
    void SetLineWidth(int32_t Width) override { ChangeLineWidth(Width); }
    void ResetLineSettings() override;
    // The same, true when a setting changed.
    bool ChangeLineColor(int32_t Color);
    bool ChangeLinePattern(int32_t Pattern);
    bool ChangeLineWidth(int32_t Width);
    // Runs the rate wizard on the view's database, then lists and computes anew.
    void RunRateWizard();
    // The lists read from the database again; every tick is cleared.
    void RebuildAfterWizard();

    // ---- the view's own operations
    int SelectedRateCount() const;
    std::string SelectedRateName(int n) const;
    int32_t GraphValue() const;
    void GraphValue(int32_t value);
    int32_t CurrentIntervalType() const;
    std::string RateUnits(const clsLoadshape& P) const;
    void BuildRateLists();
    void SetRatesDatabase(const std::string& Path);
    bool ShowRates() const;
    void ShowRates(bool show);
    std::vector<std::string> RateSelections() const;
    void RateSelections(const std::vector<std::string>& selections);
    // Per-tariff line settings of list k in list order (-2: the profile's own).
    std::vector<int32_t> LineColors(int k) const;
    std::vector<int32_t> LinePatterns(int k) const;
    std::vector<int32_t> LineWidths(int k) const;
    // Number of update cycles run (for tests of the delay).
    int UpdateCount() const { return updateCount_; }

    // ---- event handlers
    void lstRates_ItemCheck(int index, int item);
    void lstRates_Click(int index);
    void picShowAll_Click(int index);
    void picShowNone_Click(int index);
    void cboGraphValue_Click();
    void tmrUpdateDisplay_Timer();
    void tbToolbar_ButtonClick(const std::string& key);
    void chtRateCalc_MouseDown(int Button, int Shift, float X, float Y);
    void chtRateCalc_MouseMove(int Button, int Shift, float X, float Y);
    void chtRateCalc_MouseUp(int Button, int Shift, float X, float Y);
    void flxSummary_MouseDown(int Button, int Shift, double X, double Y);
    void flxSummary_MouseUp(int Button, int Shift, double X, double Y);

    // ---- controls
    ui::SizerContainer* vsMain = nullptr;
    QWidget* vsRatePickers = nullptr;
    std::array<QLabel*, 2> lblRates{};
    std::array<ui::CheckListBox*, 2> lstRates{};
    std::array<QToolButton*, 2> picShowAll{}, picShowNone{};
    ui::Toolbar* tbToolbar = nullptr;
    ui::ImageList* imlIcons = nullptr;
    QWidget* vsToolbar = nullptr;
    ui::ComboBox* cboGraphValue = nullptr;
    ui::TabContainer* tabResults = nullptr;
    chart::Chart2D* chtRateCalc = nullptr;
    grid::FlexGrid* flxSummary = nullptr;
    QTimer* tmrUpdateDisplay = nullptr;

protected:
    void Form_Load() override;
    void Form_Unload(bool& cancel) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    struct LineSetting {
        std::string name;  // the tariff it belongs to; "" when stored without names
        int32_t color = -2, pattern = -2, width = -2;
    };
    struct Ticked {
        int list = 0, item = 0;  // item from 0
        std::string name;
    };
    std::vector<Ticked> ticked() const;
    void BatchUpdates(bool Batch);
    void UpdateIntervalCount(ProfileSet& set);
    void UpdateChartLabels(ProfileSet& set);
    void UpdateChartLayout();
    void UpdateChartTitle();
    void UpdateChartUnits();
    void UpdateGrid();
    void UpdateProfile(const clsLoadshapeRef& P, const clsLoadshape* F);
    void UpdateProfileDisplay(const clsLoadshape& P);
    void UpdateMarkers(double X, double Y, int g);
    void UpdateStatus(const clsLoadshape& P, double X, double Y, int series);
    void MatchLineSettings();
    bool CanChangeLine(int& k, int& q) const;
    bool setLine(int32_t LineSetting::*member, int32_t value);
    void styleSeries(int g, int s, const Ticked& t, const clsLoadshape& P, int N);
    // The group (1, 2) and first series of a profile's labels, group 1 or 2 searched first; 0 when none.
    int findLabels(const std::string& key, int first, int& series) const;
    int findGridColumn(const std::string& key) const;
    void loadSettings();
    void saveSettings();

    std::shared_ptr<CRateIO> m_oRateIO;
    std::unique_ptr<clsRate> m_oBill;
    std::array<std::vector<LineSetting>, 2> m_lines;
    bool m_bUpdating = false;
    int32_t m_lHitFocus = 3;
    int lastProfileCount_ = 0, lastRateCount_ = 0, lastMonthCount_ = 0;
    float paneProportion_ = 0;
    int updateCount_ = 0;
};
