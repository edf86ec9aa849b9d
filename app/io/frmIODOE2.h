#pragma once
// The DOE-2.1E import wizard: the simulation year, the daylight-saving shift
// and the columns to import, all columns or those of a stored report-block
// layout. The layouts are written back at every unload.
#include <string>
#include <vector>

#include "app/io/IOWizard.h"

class QSpinBox;
class QLabel;
class QCheckBox;
class QRadioButton;
class QComboBox;
class QListWidget;

class frmIODOE2 : public IOWizard {
    Q_OBJECT
public:
    frmIODOE2();

    std::string ImportFilter() const override { return "DOE2 Output Files (*.dat; *.out; *.io)|*.dat;*.out;*.io"; }
    std::string ExportFilter() const override { return {}; }
    std::string WizardName() const override { return "DOE 2.1E Data File"; }
    void ShowImport() override;
    void ShowExport() override;

    QSpinBox* updnYear;
    QLabel* lblYear;
    QCheckBox* chkDST;
    QRadioButton* optUseBlocks[2];
    QComboBox* cboReportBlock;
    QListWidget* lstReportBlock;
    QPushButton* cmdSelect[2];
    QPushButton* cmdEdit;

    const std::vector<std::string>& Layouts() const { return layouts_; }

protected:
    void Form_Load() override;
    void Form_Unload(bool& cancel) override;
    void DoImport() override;

private:
    void FillReportBlocks();
    void reportBlockChosen();
    void useBlocksChanged();
    std::vector<std::string> layouts_;
};
