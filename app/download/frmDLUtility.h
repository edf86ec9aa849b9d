#pragma once
// The SCE and SDG&E wizards, one design built twice: dynamic load profiles
// (one profile per rate class) or distribution loss factors (one per column)
// for a date range, from the utility's daily files. Failures offer Abort,
// Retry and Ignore. Nothing is kept but the measured transfer rate.
#include <string>
#include <unordered_map>

#include "app/download/DailyFiles.h"
#include "app/download/DownloadWizardFrame.h"

class QCalendarWidget;
class QComboBox;
class QLabel;

// The texts that tell the two wizards apart.
struct UtilityTexts {
    const char* formName;     // "frmDLSCE"
    const char* wizardName;   // "So. California Edison"
    const char* sourceName;   // "clsSourceSCE"
    const char* utility;      // Title2: "SCE"
    const char* logName;      // "SCE.log"
};

class frmDLUtility : public DLWizard {
    Q_OBJECT
public:
    explicit frmDLUtility(const UtilityTexts& texts);

    // Profile-type codes of the four options.
    static constexpr int Static = 4, Dynamic = 5, LossFactors = 6, Account = 3;

    QRadioButton* optProfileType[4];
    QComboBox* cboAccountNumber;
    QLineEdit* txtUserName;
    QLineEdit* txtPassword;
    QLabel* lblDescription;
    QCalendarWidget* mvwDateRange[2];
    QLabel* lblNumDays;
    QLabel* lblDownloadTime;

    bool DisplayErrors = true;
    bool LogActivity = false;
    int32_t Timeout = 10;  // kept for callers; the requests do not use it

    std::string LogFile() const { return logFile_; }
    void setLogFile(const std::string& path);
    double StartDate() const { return startDate_; }
    double EndDate() const { return endDate_; }
    void setStartDate(double d);
    void setEndDate(double d);
    int ProfileType() const { return profileType_; }
    void setProfileType(int code);
    // Profiles of these utilities are never refreshed.
    void RefreshData(const ProfileSet& Loadshapes, double StartDate, double EndDate) override;
    // Bytes per day of a profile-type code, for the estimate.
    static long BytesPerDay(int code);

protected:
    void Form_Load() override;
    bool StepValid(int page) override;
    void RunDownload() override;
    std::vector<int> PageList() const override { return {0, 1}; }

private:
    void updateEstimate();
    void log(const std::string& text);
    void DayLoop();
    // Reads one day's reply into the results; throws the wizard's failures.
    // Whether the day had data.
    bool readDay(const std::string& body, double day);

    UtilityTexts texts_;
    // The rate-class profiles of this download by class.
    std::unordered_map<std::string, clsLoadshapeRef> byClass_;
    std::string logFile_;
    double startDate_ = 0, endDate_ = 0;
    int profileType_ = Dynamic;
    long rate_ = 4300;
};

class frmDLSCE : public frmDLUtility {
    Q_OBJECT
public:
    frmDLSCE();
};

class frmDLSDGE : public frmDLUtility {
    Q_OBJECT
public:
    frmDLSDGE();
};
