#pragma once
// The metering-database wizard: log in, choose how to select, supply a list
// or tick channels in a customer's tree, choose the dates; each chosen channel
// becomes a profile read through the data-object library. A refresh renews
// the profiles of this origin. Passwords live for the session only.
#include <memory>
#include <string>
#include <vector>

#include "app/download/DownloadWizardFrame.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class clsSourceZentra;
namespace ui {
class ImageList;
class ListView;
class TreeView;
}  // namespace ui
namespace zentra {
class Database;
struct ConnectionSettings;
struct DownloadOptions;
}  // namespace zentra

class frmDLZentra : public DLWizard {
    Q_OBJECT
public:
    frmDLZentra();
    ~frmDLZentra() override;

    QLineEdit* txtUserName;
    QLineEdit* txtPassword;
    QPushButton* cmdOptions;
    QRadioButton* optSelectionMethod[2];
    QComboBox* cboListType;
    QPlainTextEdit* txtSourceList;
    QPushButton* cmdImportList;
    QPushButton* cmdPasteList;
    QPushButton* cmdClearList;
    QCheckBox* chkChannel[8];
    QCheckBox* chkTotalOnly;
    ui::ListView* lvwCustomers;
    ui::TreeView* tvwProfiles;
    ui::ImageList* imlTreeNodes;
    DateRangeFrame* fraDownloadDates;
    QCheckBox* chkClipDates;

    // ---- DownloadWizard
    void RefreshData(const ProfileSet& Loadshapes, double StartDate, double EndDate) override;
    // The outcome of the last profile a refresh ran (false when none ran).
    bool RefreshResult() const { return refreshResult_; }

    // ---- state the tests read
    int32_t SelectionMethod() const;
    void setSelectionMethod(int32_t m);
    int32_t ListType() const;
    void setListType(int32_t t);
    bool TotalOnly() const;
    // The chosen range; 0 for a channel's first or last stored day.
    double StartDate() const;
    double EndDate() const;
    bool ClipDates() const;
    bool Connected() const;
    const std::string& ErrorText() const { return errorText_; }
    const std::vector<std::shared_ptr<clsSourceZentra>>& SelectedChannels() const { return selected_; }
    int SelectedChannelCount() const;
    const zentra::ConnectionSettings& Connection() const { return *connection_; }
    int32_t MissingDataFlag() const { return missingDataFlag_; }
    int32_t MissingDataPercent() const { return missingDataPercent_; }
    bool MissingDataAlert() const { return missingDataAlert_; }
    // The options routine behind "Options...".
    void ShowOptions();

protected:
    void Form_Load() override;
    void Form_Unload(bool& cancel) override;
    bool StepValid(int page) override;
    void RunDownload() override;
    std::vector<int> PageList() const override;

private:
    settingstable::Table settings();
    void selectionChanged();
    bool CheckLogin(std::string& user, std::string& password);
    bool BuildCustomerList();
    bool BuildProfileTree();
    bool CheckSourceList();
    bool CheckTreeSelection();
    bool CheckDates();
    bool RequestProfiles();
    bool RequestData(clsLoadshape& profile, clsSourceZentra& source, double startDate, double endDate);
    zentra::DownloadOptions downloadOptions() const;
    void customerClicked(int index);
    void columnClicked(int column);
    void nodeChecked(const std::string& key);
    void importList();
    void pasteList();
    std::vector<int32_t> checkedBoxes() const;
    void setStepButtons();

    std::unique_ptr<zentra::Database> db_;
    std::unique_ptr<zentra::ConnectionSettings> connection_;
    std::string connectedUser_;
    bool missingDataAlert_ = true;
    int32_t missingDataFlag_ = 0;
    int32_t missingDataPercent_ = 50;
    std::string errorText_;
    std::vector<std::shared_ptr<clsSourceZentra>> selected_;
    std::string lastItem_;
    bool refreshResult_ = false;
};
