#pragma once
// The option dialogs of the two database download wizards: connection names
// and the missing-data screening. They keep nothing: the wizard fills them,
// shows them modally, reads them back unless cancelled, and unloads them.
#include <cstdint>
#include <string>

#include "platform/ui/Forms.h"

class QButtonGroup;
class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

// What both dialogs share: the DSN box, the flag mask, the alert and its
// percentage, OK and Cancel.
class DownloadOptionsDialog : public ui::Form {
    Q_OBJECT
public:
    QLineEdit* txtDSN;
    QLineEdit* txtMissingDataFlag;
    QCheckBox* chkMissingDataAlert;
    QSpinBox* updnMissingDataPercent;
    QLabel* lblMissingDataPercent;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

    std::string DSN() const;
    void setDSN(const std::string& text);
    // The mask as 32 binary digits; a text that does not read gives 0.
    int32_t MissingDataFlag() const;
    void setMissingDataFlag(int32_t mask);
    bool MissingDataAlert() const;
    // True checks the box; False leaves it as it is.
    void setMissingDataAlert(bool on);
    int32_t MissingDataPercent() const;
    void setMissingDataPercent(int32_t percent);  // clamped to 0..100
    bool Cancelled() const { return cancelled_; }

protected:
    DownloadOptionsDialog(const std::string& formName, const std::string& caption);
    // Connection rows go into this grid before the missing-data rows; the
    // dialogs add theirs in their constructors, then call FinishLayout (with
    // a row of their own to stand under the missing-data rows).
    QGridLayout* grid_;
    int row_ = 0;
    QLineEdit* AddTextRow(const char* name, const char* label);
    void FinishLayout(QWidget* lastRow = nullptr);
    void Form_QueryUnload(bool& cancel, int unloadMode) override;

private:
    void applyAlert();
    bool cancelled_ = false;
};

class frmOptionsODBC : public DownloadOptionsDialog {
    Q_OBJECT
public:
    frmOptionsODBC();

    QLineEdit* txtDatabaseName;
    QRadioButton* optSQLQueryMode[3];
    QCheckBox* chkDebugMode;

    std::string DatabaseName() const;
    void setDatabaseName(const std::string& text);
    // 0 when no option is chosen.
    int32_t SQLQueryMode() const;
    // 0-2 choose that option; any other value chooses none.
    void setSQLQueryMode(int32_t mode);
    bool DebugMode() const;
    // True checks the box; False leaves it as it is.
    void setDebugMode(bool on);

private:
    QButtonGroup* modes_;
};

class frmOptionsZentra : public DownloadOptionsDialog {
    Q_OBJECT
public:
    frmOptionsZentra();

    QLineEdit* txtDBMain;
    QLineEdit* txtDBID;

    std::string DBMain() const;
    void setDBMain(const std::string& text);
    std::string DBID() const;
    void setDBID(const std::string& text);
};
