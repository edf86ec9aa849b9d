/*
 * Signs in to a metering service, shows the account's sites and channels as a tree with check
 * boxes, and downloads a profile for each ticked channel. Leaving the login page fills
 * accountNodes_, from which UpdateTree builds the tree and nodeIndex_; later steps go from tree
 * keys back to nodes through that index, so the three must be renewed together. Leaving the tree
 * page sets the date pickers from the ticked channels' sites. Downloads and refreshes both pass
 * through RequestData, which takes the login from the fields and writes it back.
 */
#include "app/download/frmDLMeterSmart.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidgetItem>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/core/modCommand.h"
#include "app/core/modDate.h"
#include "app/core/modFormatting.h"
#include "app/document/modMain.h"
#include "app/download/DateRange.h"
#include "app/download/DownloadIcons.h"
#include "app/download/ServiceFetch.h"
#include "app/download/frmLogin.h"
#include "app/model/clsLoadshape.h"
#include "app/model/clsSourceMeterSmart.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/oleaut/Strings.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/Prompts.h"
#include "platform/ui/TreeView.h"

namespace {

constexpr const char* MeterSmartSection = "MeterSmartSettings";

std::string shortDate(double d) { return modFormatting::FormatDateTimeText(Variant::Date(d), 2); }

}  // namespace

frmDLMeterSmart::frmDLMeterSmart()
    : DLWizard("frmDLMeterSmart", "MeterSmart", "clsSourceMeterSmart", "Profile Download Wizard") {
    setWindowIcon(dlicons::Badge("MS", QColor(20, 60, 140), 32));

    QLabel* heading = dlwizard::LoginHeading("LOGIN");
    const QIcon meter = dlicons::Badge("kW", QColor(60, 140, 60), 32);
    AddLoginPage(heading, windowIcon(), &meter);
    // Further names for the base wizard's login fields, so they are taken only after AddLoginPage
    // has built that page.
    txtUserName = loginUser_;
    txtPassword = loginPassword_;

    // UpdateTree picks its pictures by these key strings, so a key renamed here must be renamed
    // there too.
    imlTreeNodes = new ui::ImageList(this);
    imlTreeNodes->Add("METER", dlicons::Badge("M", QColor(20, 60, 140)));
    imlTreeNodes->Add("CHANNEL", dlicons::Badge("C", QColor(60, 140, 60)));
    imlTreeNodes->Add("RTP", dlicons::Badge("$", QColor(170, 120, 20)));
    imlTreeNodes->Add("CBL", dlicons::Badge("B", QColor(120, 60, 140)));
    treeProfiles = AddTreePage(
        "Select the site(s) and/or channel(s) to download. Recorders that have called in today are shown in bold. "
        "Channels in grey are allready loaded and can not be re-downloaded.",
        "lblMain_1", imlTreeNodes);
    connect(treeProfiles, &ui::TreeView::NodeCheck, this, [this](const std::string& key) {
        modCommand::Run("frmDLMeterSmart.treeProfiles_NodeCheck", [&] { nodeChecked(key); });
    });
    // Qt sends itemChanged for changes of text, font and colour as well as ticks, so countCheck
    // works from the item's state and does not assume a tick was made. The check boxes are in
    // column 0.
    connect(treeProfiles, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (column == 0) countCheck(item);
    });

    auto* datePage = new QWidget(this);
    auto* d = new QVBoxLayout(datePage);
    auto* lbl2 = new QLabel(
        "Chose the date range to download. Downloading the entire date range for each selected channel may result "
        "in profiles having different start times and lengths. In order to allow for the profiles to be refreshed "
        "later, be sure the \"Keep the data live\" option is checked.",
        datePage);
    lbl2->setObjectName("lblMain_2");
    lbl2->setWordWrap(true);
    fraDownloadDates = new DateRangeFrame("Download the entire dataset for each selected channel.",
                                          DateRangeFrame::LiveRule::AnyButDates, datePage);
    d->addWidget(lbl2);
    d->addWidget(fraDownloadDates, 1);
    AddPage(datePage);
    SetPages(PageList());
}

// Holds the date choices and the user name. The password has no row, so it is not stored.
settingstable::Table frmDLMeterSmart::settings() {
    settingstable::Table t(MeterSmartSection);
    fraDownloadDates->AddSettingRows(t, dlrange::method::Entire, true);
    t.Text("Username", "", [this] { return Username(); },
           [this](const std::string& v) { txtUserName->setText(QString::fromStdString(vbstr::Trim(v))); });
    return t;
}

void frmDLMeterSmart::Form_Load() {
    modCommand::Run("frmDLMeterSmart.Form_Load", [this] { settings().Load(); });
}

// Saves without asking whether the wizard was cancelled, so the user name and date choices are
// kept after a cancel too.
void frmDLMeterSmart::Form_Unload(bool&) {
    try {
        settings().Save();
    } catch (...) {
        // Writing the settings back is not worth a message at unload.
    }
    txtPassword->clear();
}

bool frmDLMeterSmart::StepValid(int page) {
    switch (page) {
    // The order matters: the service is asked only once both login fields are filled.
    case 0: return CheckLogin() && RequestSites();
    case 1: return CheckChannels();
    case 2: return CheckDates();
    default: return false;
    }
}

// An empty field is answered by moving the focus to it, without a message.
bool frmDLMeterSmart::CheckLogin() {
    if (Username().empty()) {
        txtUserName->setFocus();
        return false;
    }
    if (Password().empty()) {
        txtPassword->setFocus();
        return false;
    }
    return true;
}

// Replaces accountNodes_ only when the client returns. After an error or a cancel the earlier
// nodes and the tree built from them stay as they were and still match.
bool frmDLMeterSmart::RequestSites() {
    const std::string base = dlservice::ServiceURL(MeterSmartSection);
    if (base.empty()) {
        dlwizard::Warn(dlservice::NoServiceText(WizardName(), MeterSmartSection), "Error");
        return false;
    }
    const int pointer = MousePointer();
    setMousePointer(ui::pointer::Hourglass);
    struct Restore {
        frmDLMeterSmart* f;
        int p;
        ~Restore() { f->setMousePointer(p); }
    } restore{this, pointer};
    dlservice::Running running(*this, transfer_);
    try {
        metersmart::Client client(base, transfer_);
        accountNodes_ = client.RequestSites(Username(), Password());
    } catch (const RuntimeError& e) {
        if (e.Number() != inet::ErrCancelled) dlwizard::Warn(e.Description(), "Error");
        return false;
    }
    UpdateTree();
    return true;
}

std::string frmDLMeterSmart::SiteText(const metersmart::Node& site) {
    // A zero in either date means there is no usable range to show.
    if (site.StartDate == 0 || site.EndDate == 0) return site.Name + " (Never Called)";
    return site.Name + " (" + shortDate(site.StartDate) + " to " + shortDate(site.EndDate) + ")";
}

uint32_t frmDLMeterSmart::SetColour(const std::string& setID) {
    // The values hold blue, green and red from the high byte to the low, as a Windows COLORREF
    // does, so 0x000000FF is red and not blue.
    if (setID == "1") return 0x000000FF;  // red
    if (setID == "2") return 0x00FF0000;  // blue
    if (setID == "3") return 0x0000FF00;  // green
    return 0;
}

void frmDLMeterSmart::UpdateTree() {
    treeProfiles->Clear();
    // The set holds pointers to the tree items just removed. Left in place, they would still be
    // counted, and a new item created at an old address would look as if it were already in the
    // set.
    checkedChannels_.clear();
    nodeIndex_.clear();
    // Positions are kept instead of pointers; they hold for the present accountNodes_ only and are
    // rebuilt each time the nodes are replaced.
    for (size_t i = 0; i < accountNodes_.size(); ++i) nodeIndex_.emplace(accountNodes_[i].Key(), i);
    const double today = modDate::Today();
    for (const metersmart::Node& n : accountNodes_) {
        const std::string key = n.Key();
        if (n.NodeType == metersmart::nodetype::Site) {
            treeProfiles->AddNode(key, SiteText(n), "", "METER");
            // Bold when the site's data reach today: with today at 45000, an EndDate of 45000.25
            // is bold and 44999.9 is not.
            treeProfiles->setBold(key, n.EndDate != 0 && n.EndDate >= today);
            continue;
        }
        const char* image = n.NodeType == metersmart::nodetype::PriceChannel      ? "RTP"
                            : n.NodeType == metersmart::nodetype::BaselineChannel ? "CBL"
                                                                                   : "CHANNEL";
        const std::string text = n.Name + " (" + n.Units + ")";
        // The parent key is put together here as MS_ plus the site's ID and must match the key the
        // site was added under. If AddNode fails, the channel goes in without a parent, and the
        // Exists test keeps a key already in the tree from being added again.
        try {
            treeProfiles->AddNode(key, text, "MS_" + n.ParentID, image);
        } catch (const RuntimeError&) {
            // Its site is not (yet) in the tree: the channel stays at the top level.
            if (!treeProfiles->Exists(key)) treeProfiles->AddNode(key, text, "", image);
        }
        if (n.NodeType == metersmart::nodetype::Channel) treeProfiles->setForeColor(key, SetColour(n.SetID));
    }
}

// Ticking one node can change its whole branch, and each changed item comes back through
// countCheck. cascading_ holds back the label meanwhile, so a site with 40 channels updates it
// once instead of 40 times.
void frmDLMeterSmart::nodeChecked(const std::string& key) {
    cascading_ = true;
    // Lowers the flag even if CheckBranch throws; left raised, single changes would no longer
    // refresh the label.
    struct Over {
        bool& b;
        ~Over() { b = false; }
    } over{cascading_};
    dlwizard::CheckBranch(treeProfiles, key);
    showCount();
}

void frmDLMeterSmart::countCheck(QTreeWidgetItem* item) {
    // A channel: a node under a site, with nothing under it.
    const bool counts = item->checkState(0) == Qt::Checked && item->parent() && item->childCount() == 0;
    // insert and erase report whether the set really changed, so repeated signals for the same
    // state count once and do not touch the label.
    const bool changed = counts ? checkedChannels_.insert(item).second : checkedChannels_.erase(item) > 0;
    if (changed && !cascading_) showCount();
}

void frmDLMeterSmart::showCount() {
    lblStatus->setText(QString::number(SelectedChannelCount()) + " channel(s) selected");
}

// Applies the same test as countCheck: ticked, under a site, no children. The two must be kept in
// step, or the number shown would differ from the number downloaded. A channel left at the top
// level for want of its site passes neither.
std::vector<std::string> frmDLMeterSmart::selectedChannels() const {
    std::vector<std::string> out;
    for (const std::string& key : treeProfiles->Keys())
        if (treeProfiles->Checked(key) && treeProfiles->Children(key).empty() && !treeProfiles->ParentKey(key).empty())
            out.push_back(key);
    return out;
}

int frmDLMeterSmart::SelectedChannelCount() const { return static_cast<int>(checkedChannels_.size()); }

// Returns null for an unknown key. The pointer leads into accountNodes_, so it must not be kept
// across another RequestSites.
const metersmart::Node* frmDLMeterSmart::node(const std::string& key) const {
    auto i = nodeIndex_.find(key);
    return i == nodeIndex_.end() ? nullptr : &accountNodes_[i->second];
}

bool frmDLMeterSmart::CheckChannels() {
    const std::vector<std::string> channels = selectedChannels();
    if (channels.empty()) {
        dlwizard::Warn("Select at least one channel that you would like to download.");
        return false;
    }
    // Starts from opposite extremes so that the first site found replaces both. Sites covering
    // January to March and February to June give January to June: the span of them all, not their
    // overlap.
    double first = oledate::DateSerial(9999, 12, 31), last = oledate::DateSerial(1601, 1, 1);
    for (const std::string& key : channels) {
        const metersmart::Node* site = node(treeProfiles->ParentKey(key));
        if (!site) continue;
        first = std::min(first, site->StartDate);
        last = std::max(last, site->EndDate);
    }
    fraDownloadDates->setPickerStart(first);
    fraDownloadDates->setPickerEnd(last);
    return true;
}

bool frmDLMeterSmart::CheckDates() {
    const dlrange::Range r{fraDownloadDates->StartDate(), fraDownloadDates->EndDate()};
    return dlwizard::CheckRange(r);
}

void frmDLMeterSmart::RunDownload() { DownloadProfiles(); }

void frmDLMeterSmart::DownloadProfiles() {
    modMain::ProgressScope progress(this);
    // Emptied first, so a second run does not add to the profiles of the first.
    Results() = ProfileSet();
    const double start = fraDownloadDates->StartDate(), end = fraDownloadDates->EndDate();
    // Read once before the loop, so the count and order stay fixed while the requests run.
    const std::vector<std::string> channels = selectedChannels();
    const size_t n = channels.size();
    // One client serves the whole run, so the refused readings are reported once at the end and
    // not per channel.
    metersmart::Client client(dlservice::ServiceURL(MeterSmartSection), transfer_);
    try {
        for (size_t i = 0; i < n; ++i) {
            modMain::ProgressText("Downloading " + std::to_string(i + 1) + " of " + std::to_string(n));
            // Counts the channel now starting as done: the first of 4 shows 25 and the last shows
            // 100 while it is still loading.
            modMain::ProgressValue(static_cast<float>(i + 1) / static_cast<float>(n) * 100.0f);
            const metersmart::Node* site = node(treeProfiles->ParentKey(channels[i]));
            const metersmart::Node* channel = node(channels[i]);
            if (!site || !channel) continue;
            std::shared_ptr<clsLoadshape> profile = metersmart::MakeProfile(
                *site, *channel, start, Username(), Password(), fraDownloadDates->IsRefreshable());
            const int outcome = RequestData(client, *profile, start, end);
            // Any outcome but Stored leaves the profile out. Stop also ends the loop, while the
            // profiles already added stay in Results.
            if (outcome == metersmart::outcome::Stored) Results().Add(profile);
            if (outcome == metersmart::outcome::Stop) break;
        }
    } catch (const RuntimeError& e) {
        // An error ends the remaining channels too, but keeps what was stored before it.
        dlwizard::Warn(e.Description(), "Error");
    }
    reportRefused(client);
}

// Fetches readings into one profile and returns the client's outcome. heldBy is given for a
// refresh only, where the profile belongs to a set that may drop it during the request.
int frmDLMeterSmart::RequestData(metersmart::Client& client, clsLoadshape& profile, double startDate,
                                 double stopDate, const ProfileSet* heldBy) {
    metersmart::Login login;
    if (heldBy) login.stillWanted = [heldBy, &profile] { return heldBy->Contains(&profile); };
    login.username = Username();
    login.password = Password();
    // Both strings are passed by reference, so what the user enters in the login dialog goes back
    // to the client.
    login.prompt = [this](std::string& user, std::string& password) {
        return frmLogin::Ask(WizardName(), user, password);
    };
    dlservice::Running running(*this, transfer_);
    const int outcome = client.RequestData(profile, startDate, stopDate, login);
    // A prompt's answer serves the next profiles of the same user.
    txtUserName->setText(QString::fromStdString(vbstr::Trim(login.username)));
    txtPassword->setText(QString::fromStdString(vbstr::Trim(login.password)));
    return outcome;
}

void frmDLMeterSmart::RefreshData(const ProfileSet& Loadshapes, double, double) {
    // Holds the outcome of the last profile requested, and stays 0 when none qualified.
    refreshResult_ = 0;
    const std::string base = dlservice::ServiceURL(MeterSmartSection);
    metersmart::Client client(base, transfer_);
    // Each request turns the event loop, where the set may change: walk a copy
    // holding its profiles, and write only to those the set still holds.
    const ProfileSet held = Loadshapes;
    for (const clsLoadshapeRef& p : held) {
        if (!Loadshapes.Contains(p.get())) continue;
        auto s = std::dynamic_pointer_cast<clsSourceMeterSmart>(p->Source());
        if (!s || !s->IsRefreshable) continue;
        // Tested inside the loop, so a missing address is mentioned only when there is something
        // to refresh, and then once, because of the break.
        if (base.empty()) {
            dlwizard::Warn(dlservice::NoServiceText(WizardName(), MeterSmartSection), "Error");
            break;
        }
        // Starts one day before the profile's present end, so the last stretch is requested again:
        // an end of 10 May asks from 9 May. RuntimeError is not caught here and passes to the
        // caller.
        refreshResult_ = RequestData(client, *p, modDate::DateAddEx("d", -1, p->EndDate()), 0, &Loadshapes);
    }
    reportRefused(client);
}

void frmDLMeterSmart::reportRefused(const metersmart::Client& client) {
    // An empty text means there is nothing to report.
    const std::string text = metersmart::Client::RefusedMessage(client.RefusedReadings());
    if (!text.empty()) dlwizard::Warn(text);
}
