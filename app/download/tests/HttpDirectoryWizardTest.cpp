// The web-directory wizard over a local https directory: the listing and its
// rows, the local download list, files saved byte for byte or not at all,
// credentials only as Basic authentication, the skip/stop choice at a failed
// file, and the hand-off to the import wizard of the files' extension.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

#include "app/charttools/testing/ViewTestServices.h"
#include "app/core/modRegistry.h"
#include "app/document/FormRegistry.h"
#include "app/download/HttpDirectory.h"
#include "app/download/HttpDirectoryTransfer.h"
#include "app/download/frmDLHTTP.h"
#include "app/download/tests/DownloadTestSupport.h"
#include "app/download/tests/ScreenshotSupport.h"
#include "app/io/RegisterIO.h"
#include "app/io/frmIOCMEP.h"
#include "app/io/tests/IOTestSupport.h"
#include "platform/oleaut/Collection.h"
#include "platform/oleaut/Locale.h"
#include "platform/testing/Modal.h"
#include "app/download/tests/AllocationCount.h"
#include "platform/ui/ScriptedPrompts.h"

namespace fs = std::filesystem;
using testhttp::Reply;

namespace {

constexpr const char* User = "ann";
// The value is distinctive enough to be searched for in request targets and in the raw settings
// file, which is how the tests prove that it did not get there.
constexpr const char* Secret = "pw-9137-secret";

// Binary mode keeps line ends and NUL bytes as they are. A missing file reads as an empty string,
// so it looks the same as an empty one.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// All 256 byte values, among them NUL, CR and LF, which a text-mode or C-string path would damage.
std::string allBytes() {
    std::string s;
    for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
    return s;
}

// One CMEP record with four readings. The meter name is the part that varies, so that two files
// hold data of two meters.
std::string cmep(const std::string& meter) {
    return "MEPMD01,19970819,Acme Utility,Cust One,Main Plant,,," + meter +
           ",,E,KWHREG,1,00000015,4,199807010800,A,1.5,,A,2.0,,A,2.5,,A,3.25,\r\n";
}

// A directory at /meter on a local https server that asks for ann's password.
class Directory {
public:
    // The test authority's certificate is made trusted, so that the client accepts the local
    // server. The former timeouts are kept in before_ for the destructor, since both settings
    // apply beyond this object.
    explicit Directory(bool tls = true, bool basic = true)
        : server(options(tls, basic), [this](const testhttp::Request& r) { return serve(r); }) {
        inet::TrustAuthorityForTests(dltest::authority().CaPem());
        before_ = inet::SetTimeouts({5000, 3000});
    }
    ~Directory() {
        inet::TrustAuthorityForTests("");
        inet::SetTimeouts(before_);
    }
    std::string url() const { return server.base() + "/meter"; }
    // Takes the lock that serve() takes, so a test can replace a reply between two requests while
    // the server is running.
    void set(const std::string& target, Reply reply) {
        std::lock_guard<std::mutex> lock(mutex_);
        replies_[target] = std::move(reply);
    }
    // The targets asked for after the listing.
    std::vector<std::string> fileTargets() const {
        std::vector<std::string> out;
        // The listing address is left out, so an empty result means that no file was requested.
        for (const std::string& t : server.targets())
            if (t != "/meter/dir") out.push_back(t);
        return out;
    }
    testhttp::LocalHttpServer server;

private:
    // Without tls the server speaks plain http, and without basic it asks for no credentials; the
    // two switches are independent.
    static testhttp::Options options(bool tls, bool basic) {
        testhttp::Options o;
        if (tls) o.tls = &dltest::authority();
        if (basic) {
            o.basicUser = User;
            o.basicPassword = Secret;
        }
        return o;
    }
    Reply serve(const testhttp::Request& r) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = replies_.find(r.target);
        // A target nobody has set answers 404 with an error page. Tests make a file fail simply by
        // listing it and leaving its reply unset.
        if (it == replies_.end()) return Reply{404, "<!DOCTYPE HTML><title>Not Found</title>"};
        return it->second;
    }
    std::mutex mutex_;
    std::map<std::string, Reply> replies_;
    inet::Timeouts before_;
};

class HttpWizard : public ::testing::Test {
protected:
    // The locale is fixed because texts and dates are compared literally. The download folder lies
    // one level down, so that its list, Downloads.dir, falls into the parent and does not show up
    // among the folder's own files.
    void SetUp() override {
        Locale::SetCurrent("en_US");
        viewtest::freshDocument();
        iotest::installUnits();
        folder = fs::path(testing_home::path()) / "meter" / "Downloads";
        fs::create_directories(folder);
    }
    void TearDown() override {
        // A test that unloads the form itself must set w to null afterwards, or the form would be
        // unloaded a second time here.
        if (w) ui::Unload(w);
    }
    // A loaded wizard pointed at the directory with ann's password.
    frmDLHTTP* open(const Directory& d) {
        // The form is kept in the fixture's w, so TearDown unloads it even if the test stops
        // early.
        w = ui::Load<frmDLHTTP>();
        w->setURL(d.url());
        w->txtUserName->setText(User);
        w->txtPassword->setText(Secret);
        w->setDownloadPath(folder.string());
        return w;
    }
    // Sorted, because a directory iterator gives no fixed order and the tests compare whole lists.
    std::vector<std::string> folderNames() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    std::string dirFile() const { return readFile(folder.parent_path() / "Downloads.dir"); }

    ui::ScriptedPrompts script;
    fs::path folder;
    frmDLHTTP* w = nullptr;
};

// Passes each request straight to inet::Get, which lets the tests call SaveFile and FetchListing
// without a wizard around them.
httpdir::Fetcher plainGet() {
    return [](const inet::Request& r) { return inet::Get(r); };
}

}  // namespace

// ---------------------------------------------------------------- one file

TEST_F(HttpWizard, EveryByteIsSavedUnchangedAndNoCredentialsGoIntoTheAddress) {
    Directory d;
    // The blank in the file name has to reach the server as %20, while the file on disk keeps the
    // plain name.
    d.set("/meter/all%20bytes.bin", Reply{200, allBytes()});
    const httpdir::SaveResult r =
        httpdir::SaveFile({d.url(), User, Secret}, folder.string(), "all bytes.bin", 1 << 20, plainGet());
    ASSERT_EQ(r.outcome, httpdir::Outcome::Saved) << r.message;
    EXPECT_EQ(readFile(folder / "all bytes.bin"), allBytes());
    EXPECT_EQ(r.bytes, 256);
    EXPECT_GT(r.created, 0);
    EXPECT_EQ(folderNames(), std::vector<std::string>{"all bytes.bin"});  // no temporary left
    // Credentials must be present as Basic authentication in each request and absent from each
    // target.
    for (const testhttp::Request& q : d.server.requests()) {
        EXPECT_TRUE(q.hasBasic);
        EXPECT_EQ(q.target.find(User), std::string::npos) << q.target;
        EXPECT_EQ(q.target.find(Secret), std::string::npos) << q.target;
    }
}

// The failures differ in kind: a bad status, an error page sent with status 200, an empty body, a
// body of 5000 bytes against a limit of 4096, and a transfer that breaks off. None of them may
// touch the file already there.
TEST_F(HttpWizard, AFailedFileLeavesTheOldOneAndNoPartialFile) {
    Directory d;
    d.set("/meter/s500.csv", Reply{500, "a,b,c"});
    d.set("/meter/page.csv", Reply{200, "<!doctype html><html><title>Gone</title></html>"});
    d.set("/meter/empty.csv", Reply{200, ""});
    d.set("/meter/big.csv", Reply{200, std::string(5000, 'x')});
    Reply broken{200, std::string(200000, 'y')};
    // The server stalls after 1000 of the 200000 bytes, so the transfer itself fails; that is
    // Failed, not ReplyFailed.
    broken.stallAfter = 1000;
    d.set("/meter/broken.csv", broken);
    struct Case {
        const char* name;
        httpdir::Outcome outcome;
        const char* message;
    } cases[] = {
        {"missing.csv", httpdir::Outcome::ReplyFailed, "The server answered 404"},
        {"s500.csv", httpdir::Outcome::ReplyFailed, "The server answered 500"},
        {"page.csv", httpdir::Outcome::ReplyFailed, "Gone"},
        {"empty.csv", httpdir::Outcome::ReplyFailed, "No response from server."},
        {"big.csv", httpdir::Outcome::ReplyFailed, "larger than 4096 bytes"},
        {"broken.csv", httpdir::Outcome::Failed, ""},
    };
    for (const Case& c : cases) {
        // An older file of the same name is put in place first, so that an overwrite or an early
        // delete would be noticed.
        writeFile(folder / c.name, "old");
        const httpdir::SaveResult r =
            httpdir::SaveFile({d.url(), User, Secret}, folder.string(), c.name, 4096, plainGet());
        EXPECT_EQ(r.outcome, c.outcome) << c.name;
        // The broken transfer has an empty expected text, which is found in any message, so for
        // that case the outcome alone is checked.
        EXPECT_NE(r.message.find(c.message), std::string::npos) << c.name << ": " << r.message;
        // The message shown to the user must not carry the server's address.
        EXPECT_EQ(r.message.find("127.0.0.1"), std::string::npos) << r.message;
        EXPECT_EQ(readFile(folder / c.name), "old") << c.name;
        fs::remove(folder / c.name);
        // With the old file removed the folder must be empty; anything left over would be a
        // temporary or partial file.
        EXPECT_TRUE(folderNames().empty()) << c.name;
    }
}

TEST_F(HttpWizard, APasswordOverPlainHttpIsRefusedUnsent) {
    Directory d(false, false);
    const httpdir::SaveResult r =
        httpdir::SaveFile({d.url(), User, Secret}, folder.string(), "a.csv", 1 << 20, plainGet());
    EXPECT_EQ(r.outcome, httpdir::Outcome::Failed);
    EXPECT_NE(r.message.find("https://"), std::string::npos) << r.message;
    EXPECT_THROW(httpdir::FetchListing({d.url(), User, Secret}, plainGet()), RuntimeError);
    // Neither call reached the server: the refusal comes before a request is sent, not after an
    // answer.
    EXPECT_TRUE(d.server.targets().empty());
    // Without a password plain http may serve, and the listing goes to the address as typed.
    d.set("/meter", Reply{200, "a.csv,1,20050110000000\r\n"});
    // A user name without a password does not count as credentials, so the request goes to /meter
    // and not to /meter/dir.
    EXPECT_EQ(httpdir::FetchListing({d.url(), User, ""}, plainGet()), "a.csv,1,20050110000000\r\n");
}

// ---------------------------------------------------------------- the listing

TEST_F(HttpWizard, ListingFillsTheRowsNewOnesBoldAndTicked) {
    Directory d;
    // Of the six lines two become rows. The comma name has four fields and is not counted at all,
    // while the names with a path in them make up the 3 refused in the status line.
    d.set("/meter/dir", Reply{200,
                              "old.cmep,1023,20050110123000\r\nnew.cmep,1024,20050111000001\r\n"
                              "a,b.cmep,1,20050110000000\r\n../x,1,20050110000000\r\n/etc/x,1,20050110000000\r\n"
                              "a\\b,1,20050110000000\r\n"});
    // old.cmep is already in the download list, which is what makes it not new: neither bold nor
    // ticked.
    writeFile(folder.parent_path() / "Downloads.dir", "old.cmep,1023,20050110123000\r\n");
    open(d);
    // The download list is read before the listing, because new files are told from old ones by
    // comparing with it.
    ASSERT_TRUE(w->ReadDirectoryFile());
    ASSERT_TRUE(w->RequestDirectory());
    httpdir::FileListView& l = *w->listRemoteFiles;
    ASSERT_EQ(l.ItemCount(), 2);
    EXPECT_EQ(l.CellText(1, 1), "old.cmep");
    EXPECT_EQ(l.CellText(1, 2), "0 KB");
    EXPECT_EQ(l.CellText(2, 2), "1 KB");
    EXPECT_EQ(l.CellText(1, 3), "CMEP File");
    EXPECT_FALSE(l.Checked(1));
    EXPECT_TRUE(l.Checked(2));
    EXPECT_FALSE(l.Bold(1));
    EXPECT_TRUE(l.Bold(2));
    EXPECT_EQ(w->SelectedFiles(), std::vector<std::string>{"new.cmep"});
    EXPECT_EQ(w->lblStatus->text().toStdString(), "2 file(s), 1 new, 1 selected, 3 refused");
    // The three buttons change the ticks, not what counts as new: the status line still says 1 new
    // when nothing is selected.
    w->cmdCheckAll->click();
    EXPECT_EQ(w->SelectedFiles().size(), 2u);
    w->cmdCheckNew->click();
    EXPECT_EQ(w->SelectedFiles(), std::vector<std::string>{"new.cmep"});
    w->cmdCheckNone->click();
    EXPECT_TRUE(w->SelectedFiles().empty());
    EXPECT_EQ(w->lblStatus->text().toStdString(), "2 file(s), 1 new, 0 selected, 3 refused");
    // The first click on Name sorts it descending.
    l.ColumnClick(1);
    EXPECT_EQ(w->SortOrder(), 1);
    EXPECT_EQ(l.CellText(1, 1), "old.cmep");
    // A click on another column starts ascending again: 1023 bytes come before 1024, so old.cmep
    // stays on top.
    l.ColumnClick(2);
    EXPECT_EQ(w->SortOrder(), 0);
    EXPECT_EQ(l.CellText(1, 1), "old.cmep");
}

// A huge listing shows without an item a row: its list reads the entries as
// it draws them (the allocations of the fill stay far below one a row).
TEST_F(HttpWizard, AHugeListingShowsWithoutAnItemARow) {
    constexpr int Files = 200000;
    httpdir::Listing listing;
    listing.entries.reserve(Files);
    // Names run backwards from f0200000 to f0000001, so a sort has real work to do. f0000007, the
    // one already downloaded, is made at i = 199993 and so sits in row 199994, which is Files - 6.
    for (int i = 0; i < Files; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%07d.cmep", Files - i);
        listing.entries.push_back(httpdir::Entry{name, 1234 + i, 43831.5 + i % 7});
    }
    writeFile(folder.parent_path() / "Downloads.dir", "f0000007.cmep,1234,20200101120000\r\n");
    Directory d;
    open(d);
    ASSERT_TRUE(w->ReadDirectoryFile());
    // The count is taken right before the fill and covers this thread alone, so building the
    // entries above and the server's own work stay out of it.
    const long before = dltest::AllocationsOnThisThread();
    // The listing is handed over directly, without a request, so nothing but the display is
    // measured.
    w->ShowListing(listing);
    const long made = dltest::AllocationsOnThisThread() - before;
    EXPECT_LT(made, Files / 4);
    httpdir::FileListView& l = *w->listRemoteFiles;
    ASSERT_EQ(l.ItemCount(), Files);
    EXPECT_EQ(w->lblStatus->text().toStdString(), "200000 file(s), 199999 new, 199999 selected");
    EXPECT_EQ(l.CellText(1, 1), "f0200000.cmep");
    // The last entry has 1234 + 199999 = 201233 bytes, a little over 196 KB, and is cut down to
    // 196.
    EXPECT_EQ(l.CellText(Files, 2), "196 KB");
    EXPECT_TRUE(l.Bold(1));
    EXPECT_FALSE(l.Bold(Files - 6));
    EXPECT_FALSE(l.Checked(Files - 6));
    // A click on Name sorts descending, the next ascending.
    l.ColumnClick(1);
    l.ColumnClick(1);
    EXPECT_EQ(l.CellText(1, 1), "f0000001.cmep");
    EXPECT_EQ(l.CellText(Files, 1), "f0200000.cmep");
    w->cmdCheckNone->click();
    // The model counts rows from 0 while CellText counts from 1, so this ticks the first row
    // shown. After the sort that is f0000001, which proves that ticks follow the sorted order.
    l.Files().setData(l.Files().index(0, 0), Qt::Checked, Qt::CheckStateRole);  // as the user ticks
    EXPECT_EQ(w->SelectedFiles(), std::vector<std::string>{"f0000001.cmep"});
    EXPECT_EQ(w->lblStatus->text().toStdString(), "200000 file(s), 199999 new, 1 selected");
}

// The status is checked before the body, so a 500 fails although its body is a valid listing. A
// listing that cannot be converted is reported in the same way as a failed request.
TEST_F(HttpWizard, AFailedListingSaysWhy) {
    Directory d;
    d.set("/meter/dir", Reply{200, ""});
    struct Case {
        Reply reply;
        const char* message;
    } cases[] = {
        {Reply{404, "<!DOCTYPE HTML><title>Not Found</title>"}, "The server answered 404"},
        {Reply{500, "a.csv,1,20050110000000"}, "The server answered 500"},
        {Reply{200, "<!doctype html><html><title>Not <b>Found</b></title>"}, "Not Found"},
        {Reply{200, ""}, "No response from server."},
        {Reply{200, "a.csv,x,20050110000000"}, "Type mismatch"},
    };
    open(d);
    for (const Case& c : cases) {
        d.set("/meter/dir", c.reply);
        // Cleared for each case, so that the count of one message box belongs to this case alone.
        script.clear();
        EXPECT_FALSE(w->RequestDirectory());
        ASSERT_EQ(script.count(ui::ScriptedPrompts::Kind::MsgBox), 1);
        EXPECT_NE(script.last().text.find(c.message), std::string::npos) << script.last().text;
        EXPECT_EQ(script.last().title, "Error");
        EXPECT_EQ(w->listRemoteFiles->ItemCount(), 0);
    }
}

TEST_F(HttpWizard, TheRootFolderHasNoDownloadList) {
    Directory d;
    open(d);
    // The root folder has no name from which the list's file name could be made, so reading the
    // list fails with a message.
    w->setDownloadPath("/");
    EXPECT_FALSE(w->ReadDirectoryFile());
    EXPECT_EQ(script.last().text, "Error opening directory file.");
}

// ---------------------------------------------------------------- downloads

TEST_F(HttpWizard, DownloadsAppendOneLineAFileEvenWhenDownloadedAgain) {
    Directory d;
    d.set("/meter/dir", Reply{200, "a.csv,3,20050110000000\r\nb.csv,3,20050110000000\r\n"});
    d.set("/meter/a.csv", Reply{200, "AAA"});
    d.set("/meter/b.csv", Reply{200, "BBB"});
    open(d);
    // Both runs repeat the full sequence. Check All is needed in the second, because files already
    // downloaded come up without a tick.
    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(w->ReadDirectoryFile());
        ASSERT_TRUE(w->RequestDirectory());
        w->cmdCheckAll->click();
        ASSERT_TRUE(w->RequestFiles());
    }
    const std::string list = dirFile();
    const std::vector<std::string> names = httpdir::ParseDownloadList(list);
    // After two runs the list still reads as two names, not four.
    EXPECT_EQ(names, (std::vector<std::string>{"a.csv", "b.csv"}));
    EXPECT_EQ(list.substr(0, 8), "a.csv,3,");
    EXPECT_EQ(readFile(folder / "b.csv"), "BBB");
}

// Progress values while one file comes a byte at a time: from 0 up with the
// bytes, 100 only once the file is saved; the scope's closing 0 after.
TEST_F(HttpWizard, TheBarFollowsTheBytesOfAOneFileDownload) {
    // The second half waits until the bar has shown a part done (the flag
    // outlives the server that asks it).
    std::atomic<bool> partShown{false};
    viewtest::host().onProgressValue = [&](float p) {
        if (p > 0 && p < 100) partShown = true;
    };
    // An ASSERT that fails leaves the function early, so a destructor removes the callback;
    // otherwise the host would keep one that refers to a flag that is gone.
    struct Unwatch {
        ~Unwatch() { viewtest::host().onProgressValue = nullptr; }
    } unwatch;
    Directory d;
    d.set("/meter/dir", Reply{200, "slow.csv,40,20050110000000\r\n"});
    Reply slow{200, std::string(40, 'x')};
    // The 40 bytes trickle in and halt after 20 until the flag is set. This guarantees a value
    // between 0 and 100 without relying on timing.
    slow.trickleMs = 2;
    slow.holdAfter = 20;
    slow.holdUntil = [&] { return partShown.load(); };
    d.set("/meter/slow.csv", slow);
    open(d);
    ASSERT_TRUE(w->ReadDirectoryFile());
    ASSERT_TRUE(w->RequestDirectory());
    w->cmdCheckAll->click();
    // Drops the values left by reading the listing, so that the sequence checked is the download's
    // own.
    viewtest::host().progressValues.clear();
    ASSERT_TRUE(w->RequestFiles());
    std::vector<float> v = viewtest::host().progressValues;
    ASSERT_GE(v.size(), 3u);
    EXPECT_EQ(v.back(), 0.0f);  // the bar put away
    // The closing 0 has to be taken off first, or the rising order checked below could not hold.
    v.pop_back();
    EXPECT_EQ(v.back(), 100.0f);
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end())) << ::testing::PrintToString(v);
    const auto between = std::count_if(v.begin(), v.end(), [](float x) { return x > 0 && x < 100; });
    EXPECT_GE(between, 1) << ::testing::PrintToString(v);
    EXPECT_EQ(readFile(folder / "slow.csv"), std::string(40, 'x'));
}

// a.csv is listed but has no reply set, so it answers 404 and raises the prompt.
TEST_F(HttpWizard, AtAFailedFileOkSkipsItAndCancelStops) {
    Directory d;
    d.set("/meter/dir", Reply{200, "a.csv,1,20050110000000\r\nb.csv,1,20050110000000\r\nc.csv,1,20050110000000\r\n"});
    d.set("/meter/b.csv", Reply{200, "B"});
    d.set("/meter/c.csv", Reply{200, "C"});
    open(d);
    ASSERT_TRUE(w->ReadDirectoryFile());
    ASSERT_TRUE(w->RequestDirectory());
    // The answer is queued before the call, because the prompt comes up while RequestFiles is
    // running.
    script.answerMsgBox(ui::mb::OK);
    EXPECT_TRUE(w->RequestFiles());
    EXPECT_EQ(script.last().style & ui::mb::OKCancel, ui::mb::OKCancel);
    // A skipped file loses its tick, so what is still selected is exactly what was saved.
    EXPECT_EQ(w->SelectedFiles(), (std::vector<std::string>{"b.csv", "c.csv"}));
    EXPECT_EQ(folderNames(), (std::vector<std::string>{"b.csv", "c.csv"}));

    // Cancel at the second file: the first stays with its line, the third is not asked for.
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::remove(folder.parent_path() / "Downloads.dir");
    d.set("/meter/a.csv", Reply{200, "A"});
    d.set("/meter/b.csv", Reply{500, "no"});
    ASSERT_TRUE(w->ReadDirectoryFile());
    ASSERT_TRUE(w->RequestDirectory());
    const size_t asked = d.server.targets().size();
    script.answerMsgBox(ui::mb::Cancel);
    EXPECT_FALSE(w->RequestFiles());
    // Two more requests: a.csv, which is saved, and b.csv, which fails. A third would mean that
    // the download went on to c.csv after Cancel.
    EXPECT_EQ(d.server.targets().size(), asked + 2);
    EXPECT_EQ(folderNames(), std::vector<std::string>{"a.csv"});
    EXPECT_EQ(httpdir::ParseDownloadList(dirFile()), std::vector<std::string>{"a.csv"});
}

TEST_F(HttpWizard, MixedExtensionsStopBeforeAnyRequest) {
    Directory d;
    d.set("/meter/dir", Reply{200, "a.csv,1,20050110000000\r\nb.cmep,1,20050110000000\r\n"});
    open(d);
    ASSERT_TRUE(w->ReadDirectoryFile());
    ASSERT_TRUE(w->RequestDirectory());
    // The selection is checked as a whole before the first request, so a mixed one leaves both
    // server and folder untouched. Files of one extension are required because a single import
    // wizard takes them all.
    EXPECT_FALSE(w->RequestFiles());
    EXPECT_EQ(script.last().text, "Can not download groups of files with different extensions!");
    EXPECT_TRUE(d.fileTargets().empty());
    EXPECT_TRUE(folderNames().empty());
}

// ---------------------------------------------------------------- the hand-off

TEST_F(HttpWizard, CmepFilesReachTheImportWizardAsAbsolutePathsAndTheFolderStays) {
    Directory d;
    d.set("/meter/dir", Reply{200, "one.cmep,100,20050110000000\r\ntwo.CMEP,100,20050110000000\r\n"});
    d.set("/meter/one.cmep", Reply{200, cmep("MTR-1")});
    // The extension differs from the first file's in letter case alone and must count as the same.
    d.set("/meter/two.CMEP", Reply{200, cmep("MTR-2")});
    // The registry outlives a test, so it is emptied before it is filled and emptied again at the
    // end.
    formreg::ImportWizards().Clear();
    ioforms::RegisterImportWizards();
    const fs::path before = fs::current_path();
    w = ui::Load<frmDLHTTP>();
    CollectionRef handed;
    // Two handlers are queued in the order in which the dialogs open: this one drives the download
    // wizard, the next one the import wizard that it opens.
    uitest::whenModal([&](QWidget*) {
        w->setURL(d.url());
        w->txtUserName->setText(User);
        w->txtPassword->setText(Secret);
        w->setDownloadPath(folder.string());
        // The first Next reads the listing, where both files are new and so already ticked; the
        // second can download them without any selecting.
        w->cmdNext->click();
        ASSERT_EQ(w->CurrentPage(), 1);
        w->cmdNext->click();  // Download
    });
    uitest::whenModal([&](QWidget* m) {
        // The cast relies on the second dialog being the CMEP wizard, which its extension selects.
        auto* cmepWizard = static_cast<frmIOCMEP*>(m);
        // The names are taken while the import wizard is still open and checked after everything
        // has closed.
        handed = cmepWizard->Filenames();
        cmepWizard->cmdNext->click();
    });
    w->ShowDownload();
    // Done before the ASSERTs, so that a failure which leaves the test early does not leave
    // wizards registered.
    formreg::ImportWizards().Clear();
    ASSERT_TRUE(handed);
    ASSERT_EQ(handed->Count(), 2);
    EXPECT_EQ(handed->Item(1).ToString(), (folder / "one.cmep").string());
    EXPECT_EQ(handed->Item(2).ToString(), (folder / "two.CMEP").string());
    // The names handed on are absolute, so the process has no need to change its current folder,
    // and must not.
    EXPECT_EQ(fs::current_path(), before);
    EXPECT_FALSE(w->Cancelled());
    EXPECT_EQ(w->Loadshapes().Count(), 2);
}

namespace {

// An import wizard for .xyz files whose display fails with a plain exception.
class BoomWizard : public ui::Form, public ImportExportWizard {
public:
    // Counts the living instances, so that the test can see whether the form was destroyed after
    // the failure.
    static inline int alive = 0;
    BoomWizard() { ++alive; }
    ~BoomWizard() override { --alive; }
    // The wizard for a file is picked by this filter, so it decides that data.xyz comes here.
    std::string ImportFilter() const override { return "Xyz Files (*.xyz)|*.xyz"; }
    std::string ExportFilter() const override { return {}; }
    void setFilenames(const CollectionRef& f) override { files_ = f; }
    CollectionRef Filenames() const override { return files_; }
    // Deliberately a std::runtime_error and not the platform's RuntimeError, to show that the
    // hand-off catches other exceptions too.
    void ShowImport() override { throw std::runtime_error("boom"); }
    void ShowExport() override {}
    bool Cancelled() const override { return false; }
    ProfileSet Loadshapes() const override { return {}; }
    void setLoadshapes(const ProfileSet&) override {}
    std::string WizardName() const override { return "Boom"; }
    bool RefreshData(const ProfileSet&) override { return true; }

private:
    CollectionRef files_;
};

}  // namespace

TEST_F(HttpWizard, AFailureOfAnyKindInTheHandOffIsShownAndFailsIt) {
    formreg::ImportWizards().Clear();
    // The registered name says CMEP but the form is a BoomWizard; it is still chosen for data.xyz,
    // as the filter counts and not the name.
    formreg::ImportWizards().Register("frmIOCMEP", [] { return ui::Load<BoomWizard>(); });
    Directory d;
    open(d);
    d.set("/meter/dir", Reply{200, "data.xyz,1,20050110000000\r\n"});
    ASSERT_TRUE(w->RequestDirectory());
    script.clear();
    // ImportFiles is called without a download before it; that is enough here, since the wizard
    // throws before it would read a file.
    EXPECT_FALSE(w->ImportFiles());
    formreg::ImportWizards().Clear();
    EXPECT_EQ(script.count(ui::ScriptedPrompts::Kind::MsgBox), 1);
    EXPECT_NE(script.last().text.find("boom"), std::string::npos) << script.last().text;
    // rfind from position 0 returns 0 just when the text starts with "Error #".
    EXPECT_EQ(script.last().text.rfind("Error #", 0), 0u) << script.last().text;
    // Qt deletes such forms through a posted event, and no event loop runs here to deliver it.
    // Without this call the count could still be 1.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(BoomWizard::alive, 0);  // the form unloaded
}

// One name has no extension and the other has one that no registered wizard's filter lists; both
// end in the same message.
TEST_F(HttpWizard, ANameWithoutExtensionOrUnknownOneHasNoImportWizard) {
    formreg::ImportWizards().Clear();
    ioforms::RegisterImportWizards();
    Directory d;
    open(d);
    for (const char* name : {"readme", "data.xyz"}) {
        d.set("/meter/dir", Reply{200, std::string(name) + ",1,20050110000000\r\n"});
        ASSERT_TRUE(w->RequestDirectory());
        script.clear();
        EXPECT_FALSE(w->ImportFiles());
        EXPECT_EQ(script.last().text, "Import wizard for that filetype not found!") << name;
    }
    formreg::ImportWizards().Clear();
}

// ---------------------------------------------------------------- settings and pages

TEST_F(HttpWizard, FirstStartDefaultsAndAMissingFolderIsCreatedOnAsk) {
    // With two presets stored and no address saved before, the second one becomes the address at
    // the start.
    modRegistry::SaveRegSetting("", frmDLHTTP::Section, "PresetURL1", Variant("https://one.example/d"));
    modRegistry::SaveRegSetting("", frmDLHTTP::Section, "PresetURL2", Variant("https://two.example/d"));
    w = ui::Load<frmDLHTTP>();
    EXPECT_EQ(w->Username(), "Demo");
    EXPECT_EQ(w->URL(), "https://two.example/d");
    EXPECT_EQ(w->DownloadPath(), (fs::current_path() / "Downloads").string());
    EXPECT_FALSE(w->IsRefreshable());
    const fs::path missing = folder.parent_path() / "fresh";
    Directory d;
    d.set("/meter/dir", Reply{200, "a.csv,3,20050110000000\r\n"});
    uitest::whenModal([&](QWidget*) {
        EXPECT_EQ(w->windowTitle().toStdString(), "HTTP Directory Download Wizard - Step 1 of 2");
        w->setURL(d.url());
        w->txtUserName->setText(User);
        w->txtPassword->setText(Secret);
        w->setDownloadPath(missing.string());
        // Queued before the click, which asks whether to create the folder and needs its answer at
        // once.
        script.answerMsgBox(ui::mb::Yes);
        w->cmdNext->click();
        EXPECT_TRUE(fs::is_directory(missing));
        // The folder made, the page stays and nothing is asked of the server yet.
        EXPECT_EQ(w->CurrentPage(), 0);
        EXPECT_TRUE(d.server.targets().empty());
        // The second Next reads the listing once and shows the next step.
        w->cmdNext->click();
        EXPECT_EQ(w->CurrentPage(), 1);
        EXPECT_EQ(d.server.targets(), std::vector<std::string>{"/meter/dir"});
        EXPECT_EQ(w->RemoteFiles(), std::vector<std::string>{"a.csv"});
        w->cmdCancel->click();
    });
    w->ShowDownload();
    EXPECT_TRUE(w->Cancelled());
    ui::Unload(w);
    w = nullptr;
    // Cancel wrote nothing back.
    EXPECT_EQ(modRegistry::GetRegSetting("", frmDLHTTP::Section, "DownloadPath", "unset"), "unset");
}

TEST_F(HttpWizard, WithoutAnAddressTheWizardSaysSo) {
    w = ui::Load<frmDLHTTP>();
    EXPECT_EQ(w->URL(), "");
    uitest::whenModal([&](QWidget*) {
        // Next shows the message and the wizard stays open, so Cancel is needed to end the modal
        // call.
        w->cmdNext->click();
        w->cmdCancel->click();
    });
    w->ShowDownload();
    EXPECT_EQ(script.last().text.substr(0, 17), "Enter a valid URL");
    // The message also names the setting through which an address can be preset.
    EXPECT_NE(script.last().text.find("PresetURL1"), std::string::npos);
}

TEST_F(HttpWizard, SettingsAreWrittenAtUnloadWithoutThePassword) {
    Directory d;
    open(d);
    // The form writes its settings as it unloads, so they can be checked only after this call.
    ui::Unload(w);
    w = nullptr;
    EXPECT_EQ(modRegistry::GetRegSetting("", frmDLHTTP::Section, "URL", ""), d.url());
    EXPECT_EQ(modRegistry::GetRegSetting("", frmDLHTTP::Section, "Username", ""), User);
    EXPECT_EQ(modRegistry::GetRegSetting("", frmDLHTTP::Section, "DownloadPath", ""), folder.string());
    // The raw bytes of the settings file are searched, so the password would be found under any
    // key.
    EXPECT_EQ(dltest::settingsFileBytes().find(Secret), std::string::npos);
}

TEST_F(HttpWizard, APasswordTypedIntoTheAddressIsNeverStored) {
    Directory d;
    // Without credentials in the boxes the listing is the folder's own address.
    d.set("/meter", Reply{200, "new.cmep,1024,20050111000001\r\n"});
    open(d);
    const std::string base = d.server.base();  // https://127.0.0.1:port
    const std::string host = base.substr(std::string("https://").size());
    // The server still asks for the password and the boxes are emptied below, so the request can
    // succeed only with the credentials typed into the address.
    w->setURL("https://" + std::string(User) + ":" + Secret + "@" + host + "/meter");
    w->txtUserName->setText("");
    w->txtPassword->setText("");
    ASSERT_TRUE(w->RequestDirectory()) << (script.shown().empty() ? "" : script.last().text);
    EXPECT_EQ(w->listRemoteFiles->ItemCount(), 1);
    ui::Unload(w);
    w = nullptr;
    // The user name stays in the stored address and the password is cut out, which keeps the rest
    // of the address usable next time.
    EXPECT_EQ(modRegistry::GetRegSetting("", frmDLHTTP::Section, "URL", ""),
              "https://" + std::string(User) + "@" + host + "/meter");
    EXPECT_EQ(dltest::settingsFileBytes().find(Secret), std::string::npos);
}

// The user ends at the first colon, so a password may hold colons itself. An @ in the path or
// query belongs to no credentials, and text that is no address comes back unchanged.
TEST(InetAddress, WithoutPasswordKeepsTheUserAndTheRest) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"https://ann:pw@host/meter/", "https://ann@host/meter/"},
        {"https://ann:p:w@host:8443/a?b=c@d", "https://ann@host:8443/a?b=c@d"},
        {"https://ann@host/meter/", "https://ann@host/meter/"},
        {"https://host:8443/a@b", "https://host:8443/a@b"},
        {"not an address", "not an address"},
    };
    for (const Case& c : cases) EXPECT_EQ(inet::WithoutPassword(c.in), c.out) << c.in;
}

TEST_F(HttpWizard, RefreshRenewsNothing) {
    w = ui::Load<frmDLHTTP>();
    EXPECT_EQ(w->WizardName(), "HTTP Directory");
    EXPECT_EQ(w->SourceName(), "clsSourceHTTP");
    w->RefreshData(ProfileSet(), 0, 0);
    // A refresh of this source must stay silent: no message and no question.
    EXPECT_EQ(script.shown().size(), 0u);
}

TEST_F(HttpWizard, Screenshots) {
    Directory d;
    // One file already downloaded and one new, so that the picture shows both kinds of row.
    d.set("/meter/dir", Reply{200, "old.cmep,1023,20050110123000\r\nnew.cmep,204800,20050111000001\r\n"});
    writeFile(folder.parent_path() / "Downloads.dir", "old.cmep,1023,20050110123000\r\n");
    open(d);
    w->SetStep(0);
    dlshots::Save(w, "download_http_connection");
    ASSERT_TRUE(w->ReadDirectoryFile());
    ASSERT_TRUE(w->RequestDirectory());
    w->SetStep(1);
    dlshots::Save(w, "download_http_files");
}

TEST_F(HttpWizard, BrowseTakesAnExistingFolderAndDownloadWantsATickedFile) {
    Directory d;
    d.set("/meter/dir", Reply{200, "a.csv,1,20050110000000\r\n"});
    writeFile(folder.parent_path() / "Downloads.dir", "a.csv,1,20050110000000\r\n");
    open(d);
    const fs::path other = folder.parent_path() / "Other";
    fs::create_directories(other);
    // A cancelled dialog and a folder that does not exist both leave the path as it was.
    script.cancelFileDialog();
    w->cmdBrowse->click();
    EXPECT_EQ(w->DownloadPath(), folder.string());
    script.answerFiles({(folder.parent_path() / "Gone" / "Untitled").string()});
    w->cmdBrowse->click();
    EXPECT_EQ(w->DownloadPath(), folder.string());
    // The dialog returns a file name and just its folder is used, so "Untitled" need not exist.
    // The path taken ends in a separator, which is why it is compared with other / "".
    script.answerFiles({(other / "Untitled").string()});
    w->cmdBrowse->click();
    EXPECT_EQ(fs::path(w->DownloadPath()), other / "");
    EXPECT_EQ(script.last().request.title, "Select Location");
    EXPECT_EQ(script.last().request.fileName, "Untitled");

    // Every file was downloaded before: nothing is ticked, and Download refuses.
    w->setDownloadPath(folder.string());
    uitest::whenModal([&](QWidget*) {
        w->cmdNext->click();
        ASSERT_EQ(w->CurrentPage(), 1);
        EXPECT_EQ(w->lblStatus->text().toStdString(), "1 file(s), 0 new, 0 selected");
        // The wizard refuses and stays on the page, and the check after ShowDownload confirms that
        // no file was requested.
        w->cmdNext->click();
        EXPECT_EQ(script.last().text, "Select at least one file to download!");
        EXPECT_EQ(w->CurrentPage(), 1);
        w->cmdCancel->click();
    });
    w->ShowDownload();
    EXPECT_TRUE(d.fileTargets().empty());
}
