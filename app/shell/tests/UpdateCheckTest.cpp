// The update check against a local server (plain http on 127.0.0.1 through
// the transfer layer's test hook).
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <memory>
#include <vector>

#include "app/core/modRegistry.h"
#include "app/core/modVersion.h"
#include "app/shell/AppSettings.h"
#include "app/shell/frmSoftwareUpdate.h"
#include "app/shell/tests/ShellTestSupport.h"
#include "platform/inet/Inet.h"
#include "platform/testing/LocalHttpServer.h"
#include "platform/testing/Modal.h"
#include "platform/ui/ScriptedPrompts.h"

namespace {

// Each test drives frmSoftwareUpdate::Run against a small server whose replies come from info and
// notesText, then reads what the user was told from prompts. The loopback permission, the
// SkipVersion entry and AutoUpdate outlive a single test, so SetUp puts them in a known state
// before each one.
class UpdateCheck : public ::testing::Test {
protected:
    void SetUp() override {
        inet::AllowPlainHttpOnLoopback(true);
        // A SkipVersion left over from an earlier run would keep the release under test from being
        // offered.
        modRegistry::DeleteRegSetting("", "Settings", "SkipVersion");
        // ATimeOutOffersToStopChecking ends with this switched off and TearDown does not restore
        // it, so it is set here for whichever test comes next.
        appSettings().AutoUpdate = true;
    }
    void TearDown() override {
        inet::AllowPlainHttpOnLoopback(false);
        modRegistry::DeleteRegSetting("", "Settings", "SkipVersion");
    }
    // Serves the information file and the notes. The information file names
    // the server, and a reply containing "403" or "404" reads as an error page,
    // so the server kept is one whose port number contains neither.
    std::unique_ptr<testhttp::LocalHttpServer> serve(const std::string& release,
                                                     const std::string& notes = "Fixed things.") {
        info = release;
        notesText = notes;
        // The handler reads info and notesText at each request, not when the server is made. That
        // lets a test call serve("") first and fill info afterwards, once the port that infoFile
        // needs is known. It captures the fixture, so the server must not outlive the test.
        auto handler = [this](const std::string& target) {
            // Only the start of the target is compared, because the request carries a query such
            // as ?Version=5.4.5 after the file name.
            if (target.rfind("/kestrabel/kestrabel.inf", 0) == 0) return testhttp::Reply{200, info};
            if (target == "/notes.txt") return testhttp::Reply{200, notesText};
            return testhttp::Reply{404, "404 Not Found"};
        };
        // The rejected ones stay bound until a good one is found, so every try gets a new port.
        std::vector<std::unique_ptr<testhttp::LocalHttpServer>> rejected;
        // A port such as 40312 contains "403" and 54047 contains "404"; either would end up in the
        // notes address inside the information file and make a good reply look like an error page.
        for (;;) {
            auto server = std::make_unique<testhttp::LocalHttpServer>(handler);
            const std::string port = std::to_string(server->port());
            if (port.find("403") == std::string::npos && port.find("404") == std::string::npos) return server;
            rejected.push_back(std::move(server));
        }
    }
    // Builds a complete reply of four CRLF lines: version, date, download page and the address of
    // the notes on this same server.
    std::string infoFile(const std::unique_ptr<testhttp::LocalHttpServer>& s, const std::string& version) {
        return version + "\r\n5/17/2012\r\nhttp://127.0.0.1/download\r\n" + s->base() + "/notes.txt\r\n";
    }
    std::string address(const std::unique_ptr<testhttp::LocalHttpServer>& s) {
        return s->base() + "/kestrabel/kestrabel.inf";
    }

    ui::ScriptedPrompts prompts;
    std::string info, notesText;
};

TEST_F(UpdateCheck, TheRunningReleaseIsUpToDate) {
    auto server = serve("");
    // Offering exactly the running version is the boundary between the newer and the older case;
    // neither a dialog nor the pre-release message may appear.
    info = infoFile(server, modVersion::GetVersionText());
    EXPECT_FALSE(frmSoftwareUpdate::Run(address(server), false, true));
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.last().title, "You're up to date!");
    EXPECT_EQ(prompts.last().text, "Kestrabel 5.4.5 is currently the newest version available.");
    EXPECT_EQ(server->targets().front(), "/kestrabel/kestrabel.inf?Version=5.4.5");
    // At start-up nothing is said.
    prompts.clear();
    EXPECT_FALSE(frmSoftwareUpdate::Run(address(server), false, false));
    EXPECT_TRUE(prompts.shown().empty());
}

TEST_F(UpdateCheck, AnOlderReleaseMeansAPreRelease) {
    auto server = serve("");
    // 5.3 is below the running 5.4.5, so the program is ahead of what the server publishes.
    info = infoFile(server, "5.3");
    EXPECT_FALSE(frmSoftwareUpdate::Run(address(server), false, true));
    EXPECT_EQ(prompts.last().title, "You're running a pre-relase version!");
}

TEST_F(UpdateCheck, ANewerReleaseIsOfferedAndSkippingItSuppressesIt) {
    auto server = serve("");
    info = infoFile(server, "5.5");
    // The handler is set up before Run because the dialog opens inside that call.
    uitest::whenModal([](QWidget* w) {
        auto* f = static_cast<frmSoftwareUpdate*>(w);
        EXPECT_EQ(f->lblTitle->text().toStdString(), "A new version of Kestrabel is available!");
        EXPECT_EQ(f->lblMessage->text().toStdString(),
                  "Kestrabel 5.5 is now available - you have 5.4.5. Would you like to download the new version now?");
        EXPECT_EQ(f->txtReleaseNotes->toPlainText().toStdString(), "Fixed things.");
        f->cmdSkip->click();
    });
    EXPECT_FALSE(frmSoftwareUpdate::Run(address(server), false, true));
    // The version is stored as the server spelled it, and the next check compares against this
    // entry.
    EXPECT_EQ(modRegistry::GetRegSetting("", "Settings", "SkipVersion"), "5.5");
    EXPECT_TRUE(prompts.shown().empty());
    // The skipped release is not offered again; a newer one is.
    EXPECT_FALSE(frmSoftwareUpdate::Run(address(server), false, true));
    EXPECT_EQ(prompts.last().title, "You're up to date!");
    // 5.6 is above the skipped 5.5, so skipping one release must not silence the one after it.
    info = infoFile(server, "5.6");
    uitest::whenModal([](QWidget* w) { static_cast<frmSoftwareUpdate*>(w)->cmdDownload->click(); });
    // A plain http page is not handed to the browser, so the program goes on.
    EXPECT_FALSE(frmSoftwareUpdate::Run(address(server), false, true));
    EXPECT_EQ(prompts.last().text, "The download page could not be opened. The new version is at: http://127.0.0.1/download");
}

TEST_F(UpdateCheck, AStaleSkippedVersionIsForgotten) {
    // 5.1 lies below the running 5.4.5, so the entry can no longer suppress anything and the check
    // is expected to delete it, even when run quietly as at start-up.
    modRegistry::SaveRegSetting("", "Settings", "SkipVersion", Variant("5.1"));
    auto server = serve("");
    info = infoFile(server, modVersion::GetVersionText());
    frmSoftwareUpdate::Run(address(server), false, false);
    EXPECT_EQ(modRegistry::GetRegSetting("", "Settings", "SkipVersion", "<none>"), "<none>");
}

TEST_F(UpdateCheck, FinalOnlyIgnoresStagedReleasesAndErrorPagesSayNothing) {
    auto server = serve("");
    // With the second argument true the staged 5.6b2 does not count, although its number is above
    // 5.4.5, and the user is told the program is up to date.
    info = infoFile(server, "5.6b2");
    EXPECT_FALSE(frmSoftwareUpdate::Run(address(server), true, true));
    EXPECT_EQ(prompts.last().title, "You're up to date!");
    prompts.clear();
    // Covers an empty body, error texts sent with status 200, a second line that is no date, and a
    // reply that stops after the version. All stay silent even though the check was asked for.
    for (const char* reply : {"", "Error 404", "403 Forbidden", "Not Found", "5.6\r\nnot a date\r\nx\r\n", "5.6\r\n"}) {
        info = reply;
        EXPECT_FALSE(frmSoftwareUpdate::Run(address(server), false, true)) << reply;
    }
    EXPECT_TRUE(prompts.shown().empty());
}

TEST_F(UpdateCheck, NotesThatSayNotFoundLeaveTheBoxEmpty) {
    // The notes are served with status 200, so it is their text that marks them as missing; the
    // release itself must still be offered.
    auto server = serve("", "Not Found");
    info = infoFile(server, "6.0");
    uitest::whenModal([](QWidget* w) {
        auto* f = static_cast<frmSoftwareUpdate*>(w);
        EXPECT_TRUE(f->txtReleaseNotes->toPlainText().isEmpty());
        f->cmdRemind->click();
    });
    EXPECT_FALSE(frmSoftwareUpdate::Run(address(server), false, true));
}

TEST_F(UpdateCheck, AReplyOfThreeLinesOffersTheReleaseWithoutNotes) {
    auto server = serve("");
    // The blanks around 6.0 must be trimmed, and the last line has neither a line end nor a notes
    // address after it.
    info = "  6.0 \r\n5/17/2012\r\nhttps://example.invalid/download";
    uitest::whenModal([](QWidget* w) {
        auto* f = static_cast<frmSoftwareUpdate*>(w);
        EXPECT_EQ(f->ReleaseVersion, "6.0");
        EXPECT_EQ(f->DownloadAddress, "https://example.invalid/download");
        EXPECT_EQ(f->NotesAddress, "");
        EXPECT_TRUE(f->txtReleaseNotes->toPlainText().isEmpty());
        f->cmdRemind->click();
    });
    EXPECT_FALSE(frmSoftwareUpdate::Run(address(server), false, true));
    // No notes were asked for.
    EXPECT_EQ(server->targets().size(), 1u);
    EXPECT_TRUE(prompts.shown().empty());
}

TEST_F(UpdateCheck, ATimeOutOffersToStopChecking) {
    // This server accepts the request and leaves it hanging, so Run can end only through its own
    // time limit.
    testhttp::LocalHttpServer silent([](const std::string&) {
        testhttp::Reply r;
        r.hang = true;
        return r;
    });
    // TimeoutSeconds is shared by the whole program, so the old value is put back at the end; one
    // second keeps the test short.
    const long saved = frmSoftwareUpdate::TimeoutSeconds;
    frmSoftwareUpdate::TimeoutSeconds = 1;
    // The default button is the second one, so the Yes that turns AutoUpdate off has to be
    // scripted.
    prompts.answerMsgBox(ui::mb::Yes);
    EXPECT_FALSE(frmSoftwareUpdate::Run(silent.base() + "/kestrabel/kestrabel.inf", false, false));
    EXPECT_EQ(prompts.last().text,
              "Unable to contact version control server. Would you like to stop checking for updates?");
    EXPECT_EQ(prompts.last().style, ui::mb::YesNo | ui::mb::DefaultButton2);
    EXPECT_FALSE(appSettings().AutoUpdate);
    frmSoftwareUpdate::TimeoutSeconds = saved;
}

TEST_F(UpdateCheck, PlainHttpElsewhereIsRefusedQuietly) {
    // Takes back the permission SetUp gave. The server is running and offers 9.0, so an empty
    // request list proves that the refusal came before anything was sent.
    inet::AllowPlainHttpOnLoopback(false);
    auto server = serve("");
    info = infoFile(server, "9.0");
    EXPECT_FALSE(frmSoftwareUpdate::Run(address(server), false, true));
    EXPECT_TRUE(server->targets().empty());
    // Asked for, the check says why it was not made.
    EXPECT_EQ(prompts.texts(),
              std::vector<std::string>{"Unable to check for updates: Protocol not supported for this method."});
}

}  // namespace
