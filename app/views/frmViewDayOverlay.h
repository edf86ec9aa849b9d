#pragma once
// The day overlay view: the daily shapes of every profile for the days the
// user checks (average and peak days, all days of a weekday or all holidays,
// date blocks of the user's own) laid over each other on one midnight-to-
// midnight chart, each checked item with its own optional line style.
#include <array>
#include <vector>

#include "app/views/frmDayChart.h"
#include "app/views/frmDayChartData.h"
#include "app/document/CommandProtocols.h"

class QLabel;
class QToolButton;
namespace ui {
class CheckListBox;
class ImageList;
class Toolbar;
}  // namespace ui

class frmViewDayOverlay : public frmDayChart, public protocol::LineStyleCommands {
    Q_OBJECT
public:
    frmViewDayOverlay();

    bool UpdateToolbar() override;
    void Autoscale(chart::Chart2D* Chart, int32_t& Axes) override;

    // ---- line styles of the current list item (-2: each profile's own)
    void SetLineColor(int32_t Color) override;
    void SetLinePattern(int32_t Pattern) override;
    void SetLineWidth(int32_t Width) override;
    void ResetLineSettings() override;
    // The list (0-2) and item (from 1) a style command applies to; false when none is current.
    bool ChangeTarget(int32_t& ListIndex, int32_t& ItemIndex) const;

    // ---- the checked items, in item order (list 0, 1, 2, top to bottom)
    int32_t SelectedCount() const;
    std::string SelectedItemText(int32_t N) const;
    std::vector<bool> DaySelections() const;
    void setDaySelections(const std::vector<bool>& values);
    int32_t GroupTypeValue() const { return GroupType(); }
    void setGroupTypeValue(int32_t v) { setGroupType(v); }
    bool ShowDates() const;
    void setShowDates(bool show);

    // ---- date blocks
    // Appends a block (unchecked, default styles) and refills.
    void AddBlock(double Start, double End);
    const std::vector<double>& BlockStarts() const { return blockStarts_; }
    const std::vector<double>& BlockEnds() const { return blockEnds_; }
    // Long date for a one-day block, else two short dates joined by " thru ".
    static std::string BlockText(double Start, double End);
    const std::array<std::vector<int32_t>, 3>& LineColors() const { return lineColors_; }

    // ---- events
    void lstDayProfiles_Click(int Index);
    void lstDayProfiles_ItemCheck(int Index, int Item);
    void picAdd_Click();
    void picRemove_Click();
    void picShowAll_Click(int Index);
    void picShowNone_Click(int Index);
    void tbToolbar_ButtonClick(const std::string& key);

    chart::Chart2D* chtDayProfile = nullptr;
    QWidget* vsDayPickers = nullptr;
    ui::CheckListBox* lstDayProfiles[3] = {};
    ui::Toolbar* tbToolbar = nullptr;
    ui::ImageList* imlIcons = nullptr;

protected:
    void Form_Load() override;
    void Form_Unload(bool& cancel) override;
    void SetupSeriesLayout() override;
    void UpdateProfile(const clsLoadshape& P) override;
    void SetupTitles() override;
    void Redisplay() override;
    std::string TimeText(const clsLoadshape& P, int Group, int Series, int Point) override;
    std::vector<std::string> LabelTexts(const clsLoadshape& P) const override;
    bool LabelsStale() const override { return SelectedCount() != lastCheckedCount_; }
    void LabelsSynced() override { lastCheckedCount_ = SelectedCount(); }

private:
    struct Checked {
        int list, item;  // item from 0
    };
    std::vector<Checked> CheckedItems() const;
    daychart::OverlayItem ItemOf(const Checked& c) const;
    void BuildLists();
    void InitLineSettings();
    void SetStyle(std::array<std::vector<int32_t>, 3>& lists, int32_t value);
    void LoadSettings();
    void SaveSettings() const;

    std::vector<double> blockStarts_, blockEnds_;
    std::array<std::vector<int32_t>, 3> lineColors_, linePatterns_, lineWidths_;
    int32_t lastCheckedCount_ = 0;
    daychart::DayTypeCache cache_;
};
