#pragma once
// The MeterSmart wizard: log in, check channels in the account's tree, choose
// the dates; each checked channel becomes a profile filled by the service's
// data request. A refresh renews live profiles from the day before their end.
// Passwords live in memory only.
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/download/DownloadWizardFrame.h"
#include "app/download/MeterSmartClient.h"
#include "platform/inet/Inet.h"

class QLineEdit;
class QTreeWidgetItem;
namespace ui {
class ImageList;
class TreeView;
}  // namespace ui

class frmDLMeterSmart : public DLWizard {
    Q_OBJECT
public:
    frmDLMeterSmart();

    QLineEdit* txtUserName;
    QLineEdit* txtPassword;
    ui::TreeView* treeProfiles;
    ui::ImageList* imlTreeNodes;
    DateRangeFrame* fraDownloadDates;

    const std::vector<metersmart::Node>& AccountNodes() const { return accountNodes_; }
    // Checked channels under a site (a checked node without a site is not one).
    int SelectedChannelCount() const;
    // The outcome of the last data request of a refresh (0 when none was made).
    int RefreshResult() const { return refreshResult_; }
    void RefreshData(const ProfileSet& Loadshapes, double StartDate, double EndDate) override;

    // The tree text of a site: name and its dates, or "(Never Called)".
    static std::string SiteText(const metersmart::Node& site);
    // 0x00BBGGRR of a channel's set code.
    static uint32_t SetColour(const std::string& setID);

protected:
    void Form_Load() override;
    void Form_Unload(bool& cancel) override;
    bool StepValid(int page) override;
    void RunDownload() override;
    std::vector<int> PageList() const override { return {0, 1, 2}; }

private:
    settingstable::Table settings();
    bool CheckLogin();
    bool RequestSites();
    void UpdateTree();
    bool CheckChannels();
    bool CheckDates();
    void DownloadProfiles();
    // heldBy: during a refresh, the set that must still hold the profile when its reply comes.
    int RequestData(metersmart::Client& client, clsLoadshape& profile, double startDate, double stopDate,
                    const ProfileSet* heldBy = nullptr);
    void nodeChecked(const std::string& key);
    // Keeps the count of checked channels as a node's check changes.
    void countCheck(QTreeWidgetItem* item);
    void showCount();
    std::vector<std::string> selectedChannels() const;
    const metersmart::Node* node(const std::string& key) const;
    void reportRefused(const metersmart::Client& client);

    std::vector<metersmart::Node> accountNodes_;
    // accountNodes_ by key (the first of a key), built with the tree.
    std::unordered_map<std::string, size_t> nodeIndex_;
    int refreshResult_ = 0;
    // The checked channels of the tree, kept as checks change (the label follows
    // each change but those of a check's cascade, which it shows once at the end).
    std::unordered_set<const QTreeWidgetItem*> checkedChannels_;
    bool cascading_ = false;
    inet::Transfer transfer_;
};
