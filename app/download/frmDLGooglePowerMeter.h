#pragma once
// The Google PowerMeter wizard: a key page and a date-range page. The service
// is gone, so every fetch ends with one fixed message and no profile; the key
// is kept in memory only (a key stored by an older version is deleted).
#include <string>

#include "app/core/SettingsTable.h"
#include "app/download/DownloadWizardFrame.h"

class QPlainTextEdit;
class QLineEdit;

class frmDLGooglePowerMeter : public DLWizard {
    Q_OBJECT
public:
    frmDLGooglePowerMeter();

    QPlainTextEdit* txtPowerMeterAuthInfo;
    QPushButton* cmdTestPowerMeter;
    QLineEdit* txtVariableName;
    DateRangeFrame* fraDownloadDates;

    // The key text, trimmed of spaces (line breaks stay).
    std::string PowerMeterAuthInfo() const;
    void setPowerMeterAuthInfo(const std::string& text);
    // Always false: the message is shown for every such profile.
    void RefreshData(const ProfileSet& Loadshapes, double StartDate, double EndDate) override;

    static constexpr const char* MessageText =
        "The 'Authorization Key' that you entered seems to be incorrect. You can log-in and check your device "
        "settings on the Google PowerMeter web page.";
    static constexpr const char* MessageTitle = "Invalid authorization info!";

protected:
    void Form_Load() override;
    void Form_Unload(bool& cancel) override;
    bool StepValid(int page) override;
    void RunDownload() override;
    std::vector<int> PageList() const override { return {0, 1}; }

private:
    settingstable::Table settings();
    bool RequestReadings();
};
