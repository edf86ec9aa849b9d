/*
 * Logs in to a metering web service, shows the account's nodes as a tree and turns the readings of
 * checked meters into 15-minute profiles. Leaving the login page fetches the tree and fills
 * nodeSources_, whose keys are also the tree nodes' tags; the download later finds each checked
 * node through them. Downloads and refreshes meet in RetrieveData, a refresh bringing its own
 * profile and start time. Each exchange with the service goes through Request, which tells the
 * user of a failure itself, so callers only pass its false on.
 */
#include "app/download/frmDLEnergy1st.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QGridLayout>
#include <charconv>
#include <cstdio>
#include <cmath>

#include "app/core/modCommand.h"
#include "app/core/modDate.h"
#include "app/core/modRegistry.h"
#include "app/core/modTimeZone.h"
#include "app/document/modMain.h"
#include "app/download/DateRange.h"
#include "app/download/DownloadIcons.h"
#include "app/download/Energy1stReplies.h"
#include "app/download/ReplyText.h"
#include "app/download/ServiceFetch.h"
#include "app/download/frmLogin.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modUnit.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/oleaut/Strings.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/Prompts.h"
#include "platform/ui/TreeView.h"

namespace {

constexpr const char* Energy1stSection = "Energy1stSettings";
// The only node types RetrieveData accepts; the same numbers go to the service in the query's
// "type" field.
constexpr int32_t Meter = 5, Submeter = 6;

}  // namespace

frmDLEnergy1st::frmDLEnergy1st()
    : DLWizard("frmDLEnergy1st", "Energy1st", "clsSourceEnergy1st", "Profile Download Wizard") {
    setWindowIcon(dlicons::Badge("E1", QColor(30, 130, 76), 32));
    auto* heading = new QLabel("Please Log In:");
    QFont f = heading->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.4);
    heading->setFont(f);
    AddLoginPage(heading, windowIcon());
    // Second names for the frame's own login fields. They are plain pointer copies, so they are
    // taken after AddLoginPage and would not follow a later change of the frame's pointers.
    txtUserName = loginUser_;
    txtPassword = loginPassword_;

    // The tree page takes this list, so it is built first. AddNode names a node's picture by
    // energy1st::ImageKey, so the keys here have to match what that returns.
    imlTreeNodes = new ui::ImageList(this);
    imlTreeNodes->Add("PROVIDER", dlicons::Badge("P", QColor(90, 90, 160)));
    imlTreeNodes->Add("ACCOUNT", dlicons::Badge("A", QColor(60, 120, 180)));
    imlTreeNodes->Add("SITE", dlicons::Badge("S", QColor(40, 140, 120)));
    imlTreeNodes->Add("GATEWAY", dlicons::Badge("G", QColor(150, 110, 40)));
    imlTreeNodes->Add("METER", dlicons::Badge("M", QColor(30, 130, 76)));
    imlTreeNodes->Add("SITEGROUP", dlicons::Badge("SG", QColor(110, 110, 110)));
    imlTreeNodes->Add("METERGROUP", dlicons::Badge("MG", QColor(110, 110, 110)));
    treeProfiles = AddTreePage(
        "Select the profile(s) to download. Select multiple profiles by holding down the control key while "
        "clicking. Profiles that have allready been downloaded are shown in grey and can not be selected.",
        "lblMain_1", imlTreeNodes);
    // A virtual call inside a constructor reaches this class's PageList, not the override of a
    // class derived from it.
    SetPages(PageList());
}

void frmDLEnergy1st::Form_Load() {
    modCommand::Run("frmDLEnergy1st.Form_Load", [this] {
        txtUserName->setText(QString::fromStdString(modRegistry::GetRegSetting("", Energy1stSection, "Username", "")));
    });
}

void frmDLEnergy1st::Form_Unload(bool&) {
    try {
        modRegistry::SaveRegSetting("", Energy1stSection, "Username", Variant(txtUserName->text().toStdString()));
    } catch (...) {
        // Writing the user name back is not worth a message at unload.
    }
    // Reached whether or not the save worked, since the handler above swallows every exception.
    txtPassword->clear();
}

// Raises the flag that Request lowers before a transfer and reads after it; this is how a transfer
// error reaches Request.
void frmDLEnergy1st::StateChanged(int state) {
    if (state == inet::state::Error) transferFailed_ = true;
    lblStatus->setText(
        QString::fromStdString(dlrange::Energy1stStatusText(state, lblStatus->text().toStdString())));
}

// Checks only that both fields hold text; whether the login is right shows when the service
// answers. The prompt appears only if one is empty, and its answers are trimmed, so a password of
// blanks ends up empty and gives false.
bool frmDLEnergy1st::CheckLogin() {
    if (!txtUserName->text().isEmpty() && !txtPassword->text().isEmpty()) return true;
    std::string user = Username(), password = Password();
    if (!frmLogin::Ask(WizardName(), user, password)) return false;
    txtUserName->setText(QString::fromStdString(vbstr::Trim(user)));
    txtPassword->setText(QString::fromStdString(vbstr::Trim(password)));
    return !txtUserName->text().isEmpty() && !txtPassword->text().isEmpty();
}

// The tree is not requested unless a login is present. The tree page passes even with nothing
// checked; the download loop then has no work.
bool frmDLEnergy1st::StepValid(int page) {
    switch (page) {
    case 0: return CheckLogin() && RetrieveTree();
    case 1: return true;
    default: ui::prompts().MsgBox("Unknown frame.", ui::mb::Exclamation); return false;
    }
}

// True means `reply` holds a non-empty body that is not an error reply; whether it has the
// expected layout is left to the caller. Each false has already been explained to the user, except
// a cancelled transfer, which ends silently.
bool frmDLEnergy1st::Request(const std::string& path, const std::vector<std::pair<std::string, std::string>>& query,
                             const char* noReplyText, std::string& reply) {
    const std::string base = dlservice::ServiceURL(Energy1stSection);
    if (base.empty()) {
        dlwizard::Warn(dlservice::NoServiceText(WizardName(), Energy1stSection));
        return false;
    }
    dlservice::Fetched got;
    // Reset for each request, or an earlier transfer's error would be reported again for this one.
    transferFailed_ = false;
    try {
        inet::Url url(base);
        url.AddPath(path);
        for (const auto& [key, value] : query) {
            // The match is on the exact key "passwd"; a password sent under another key would be
            // added as an ordinary value.
            if (key == "passwd")
                url.AddSecret(key, value);
            else
                url.Add(key, value);
        }
        got = dlservice::Fetch(*this, url);
    } catch (const RuntimeError& e) {
        // The body stays empty after an exception, so this failure ends in the empty-reply branch
        // below, with the description as its reason.
        got.error = e.Number();
        got.reason = e.Description();
    }
    if (got.cancelled) return false;
    // A failed transfer is told with its response code and text while the
    // status line reads "Error"; then the (empty) reply decides as any other.
    if (transferFailed_)
        ui::prompts().MsgBox("ErrorCode: " + std::to_string(got.responseCode) + " : " + got.responseInfo);
    reply = std::move(got.body);
    if (reply.empty()) {
        lblStatus->clear();
        // After a transfer error the code and text were already shown, so the reason is left out.
        // Otherwise a known reason follows the general text after a blank line.
        const bool told = transferFailed_ || got.reason.empty();
        ui::prompts().MsgBox(told ? noReplyText : std::string(noReplyText) + "\n\n" + got.reason);
        return false;
    }
    if (energy1st::IsErrorReply(reply)) {
        lblStatus->clear();
        ui::prompts().MsgBox(reply, ui::mb::OKOnly, "Error");
        return false;
    }
    return true;
}

// Shared by both readings requests; RetrieveData appends "from" to its own copy when it needs one.
std::vector<std::pair<std::string, std::string>> frmDLEnergy1st::ReadingsQuery(int32_t id, int32_t nodeType) const {
    return {{"username", Username()}, {"passwd", Password()}, {"id", std::to_string(id)},
            {"type", std::to_string(nodeType)}};
}

void frmDLEnergy1st::notData(const char* noReplyText, const std::string& reply) {
    lblStatus->clear();
    ui::prompts().MsgBox(std::string(noReplyText) + "\n\nThe server's reply is not in the service's layout: \"" +
                         replytext::Excerpt(reply, 200) + "\"");
}

bool frmDLEnergy1st::RetrieveTree() {
    std::string reply;
    if (!Request("/JVT/jvtdata.php", {{"username", Username()}, {"passwd", Password()}}, "Unable to retrieve tree.",
                 reply))
        return false;
    // Cleared only once a reply has arrived, so a failed request keeps the previous tree, while a
    // reply that cannot be parsed leaves it empty. Map and tree go together because the tags are
    // keys into the map.
    nodeSources_.clear();
    treeProfiles->Clear();
    std::vector<energy1st::TreeNode> nodes;
    try {
        nodes = energy1st::ParseTree(reply);
    } catch (const RuntimeError& e) {
        dlwizard::Warn(e.Description(), "Error");
        return false;
    }
    if (nodes.empty()) {
        notData("Unable to retrieve tree.", reply);
        return false;
    }
    for (const energy1st::TreeNode& n : nodes) {
        auto s = std::make_shared<clsSourceEnergy1st>();
        s->ID = n.ID;
        s->Name = n.Name;
        s->NodeType = n.NodeType;
        s->ParentID = n.ParentID;
        s->ParentType = n.ParentType;
        // The login travels with the source so that RefreshData can later put it back into the
        // fields.
        s->Username = Username();
        s->Password = Password();
        // Has to equal NodeKey(ID, NodeType), such as "12;5" for meter 12, because RetrieveData
        // looks the source up by that form.
        const std::string key = n.Key();
        nodeSources_[key] = s;
        // A ParentID of 0 marks a root: it gets an empty parent key and is expanded at once.
        treeProfiles->AddNode(key, n.Name, n.ParentID != 0 ? n.ParentKey() : std::string(), energy1st::ImageKey(n));
        if (n.ParentID == 0) treeProfiles->setExpanded(key, true);
        treeProfiles->setTag(key, key);
    }
    return true;
}

void frmDLEnergy1st::ShowDownload() {
    try {
        DLWizard::ShowDownload();
    } catch (...) {
        SetCancelled(true);
        Results() = ProfileSet();
        throw;
    }
}

void frmDLEnergy1st::RunDownload() {
    DownloadProfiles();
    // Also reached when the loop stopped early, so the profiles finished before a failure are
    // still delivered.
    SetCancelled(false);
}

void frmDLEnergy1st::DownloadProfiles() {
    modMain::ProgressScope progress(this);
    // The checked keys are collected before the first request, which fixes the total shown in the
    // progress text while requests turn the event loop.
    std::vector<std::string> checked;
    for (const std::string& key : treeProfiles->Keys())
        if (treeProfiles->Checked(key)) checked.push_back(key);
    const size_t n = checked.size();
    for (size_t i = 0; i < n; ++i) {
        modMain::ProgressText("Downloading " + std::to_string(i + 1) + " of " + std::to_string(n));
        auto node = nodeSources_.find(treeProfiles->Tag(checked[i]));
        if (node == nodeSources_.end()) break;
        // The first failure ends the whole run, including a checked node that is no meter. The 0
        // asks for readings without a start date.
        if (!RetrieveData(node->second->ID, node->second->NodeType, 0, nullptr)) break;
        // The casts avoid integer division: the first of four gives 1/4 * 100 = 25, where whole
        // numbers would give 0.
        modMain::ProgressValue(static_cast<float>(i + 1) / static_cast<float>(n) * 100.0f);
    }
}

// Fetches, checks and stores one node's readings. Nothing is stored unless the whole reply parses.
// A valid reply without readings still returns true and makes no new profile.
bool frmDLEnergy1st::RetrieveData(int32_t id, int32_t nodeType, double from, const clsLoadshapeRef& refreshTarget,
                                  const ProfileSet* heldBy) {
    if (nodeType != Meter && nodeType != Submeter) {
        ui::prompts().MsgBox("You can only download data from meters or submeters", ui::mb::OKOnly, "Error");
        return false;
    }
    std::vector<std::pair<std::string, std::string>> query = ReadingsQuery(id, nodeType);
    if (from != 0) query.emplace_back("from", replytext::FormatDateTime(from));
    std::string reply;
    if (!Request("/JVT/jvtreadings.php", query, "Unable to retrieve data.", reply)) return false;
    // The set may have let the profile go while the request ran.
    if (refreshTarget && heldBy && !heldBy->Contains(refreshTarget.get())) return false;

    // Without a refresh target, a profile already in Results() for the same ID and type is reused,
    // so downloading a meter twice does not add a second one.
    clsLoadshapeRef target = refreshTarget;
    if (!target)
        for (const clsLoadshapeRef& p : Results()) {
            auto s = std::dynamic_pointer_cast<clsSourceEnergy1st>(p->Source());
            if (s && s->ID == id && s->NodeType == nodeType) target = p;
        }
    if (target) {
        // The service has just accepted this login, so the profile takes it over, even if parsing
        // fails further down.
        auto s = std::dynamic_pointer_cast<clsSourceEnergy1st>(target->Source());
        s->Username = Username();
        s->Password = Password();
    }
    if (!energy1st::HasRecords(reply)) {
        notData("Unable to retrieve data.", reply);
        return false;
    }
    std::vector<energy1st::Reading> readings;
    try {
        readings = energy1st::ParseReadings(reply);
    } catch (const RuntimeError& e) {
        dlwizard::Warn(e.Description() + " The download stops there.", "Error");
        return false;
    }
    // Done before the emptiness test and the start time below, so both work on the list as Admit
    // leaves it.
    const long refused = energy1st::Admit(readings, modDate::Today());
    if (!target && !readings.empty()) {
        // If this second request fails, the readings already fetched are dropped and no profile is
        // made.
        if (!RetrieveInfo(id, nodeType)) return false;
        auto it = nodeSources_.find(NodeKey(id, nodeType));
        if (it == nodeSources_.end()) return false;
        target = std::make_shared<clsLoadshape>();
        target->Source(it->second);
        target->Title2 = it->second->Name;
        target->Title3 = "Total Load";
        target->Title4 = "Electricity";
        target->Units(modUnit::FindUnit("kWh"));
        target->StartTime(readings.front().time);
        target->SampleRate(energy1st::SampleRate);
        target->TimeZone(modTimeZone::GetCurrentTimeZone());
        // Time stamps close their interval: a reading stamped 00:15 covers 00:00 to 00:15.
        target->MeasurementType(MeasurementTypeCode::EndOfInterval);
        Results().Add(target);
    }
    // There is still no target when a new node had no admitted readings. Refused readings are only
    // reported below and do not turn the result into a failure.
    if (target) energy1st::StoreReadings(*target, readings);
    if (refused > 0)
        dlwizard::Warn(std::to_string(refused) + " reading(s) of node " + std::to_string(id) +
                       " were refused: their time stamps lie after tomorrow, before 1990 or off the 15-minute steps.");
    return true;
}

bool frmDLEnergy1st::RetrieveInfo(int32_t id, int32_t nodeType) {
    std::string reply;
    return Request("/JVT/jvtreadings.php", ReadingsQuery(id, nodeType), "Unable to retrieve info.", reply);
}

// The date arguments are ignored: each profile asks for readings from its own EndTime(). Since a
// target is always passed, Results() gains no profile here.
void frmDLEnergy1st::RefreshData(const ProfileSet& Loadshapes, double, double) {
    refreshResult_ = false;
    // Each request turns the event loop, where the set may change: walk a copy
    // holding its profiles, and write only to those the set still holds.
    const ProfileSet held = Loadshapes;
    for (const clsLoadshapeRef& p : held) {
        if (!Loadshapes.Contains(p.get())) continue;
        auto s = std::dynamic_pointer_cast<clsSourceEnergy1st>(p->Source());
        if (!s || !s->IsRefreshable) continue;
        // The fields change only when the user name differs, so a password typed for one profile
        // also serves the following ones of the same user.
        if (txtUserName->text().toStdString() != s->Username) {
            txtUserName->setText(QString::fromStdString(s->Username));
            txtPassword->setText(QString::fromStdString(s->Password));
        }
        // Declining the login skips this profile only, and refreshResult_ keeps the outcome of the
        // request before it.
        if (!CheckLogin()) continue;
        refreshResult_ = RetrieveData(s->ID, s->NodeType, p->EndTime(), p, &Loadshapes);
    }
}
