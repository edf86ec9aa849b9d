// The chart tools' entry points for the program's start-up.
#include "app/chart/modChart.h"
#include "app/charttools/ChartTools.h"
#include "app/charttools/frmHighlight.h"
#include "app/charttools/frmLegend.h"
#include "app/document/FormRegistry.h"

namespace charttools {

void RegisterPanes() {
    formreg::Panes().Register("frmHighlight", [] { return static_cast<ui::Form*>(ui::Load<frmHighlight>()); });
    formreg::Panes().Register("frmLegend", [] { return static_cast<ui::Form*>(ui::Load<frmLegend>()); });
}

std::unique_ptr<modChart::SetChartLabelDialog> LoadSetChartLabel() { return nullptr; }

}  // namespace charttools
