// The Energy1st wizard over a local service: the node tree, readings into
// profiles, refresh from the last sample, login prompts, states and Cancel.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/charttools/testing/ViewTestServices.h"
#include "app/core/modRegistry.h"
#include "app/download/frmDLEnergy1st.h"
#include "app/download/frmLogin.h"
#include "app/download/tests/DownloadTestSupport.h"
#include "app/io/tests/IOTestSupport.h"
#include "app/model/clsLoadshape.h"
#include "platform/testing/Modal.h"
#include "platform/ui/ScriptedPrompts.h"
#include "platform/ui/TreeView.h"
#include "app/model/testing/MissingMark.h"

using dltest::at;
using testhttp::QueryValue;
using testhttp::Reply;

namespace {

// A password the settings file must never hold.
constexpr const char* Energy1stSecret = "s3cr3t-Pw-7731";
constexpr const char* Energy1stSection = "Energy1stSettings";
// One provider, one account and one site with two meters, 1042;5 and 1043;6. The tests tick nodes
// by these id;type keys.
constexpr const char* Tree =
    "1;Prov;1;0;0\n<br>7;Acct;2;1;1\n<br>9;Site A;3;7;2\n<br>1042;Main meter;5;9;3\n<br>1043;Sub;6;9;3\n<br>";

// The wizard with its transfer states recorded; Cancel pressed once a request is sent, when asked.
class RecordingWizard : public frmDLEnergy1st {
public:
    std::vector<int> states;
    bool cancelWhenSent = false;
    // The state is recorded first, then the wizard handles it, and only then is Cancel clicked.
    // The click therefore happens inside the transfer's own callback, while the request is still
    // waiting for its reply.
    void StateChanged(int state) override {
        states.push_back(state);
        frmDLEnergy1st::StateChanged(state);
        if (cancelWhenSent && state == inet::state::RequestSent) cmdCancel->click();
    }
};

class Energy1st : public ::testing::Test {
protected:
    // Each test gets a fresh document and the units, which the kWh check on a downloaded profile
    // relies on.
    void SetUp() override {
        viewtest::freshDocument();
        iotest::installUnits();
    }
    // Collects the message boxes a test raises, so that their texts, titles and number can be
    // checked afterwards.
    ui::ScriptedPrompts script;

    // Logs in as ann/pw; the login step must stay; then Cancel.
    void loginStaysAndCancel(RecordingWizard* w) {
        // The clicks are queued before ShowDownload, which returns only when the wizard is closed.
        uitest::whenModal([w](QWidget*) {
            w->txtUserName->setText("ann");
            w->txtPassword->setText(Energy1stSecret);
            w->cmdNext->click();
            // The click on Next runs the whole tree request before it returns, so the step can be
            // checked on the next line. Step 0 is the login.
            EXPECT_EQ(w->CurrentStep(), 0);
            w->cmdCancel->click();
        });
        w->ShowDownload();
    }

    // Logs in as ann/pw, checks the keys and downloads.
    void download(RecordingWizard* w, const std::vector<std::string>& keys) {
        uitest::whenModal([w, keys](QWidget*) {
            w->txtUserName->setText("ann");
            w->txtPassword->setText(Energy1stSecret);
            w->cmdNext->click();
            ASSERT_EQ(w->CurrentStep(), 1);
            // Step 1 shows the tree. The second click on Next downloads the ticked nodes, and the
            // wizard then closes without a further click.
            for (const auto& k : keys) w->treeProfiles->setChecked(k, true);
            w->cmdNext->click();
        });
        w->ShowDownload();
    }
};

// Answers by path: the tree for the login request, the given text for every other request.
Reply readingsOr(const testhttp::Request& r, const std::string& readings) {
    if (r.target.rfind("/JVT/jvtdata.php", 0) == 0) return Reply{200, Tree};
    return Reply{200, readings};
}

// A reply of exactly 64 characters holding "Error": records, not an error.
std::string sixtyFour() {
    const std::string record = "\n<br>01/02/2007 00:15:00;1;0";
    // The record takes 28 characters and "Error" 5, which leaves 31 fillers to reach 64. "Error"
    // and the fillers form the first element, which is never read as a reading.
    return "Error" + std::string(64 - 5 - record.size(), 'x') + record;
}

}  // namespace

TEST_F(Energy1st, TreeRecordsBecomeNodesWithPictures) {
    // Eight records, of which "header only" lacks the five fields and makes no node. Type 8 occurs
    // under an account, a site and a meter to cover its three pictures.
    dltest::Service service(Energy1stSection, [](const testhttp::Request&) {
        return Reply{200, "1;Prov;1;0;0\n<br>7;Acct;2;1;1\n<br>9;Site;3;7;2\n<br>20;SG;8;7;2\n<br>21;MG;8;9;3\n<br>"
                          "30;Meter;5;9;3\n<br>31;Odd;8;30;5\n<br>header only\n<br>"};
    });
    auto* w = ui::Load<RecordingWizard>();
    uitest::whenModal([w](QWidget*) {
        w->txtUserName->setText(" ann ");
        // The blanks around the user name must be gone in the request, while the password's
        // special characters must come through unchanged.
        w->txtPassword->setText("a&b#c+d%e f");
        w->cmdNext->click();
        w->cmdCancel->click();
    });
    w->ShowDownload();
    ASSERT_EQ(service.server.targets().size(), 1u);
    // The query is checked on the address the server really received, so encoding and decoding are
    // both covered.
    const std::string target = service.server.targets()[0];
    EXPECT_EQ(target.rfind("/JVT/jvtdata.php?", 0), 0u);
    EXPECT_EQ(QueryValue(target, "username"), "ann");
    EXPECT_EQ(QueryValue(target, "passwd"), "a&b#c+d%e f");  // arrives intact
    EXPECT_EQ(testhttp::QueryKeys(target), (std::vector<std::string>{"username", "passwd"}));
    ui::TreeView& t = *w->treeProfiles;
    struct Case {
        const char* key;
        const char* text;
        const char* parent;
        const char* image;
    } cases[] = {
        {"1;1", "Prov", "", "PROVIDER"},      {"7;2", "Acct", "1;1", "ACCOUNT"}, {"9;3", "Site", "7;2", "SITE"},
        {"20;8", "SG", "7;2", "SITEGROUP"},   {"21;8", "MG", "9;3", "METERGROUP"},
        {"30;5", "Meter", "9;3", "METER"},    {"31;8", "Odd", "30;5", ""},
    };
    // Stops here if a node is missing, since the loop below looks each one up by its key.
    ASSERT_EQ(t.Count(), 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(t.Text(c.key), c.text);
        EXPECT_EQ(t.ParentKey(c.key), c.parent);
        EXPECT_EQ(t.Image(c.key), c.image);
        // The tag repeats the node's own key.
        EXPECT_EQ(t.Tag(c.key), c.key);
    }
    EXPECT_TRUE(t.Expanded("1;1"));
    ui::Unload(w);
}

TEST_F(Energy1st, ReadingsBecomeAFifteenMinuteProfile) {
    dltest::Service service(Energy1stSection, [](const testhttp::Request& r) {
        // The stamps 00:15 and 00:45 leave 00:30 without a value, which must show up as a missing
        // sample between 1.5 and 2.5. The 7 in the last field does not keep its reading out.
        return readingsOr(r, "x\n<br>01/02/2007 00:15:00;1.5;0\n<br>01/02/2007 00:45:00;2.5;7\n<br>");
    });
    auto* w = ui::Load<RecordingWizard>();
    download(w, {"1042;5"});
    EXPECT_FALSE(w->Cancelled());
    ASSERT_EQ(w->Loadshapes().Count(), 1);
    const clsLoadshapeRef p = w->Loadshapes().Item(1);
    EXPECT_DOUBLE_EQ(p->StartTime(), at(2007, 1, 2, 0, 15));
    // 900 seconds are the 15 minutes between two readings.
    EXPECT_EQ(p->SampleRate(), 900);
    EXPECT_EQ(p->RawValues(), (std::vector<double>{1.5, M, 2.5}));
    // The first of these titles is the node's name from the tree; the other two and the kWh unit
    // are not in the reply.
    EXPECT_EQ(p->Title2, "Main meter");
    EXPECT_EQ(p->Title3, "Total Load");
    EXPECT_EQ(p->Title4, "Electricity");
    ASSERT_TRUE(p->Units());
    EXPECT_EQ(p->Units()->Name, "kWh");
    EXPECT_EQ(p->MeasurementType(), MeasurementTypeCode::EndOfInterval);
    // The source keeps the node's id, type and user name with the profile, which a later refresh
    // needs for its requests.
    auto s = std::dynamic_pointer_cast<clsSourceEnergy1st>(p->Source());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->ID, 1042);
    EXPECT_EQ(s->NodeType, 5);
    EXPECT_EQ(s->Username, "ann");
    const std::string readings = service.server.targets().back();
    // A new profile is asked for without a "from" key, so the request sets no start.
    EXPECT_EQ(testhttp::QueryKeys(readings), (std::vector<std::string>{"username", "passwd", "id", "type"}));
    ASSERT_FALSE(viewtest::host().progressTexts.empty());
    EXPECT_EQ(viewtest::host().progressTexts.front(), "Downloading 1 of 1");
    ui::Unload(w);
    // Only the user name is kept; the password never reaches the disk.
    EXPECT_EQ(modRegistry::GetRegSetting("", Energy1stSection, "Username", ""), "ann");
    // The raw bytes of the database and its journals are searched, not the settings by name, so
    // the password would be found under whatever key it was stored.
    const std::string stored = dltest::settingsFileBytes();
    EXPECT_NE(stored.find("Energy1stSettings"), std::string::npos);  // the file is the one written
    EXPECT_EQ(stored.find(Energy1stSecret), std::string::npos);
}

TEST_F(Energy1st, RepliesThatAreNotReadings) {
    // The lower-case reply has only 55 characters, so it is its spelling and not its length that
    // makes it data. In the last reply each reading breaks another rule: the year 2107, the minute
    // 20 and the year 1980. With nothing left, no profile is made.
    struct Case {
        std::string reply;
        const char* message;  // the first message shown; nullptr: none
        long profiles;
    } cases[] = {
        {"Error: no such meter", "Error: no such meter", 0},
        {"error in lower case is data\n<br>01/02/2007 00:15:00;1;0", nullptr, 1},
        {sixtyFour(), nullptr, 1},
        {"x\n<br>01/02/2007 00:15:00;1;zero",
         "Record 2 of the readings does not read: \"01/02/2007 00:15:00;1;zero\". The download stops there.", 0},
        {"x\n<br>01/02/2107 00:15:00;1;0\n<br>01/02/2007 00:20:00;1;0\n<br>01/02/1980 00:15:00;1;0", 
         "3 reading(s) of node 1042 were refused: their time stamps lie after tomorrow, before 1990 or off the 15-minute steps.", 0},
    };
    // Guards the case above: at 63 characters the same text would count as an error.
    ASSERT_EQ(cases[2].reply.size(), 64u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        // Each case must see only its own messages.
        script.clear();
        dltest::Service service(Energy1stSection, [&](const testhttp::Request& r) { return readingsOr(r, c.reply); });
        auto* w = ui::Load<RecordingWizard>();
        download(w, {"1042;5"});
        EXPECT_EQ(w->Loadshapes().Count(), c.profiles);
        if (c.message) {
            ASSERT_FALSE(script.shown().empty());
            // Only the first message is compared; others may follow it.
            EXPECT_EQ(script.shown().front().text, c.message);
        } else {
            EXPECT_TRUE(script.shown().empty());
        }
        ui::Unload(w);
    }
}

TEST_F(Energy1st, RepliesThatAreNoDataAreTold) {
    // A web page in place of data. It does not contain "Error", so it has to be recognised by its
    // layout.
    const std::string page = "<html><head><title>Maintenance</title></head><body>Back soon</body></html>";
    const std::string notLaidOut = "\n\nThe server's reply is not in the service's layout: \"" + page + "\"";
    // An empty reply gives the plain sentence alone; a page adds the layout note with the page
    // quoted in it.
    struct Case {
        bool tree;  // the tree request, else the readings
        std::string body;
        std::string message;
    } cases[] = {
        {true, "", "Unable to retrieve tree."},
        {true, page, "Unable to retrieve tree." + notLaidOut},
        {false, "", "Unable to retrieve data."},
        {false, page, "Unable to retrieve data." + notLaidOut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        script.clear();
        dltest::Service service(Energy1stSection, [&](const testhttp::Request& r) {
            if (c.tree) return Reply{200, c.body};
            return readingsOr(r, c.body);
        });
        auto* w = ui::Load<RecordingWizard>();
        // Without a tree the wizard stays at the login and has to be cancelled, while a bad
        // readings reply comes only after the tree was shown.
        if (c.tree) {
            loginStaysAndCancel(w);
        } else {
            download(w, {"1042;5"});
        }
        // Compares the whole list, so a second message would fail the case too.
        ASSERT_EQ(script.texts(), std::vector<std::string>{c.message});
        EXPECT_EQ(w->Loadshapes().Count(), 0);
        ui::Unload(w);
    }
}

TEST_F(Energy1st, ADisplayThatFailsLeavesTheWizardCancelled) {
    // The wizard whose display raises once it has a profile to lose.
    struct Failing : RecordingWizard {
        // PageList raises while the wizard is being shown.
        std::vector<int> PageList() const override { throw std::runtime_error("boom"); }
    };
    dltest::Service service(Energy1stSection, [](const testhttp::Request& r) { return readingsOr(r, "x\n<br>"); });
    auto* w = ui::Load<Failing>();
    // No clicks are queued, as the exception passes out of ShowDownload. The wizard object is
    // still there afterwards and must read as cancelled, with no profiles.
    EXPECT_THROW(w->ShowDownload(), std::runtime_error);
    EXPECT_TRUE(w->Cancelled());
    EXPECT_EQ(w->Loadshapes().Count(), 0);
    ui::Unload(w);
}

TEST_F(Energy1st, ANodeThatIsNoMeterStopsTheBatch) {
    dltest::Service service(Energy1stSection, [](const testhttp::Request& r) {
        return readingsOr(r, "x\n<br>01/02/2007 00:15:00;1;0");
    });
    auto* w = ui::Load<RecordingWizard>();
    // Tree order: the site comes before its meters.
    download(w, {"9;3", "1042;5"});
    EXPECT_EQ(script.last().text, "You can only download data from meters or submeters");
    EXPECT_EQ(script.last().title, "Error");
    EXPECT_EQ(w->Loadshapes().Count(), 0);
    // The site is met first and ends the batch before any readings are asked for, so the meter
    // ticked after it is not requested either.
    EXPECT_EQ(service.server.targets().size(), 1u);  // the tree only
    ui::Unload(w);
}

// A new node's profile is made only after the service answered once more for
// the node; with no answer it says so and no profile is made.
TEST_F(Energy1st, ANewProfileWaitsForTheNodesInfo) {
    // Counts the requests other than the tree. The first gets a good reading and the second an
    // empty reply.
    int readingRequests = 0;
    dltest::Service service(Energy1stSection, [&](const testhttp::Request& r) {
        if (r.target.rfind("/JVT/jvtdata.php", 0) == 0) return Reply{200, Tree};
        return Reply{200, ++readingRequests == 1 ? "x\n<br>01/02/2007 00:15:00;1;0\n<br>" : ""};
    });
    auto* w = ui::Load<RecordingWizard>();
    download(w, {"1042;5"});
    // One request for the readings and one for the node's info; good readings alone do not make a
    // profile.
    EXPECT_EQ(readingRequests, 2);
    const std::string info = service.server.targets().back();
    // The info request has the same keys as the one for the readings, so only the order tells them
    // apart.
    EXPECT_EQ(testhttp::QueryKeys(info), (std::vector<std::string>{"username", "passwd", "id", "type"}));
    EXPECT_EQ(QueryValue(info, "id"), "1042");
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.last().text, "Unable to retrieve info.");
    EXPECT_EQ(w->Loadshapes().Count(), 0);
    ui::Unload(w);
}

TEST_F(Energy1st, RefreshAsksFromTheLastSampleAndPromptsForThePassword) {
    // Every request adds an entry, even one without "from", so the two entries expected below also
    // show that a refresh does not ask for the tree.
    std::vector<std::string> froms;
    dltest::Service service(Energy1stSection, [&](const testhttp::Request& r) {
        froms.push_back(QueryValue(r.target, "from"));
        return Reply{200, "x\n<br>06/10/2021 23:45:00;9;0\n<br>06/11/2021 00:00:00;10;0\n<br>"};
    });
    auto make = [](int32_t id) {
        auto p = std::make_shared<clsLoadshape>();
        auto s = std::make_shared<clsSourceEnergy1st>();
        s->ID = id;
        s->Username = "ann";  // read back from a document: no password
        p->Source(s);
        p->SampleRate(900);
        // Sample 1 lies at 23:30 and sample 2 at 23:45. The refresh therefore asks from 23:45, and
        // the reply overlaps the last sample and adds one at midnight.
        p->StartTime(at(2021, 6, 10, 23, 30));
        int32_t i = 1;
        p->Data(i, DemandFlag::Raw, false, 1);
        i = 2;
        p->Data(i, DemandFlag::Raw, false, 2);
        return p;
    };
    ProfileSet profiles;
    profiles.Add(make(1));
    profiles.Add(make(2));
    profiles.Add(make(3));
    auto off = make(4);
    // The fourth profile has the same data but is not refreshable, so it must cause neither a
    // prompt nor a request.
    off->Source()->IsRefreshable = false;
    profiles.Add(off);
    auto* w = ui::Load<RecordingWizard>();
    // The first prompt is cancelled: that profile is skipped; the second asks again.
    uitest::whenModal([](QWidget* m) {
        auto* f = static_cast<frmLogin*>(m);
        EXPECT_EQ(f->Caption(), "Login - Energy1st");
        EXPECT_EQ(f->Username(), "ann");
        f->cmdCancel->click();
    });
    // Queued second, so it answers the prompt for the second profile. No third is queued, because
    // the third profile should not ask.
    uitest::whenModal([](QWidget* m) {
        auto* f = static_cast<frmLogin*>(m);
        f->txtPassword->setText(Energy1stSecret);
        f->cmdOK->click();
    });
    w->RefreshData(profiles, 0, 0);
    // The refresh counts as done although the first profile was skipped at its prompt.
    EXPECT_TRUE(w->RefreshResult());
    // Two requests: the third profile takes the password the prompt put in the box.
    EXPECT_EQ(froms, (std::vector<std::string>{"06/10/2021 23:45:00", "06/10/2021 23:45:00"}));
    // The skipped profile keeps its old samples.
    EXPECT_EQ(profiles.Item(1)->RawValues(), (std::vector<double>{1, 2}));
    EXPECT_EQ(profiles.Item(2)->RawValues(), (std::vector<double>{1, 9, 10}));  // the last sample replaced, one added
    EXPECT_EQ(profiles.Item(3)->RawValues(), (std::vector<double>{1, 9, 10}));
    EXPECT_EQ(off->RawValues(), (std::vector<double>{1, 2}));  // not kept live
    ui::Unload(w);
    // A password typed into the prompt must not reach the disk either; this is read after Unload,
    // so whatever the wizard saves on closing is included.
    EXPECT_EQ(dltest::settingsFileBytes().find(Energy1stSecret), std::string::npos);
}

TEST_F(Energy1st, StatesInOrderAndCancelAbortsASilentServer) {
    {
        // The inner block ends this service before the silent one starts. Its destructor clears
        // the trusted authority and puts the old timeouts back, which must not happen while the
        // second service is in use.
        dltest::Service service(Energy1stSection, [](const testhttp::Request& r) { return readingsOr(r, "x"); });
        auto* w = ui::Load<RecordingWizard>();
        uitest::whenModal([w](QWidget*) {
            w->txtUserName->setText("ann");
            w->txtPassword->setText(Energy1stSecret);
            // Only the tree is requested here, so the recorded states belong to a single transfer.
            w->cmdNext->click();
            w->cmdCancel->click();
        });
        w->ShowDownload();
        ASSERT_FALSE(w->states.empty());
        // Each state comes after the one before it.
        for (size_t i = 1; i < w->states.size(); ++i) EXPECT_LE(w->states[i - 1], w->states[i]) << i;
        EXPECT_EQ(w->states.back(), inet::state::ResponseCompleted);
        EXPECT_EQ(w->lblStatus->text().toStdString(), "Done");
        ui::Unload(w);
    }
    dltest::Service silent(Energy1stSection, [](const testhttp::Request&) {
        Reply r;
        // The server takes the request but does not answer, so the transfer would stay waiting.
        r.hang = true;
        return r;
    });
    auto* w = ui::Load<RecordingWizard>();
    // Set before the wizard is shown, so that the wizard presses Cancel itself as soon as the
    // request is sent.
    w->cancelWhenSent = true;
    uitest::whenModal([w](QWidget*) {
        w->txtUserName->setText("ann");
        w->txtPassword->setText(Energy1stSecret);
        w->cmdNext->click();  // Cancel is pressed while the request waits
    });
    w->ShowDownload();
    EXPECT_TRUE(w->Cancelled());
    // The wizard never left the login step, as no tree arrived.
    EXPECT_EQ(w->CurrentStep(), 0);
    EXPECT_TRUE(script.shown().empty());  // a cancel says nothing
    ui::Unload(w);
}

TEST_F(Energy1st, WithoutAServiceAddressTheWizardSaysSo) {
    // No Service is built in this test, so nothing here sets an address.
    auto* w = ui::Load<RecordingWizard>();
    loginStaysAndCancel(w);
    // The message names both the key and the section, so that the user can find the setting.
    EXPECT_EQ(script.last().text,
              "No address is set for the Energy1st service. Enter it as ServiceURL in the settings section "
              "Energy1stSettings.");
    // The caption counts steps from 1 where CurrentStep counts from 0, so this is still the login.
    EXPECT_EQ(w->Caption(), "Energy1st Profile Download Wizard - Step 1 of 2");
    ui::Unload(w);
}

// A transfer that fails: the status line reads "Error" and a box gives the
// response code and text; then the empty reply is told as the request's own.
TEST_F(Energy1st, ATransferErrorShowsItsCodeAndThenTheRequestsNoReply) {
    std::string goneBase;
    {
        dltest::Service gone(Energy1stSection, [](const testhttp::Request&) { return Reply{200, ""}; });
        // The address is kept while its server ends with the block, which leaves an address where
        // nobody answers.
        goneBase = gone.server.base();
    }
    struct Case {
        const char* name;
        bool tree;           // the tree request fails, else the readings
        int status;          // 0: no server at the address
        std::string code;    // the box's start
        std::string noReply; // the request's own message
    } cases[] = {
        {"tree, server error", true, 500, "ErrorCode: 500 : Internal Server Error", "Unable to retrieve tree."},
        {"tree, not found", true, 404, "ErrorCode: 404 : Not Found", "Unable to retrieve tree."},
        {"readings, server error", false, 500, "ErrorCode: 500 : Internal Server Error", "Unable to retrieve data."},
        {"no server", true, 0, "ErrorCode: 0 : ", "Unable to retrieve tree."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script.clear();
        dltest::Service service(Energy1stSection, [&](const testhttp::Request& r) {
            // When the readings are to fail, the tree must still succeed, or the wizard would not
            // get as far as asking for them.
            if (!c.tree && r.target.rfind("/JVT/jvtdata.php", 0) == 0) return Reply{200, Tree};
            return Reply{c.status, "<html>oops</html>"};
        });
        // The service is built in this case too, for its authority and timeouts. The dead address
        // has to be written after it, since its constructor stores its own.
        if (c.status == 0) modRegistry::SaveRegSetting("", Energy1stSection, "ServiceURL", Variant(goneBase));
        struct Watching : RecordingWizard {
            std::vector<std::string> statusAfter;
            void StateChanged(int state) override {
                // The wizard handles the state first, so the label is read after it was updated.
                // Each entry of statusAfter belongs to the state at the same place in states.
                RecordingWizard::StateChanged(state);
                statusAfter.push_back(lblStatus->text().toStdString());
            }
        };
        auto* w = ui::Load<Watching>();
        if (c.tree) {
            uitest::whenModal([w](QWidget*) {
                w->txtUserName->setText("ann");
                w->txtPassword->setText(Energy1stSecret);
                w->cmdNext->click();
                EXPECT_EQ(w->CurrentStep(), 0);
                EXPECT_TRUE(w->cmdNext->isEnabled());  // the wizard takes clicks again
                w->cmdCancel->click();
            });
            w->ShowDownload();
        } else {
            download(w, {"1042;5"});
        }
        // Two boxes in a fixed order: the transfer's error with its code, then the request's own
        // message about the missing reply.
        ASSERT_EQ(script.shown().size(), 2u);
        EXPECT_EQ(script.shown()[0].text.rfind(c.code, 0), 0u) << script.shown()[0].text;
        if (c.status == 0) {
            // Without a server there is no response text to compare, so the test only asks for
            // something after the code.
            EXPECT_GT(script.shown()[0].text.size(), c.code.size());  // with the failure's text
        }
        EXPECT_EQ(script.shown()[1].text, c.noReply);
        // Neither box may show the password, although it is part of the address that failed.
        for (const auto& shown : script.shown()) EXPECT_EQ(shown.text.find(Energy1stSecret), std::string::npos);
        // The error state left "Error" on the status line.
        ASSERT_FALSE(w->states.empty());
        EXPECT_EQ(w->states.back(), inet::state::Error);
        EXPECT_EQ(w->statusAfter.back(), "Error");
        EXPECT_EQ(w->Loadshapes().Count(), 0);
        ui::Unload(w);
    }
}
