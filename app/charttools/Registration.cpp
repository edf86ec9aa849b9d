// The chart tools' entry points for the program's start-up.
#include "app/chart/modChart.h"
#include "app/charttools/ChartTools.h"
#include "app/charttools/frmCopySpecial.h"
#include "app/charttools/frmGraphTools.h"
#include "app/charttools/frmHighlight.h"
#include "app/charttools/frmLegend.h"
#include "app/charttools/frmSetChartLabel.h"
#include "app/document/FormRegistry.h"

namespace charttools {

// Each factory is a captureless lambda that loads its form when called, so registering alone
// builds no form. The casts give every lambda the same ui::Form* result. frmCopySpecial goes to
// the dialog registry, the other three to the panes.
void RegisterPanes() {
    formreg::Panes().Register("frmHighlight", [] { return static_cast<ui::Form*>(ui::Load<frmHighlight>()); });
    formreg::Panes().Register("frmLegend", [] { return static_cast<ui::Form*>(ui::Load<frmLegend>()); });
    formreg::Panes().Register("frmGraphTools", [] { return static_cast<ui::Form*>(ui::Load<frmGraphTools>()); });
    formreg::Dialogs().Register("frmCopySpecial", [] { return static_cast<ui::Form*>(ui::Load<frmCopySpecial>()); });
}

namespace {
// The dialog as the chart helpers drive it; destroying it unloads the form.
class LabelDialog final : public modChart::SetChartLabelDialog {
public:
    LabelDialog() : form_(ui::Load<frmSetChartLabel>()) {}
    ~LabelDialog() override { ui::Unload(form_); }
    void ShowSetChartLabel(chart::ChartLabel& label) override { form_->ShowSetChartLabel(label); }
    bool Cancelled() const override { return form_->Cancelled(); }
    std::string Text() const override { return form_->Text(); }
    ui::FontSpec DisplayFont() const override { return form_->DisplayFont(); }
    int32_t Anchor() const override { return form_->Anchor(); }
    int32_t Offset() const override { return form_->Offset(); }
    bool IsConnected() const override { return form_->IsConnected(); }

private:
    // Loaded by the constructor and unloaded by the destructor. Text, font, anchor and offset are
    // read from the form and not kept here, so read them before the adapter is destroyed.
    frmSetChartLabel* form_;
};
}  // namespace

// The base destructor is virtual, so dropping the returned pointer also unloads the form.
std::unique_ptr<modChart::SetChartLabelDialog> LoadSetChartLabel() { return std::make_unique<LabelDialog>(); }

}  // namespace charttools
