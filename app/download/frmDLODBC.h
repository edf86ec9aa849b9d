#pragma once
// The ODBC download wizard: log in to a customer and interval-data database,
// describe the customers by demographic rules, check their channels in a tree
// grouped by customer or end use, choose the dates; each checked channel
// becomes a profile. A refresh brings ODBC profiles of the document up to
// date. Passwords live for the session only: never in the settings store.
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/download/DownloadWizardFrame.h"
#include "app/download/OdbcConnection.h"
#include "app/download/OdbcRequests.h"
#include "app/download/OdbcRules.h"
#include "app/download/OdbcSelection.h"

class QCheckBox;
class QDateTimeEdit;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QVBoxLayout;
class clsSourceODBC;
namespace ui {
class ComboBox;
class ImageList;
class TreeView;
}  // namespace ui

class frmDLODBC : public DLWizard {
    Q_OBJECT
public:
    frmDLODBC();

    // ---- login step
    QLineEdit* txtUserName;
    QLineEdit* txtPassword;
    QCheckBox* chkWindowsAuth;
    QPushButton* cmdOptions;
    // ---- rules step
    QCheckBox* chkFilterMatch;
    ui::ComboBox* cboFilterMethod;
    QScrollArea* fsRules;
    QCheckBox* chkFilterLimit;
    QSpinBox* updnFilterLimitValue;
    ui::ComboBox* cboFilterLimitMethod;
    // ---- tree step
    ui::TreeView* tvwProfiles;
    ui::ImageList* imlTreeNodes;
    ui::ComboBox* cboGroupMethod;
    QLabel* lblNumrecs[3];
    // ---- date step
    DateRangeFrame* fraDownloadDates;

    // One rule's row of controls in the rules panel.
    struct RuleRow {
        QWidget* picRule;
        ui::ComboBox* cboField;
        ui::ComboBox* cboOperation;
        ui::ComboBox* cboComparisonList;
        ui::ComboBox* cboComparisonValue;
        QLineEdit* txtComparisonValue;
        QDateTimeEdit* dtpComparisonValue;
        QPushButton* cmdAdd;
        QPushButton* cmdRemove;
    };

    // ---- settings held in fields
    bool DebugMode = false;
    std::string DSN = "MainDSN";
    std::string DatabaseName = "MainDB";
    bool MissingDataAlert = true;
    int32_t MissingDataFlag = 1979715554;
    int32_t MissingDataPercent = 50;
    int32_t SQLQueryMode = 0;

    odbcdl::SelectionSettings Selection() const;
    int32_t GroupMethod() const;
    bool FilterMatch() const;
    const std::vector<odbcdl::clsODBCRule>& Rules() const { return rules_; }
    const std::vector<RuleRow>& RuleRows() const { return rows_; }
    const std::vector<std::shared_ptr<clsSourceODBC>>& Channels() const { return channels_; }
    const std::string& ErrorText() const { return errorText_; }
    odbcdl::OdbcConnection& Connection() { return conn_; }
    // The date range asked for; the whole data set gives 0 for both.
    double StartDate() const;
    double EndDate() const;
    // The number of checked channel nodes (checked nodes without children).
    int SelectedChannelCount() const;
    // The options dialog, as the Options button shows it.
    void ShowOptions();
    void RefreshData(const ProfileSet& Loadshapes, double StartDate, double EndDate) override;
    // The outcome of the last data request of a refresh (false when none ran).
    bool RefreshResult() const { return refreshResult_; }

protected:
    void Form_Load() override;
    void Form_Unload(bool& cancel) override;
    bool StepValid(int page) override;
    void RunDownload() override;
    std::vector<int> PageList() const override { return {0, 1, 2, 3}; }

private:
    settingstable::Table settings(bool forSave);
    odbcdl::RequestSettings requestSettings() const;
    // How a login ended: made; failed (said why, or left a field to mend); or
    // abandoned after a refusal (cancelled, or past the third ask).
    enum class Login { Made, Failed, Abandoned };
    Login CheckLogin(std::string& user, std::string& password);
    bool LoadRules();
    void ClearRuleRows();
    void AddRule(const odbcdl::clsODBCRule& rule, int after);
    void RemoveRule(int position);
    void ArrangeRules();
    void FillFieldList(int position);
    void FillOperationList(int position);
    void ShowComparisonValue(int position);
    int positionOf(QObject* control) const;
    bool SelectCustomers();
    bool BuildChannelList(int64_t matching);
    void BuildProfileTree();
    void nodeChecked(const std::string& key);
    bool CheckTreeSelection();
    bool CheckDates();
    bool RequestProfiles();
    void userNameEdited();

    odbcdl::OdbcConnection conn_;
    std::string connectedUser_;
    int refreshAsks_ = 0;
    std::vector<odbcdl::clsODBCRule> rules_;
    std::vector<RuleRow> rows_;
    QVBoxLayout* rulesLayout_ = nullptr;
    std::vector<std::shared_ptr<clsSourceODBC>> channels_;
    std::string errorText_;
    bool loading_ = false;
    bool refreshResult_ = false;
    std::mt19937 random_;
};
