#include "app/shell/frmSoftwareUpdate.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "app/core/modRegistry.h"
#include "app/core/modURL.h"
#include "app/core/modVersion.h"
#include "app/shell/AppSettings.h"
#include "app/shell/ProgramInfo.h"
#include "platform/inet/Inet.h"
#include "platform/oleaut/Strings.h"
#include "platform/ui/Prompts.h"

namespace {

bool noReply(const std::string& r) {
    return r.empty() || r.find("Not Found") != std::string::npos || r.find("404") != std::string::npos ||
           r.find("403") != std::string::npos;
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            if (start < text.size()) lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

void replaceAll(std::string& s, const std::string& from, const std::string& to) {
    for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
}

}  // namespace

long frmSoftwareUpdate::TimeoutSeconds = 30;

frmSoftwareUpdate::frmSoftwareUpdate() {
    setObjectName("frmSoftwareUpdate");
    setCaption("Software Update");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    lblTitle = new QLabel("A new version of App.ProductName is available!", this);
    lblTitle->setObjectName("lblTitle");
    QFont bold = lblTitle->font();
    bold.setBold(true);
    lblTitle->setFont(bold);
    lblMessage = new QLabel(
        "App.ProductName App.ReleaseVersion is now available - you have App.CurrentVersion. Would you like to "
        "download the new version now?",
        this);
    lblMessage->setObjectName("lblMessage");
    lblMessage->setWordWrap(true);
    auto* notesLabel = new QLabel("Release Notes:", this);
    notesLabel->setFont(bold);
    txtReleaseNotes = new QTextEdit(this);
    txtReleaseNotes->setObjectName("txtReleaseNotes");
    txtReleaseNotes->setReadOnly(true);
    txtReleaseNotes->setAcceptRichText(false);
    layout->addWidget(lblTitle);
    layout->addWidget(lblMessage);
    layout->addWidget(notesLabel);
    layout->addWidget(txtReleaseNotes);
    auto* buttons = new QHBoxLayout;
    cmdSkip = new QPushButton("Skip This Version", this);
    cmdSkip->setObjectName("cmdSkip");
    cmdRemind = new QPushButton("Remind Me Later", this);
    cmdRemind->setObjectName("cmdRemind");
    cmdDownload = new QPushButton("Download Update", this);
    cmdDownload->setObjectName("cmdDownload");
    cmdDownload->setDefault(true);
    buttons->addWidget(cmdSkip);
    buttons->addWidget(cmdRemind);
    buttons->addWidget(cmdDownload);
    layout->addLayout(buttons);
    resize(460, 340);
    connect(cmdDownload, &QPushButton::clicked, this, [this] {
        UpdateChosen = true;
        Hide();
        // Only a web page goes to the browser; nothing downloaded is run.
        if (DownloadAddress.rfind("https://", 0) == 0) modURL::OpenURL(DownloadAddress);
    });
    connect(cmdRemind, &QPushButton::clicked, this, [this] {
        UpdateChosen = false;
        Hide();
    });
    connect(cmdSkip, &QPushButton::clicked, this, [this] {
        modRegistry::SaveRegSetting("", "Settings", "SkipVersion", Variant(ReleaseVersion));
        UpdateChosen = false;
        Hide();
    });
}

bool frmSoftwareUpdate::Run(const std::string& INFFileURL, bool FinalOnly, bool NotifyUpToDate) {
    auto* form = ui::Load<frmSoftwareUpdate>();
    QPointer<frmSoftwareUpdate> guard(form);
    bool result = form->SoftwareUpdate(INFFileURL, FinalOnly, NotifyUpToDate);
    if (guard) ui::Unload(guard.data());
    return result;
}

bool frmSoftwareUpdate::SoftwareUpdate(const std::string& INFFileURL, bool FinalOnly, bool NotifyUpToDate) {
    UpdateChosen = false;
    const std::string running = modVersion::GetVersionText();
    try {
        std::string reply = inet::OpenURL(INFFileURL + "?Version=" + running, TimeoutSeconds);
        if (noReply(reply)) return false;
        std::vector<std::string> lines = splitLines(reply);
        if (lines.size() < 3) return false;
        ReleaseVersion = vbstr::Trim(lines[0]);
        Variant date(vbstr::Trim(lines[1]));
        if (!date.IsDate()) return false;
        DownloadAddress = vbstr::Trim(lines[2]);
        NotesAddress = lines.size() > 3 ? lines[3] : std::string();

        std::string skip = modRegistry::GetRegSetting("", "Settings", "SkipVersion", running);
        if (modVersion::IsNewerVersion(running, skip, false)) {
            skip = running;
            try {
                modRegistry::DeleteRegSetting("", "Settings", "SkipVersion");
            } catch (...) {
            }
        }
        if (modVersion::IsNewerVersion(ReleaseVersion, skip, FinalOnly)) {
            std::string notes;
            if (!NotesAddress.empty()) notes = inet::OpenURL(NotesAddress, TimeoutSeconds);
            for (QLabel* l : {lblTitle, lblMessage}) {
                std::string t = l->text().toStdString();
                replaceAll(t, "App.ProductName", programinfo::ProductName);
                replaceAll(t, "App.CompanyName", programinfo::CompanyName);
                replaceAll(t, "App.CurrentVersion", running);
                replaceAll(t, "App.ReleaseVersion", ReleaseVersion);
                l->setText(QString::fromStdString(t));
            }
            if (!notes.empty() && notes.find("Not Found") == std::string::npos)
                txtReleaseNotes->setPlainText(QString::fromStdString(notes));
            Show(1);
        } else if (NotifyUpToDate) {
            const std::string product = programinfo::ProductName;
            if (modVersion::IsNewerVersion(skip, ReleaseVersion, false))
                ui::prompts().MsgBox(product + " " + running +
                                         " is actually *newer* than the current offical release.",
                                     ui::mb::OKOnly | ui::mb::Information, "You're running a pre-relase version!");
            else
                ui::prompts().MsgBox(product + " " + running + " is currently the newest version available.",
                                     ui::mb::OKOnly | ui::mb::Information, "You're up to date!");
        }
        return UpdateChosen;
    } catch (const RuntimeError& e) {
        if (e.Number() == inet::ErrTimeout) {
            int answer = ui::prompts().MsgBox(
                "Unable to contact version control server. Would you like to stop checking for updates?",
                ui::mb::YesNo | ui::mb::DefaultButton2);
            appSettings().AutoUpdate = answer != ui::mb::Yes;
        }
        return false;
    }
}

void frmSoftwareUpdate::Form_QueryUnload(bool& cancel, int unloadMode) {
    // The close box ends the modal wait without a download.
    if (unloadMode == ui::unloadmode::FormControlMenu) {
        cancel = true;
        UpdateChosen = false;
        Hide();
    }
}
