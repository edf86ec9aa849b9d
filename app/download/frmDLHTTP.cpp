/*
 * Lists a web directory, lets the user tick files, saves them to a folder and hands them to an
 * import wizard. Leaving the first page reads the local list of earlier downloads and then the
 * remote listing, in that order, because ShowListing compares the two to find the new files. The
 * download step runs RequestFiles and then ImportFiles, which both work from selectedFiles_, the
 * names UpdateFileSelection last took from the ticks. Requests are made through fetcher and share
 * the single transfer_, which also carries the progress callback.
 */
#include "app/download/frmDLHTTP.h"
#include "platform/ui/QtText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>
#include <unordered_set>

#include "app/core/modCommand.h"
#include "app/core/modFile.h"
#include "app/core/modFormatting.h"
#include "app/core/modRegistry.h"
#include "app/document/FormRegistry.h"
#include "app/document/modMain.h"
#include "app/download/DownloadIcons.h"
#include "app/download/HttpDirectory.h"
#include "app/download/ServiceFetch.h"
#include "platform/oleaut/Collection.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/oleaut/Strings.h"
#include "platform/ui/Prompts.h"

namespace fs = std::filesystem;

namespace {

using ui::qs;

// A missing key and a blank value both come back as an empty string, so callers need only one
// test.
std::string setting(const std::string& key) {
    return vbstr::Trim(modRegistry::GetRegSetting("", frmDLHTTP::Section, key, ""));
}

// Restores the pointer however the work ends.
struct Hourglass {
    ui::Form* f;
    int p;
    // p takes the current pointer before the body changes it, so the destructor puts back whatever
    // was showing, not a fixed default.
    explicit Hourglass(ui::Form* form) : f(form), p(form->MousePointer()) { f->setMousePointer(ui::pointer::Hourglass); }
    ~Hourglass() { f->setMousePointer(p); }
};

}  // namespace

frmDLHTTP::frmDLHTTP() : DLWizard("frmDLHTTP", "HTTP Directory", "clsSourceHTTP", "Download Wizard") {
    setWindowIcon(dlicons::Badge("WWW", QColor(30, 100, 160), 32));
    // Blank presets leave no gap. With only PresetURL1 and PresetURL3 set, presets_ has two
    // entries and the third address sits at index 1, the one settings() prefers as the default.
    for (int i = 1; i <= 3; ++i) {
        const std::string u = setting("PresetURL" + std::to_string(i));
        if (!u.empty()) presets_.push_back(u);
    }

    // Page 0: the connection.
    auto* page0 = new QWidget(this);
    auto* g = new QGridLayout(page0);
    std::string heading = "Specify the Username, Password and MADAWG (Meter and Data Access Working Group) compliant URL.";
    const std::string about = setting("ConventionURL");
    if (!about.empty()) heading += " For more information see: " + about;
    auto* lbl0 = new QLabel(qs(heading), page0);
    lbl0->setObjectName("lblMain_0");
    lbl0->setWordWrap(true);
    g->addWidget(lbl0, 0, 0, 1, 3);
    txtUserName = new QLineEdit(page0);
    txtUserName->setObjectName("txtUserName");
    txtPassword = new QLineEdit(page0);
    txtPassword->setObjectName("txtPassword");
    txtPassword->setEchoMode(QLineEdit::Password);
    cboURL = new QComboBox(page0);
    cboURL->setObjectName("cboURL");
    // Editable, so an address outside the presets can be typed; URL() reads the edit text, not the
    // chosen item.
    cboURL->setEditable(true);
    for (const std::string& u : presets_) cboURL->addItem(qs(u));
    lblDownloadPath[0] = new QLabel(page0);
    lblDownloadPath[0]->setObjectName("lblDownloadPath_0");
    lblDownloadPath[0]->setFrameShape(QFrame::Panel);
    lblDownloadPath[0]->setFrameShadow(QFrame::Sunken);
    lblDownloadPath[1] = new QLabel(page0);
    lblDownloadPath[1]->setObjectName("lblDownloadPath_1");
    lblDownloadPath[1]->setVisible(false);
    cmdBrowse = new QPushButton("Browse...", page0);
    cmdBrowse->setObjectName("cmdBrowse");
    g->addWidget(new QLabel("Username:", page0), 1, 0);
    g->addWidget(txtUserName, 1, 1, 1, 2);
    g->addWidget(new QLabel("Password:", page0), 2, 0);
    g->addWidget(txtPassword, 2, 1, 1, 2);
    g->addWidget(new QLabel("URL:", page0), 3, 0);
    g->addWidget(cboURL, 3, 1, 1, 2);
    g->addWidget(new QLabel("Download to:", page0), 4, 0);
    g->addWidget(lblDownloadPath[0], 4, 1);
    g->addWidget(cmdBrowse, 4, 2);
    g->setColumnStretch(1, 1);
    g->setRowStretch(5, 1);
    AddPage(page0);
    // This wizard lays out its own login fields, so the base class's pointers are aimed at them
    // here.
    loginUser_ = txtUserName;
    loginPassword_ = txtPassword;
    SelectAllOnFocus(txtUserName);
    SelectAllOnFocus(txtPassword);

    // Page 1: the files.
    auto* page1 = new QWidget(this);
    auto* v = new QVBoxLayout(page1);
    auto* lbl1 = new QLabel(
        "Select the files to download. New files (ones which have never been downloaded) are displayed in bold "
        "type. Only a single file type can be downloaded at one time.",
        page1);
    lbl1->setObjectName("lblMain_1");
    lbl1->setWordWrap(true);
    listRemoteFiles = new httpdir::FileListView(page1);
    listRemoteFiles->setObjectName("listRemoteFiles");
    auto* ticks = new QHBoxLayout;
    cmdCheckAll = new QPushButton(dlicons::Badge("+", QColor(40, 120, 40)), "Check All", page1);
    cmdCheckAll->setObjectName("cmdCheckAll");
    cmdCheckNone = new QPushButton(dlicons::Badge("-", QColor(150, 40, 40)), "Check None", page1);
    cmdCheckNone->setObjectName("cmdCheckNone");
    cmdCheckNew = new QPushButton(dlicons::Badge("N", QColor(30, 100, 160)), "Check New", page1);
    cmdCheckNew->setObjectName("cmdCheckNew");
    chkIsRefreshable = new QCheckBox("Keep the data \"live,\" allowing it to be refreshed.", page1);
    chkIsRefreshable->setObjectName("chkIsRefreshable");
    chkIsRefreshable->setEnabled(false);
    ticks->addWidget(cmdCheckAll);
    ticks->addWidget(cmdCheckNone);
    ticks->addWidget(cmdCheckNew);
    ticks->addStretch(1);
    ticks->addWidget(chkIsRefreshable);
    v->addWidget(lbl1);
    v->addWidget(listRemoteFiles, 1);
    v->addLayout(ticks);
    AddPage(page1);
    SetPages(PageList());

    connect(cmdBrowse, &QPushButton::clicked, this, [this] { modCommand::Run("frmDLHTTP.cmdBrowse_Click", [this] { browse(); }); });
    connect(cmdCheckAll, &QPushButton::clicked, this, [this] { modCommand::Run("frmDLHTTP.cmdCheckAll_Click", [this] { tickRows(1); }); });
    connect(cmdCheckNone, &QPushButton::clicked, this, [this] { modCommand::Run("frmDLHTTP.cmdCheckNone_Click", [this] { tickRows(0); }); });
    connect(cmdCheckNew, &QPushButton::clicked, this, [this] { modCommand::Run("frmDLHTTP.cmdCheckNew_Click", [this] { tickRows(2); }); });
    // The row number is ignored, because UpdateFileSelection rebuilds the whole selection from the
    // model.
    connect(&listRemoteFiles->Files(), &httpdir::FileListModel::CheckChanged, this, [this](int) {
        modCommand::Run("frmDLHTTP.listRemoteFiles_ItemCheck", [this] { UpdateFileSelection(); });
    });
    connect(listRemoteFiles, &httpdir::FileListView::ColumnClick, this, [this](int column) {
        modCommand::Run("frmDLHTTP.listRemoteFiles_ColumnClick", [this, column] { SortBy(column); });
    });
}

// ---------------------------------------------------------------- properties

std::string frmDLHTTP::URL() const { return vbstr::Trim(cboURL->currentText().toStdString()); }
void frmDLHTTP::setURL(const std::string& url) { cboURL->setEditText(qs(vbstr::Trim(url))); }
std::string frmDLHTTP::DownloadPath() const { return lblDownloadPath[1]->text().toStdString(); }

// The hidden label holds the full path and the visible one a shortened form. DownloadPath reads
// the hidden one; a path taken from the visible label could have parts missing and name no real
// folder.
void frmDLHTTP::setDownloadPath(const std::string& path) {
    const std::string p = vbstr::Trim(path);
    lblDownloadPath[1]->setText(qs(p));
    lblDownloadPath[0]->setText(qs(modFile::CompactPath(p, 45)));
}

// A tick counts only while the box is enabled. The constructor disables it, so a tick set by
// setIsRefreshable alone does not make this true.
bool frmDLHTTP::IsRefreshable() const { return chkIsRefreshable->isChecked() && chkIsRefreshable->isEnabled(); }
void frmDLHTTP::setIsRefreshable(bool on) { chkIsRefreshable->setChecked(on); }

// Accepts only a whole positive number and falls back to DefaultMaxBytes for everything else.
// "5000" gives 5000, while "5000 KB", "1e9", "+5", "0", "-1", an empty text or a number too large
// for long long give the default.
long long frmDLHTTP::MaxDownloadBytes() {
    const std::string text = setting("MaxDownloadBytes");
    long long v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars stops at the first character it can't use and reports no error for that, so end
    // must be compared with the end of the text; otherwise "1e9" would pass as 1.
    if (ec != std::errc() || end != text.data() + text.size() || v <= 0) return DefaultMaxBytes;
    return v;
}

// Each row pairs a getter, used when saving, with a setter, used when loading. The password has no
// row and is therefore not stored.
settingstable::Table frmDLHTTP::settings() {
    settingstable::Table t(Section);
    // With two or more presets the second is the default, with one preset the first, and with none
    // an empty address, which checkConnectionPage then refuses.
    const std::string defaultUrl = presets_.size() >= 2 ? presets_[1] : presets_.empty() ? "" : presets_[0];
    // An empty stored value counts as missing.
    // A password typed into the address serves the session only.
    t.Text("URL", defaultUrl, [this] { return inet::WithoutPassword(URL()); },
           [this, defaultUrl](const std::string& v) { setURL(vbstr::Trim(v).empty() ? defaultUrl : v); });
    t.Text("Username", "Demo", [this] { return Username(); }, [this](const std::string& v) {
        txtUserName->setText(qs(vbstr::Trim(v).empty() ? "Demo" : vbstr::Trim(v)));
    });
    // The error_code form keeps an unreadable current folder from throwing; the path is then empty
    // and the default becomes the relative "Downloads".
    std::error_code ec;
    const std::string downloads = (fs::current_path(ec) / "Downloads").string();
    t.Text("DownloadPath", downloads, [this] { return DownloadPath(); }, [this, downloads](const std::string& v) {
        setDownloadPath(vbstr::Trim(v).empty() ? downloads : v);
    });
    t.Bool("IsRefreshable", false, [this] { return IsRefreshable(); }, [this](bool v) { setIsRefreshable(v); });
    return t;
}

void frmDLHTTP::Form_Load() {
    modCommand::Run("frmDLHTTP.Form_Load", [this] { settings().Load(); });
}

void frmDLHTTP::Form_Unload(bool&) {
    if (!Cancelled()) {
        try {
            settings().Save();
        } catch (...) {
            // Writing the settings back is not worth a message at unload.
        }
    }
    // Stands outside the Cancelled test, so the field is emptied after a cancel as well.
    txtPassword->clear();
}

void frmDLHTTP::RefreshData(const ProfileSet&, double, double) {}

// ---------------------------------------------------------------- pages

bool frmDLHTTP::StepValid(int page) {
    // Page 1 is judged by selectedFiles_, not by the ticks themselves, so each change of ticks has
    // to reach UpdateFileSelection before this runs.
    switch (page) {
    case 0: return checkConnectionPage();
    case 1:
        if (selectedFiles_.empty()) {
            ui::prompts().MsgBox("Select at least one file to download!", ui::mb::OKOnly);
            return false;
        }
        return true;
    default: dlwizard::Warn("Unknown frame."); return false;
    }
}

// Lets the wizard go on only when there is an address, the folder already exists, and both the
// local list and the remote listing were read. The cheap local checks come first, so no request is
// sent for a page that is not filled in.
bool frmDLHTTP::checkConnectionPage() {
    if (URL().empty()) {
        std::string text = "Enter a valid URL";
        if (presets_.empty())
            text += "\r\n\r\nNo directory address is preset: enter one here, or as PresetURL1 to PresetURL3 in the "
                    "settings section " + std::string(Section) + ".";
        ui::prompts().MsgBox(text, ui::mb::OKOnly);
        cboURL->setFocus();
        return false;
    }
    std::error_code ec;
    // With ec passed in, a path that can't be examined counts as no folder instead of throwing,
    // and ends in the same question as a missing one.
    if (DownloadPath().empty() || !fs::is_directory(DownloadPath(), ec)) {
        if (ui::prompts().MsgBox("The download folder does not exist, should I create it?", ui::mb::YesNo) !=
            ui::mb::Yes) {
            cmdBrowse->setFocus();
            return false;
        }
        fs::create_directories(DownloadPath(), ec);
        // Success is read from ec, because create_directories also returns false, without an
        // error, when there was nothing left to create.
        if (ec || DownloadPath().empty()) {
            dlwizard::Warn("The download folder could not be created: " + ec.message() + ".", "Error");
            return false;
        }
        // Made: the page stays, and the next Next reads the listing.
        return false;
    }
    // Both results are taken before they are combined. Written as one && expression, a failed
    // local list would skip the request, and the user would not see the remote files. The local
    // list goes first because ShowListing reads downloadedFiles_.
    const bool listRead = ReadDirectoryFile();
    const bool listed = RequestDirectory();
    return listRead && listed;
}

void frmDLHTTP::RunDownload() {
    // A false result skips the import altogether: files saved before the run stopped stay in the
    // folder but are not opened.
    if (RequestFiles()) ImportFiles();
}

// Uses a save dialog to pick a folder: the file name is only a filler that lets the dialog be
// accepted, and the folder part of the answer is what counts.
void frmDLHTTP::browse() {
    ui::FileDialogRequest r;
    r.save = true;
    r.title = "Select Location";
    r.fileName = "Untitled";
    ui::FileDialogResult res;
    try {
        res = ui::prompts().FileDialog(r);
    } catch (const RuntimeError&) {
        // An error raised by the dialog is treated like a cancel, and the path stays as it was.
        return;
    }
    if (res.cancelled || res.files.empty()) return;
    const std::string folder = modFile::GetFolder(res.files.front());
    std::error_code ec;
    // Only a folder that exists is taken over; any other answer leaves the earlier path in place.
    if (!folder.empty() && fs::is_directory(folder, ec)) setDownloadPath(folder);
}

// ---------------------------------------------------------------- the list

void frmDLHTTP::UpdateFileSelection() {
    // Replaces selectedFiles_ as a whole from the model, so names removed elsewhere, as
    // RequestFiles does, come back at the next call if they are still ticked. The status reads for
    // example "12 file(s), 3 new, 2 selected, 1 refused", the last part only when something was
    // refused.
    const httpdir::FileListModel& files = listRemoteFiles->Files();
    selectedFiles_ = files.CheckedNames();
    std::string text = std::to_string(remoteFiles_.size()) + " file(s), " + std::to_string(files.FreshCount()) + " new, " +
                       std::to_string(selectedFiles_.size()) + " selected";
    if (refused_ > 0) text += ", " + std::to_string(refused_) + " refused";
    lblStatus->setText(qs(text));
}

void frmDLHTTP::tickRows(int which) {
    listRemoteFiles->Files().Tick(which);
    // Counted here as well as from CheckChanged, so the selection is current on return whatever
    // signals Tick sends.
    UpdateFileSelection();
}

void frmDLHTTP::SortBy(int column) {
    // A click on the current column flips the order between 0 and 1, and another column starts
    // again at 0. From the initial column 1 and order 0, clicks on 1, 1, 3 give orders 1, 0, 0.
    // This has to come before sortColumn_ is overwritten, or every click would look like a repeat.
    sortOrder_ = column == sortColumn_ ? 1 - sortOrder_ : 0;
    sortColumn_ = column;
    listRemoteFiles->Files().Sort(column, sortOrder_ == 1);
}

// ---------------------------------------------------------------- transfers

httpdir::Server frmDLHTTP::server() const { return {URL(), Username(), Password()}; }

// The returned function captures this and uses transfer_, so it must not outlive the wizard. Each
// call runs one request, with running in scope until the reply is back.
httpdir::Fetcher frmDLHTTP::fetcher() {
    return [this](const inet::Request& r) {
        dlservice::Running running(*this, transfer_);
        // The request arrives const, so the time limit is set on a copy. The limit is looked up
        // for each request, not once per run.
        inet::Request timed = r;
        timed.limitSeconds = dlservice::DownloadTimeout();
        return inet::GetOnWorker(timed, transfer_);
    };
}

std::string frmDLHTTP::DirectoryFilename() const { return httpdir::DirectoryFilename(DownloadPath()); }

// Loads the names of earlier downloads into downloadedFiles_. On failure the names read before are
// left untouched and false is returned after a message.
bool frmDLHTTP::ReadDirectoryFile() {
    Hourglass busy(this);
    std::string path;
    try {
        path = DirectoryFilename();
    } catch (const RuntimeError& e) {
        dlwizard::Warn(e.Description(), "Error");
        return false;
    }
    // Created empty when missing; appended to, never rewritten.
    { std::ofstream touch(path, std::ios::binary | std::ios::app); }
    // The stream above was closed at the end of its block. Its success is not tested there: a file
    // that could not be created shows up here as one that can't be opened.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        dlwizard::Warn(httpdir::DirectoryFileError, "Error");
        return false;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    downloadedFiles_ = httpdir::ParseDownloadList(text);
    return true;
}

// Empties the old listing before asking for the new one, so after a failure the page shows no
// files instead of those from an earlier address.
bool frmDLHTTP::RequestDirectory() {
    Hourglass busy(this);
    remoteFiles_.clear();
    refused_ = 0;
    listRemoteFiles->Files().Clear();
    httpdir::Listing listing;
    try {
        listing = httpdir::ParseListing(httpdir::FetchListing(server(), fetcher()));
    } catch (const RuntimeError& e) {
        // A request the user cancelled ends without a message; other errors are shown.
        if (e.Number() != inet::ErrCancelled) dlwizard::Warn(e.Description(), "Error");
        // With the model cleared, this also empties selectedFiles_ and brings the status line down
        // to zero files.
        UpdateFileSelection();
        return false;
    }
    ShowListing(listing);
    return true;
}

void frmDLHTTP::ShowListing(const httpdir::Listing& listing) {
    // Set before UpdateFileSelection, which puts this number in the status text; remoteFiles_ must
    // likewise be filled by then, as its size is the file count.
    refused_ = listing.refused;
    // A hash set makes each lookup cheap when both the listing and the download history are long.
    const std::unordered_set<std::string> known(downloadedFiles_.begin(), downloadedFiles_.end());
    listRemoteFiles->Files().Reset(listing.entries, known);
    remoteFiles_.clear();
    remoteFiles_.reserve(listing.entries.size());
    for (const httpdir::Entry& e : listing.entries) remoteFiles_.push_back(e.name);
    UpdateFileSelection();
    // Each column as wide as its texts, heading included, the bold rows measured
    // in bold (of a long list, the rows its header samples).
    for (int c = 0; c < listRemoteFiles->Files().columnCount(); ++c) listRemoteFiles->resizeColumnToContents(c);
}

// Saves the selected files one after another and records each new name in the local list. Returns
// true when every file was saved or its failed reply was accepted with OK; anything else returns
// false, and RunDownload then skips the import.
bool frmDLHTTP::RequestFiles() {
    if (!httpdir::SameExtension(selectedFiles_)) {
        dlwizard::Warn("Can not download groups of files with different extensions!");
        return false;
    }
    modMain::ProgressScope progress(this);
    std::string listPath;
    try {
        listPath = DirectoryFilename();
    } catch (const RuntimeError& e) {
        dlwizard::Warn(e.Description(), "Error");
        return false;
    }
    // Opened before the first transfer, so a list that can't be written stops the run before any
    // file is fetched.
    std::ofstream list(listPath, std::ios::binary | std::ios::app);
    if (!list) {
        dlwizard::Warn(httpdir::DirectoryFileError, "Error");
        return false;
    }
    const long long maxBytes = MaxDownloadBytes();
    const httpdir::Server srv = server();
    const httpdir::Fetcher fetch = fetcher();
    // Starts from the known names and grows during the run; downloadedFiles_ itself does not
    // change until the list is read again.
    std::set<std::string> listed(downloadedFiles_.begin(), downloadedFiles_.end());
    // A copy, because the loop erases failed names from selectedFiles_ while i and n still count
    // through the original order.
    const std::vector<std::string> names = selectedFiles_;
    const size_t n = names.size();
    // The bar moves with the bytes of the file under way, of the length the
    // server announces (without one, file by file).
    size_t current = 0;
    // The callback below refers to local variables of this function, so it must be detached on
    // every way out. As watch is declared after them, it is destroyed, and OnBytes cleared, before
    // they go.
    struct Watch {
        inet::Transfer& t;
        ~Watch() { t.OnBytes = nullptr; }
    } watch{transfer_};
    transfer_.OnBytes = [&](long long bytes, long long total) {
        // With 4 files, the second under way and half received, the bar shows (1 + 0.5) / 4 * 100
        // = 37.5. The cap at 1.0 keeps a file that exceeds its announced length from running into
        // the next file's share.
        const double part = total > 0 ? std::min(1.0, static_cast<double>(bytes) / static_cast<double>(total)) : 0.0;
        modMain::ProgressValue(static_cast<float>((static_cast<double>(current) + part) / static_cast<double>(n) * 100.0));
    };
    for (size_t i = 0; i < n; ++i) {
        current = i;
        modMain::ProgressText("Downloading " + std::to_string(i + 1) + " of " + std::to_string(n));
        modMain::ProgressValue(static_cast<float>(i) / static_cast<float>(n) * 100.0f);
        const httpdir::SaveResult r = httpdir::SaveFile(srv, DownloadPath(), names[i], maxBytes, fetch);
        switch (r.outcome) {
        case httpdir::Outcome::Saved:
            // One line a name: a file downloaded again keeps its first line.
            if (listed.insert(names[i]).second) {
                list << httpdir::DownloadListLine(names[i], r.bytes, r.created);
                // Flushed line by line, so files already saved are on record even if a later one
                // ends the run.
                list.flush();
            }
            break;
        case httpdir::Outcome::ReplyFailed:
            // OK carries on without this file. Cancel ends the run, but files saved so far keep
            // their place in the folder and the list.
            if (ui::prompts().MsgBox(r.message, ui::mb::OKCancel | ui::mb::Exclamation, "Error") != ui::mb::OK)
                return false;
            // Taken out so that ImportFiles does not try to open a file that was not saved.
            selectedFiles_.erase(std::find(selectedFiles_.begin(), selectedFiles_.end(), names[i]));
            break;
        // Unlike a failed reply, this outcome offers no choice and ends the run.
        case httpdir::Outcome::Failed: dlwizard::Warn(r.message, "Error"); return false;
        case httpdir::Outcome::Cancelled: return false;
        }
    }
    modMain::ProgressValue(100.0f);
    return true;
}

bool frmDLHTTP::ImportFiles() {
    // Checked again here because ImportFiles is public and can be called without RequestFiles.
    if (!httpdir::SameExtension(selectedFiles_)) {
        dlwizard::Warn("Can not open groups of files with different extensions!");
        return false;
    }
    // Nothing is left when every file failed and each failure was accepted. That counts as
    // success, and returning here keeps front() below from being called on an empty vector.
    if (selectedFiles_.empty()) return true;
    const std::string ext = httpdir::ExtensionOf(selectedFiles_.front());
    // Non-null means a form that still has to be unloaded; the catch block depends on this.
    ui::Form* chosen = nullptr;
    try {
        // A wizard has to be created before its filter can be asked. The first one whose filter
        // names the extension is kept, and each form tried before it is unloaded at once.
        for (const auto& entry : formreg::ImportWizards().Entries()) {
            ui::Form* f = entry.create();
            auto* w = dynamic_cast<ImportExportWizard*>(f);
            if (w && httpdir::FilterNamesExtension(w->ImportFilter(), ext)) {
                chosen = f;
                break;
            }
            ui::Unload(f);
        }
        if (!chosen) {
            dlwizard::Warn("Import wizard for that filetype not found!");
            return false;
        }
        auto* wizard = dynamic_cast<ImportExportWizard*>(chosen);
        // Absolute paths: the program's current folder stays where it was.
        auto names = std::make_shared<Collection>();
        const fs::path folder = fs::absolute(DownloadPath());
        for (const std::string& name : selectedFiles_) names->Add(Variant((folder / name).string()));
        wizard->setFilenames(names);
        wizard->ShowImport();
        // Taken over before the form is unloaded. A cancelled or empty import leaves this wizard's
        // profiles as they were, and the function still returns true.
        if (!wizard->Cancelled() && wizard->Loadshapes().Count() > 0) setLoadshapes(wizard->Loadshapes());
        ui::Form* done = chosen;
        // Cleared before the unload, so if Unload throws, the catch block does not unload the same
        // form a second time.
        chosen = nullptr;
        ui::Unload(done);
    } catch (...) {
        // A failure of any kind anywhere in the hand-off fails it, shown as the standard error.
        if (chosen) ui::Unload(chosen);
        modCommand::ReportCurrentError("frmDLHTTP.ImportFiles");
        return false;
    }
    return true;
}
