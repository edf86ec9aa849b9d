#pragma once
// The docked "Highlight" pane: edits which samples of the target profiles
// (all enabled ones, or the selected ones) are active: one interval, a date
// range or the whole profile, weekdays and hours of the day. Each change is
// written to the profiles' highlight settings at once; the inactive flags are
// recomputed, and the other forms told, a second after the last change.
#include <cstdint>
#include <string>

#include "app/document/Protocols.h"
#include "platform/ui/Forms.h"

class QDateEdit;
class QLabel;
class QLineEdit;
class QTimer;
class QWidget;
namespace ui {
class ComboBox;
class Toolbar;
}  // namespace ui
namespace charttools {
class CellGrid;
}

class frmHighlight : public ui::Form, public role::Pane, public ProfileSetListener {
public:
    static constexpr long Yellow = 65535, White = 16777215, Grey = 12632256;

    frmHighlight();

    void AddProfiles(const ProfileSet& Loadshapes) override;
    void RemoveProfiles(const ProfileSet& Loadshapes) override;
    void UpdateData(const ProfileSet& Loadshapes) override;
    void UpdateDisplay(const ProfileSet& Loadshapes) override;
    void UpdateSelection(const ProfileSet& Loadshapes) override;

    // Restricts a profile's active samples to the days StartDate..EndDate (AND
    // with its present flags). Failures go to the caller.
    static void HighlightLoadshapeDateRange(clsLoadshape& Loadshape, double StartDate, double EndDate);
    // The same for the interval of a type that holds DateValue.
    static void HighlightLoadshapeInterval(clsLoadshape& Loadshape, int32_t IntervalType, double DateValue);

    // The profiles the pane edits: enabled ones with HIGHLIGHTALL, else the selected ones.
    ProfileSet TargetProfiles() const;
    // Recomputes the flags of the profiles and tells the other forms.
    void RefreshHighlighting(const ProfileSet& Loadshapes);

    // Event handlers (the controls reach them; tests call them directly).
    void cboHighlightInterval_Click();
    void dtpStartDate_Change();
    void dtpEndDate_Change();
    void tbToolbar_ButtonClick(const std::string& key);
    // Grid 0 the weekdays, 1 the hours; positions in twips inside the grid.
    void Grid_MouseDown(int grid, int Button, int Shift, float X, float Y);
    void Grid_MouseMove(int grid, int Button, int Shift, float X, float Y);
    void Grid_MouseUp(int grid, int Button, int Shift, float X, float Y);
    void tmrUpdate_Timer();

    long DOWColor(int day) const;   // 1 Sunday .. 7
    long HourColor(int hour) const; // 0 .. 23
    bool DatePanelInFront() const;
    bool HighlightPending() const { return highlightPending_; }

    ui::Toolbar* tbToolbar0 = nullptr;
    QLabel* elaHighlightRemove = nullptr;
    QLabel* lblHighlighted = nullptr;
    ui::ComboBox* cboHighlightInterval = nullptr;
    ui::Toolbar* tbToolbar1 = nullptr;
    QLineEdit* txtIntervalDate = nullptr;
    QWidget* elaDates = nullptr;
    QDateEdit* dtpStartDate = nullptr;
    QDateEdit* dtpEndDate = nullptr;
    charttools::CellGrid* elaDOW = nullptr;
    charttools::CellGrid* elaHours = nullptr;
    QTimer* tmrUpdate = nullptr;

protected:
    void Form_Load() override;

private:
    void readTargets();
    void bringToFront(bool datePanel);
    void stepWindow(bool next);
    charttools::CellGrid* grid(int g) const;
    int cellAt(int g, float X, float Y) const;

    QWidget* strip_ = nullptr;
    bool updatingControls_ = false;
    bool highlightPending_ = false;
    long paintColor_[2] = {White, White};
};
