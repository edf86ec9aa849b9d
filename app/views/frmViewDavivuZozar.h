#pragma once
// "Energy Prints": every profile of the document drawn as an energy print,
// a day-by-hour colour map of its demand, laid out side by side (vertical
// styles) or one below the other (horizontal styles), aligned at their edges
// or by date. Each print has its own colour scale until a scale command sets
// one for all. A click or drag on a print selects its profile and sends the
// samples under it to the data editor and the raw view; hovering moves the
// raw view's marker lines.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/document/Protocols.h"
#include "platform/ui/Forms.h"

namespace charttools {
class clsDavivuZozar;
class PictureBox;
}  // namespace charttools
namespace ui {
class ComboBox;
class ScrollContainer;
class ImageList;
class Toolbar;
}  // namespace ui

class frmViewDavivuZozar : public ui::Form, public role::View, public ProfileSetListener, public protocol::UpdateToolbarMember {
public:
    frmViewDavivuZozar();
    ~frmViewDavivuZozar() override;

    void AddProfiles(const ProfileSet& Loadshapes) override;
    void RemoveProfiles(const ProfileSet& Loadshapes) override;
    void UpdateData(const ProfileSet& Loadshapes) override;
    void UpdateDisplay(const ProfileSet& Loadshapes) override;
    void UpdateSelection(const ProfileSet& Loadshapes) override;
    bool UpdateToolbar() override;

    // Mode 0 the dialog; 1 min/max, 2 rounded, 3 zero to max, 4 expand, 5 contract
    // (of the selected prints, all when none is selected).
    void SetScale(int32_t Mode);
    void Autoscale();

    int32_t EPStyle() const;
    void EPStyle(int32_t value);
    bool EPAlignTime() const;
    void EPAlignTime(bool value);
    bool AutoscaleOn() const { return autoscaleOn_; }
    double ScaleMin() const { return scaleMin_; }
    double ScaleMax() const { return scaleMax_; }
    // The print of a profile key; null when none.
    charttools::clsDavivuZozar* Print(const std::string& Key) const;
    charttools::PictureBox* picEPrint(int Index) const;

    // ---- event handlers (the controls reach them; tests call them directly)
    void tbToolbar_ButtonClick(const std::string& Key);
    void tbToolbar_ButtonMenuClick(const std::string& Key);
    void cboEPStyle_Click();
    void cboEPAlignment_Click();
    void picEPrint_MouseDown(int Index, int Button, int Shift, float X, float Y);
    void picEPrint_MouseMove(int Index, int Button, int Shift, float X, float Y);
    void picEPrint_MouseUp(int Index, int Button, int Shift, float X, float Y);

    // The scale dialog as SetScale drives it; tests may replace it. False when
    // cancelled, else the bottom and top of the colour scale.
    using ScaleDialog = std::function<bool(const std::vector<charttools::clsDavivuZozar*>&, double&, double&)>;
    ScaleDialog scaleDialog;

    ui::Toolbar* tbToolbar = nullptr;
    ui::ImageList* imlIcons = nullptr;
    QWidget* vsToolbar = nullptr;
    ui::ComboBox* cboEPStyle = nullptr;
    ui::ComboBox* cboEPAlignment = nullptr;
    ui::ScrollContainer* fsMain = nullptr;

protected:
    void Form_Load() override;
    void Form_Unload(bool& cancel) override;

private:
    void UpdateScale();
    void invertBand(charttools::PictureBox* pic);
    charttools::clsDavivuZozar& printOf(int Index) const;

    struct Entry {
        std::string key;
        std::unique_ptr<charttools::clsDavivuZozar> print;
        charttools::PictureBox* picture = nullptr;
    };
    std::vector<Entry> prints_;  // document order of addition
    bool autoscaleOn_ = true;
    double scaleMin_ = 0, scaleMax_ = 0;
    bool LoadingSettings = false;
    std::array<int32_t, 4> selectionRect_{};  // Left, Top, Right, Bottom
    int32_t anchorPoint_ = 0, releasePoint_ = 0;
    bool dragging_ = false;
};
