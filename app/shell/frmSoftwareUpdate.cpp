/*
 * Compares a version file from a server with the running program and, when a newer release is
 * found, offers its download page in a modal dialog. Run waits for the answer in a local event
 * loop, while Start returns at once and reports through a callback; both go through Check. From
 * there fetch runs a transfer on a worker thread, and deliver passes the result on the GUI thread
 * to infoArrived and, when there is a notes address, to notesArrived. A check that runs to its end
 * closes with finish, which gives the callback UpdateChosen.
 */
#include "app/shell/frmSoftwareUpdate.h"

#include <QApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>
#include <memory>

#include "app/core/modRegistry.h"
#include "app/core/modURL.h"
#include "app/core/modVersion.h"
#include "app/shell/AppSettings.h"
#include "app/core/ProgramInfo.h"
#include "platform/inet/Inet.h"
#include "platform/oleaut/Strings.h"
#include "platform/ui/Prompts.h"

// What one transfer brought: the reply, or the failure.
struct UpdateFetch {
    // Shared by both threads. The worker fills body and the error fields, and the GUI thread reads
    // them after the worker has finished; transfer alone is used from both sides during the run.
    // error stays 0 on success.
    std::string body;
    long error = 0;
    std::string errorText;
    inet::Transfer transfer;  // cancels it from the GUI thread
};

namespace {

bool noReply(const std::string& r) {
    return r.empty() || r.find("Not Found") != std::string::npos || r.find("404") != std::string::npos ||
           r.find("403") != std::string::npos;
}

// Splits at CR LF pairs; text with bare LF stays one line. Empty lines in the middle are kept, so
// line positions hold, while a line break at the very end adds no empty line.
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

// Continues behind the inserted text, so a replacement that contains the searched text isn't
// replaced again. The searched text must not be empty, or the loop wouldn't end.
void replaceAll(std::string& s, const std::string& from, const std::string& to) {
    for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
}

// Raised on the GUI thread in fetch and lowered on the worker, hence atomic.
std::atomic<int> g_transfersRunning{0};

}  // namespace

long frmSoftwareUpdate::TimeoutSeconds = 30;

int frmSoftwareUpdate::TransfersRunning() { return g_transfersRunning; }

frmSoftwareUpdate::frmSoftwareUpdate() {
    setObjectName("frmSoftwareUpdate");
    setCaption("Software Update");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    // The App.* words are placeholders that offer() replaces once the release is known.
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
    // A program that ends while the check waits must not leave its transfer
    // running into the teardown after main.
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { stopTransfer(); });
    connect(cmdDownload, &QPushButton::clicked, this, [this] {
        Hide();
        // Only a web page goes to the browser; nothing downloaded is run. The
        // program ends for the update only when the page is on its way.
        std::string address = DownloadAddress;
        // Hide() has already run, but Show(1) in offer() can't return before this handler does, so
        // finish() still sees the value set here.
        UpdateChosen = address.rfind("https://", 0) == 0 && modURL::OpenURL(address);
        if (!UpdateChosen)
            ui::prompts().MsgBox("The download page could not be opened. The new version is at: " + DownloadAddress,
                                 ui::mb::OKOnly | ui::mb::Exclamation);
    });
    connect(cmdRemind, &QPushButton::clicked, this, [this] {
        UpdateChosen = false;
        Hide();
    });
    connect(cmdSkip, &QPushButton::clicked, this, [this] {
        // infoArrived measures later releases against this version: with 2.1 skipped, 2.1 isn't
        // offered again but 2.2 is.
        modRegistry::SaveRegSetting("", "Settings", "SkipVersion", Variant(ReleaseVersion));
        UpdateChosen = false;
        Hide();
    });
}

frmSoftwareUpdate::~frmSoftwareUpdate() {
    stopTransfer();
    setBusy(false);
}

bool frmSoftwareUpdate::Run(const std::string& INFFileURL, bool FinalOnly, bool NotifyUpToDate) {
    auto* form = ui::Load<frmSoftwareUpdate>();
    // The form can be destroyed while the nested event loop runs; the guard is then null and the
    // unload is left out.
    QPointer<frmSoftwareUpdate> guard(form);
    bool result = form->SoftwareUpdate(INFFileURL, FinalOnly, NotifyUpToDate);
    if (guard) ui::Unload(guard.data());
    return result;
}

void frmSoftwareUpdate::Start(const std::string& INFFileURL, bool FinalOnly, bool NotifyUpToDate,
                              std::function<void(bool)> done) {
    auto* form = ui::Load<frmSoftwareUpdate>();
    form->Check(INFFileURL, FinalOnly, NotifyUpToDate, [form, done = std::move(done)](bool chosen) {
        ui::Unload(form);
        if (done) done(chosen);
    });
}

bool frmSoftwareUpdate::SoftwareUpdate(const std::string& INFFileURL, bool FinalOnly, bool NotifyUpToDate) {
    bool over = false, result = false;
    QEventLoop loop;
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    Check(INFFileURL, FinalOnly, NotifyUpToDate, [&](bool chosen) {
        over = true;
        result = chosen;
        loop.quit();
    });
    // quit() has no effect on a loop that hasn't started, so an answer already given must skip
    // exec(). No member is touched afterwards, because the loop also ends when the form is
    // destroyed.
    if (!over) loop.exec();
    return result;
}

void frmSoftwareUpdate::Check(const std::string& INFFileURL, bool FinalOnly, bool NotifyUpToDate,
                              std::function<void(bool)> done) {
    UpdateChosen = false;
    FinalOnly_ = FinalOnly;
    NotifyUpToDate_ = NotifyUpToDate;
    done_ = std::move(done);
    running_ = modVersion::GetVersionText();
    // Remembered so that deliver doesn't hold the result back for a dialog that was already open
    // when the check began.
    startModal_ = QApplication::activeModalWidget();
    setBusy(NotifyUpToDate);
    fetch(INFFileURL + "?Version=" + running_, &frmSoftwareUpdate::infoArrived);
}

void frmSoftwareUpdate::fetch(const std::string& url, Step then) {
    auto result = std::make_shared<UpdateFetch>();
    // Read on the GUI thread; the worker gets copies and doesn't touch the form.
    const long timeout = TimeoutSeconds;
    ++g_transfersRunning;
    QThread* thread = QThread::create([result, url, timeout] {
        struct Count {
            ~Count() { --g_transfersRunning; }
        } count;
        // An exception must not leave the thread's function, so failures become fields of the
        // result. Exceptions without a number of their own get ErrReceive, so that error still
        // marks a failure.
        try {
            result->body = inet::OpenURL(url, timeout, &result->transfer);
        } catch (const RuntimeError& e) {
            result->error = e.Number();
            result->errorText = e.Description();
        } catch (const std::exception& e) {
            result->error = inet::ErrReceive;
            result->errorText = e.what();
        }
    });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // With the form as receiver, the slot runs on the GUI thread and isn't called once the form is
    // destroyed.
    connect(thread, &QThread::finished, this, [this, result, then] { deliver(result, then); });
    fetching_ = result;
    thread_ = thread;
    thread->start();
}

void frmSoftwareUpdate::deliver(std::shared_ptr<UpdateFetch> result, Step then) {
    if (!IsLoaded()) return;
    // Cancelled as the application quit: nothing to tell.
    if (result->error == inet::ErrCancelled) return finish();
    // An offer to download ends the program: it must not pull the main window
    // from under a dialog opened meanwhile, so it waits for that to close.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != startModal_ && modal != this) {
        // Tries again every 200 ms until the other dialog has closed; the captured pointer keeps
        // the result alive meanwhile.
        QTimer::singleShot(200, this, [this, result, then] { deliver(result, then); });
        return;
    }
    (this->*then)(*result);
}

// Expects one line each for version, date and download address, then optionally the notes address.
// Fewer than three lines or an unreadable date ends the check without a message.
void frmSoftwareUpdate::infoArrived(const UpdateFetch& f) {
    if (f.error) return failed(f);
    const std::string& reply = f.body;
    if (noReply(reply)) return finish();
    std::vector<std::string> lines = splitLines(reply);
    if (lines.size() < 3) return finish();
    ReleaseVersion = vbstr::Trim(lines[0]);
    Variant date(vbstr::Trim(lines[1]));
    if (!date.IsDate()) return finish();
    DownloadAddress = vbstr::Trim(lines[2]);
    NotesAddress = lines.size() > 3 ? lines[3] : std::string();

    bool newer = false;
    try {
        // The version a release has to beat: the skipped one if stored, otherwise the running one.
        std::string skip = modRegistry::GetRegSetting("", "Settings", "SkipVersion", running_);
        // The program has moved past the skipped version, so the mark is outdated. With 2.1
        // skipped and 2.2 running, skip becomes 2.2 and the setting is deleted; if that fails, the
        // next check tries again.
        if (modVersion::IsNewerVersion(running_, skip, false)) {
            skip = running_;
            try {
                modRegistry::DeleteRegSetting("", "Settings", "SkipVersion");
            } catch (...) {
            }
        }
        newer = modVersion::IsNewerVersion(ReleaseVersion, skip, FinalOnly_);
        if (!newer && NotifyUpToDate_) {
            setBusy(false);
            const std::string product = programinfo::ProductName;
            if (modVersion::IsNewerVersion(skip, ReleaseVersion, false))
                ui::prompts().MsgBox(product + " " + running_ +
                                         " is actually *newer* than the current offical release.",
                                     ui::mb::OKOnly | ui::mb::Information, "You're running a pre-relase version!");
            else
                ui::prompts().MsgBox(product + " " + running_ + " is currently the newest version available.",
                                     ui::mb::OKOnly | ui::mb::Information, "You're up to date!");
        }
    } catch (const RuntimeError&) {
        // A version text that does not read ends the check quietly.
        return finish();
    }
    if (!newer) return finish();
    if (NotesAddress.empty()) return offer({});
    fetch(NotesAddress, &frmSoftwareUpdate::notesArrived);
}

void frmSoftwareUpdate::notesArrived(const UpdateFetch& f) {
    if (f.error) return failed(f);
    offer(f.body);
}

void frmSoftwareUpdate::offer(const std::string& notes) {
    setBusy(false);
    for (QLabel* l : {lblTitle, lblMessage}) {
        std::string t = l->text().toStdString();
        replaceAll(t, "App.ProductName", programinfo::ProductName);
        replaceAll(t, "App.CompanyName", programinfo::CompanyName);
        replaceAll(t, "App.CurrentVersion", running_);
        replaceAll(t, "App.ReleaseVersion", ReleaseVersion);
        l->setText(QString::fromStdString(t));
    }
    if (!notes.empty() && notes.find("Not Found") == std::string::npos)
        txtReleaseNotes->setPlainText(QString::fromStdString(notes));
    // Show(1) blocks until the dialog is hidden, and the form may be destroyed in that time.
    QPointer<frmSoftwareUpdate> self(this);
    Show(1);
    if (self) finish();
}

// A timeout asks its question in quiet checks too, with No as the default button. Other failures
// are reported just when NotifyUpToDate was set.
void frmSoftwareUpdate::failed(const UpdateFetch& f) {
    setBusy(false);
    if (f.error == inet::ErrTimeout) {
        int answer = ui::prompts().MsgBox(
            "Unable to contact version control server. Would you like to stop checking for updates?",
            ui::mb::YesNo | ui::mb::DefaultButton2);
        appSettings().AutoUpdate = answer != ui::mb::Yes;
    } else if (NotifyUpToDate_) {
        // Asked for, the check says why it could not be made.
        std::string why = f.errorText;
        if (why.empty() || why.back() != '.') why += '.';
        ui::prompts().MsgBox("Unable to check for updates: " + why, ui::mb::OKOnly | ui::mb::Exclamation);
    }
    finish();
}

void frmSoftwareUpdate::finish() {
    setBusy(false);
    // Moved out first, because the callback may destroy the form and done_ with it. Clearing the
    // member also keeps one check from answering twice.
    auto done = std::move(done_);
    done_ = nullptr;
    // May unload this form: nothing of it is used after.
    if (done) done(UpdateChosen);
}

// Qt stacks override cursors, so a set needs exactly one restore. The early return keeps them
// paired however often finish, failed and the destructor pass false.
void frmSoftwareUpdate::setBusy(bool busy) {
    if (busy == busy_) return;
    busy_ = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QApplication::restoreOverrideCursor();
}

// Called at application quit, on unload and from the destructor. A repeated call finds no transfer
// left to cancel and no running thread to wait for.
void frmSoftwareUpdate::stopTransfer() {
    // Cancel wakes the transfer at once, so the wait is short, not the time
    // limit; only a name look-up under way is let finish.
    if (fetching_) fetching_->transfer.Cancel();
    if (thread_) thread_->wait();
    fetching_.reset();
}

void frmSoftwareUpdate::Form_Unload(bool&) { stopTransfer(); }

void frmSoftwareUpdate::Form_QueryUnload(bool& cancel, int unloadMode) {
    // The close box ends the modal wait without a download.
    if (unloadMode == ui::unloadmode::FormControlMenu) {
        // The form has to stay alive, since offer() is still waiting in Show(1) and calls finish()
        // after it.
        cancel = true;
        UpdateChosen = false;
        Hide();
    }
}
