#pragma once
// "Set Chart Label...": text, font, anchor, offset and connecting line of one
// chart label, each written into the label as it changes. OK and Cancel only
// close; the caller decides what Cancel means for a label it just created.
#include <cstdint>
#include <string>

#include "app/charttools/ChartDialog.h"
#include "platform/ui/Prompts.h"

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class QSlider;
namespace chart {
class ChartLabel;
}
namespace ui {
class ComboBox;
}

class frmSetChartLabel : public charttools::ChartDialog {
public:
    frmSetChartLabel();
    void ShowSetChartLabel(chart::ChartLabel& ChartLabel);
    // Fills the controls from the label (what ShowSetChartLabel does before showing).
    void LoadLabel(chart::ChartLabel& ChartLabel);

    std::string Text() const;
    void Text(const std::string& value);
    ui::FontSpec DisplayFont() const { return font_; }
    void DisplayFont(const ui::FontSpec& font);
    int32_t Anchor() const;
    void Anchor(int32_t value);
    int32_t Offset() const;
    void Offset(int32_t value);
    bool IsConnected() const;
    void IsConnected(bool value);

    void cmdSetFont_Click();

    QPlainTextEdit* txtLabelText = nullptr;
    QPushButton* cmdSetFont = nullptr;
    ui::ComboBox* cboAnchor = nullptr;
    QSlider* sldOffset = nullptr;
    QCheckBox* chkIsConnected = nullptr;

private:
    chart::ChartLabel* label_ = nullptr;
    ui::FontSpec font_;
    bool loading_ = false;
};
