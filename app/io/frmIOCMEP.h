#pragma once
// The CMEP import wizard: one page with the time-zone handling and the
// after-import choice. Files that imported cleanly are deleted or moved when
// the caller unloads the wizard, after it took the profiles.
#include <string>
#include <vector>

#include "app/core/SettingsTable.h"
#include "app/core/clsTimeZone.h"
#include "app/io/IOWizard.h"

class QRadioButton;
class QComboBox;
class QCheckBox;
class QLabel;
class AfterImportGroup;

class frmIOCMEP : public IOWizard {
    Q_OBJECT
public:
    frmIOCMEP();

    std::string ImportFilter() const override { return "CA Metering Exchange Protocol Files (*.cmep)|*.cmep"; }
    std::string ExportFilter() const override { return {}; }
    std::string WizardName() const override { return "CA Metering Exchange Protocol"; }
    void ShowImport() override;
    void ShowExport() override;

    QRadioButton* optTimeZone[3];
    QComboBox* cboTimeZone;
    QCheckBox* chkObserveDST;
    AfterImportGroup* grpAfterImport;
    QLabel* lblStatus;

    int TimeZoneMode() const;
    void setTimeZoneMode(int mode);
    // The chosen zone, freshly loaded; null when none is chosen.
    clsTimeZoneRef TimeZone() const;
    void setTimeZone(const clsTimeZoneRef& zone);
    bool ObserveDST() const;
    // The files waiting for the after-import step.
    const std::vector<std::string>& ImportedFiles() const { return imported_; }

protected:
    void Form_Load() override;
    void Form_Unload(bool& cancel) override;
    bool FrameValid(int page) override;
    void DoImport() override;

private:
    settingstable::Table settings() ;
    void timeZoneOptionChanged();
    void zoneChanged();
    std::vector<std::string> zoneNames_;  // by the list's item data (1-based)
    std::vector<std::string> imported_;
};
