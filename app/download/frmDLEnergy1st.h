#pragma once
// The Energy1st wizard: log in, check meters in the account's node tree, and
// download each as a 15-minute profile; a refresh appends the readings after
// a profile's last sample. Only the user name is stored.
#include <map>
#include <string>
#include <vector>

#include "app/download/DownloadWizardFrame.h"
#include "app/model/clsSourceEnergy1st.h"

class QLineEdit;
namespace ui {
class ImageList;
class TreeView;
}  // namespace ui

class frmDLEnergy1st : public DLWizard {
    Q_OBJECT
public:
    frmDLEnergy1st();

    QLineEdit* txtUserName;
    QLineEdit* txtPassword;
    ui::TreeView* treeProfiles;
    ui::ImageList* imlTreeNodes;

    // True when the last readings request made succeeded; False when none was made.
    bool RefreshResult() const { return refreshResult_; }
    void RefreshData(const ProfileSet& Loadshapes, double StartDate, double EndDate) override;
    // As the frame's, but a display that fails leaves the wizard cancelled with
    // no profile; the failure still goes on to the caller, which reports it.
    void ShowDownload() override;
    void StateChanged(int state) override;

    static std::string NodeKey(int32_t id, int32_t type) { return std::to_string(id) + ";" + std::to_string(type); }

protected:
    void Form_Load() override;
    void Form_Unload(bool& cancel) override;
    bool StepValid(int page) override;
    void RunDownload() override;
    std::vector<int> PageList() const override { return {0, 1}; }

private:
    bool CheckLogin();
    bool RetrieveTree();
    void DownloadProfiles();
    // Readings of one node into its profile (`target` during a refresh, stored
    // only while `heldBy` still holds it).
    bool RetrieveData(int32_t id, int32_t nodeType, double from, const clsLoadshapeRef& target,
                      const ProfileSet* heldBy = nullptr);
    // The node asked for once more before its profile is made (the reply's content is not used).
    bool RetrieveInfo(int32_t id, int32_t nodeType);
    // The reply of a request; false (after saying why) when there is none or it is an error.
    bool Request(const std::string& path, const std::vector<std::pair<std::string, std::string>>& query,
                 const char* noReplyText, std::string& reply);
    // The readings request's query for a node, without a from date.
    std::vector<std::pair<std::string, std::string>> ReadingsQuery(int32_t id, int32_t nodeType) const;
    // A reply that is no data (a page, say) told as that request's "no reply", with an excerpt.
    void notData(const char* noReplyText, const std::string& reply);
    std::map<std::string, std::shared_ptr<clsSourceEnergy1st>> nodeSources_;
    bool refreshResult_ = false;
    bool transferFailed_ = false;  // the running request's transfer reported its error state
};
