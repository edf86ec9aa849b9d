#pragma once
// The PG&E wizard: tick customer profile classes and a date range; each class
// becomes a half-hourly profile filled day by day from the utility's daily
// load-profile files (the current folder, else the year folder). A refresh
// extends the live PG&E profiles up to today.
#include <string>

#include "app/download/DownloadWizardFrame.h"

class QLabel;
class QListWidget;

class frmDLPGE : public DLWizard {
    Q_OBJECT
public:
    frmDLPGE();

    QRadioButton* optLoginType[2];
    QLabel* lblServer;
    QLineEdit* txtUserName;
    QLineEdit* txtPassword;
    QListWidget* lstProfiles;
    QPushButton* cmdCheckAll;
    QPushButton* cmdCheckNone;
    QCheckBox* chkApplyDLF;
    DateRangeFrame* fraDownloadDates;

    // Ticks the class entries whose keys are given.
    void CheckClasses(const std::vector<std::string>& keys);
    int CheckedCount() const;
    // The dates of the chosen method ("the last N days" ends with today).
    double StartDate() const;
    double EndDate() const;
    // Renews the live PG&E profiles of the set from the day after the earliest end.
    void RefreshData(const ProfileSet& Loadshapes, double StartDate, double EndDate) override;
    // The outcome of the last day loop (true: no failure).
    bool LastResult() const { return lastResult_; }

protected:
    void Form_Load() override;
    void Form_Unload(bool& cancel) override;
    bool StepValid(int page) override;
    void RunDownload() override;
    std::vector<int> PageList() const override { return {0, 1, 2}; }

private:
    settingstable::Table settings();
    void checkAll(bool on);
    // The days from S to E (0: from the day after the earliest end; 0: to today).
    bool DayLoop(const ProfileSet& profiles, double start, double end, bool sayWhenShort);
    bool lastResult_ = true;
};
