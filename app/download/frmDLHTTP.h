#pragma once
// The web-directory wizard: an address, a user name and password and a
// download folder; then the directory's files, new ones bold and ticked. The
// ticked files are downloaded into the folder and opened with the import
// wizard of their extension, whose profiles become this wizard's. Nothing
// downloaded is run; a listed name that is no plain file name is refused.
#include <string>
#include <vector>

#include "app/download/DownloadWizardFrame.h"
#include "app/download/HttpDirectory.h"
#include "app/download/HttpDirectoryList.h"
#include "app/download/HttpDirectoryTransfer.h"
#include "platform/inet/Inet.h"

class QComboBox;
class QLabel;
class QLineEdit;

class frmDLHTTP : public DLWizard {
    Q_OBJECT
public:
    frmDLHTTP();

    QLineEdit* txtUserName;
    QLineEdit* txtPassword;
    QComboBox* cboURL;
    QLabel* lblDownloadPath[2];
    QPushButton* cmdBrowse;
    httpdir::FileListView* listRemoteFiles;
    QPushButton* cmdCheckAll;
    QPushButton* cmdCheckNone;
    QPushButton* cmdCheckNew;
    QCheckBox* chkIsRefreshable;

    std::string URL() const;
    void setURL(const std::string& url);
    std::string DownloadPath() const;
    void setDownloadPath(const std::string& path);
    bool IsRefreshable() const;
    void setIsRefreshable(bool on);

    const std::vector<std::string>& DownloadedFiles() const { return downloadedFiles_; }
    const std::vector<std::string>& RemoteFiles() const { return remoteFiles_; }
    const std::vector<std::string>& SelectedFiles() const { return selectedFiles_; }
    int RefusedEntries() const { return refused_; }
    // The local download list's path ("" with a message when the folder has no parent).
    std::string DirectoryFilename() const;

    bool ReadDirectoryFile();
    bool RequestDirectory();
    // Fills the list from a listing: new files bold and ticked; the list reads
    // the entries as it draws them.
    void ShowListing(const httpdir::Listing& listing);
    bool RequestFiles();
    bool ImportFiles();
    void UpdateFileSelection();
    // A click on a column header (from 1).
    void SortBy(int column);
    int SortColumn() const { return sortColumn_; }
    int SortOrder() const { return sortOrder_; }

    // Refreshes nothing.
    void RefreshData(const ProfileSet& Loadshapes, double StartDate, double EndDate) override;

    // The settings section, and its keys this wizard only reads.
    static constexpr const char* Section = "HTTPSettings";
    // The largest file a download takes unless MaxDownloadBytes says otherwise.
    static constexpr long long DefaultMaxBytes = 1024LL * 1024 * 1024;
    static long long MaxDownloadBytes();

protected:
    void Form_Load() override;
    void Form_Unload(bool& cancel) override;
    bool StepValid(int page) override;
    void RunDownload() override;
    std::vector<int> PageList() const override { return {0, 1}; }

private:
    settingstable::Table settings();
    httpdir::Server server() const;
    httpdir::Fetcher fetcher();
    void browse();
    void tickRows(int which);  // 0 none, 1 all, 2 the new (bold) ones
    bool checkConnectionPage();

    std::vector<std::string> presets_;
    std::vector<std::string> downloadedFiles_, remoteFiles_, selectedFiles_;
    int refused_ = 0;
    int sortColumn_ = 1, sortOrder_ = 0;
    inet::Transfer transfer_;
};
