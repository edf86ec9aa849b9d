#pragma once
// The Lodestar import wizard: never shown, it reads every file at once.
#include "app/io/IOWizard.h"

class frmIOLodestar : public IOWizard {
    Q_OBJECT
public:
    frmIOLodestar();

    std::string ImportFilter() const override { return "Lodestar Export Files (*.lod)|*.lod"; }
    std::string ExportFilter() const override { return {}; }
    std::string WizardName() const override { return "Lodestar File"; }
    void ShowImport() override;
    void ShowExport() override;

protected:
    void DoImport() override;
};
