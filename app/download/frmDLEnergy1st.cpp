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
#include "app/download/ServiceFetch.h"
#include "app/download/frmLogin.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modUnit.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/oleaut/Strings.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/Prompts.h"
#include "platform/ui/TreeView.h"

namespace {

constexpr const char* Section = "Energy1stSettings";
constexpr int32_t Meter = 5, Submeter = 6;

// ---- the service's replies (records "\n<br>", fields ";")
bool isErrorReply(const std::string& r) { return r.size() < 64 && r.find("Error") != std::string::npos; }

std::vector<std::string> split(const std::string& s, const std::string& sep) {
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t at; (at = s.find(sep, from)) != std::string::npos; from = at + sep.size())
        out.push_back(s.substr(from, at - from));
    out.push_back(s.substr(from));
    return out;
}

bool wholeNumber(const std::string& text, int32_t& out) {
    const std::string t = vbstr::Trim(text);
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
    return ec == std::errc() && end == t.data() + t.size() && !t.empty();
}

bool number(const std::string& text, double& out) {
    const std::string t = vbstr::Trim(text);
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
    return ec == std::errc() && end == t.data() + t.size() && !t.empty() && std::isfinite(out);
}

// "mm/dd/yyyy hh:mm:ss"
bool stamp(const std::string& text, double& out) {
    const std::string t = vbstr::Trim(text);
    int v[6];
    const size_t at[6] = {0, 3, 6, 11, 14, 17}, len[6] = {2, 2, 4, 2, 2, 2};
    if (t.size() != 19 || t[2] != '/' || t[5] != '/' || t[10] != ' ' || t[13] != ':' || t[16] != ':') return false;
    for (int i = 0; i < 6; ++i) {
        auto [end, ec] = std::from_chars(t.data() + at[i], t.data() + at[i] + len[i], v[i]);
        if (ec != std::errc() || end != t.data() + at[i] + len[i]) return false;
    }
    if (v[0] < 1 || v[0] > 12 || v[1] < 1 || v[1] > oledate::DaysInMonth(v[2], v[0]) || v[3] > 23 || v[4] > 59 ||
        v[5] > 59 || v[2] < 100)
        return false;
    out = oledate::DateSerial(v[2], v[0], v[1]) + oledate::TimeSerial(v[3], v[4], v[5]);
    return true;
}

// "mm/dd/yyyy hh:mm:ss" in every locale.
std::string fixedStamp(double t) {
    const double secs = std::round((t - std::floor(t)) * 86400.0);
    const double day = std::floor(t) + (secs >= 86400 ? 1 : 0);
    const long s = static_cast<long>(secs) % 86400;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02ld:%02ld:%02ld", oledate::Month(day), oledate::Day(day),
                  oledate::Year(day), s / 3600, s / 60 % 60, s % 60);
    return buf;
}

}  // namespace

frmDLEnergy1st::frmDLEnergy1st()
    : DLWizard("frmDLEnergy1st", "Energy1st", "clsSourceEnergy1st", "Profile Download Wizard") {
    setWindowIcon(dlicons::Badge("E1", QColor(30, 130, 76), 32));
    auto* login = new QWidget(this);
    auto* g = new QGridLayout(login);
    auto* heading = new QLabel("Please Log In:", login);
    QFont f = heading->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.4);
    heading->setFont(f);
    auto* picture = new QLabel(login);
    picture->setPixmap(windowIcon().pixmap(32, 32));
    txtUserName = new QLineEdit(login);
    txtUserName->setObjectName("txtUserName");
    txtPassword = new QLineEdit(login);
    txtPassword->setObjectName("txtPassword");
    txtPassword->setEchoMode(QLineEdit::Password);
    g->addWidget(picture, 0, 0);
    g->addWidget(heading, 0, 1, 1, 2);
    g->addWidget(new QLabel("Username:", login), 1, 1);
    g->addWidget(txtUserName, 1, 2);
    g->addWidget(new QLabel("Password:", login), 2, 1);
    g->addWidget(txtPassword, 2, 2);
    g->setRowStretch(3, 1);
    AddPage(login);
    SetLoginBoxes(txtUserName, txtPassword);

    auto* treePage = new QWidget(this);
    auto* t = new QVBoxLayout(treePage);
    auto* lbl = new QLabel(
        "Select the profile(s) to download. Select multiple profiles by holding down the control key while "
        "clicking. Profiles that have allready been downloaded are shown in grey and can not be selected.",
        treePage);
    lbl->setWordWrap(true);
    imlTreeNodes = new ui::ImageList(this);
    imlTreeNodes->Add("PROVIDER", dlicons::Badge("P", QColor(90, 90, 160)));
    imlTreeNodes->Add("ACCOUNT", dlicons::Badge("A", QColor(60, 120, 180)));
    imlTreeNodes->Add("SITE", dlicons::Badge("S", QColor(40, 140, 120)));
    imlTreeNodes->Add("GATEWAY", dlicons::Badge("G", QColor(150, 110, 40)));
    imlTreeNodes->Add("METER", dlicons::Badge("M", QColor(30, 130, 76)));
    imlTreeNodes->Add("SITEGROUP", dlicons::Badge("SG", QColor(110, 110, 110)));
    imlTreeNodes->Add("METERGROUP", dlicons::Badge("MG", QColor(110, 110, 110)));
    treeProfiles = new ui::TreeView(treePage);
    treeProfiles->setObjectName("treeProfiles");
    treeProfiles->setImageList(imlTreeNodes);
    treeProfiles->setCheckboxes(true);
    t->addWidget(lbl);
    t->addWidget(treeProfiles, 1);
    AddPage(treePage);
    SetPages(PageList());
}

std::string frmDLEnergy1st::Username() const { return vbstr::Trim(txtUserName->text().toStdString()); }
std::string frmDLEnergy1st::Password() const { return vbstr::Trim(txtPassword->text().toStdString()); }

std::string frmDLEnergy1st::ImageKey(int32_t nodeType, int32_t parentType) {
    switch (nodeType) {
    case 1: return "PROVIDER";
    case 2: return "ACCOUNT";
    case 3: return "SITE";
    case 4: return "GATEWAY";
    case 5:
    case 6: return "METER";
    case 8: return parentType == 1 || parentType == 2 ? "SITEGROUP" : parentType == 3 ? "METERGROUP" : "";
    default: return "";
    }
}

void frmDLEnergy1st::Form_Load() {
    modCommand::Run("frmDLEnergy1st.Form_Load", [this] {
        txtUserName->setText(QString::fromStdString(modRegistry::GetRegSetting("", Section, "Username", "")));
    });
}

void frmDLEnergy1st::Form_Unload(bool&) {
    try {
        modRegistry::SaveRegSetting("", Section, "Username", Variant(txtUserName->text().toStdString()));
    } catch (...) {
        // Writing the user name back is not worth a message at unload.
    }
    txtPassword->clear();
}

void frmDLEnergy1st::StateChanged(int state) {
    lblStatus->setText(
        QString::fromStdString(dlrange::Energy1stStatusText(state, lblStatus->text().toStdString())));
}

bool frmDLEnergy1st::CheckLogin() {
    if (!txtUserName->text().isEmpty() && !txtPassword->text().isEmpty()) return true;
    std::string user = Username(), password = Password();
    if (!frmLogin::Ask(WizardName(), user, password)) return false;
    txtUserName->setText(QString::fromStdString(vbstr::Trim(user)));
    txtPassword->setText(QString::fromStdString(vbstr::Trim(password)));
    return !txtUserName->text().isEmpty() && !txtPassword->text().isEmpty();
}

bool frmDLEnergy1st::StepValid(int page) {
    switch (page) {
    case 0: return CheckLogin() && RetrieveTree();
    case 1: return true;
    default: ui::prompts().MsgBox("Unknown frame.", ui::mb::Exclamation); return false;
    }
}

bool frmDLEnergy1st::Request(const std::string& path, const std::vector<std::pair<std::string, std::string>>& query,
                             const char* noReplyText, std::string& reply) {
    const std::string base = dlservice::ServiceURL(Section);
    if (base.empty()) {
        dlwizard::Warn(dlservice::NoServiceText(WizardName(), Section));
        return false;
    }
    dlservice::Fetched got;
    try {
        inet::Url url(base);
        url.AddPath(path);
        for (const auto& [key, value] : query) {
            if (key == "passwd")
                url.AddSecret(key, value);
            else
                url.Add(key, value);
        }
        got = dlservice::Fetch(*this, url);
    } catch (const RuntimeError& e) {
        got.error = e.Number();
        got.reason = e.Description();
    }
    if (got.cancelled) return false;
    reply = std::move(got.body);
    if (reply.empty()) {
        lblStatus->clear();
        ui::prompts().MsgBox(got.reason.empty() ? noReplyText : std::string(noReplyText) + "\n\n" + got.reason);
        return false;
    }
    if (isErrorReply(reply)) {
        lblStatus->clear();
        ui::prompts().MsgBox(reply, ui::mb::OKOnly, "Error");
        return false;
    }
    return true;
}

bool frmDLEnergy1st::RetrieveTree() {
    std::string reply;
    if (!Request("/JVT/jvtdata.php", {{"username", Username()}, {"passwd", Password()}}, "Unable to retrieve tree.",
                 reply))
        return false;
    nodeSources_.clear();
    std::vector<std::shared_ptr<clsSourceEnergy1st>> order;
    const std::vector<std::string> elements = split(reply, "\n<br>");
    treeProfiles->Clear();
    auto refuse = [&](size_t record) {
        dlwizard::Warn("The node tree from the server could not be read (record " + std::to_string(record) + ").",
                       "Error");
        return false;
    };
    for (size_t i = 0; i < elements.size(); ++i) {
        const std::vector<std::string> f = split(elements[i], ";");
        if (f.size() != 5) continue;
        auto s = std::make_shared<clsSourceEnergy1st>();
        if (!wholeNumber(f[0], s->ID) || !wholeNumber(f[2], s->NodeType) || !wholeNumber(f[3], s->ParentID) ||
            !wholeNumber(f[4], s->ParentType))
            return refuse(i + 1);
        s->Name = vbstr::Trim(f[1]);
        s->Username = Username();
        s->Password = Password();
        const std::string key = NodeKey(s->ID, s->NodeType);
        if (nodeSources_.count(key)) return refuse(i + 1);
        nodeSources_[key] = s;
        try {
            if (s->ParentID != 0) {
                treeProfiles->AddNode(key, s->Name, NodeKey(s->ParentID, s->ParentType), ImageKey(s->NodeType, s->ParentType));
            } else {
                treeProfiles->AddNode(key, s->Name, "", ImageKey(s->NodeType, s->ParentType));
                treeProfiles->setExpanded(key, true);
            }
        } catch (const RuntimeError&) {
            if (!treeProfiles->Exists(key)) return refuse(i + 1);  // its parent is not in the tree
        }
        treeProfiles->setTag(key, key);
    }
    return true;
}

void frmDLEnergy1st::RunDownload() {
    DownloadProfiles();
    SetCancelled(false);
}

void frmDLEnergy1st::DownloadProfiles() {
    modMain::ProgressScope progress(this);
    std::vector<std::string> checked;
    for (const std::string& key : treeProfiles->Keys())
        if (treeProfiles->Checked(key)) checked.push_back(key);
    const size_t n = checked.size();
    for (size_t i = 0; i < n; ++i) {
        modMain::ProgressText("Downloading " + std::to_string(i + 1) + " of " + std::to_string(n));
        const std::vector<std::string> tag = split(treeProfiles->Tag(checked[i]), ";");
        int32_t id = 0, type = 0;
        if (tag.size() != 2 || !wholeNumber(tag[0], id) || !wholeNumber(tag[1], type)) break;
        if (!RetrieveData(id, type, 0, nullptr)) break;
        modMain::ProgressValue(static_cast<float>(i + 1) / static_cast<float>(n) * 100.0f);
    }
}

bool frmDLEnergy1st::RetrieveData(int32_t id, int32_t nodeType, double from, const clsLoadshapeRef& refreshTarget) {
    if (nodeType != Meter && nodeType != Submeter) {
        ui::prompts().MsgBox("You can only download data from meters or submeters", ui::mb::OKOnly, "Error");
        return false;
    }
    std::vector<std::pair<std::string, std::string>> query = {{"username", Username()},
                                                              {"passwd", Password()},
                                                              {"id", std::to_string(id)},
                                                              {"type", std::to_string(nodeType)}};
    if (from != 0) query.emplace_back("from", fixedStamp(from));
    std::string reply;
    if (!Request("/JVT/jvtreadings.php", query, "Unable to retrieve data.", reply)) return false;

    clsLoadshapeRef target = refreshTarget;
    if (!target)
        for (const clsLoadshapeRef& p : Results()) {
            auto s = std::dynamic_pointer_cast<clsSourceEnergy1st>(p->Source());
            if (s && s->ID == id && s->NodeType == nodeType) target = p;
        }
    if (target) {
        auto s = std::dynamic_pointer_cast<clsSourceEnergy1st>(target->Source());
        s->Username = Username();
        s->Password = Password();
    }
    const double latest = modDate::Today() + 2, earliest = oledate::DateSerial(1990, 1, 1);
    long refused = 0;
    const std::vector<std::string> elements = split(reply, "\n<br>");
    for (size_t i = 1; i < elements.size(); ++i) {
        const std::vector<std::string> f = split(elements[i], ";");
        if (f.size() != 3) continue;
        double t = 0, v = 0;
        int32_t flag = 0;
        if (!stamp(f[0], t) || !number(f[1], v) || !wholeNumber(f[2], flag)) {
            dlwizard::Warn("The readings of node " + std::to_string(id) + " could not be read (record " +
                               std::to_string(i + 1) + "); the download stops there.",
                           "Error");
            return false;
        }
        const double seconds = std::round((t - std::floor(t)) * 86400.0);
        if (t > latest || t < earliest || std::fmod(seconds, 900.0) != 0) {
            ++refused;
            continue;
        }
        if (!target) {
            auto it = nodeSources_.find(NodeKey(id, nodeType));
            if (it == nodeSources_.end()) return false;
            target = std::make_shared<clsLoadshape>();
            target->Source(it->second);
            target->Title2 = it->second->Name;
            target->Title3 = "Total Load";
            target->Title4 = "Electricity";
            target->Units(modUnit::FindUnit("kWh"));
            target->StartTime(t);
            target->SampleRate(900);
            target->TimeZone(modTimeZone::GetCurrentTimeZone());
            target->MeasurementType(MeasurementTypeCode::EndOfInterval);
            Results().Add(target);
        }
        int32_t index = target->SampleNum(t, false);
        target->Data(index, DemandFlag::Raw, false, v);
    }
    if (refused > 0)
        dlwizard::Warn(std::to_string(refused) + " reading(s) of node " + std::to_string(id) +
                       " were refused: their time stamps lie after tomorrow, before 1990 or off the 15-minute steps.");
    return true;
}

void frmDLEnergy1st::RefreshData(const ProfileSet& Loadshapes, double, double) {
    refreshResult_ = false;
    for (const clsLoadshapeRef& p : Loadshapes) {
        auto s = std::dynamic_pointer_cast<clsSourceEnergy1st>(p->Source());
        if (!s || !s->IsRefreshable) continue;
        if (txtUserName->text().toStdString() != s->Username) {
            txtUserName->setText(QString::fromStdString(s->Username));
            txtPassword->setText(QString::fromStdString(s->Password));
        }
        if (!CheckLogin()) continue;
        refreshResult_ = RetrieveData(s->ID, s->NodeType, p->EndTime(), p);
    }
}
