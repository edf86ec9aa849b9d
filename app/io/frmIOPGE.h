#pragma once
// The PG&E SmartMeter import wizard: one page with the import mode and the
// after-import choice. Files that imported cleanly are deleted or moved when
// the caller unloads the wizard, after it took the profiles.
#include <string>
#include <vector>

#include "app/core/SettingsTable.h"
#include "app/io/IOWizard.h"

class AfterImportGroup;
class ImportModeGroup;

class frmIOPGE : public IOWizard {
    Q_OBJECT
public:
    frmIOPGE();

    std::string ImportFilter() const override { return "PG&E SmartMeter Files (*.csv)|*.csv"; }
    std::string ExportFilter() const override { return {}; }
    std::string WizardName() const override { return "PG&E SmartMeter File"; }
    void ShowImport() override;
    void ShowExport() override;

    ImportModeGroup* grpImportMode;
    AfterImportGroup* grpAfterImport;
    const std::vector<std::string>& ImportedFiles() const { return imported_; }

protected:
    void Form_Load() override;
    void Form_Unload(bool& cancel) override;
    void DoImport() override;

private:
    settingstable::Table settings();
    std::vector<std::string> imported_;
};
