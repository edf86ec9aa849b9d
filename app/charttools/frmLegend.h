#pragma once
// The docked "Legend" pane: one row per visible profile, in the order the
// profiles were added, with a sample of its line, symbol and fill and its
// label, drawn by a legend-only chart whose series carry no data.
#include <string>
#include <vector>

#include "app/document/Protocols.h"
#include "platform/ui/Forms.h"

class QWidget;
namespace chart {
class Chart2D;
}
namespace ui {
class ScrollContainer;
}

class frmLegend : public ui::Form,
                  public role::Pane,
                  public protocol::AddProfilesMember,
                  public protocol::RemoveProfilesMember,
                  public protocol::UpdateDataMember,
                  public protocol::UpdateDisplayMember {
public:
    frmLegend();

    void AddProfiles(const ProfileSet& Loadshapes) override;
    void RemoveProfiles(const ProfileSet& Loadshapes) override;
    void UpdateData(const ProfileSet& Loadshapes) override;
    void UpdateDisplay(const ProfileSet& Loadshapes) override;

    // The profile keys of the series, in series order.
    const std::vector<std::string>& SeriesKeys() const { return keys_; }
    // The labels of the shown rows, in order.
    std::vector<std::string> RowLabels() const;
    // The series (from 1) of a profile key; 0 when none.
    int SeriesOf(const std::string& key) const;

    void chtLegend_MouseUp(int Button, int Shift, float X, float Y);

    ui::ScrollContainer* fsMain = nullptr;
    QWidget* vsChart = nullptr;
    chart::Chart2D* chtLegend = nullptr;

private:
    void UpdateLegendEntry(const clsLoadshape& Loadshape);
    void UpdateLegendVisibility(const clsLoadshape& Loadshape);
    void SizeLegend();
    template <class Body>
    void batched(const char* where, Body&& body);

    std::vector<std::string> keys_;
};
