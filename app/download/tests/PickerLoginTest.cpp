// The wizard picker and the login prompt.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "app/document/FormRegistry.h"
#include "app/download/frmLogin.h"
#include "app/download/frmWizardPicker.h"
#include "platform/testing/Modal.h"
#include "platform/ui/ImageList.h"

namespace {

// Drives the wizard picker and the login prompt through their modal loops and checks what they
// report afterwards. The picker tests register fake wizards in a shared registry, show the picker
// over a list of registered names, and read the outcome from the form, which stays loaded until
// the test unloads it. The login tests go through a static call that reports through its return
// value and two strings. In both, the answer to the dialog must be queued before the call that
// blocks on it. These two counters are shared by all the fake wizards, so the fixture zeroes them
// before each test.
int loads = 0, unloads = 0;

// A download wizard that counts its loads and unloads.
class NamedWizard : public ui::Form, public DownloadWizard {
public:
    // Both fakes share one object name, so a picker result such as "frmDLPGE" can only come from
    // the registered key, not from the form.
    explicit NamedWizard(std::string name) : name_(std::move(name)) { setObjectName("frmDLFake"); }
    void ShowDownload() override {}
    void Cancel() override {}
    bool Cancelled() const override { return false; }
    ProfileSet Loadshapes() const override { return {}; }
    std::string SourceName() const override { return "clsSourcePGE"; }
    std::string WizardName() const override { return name_; }
    void RefreshData(const ProfileSet&, double, double) override {}

protected:
    void Form_Load() override { ++loads; }
    void Form_Unload(bool&) override { ++unloads; }

private:
    std::string name_;
};

class Picker : public ::testing::Test {
protected:
    void SetUp() override {
        loads = unloads = 0;
        formreg::DownloadWizards().Register("frmDLPGE", [] { return ui::Load<NamedWizard>("Pacific Gas & Electric"); });
        formreg::DownloadWizards().Register("frmDLSCE", [] { return ui::Load<NamedWizard>("So. California Edison"); });
    }
    // The registry outlives the fixture, so the fakes are removed here to keep them from reaching
    // later tests.
    void TearDown() override { formreg::DownloadWizards().Clear(); }

    // Shows the picker over the names; `act` answers it.
    frmWizardPicker* show(const std::vector<std::string>& names, std::function<void(frmWizardPicker*)> act) {
        auto* p = ui::Load<frmWizardPicker>();
        p->setWizardCollection(names);
        // Queued before Show(1), which doesn't return until the dialog closes; queued afterwards,
        // the click would never come.
        uitest::whenModal([act, p](QWidget*) { act(p); });
        p->Show(1);
        return p;
    }
};

std::vector<std::string> listed(const frmWizardPicker* p) {
    std::vector<std::string> out;
    for (int i = 0; i < p->listWizards->count(); ++i) out.push_back(p->listWizards->item(i)->text().toStdString());
    return out;
}

}  // namespace

TEST_F(Picker, ListsTheWizardsByTheirNamesAndPreselectsTheFirst) {
    auto* p = show({"frmDLPGE", "frmDLSCE"}, [](frmWizardPicker* f) { f->cmdOK->click(); });
    EXPECT_EQ(listed(p), (std::vector<std::string>{"Pacific Gas & Electric", "So. California Edison"}));
    EXPECT_EQ(loads, 2);
    // Reading a wizard's display name takes a loaded instance, so two names cost two loads, each
    // matched by an unload.
    EXPECT_EQ(unloads, 2);  // each loaded once and unloaded unseen
    EXPECT_FALSE(p->Cancelled());
    EXPECT_EQ(p->SelectedWizard(), "frmDLPGE");
    EXPECT_EQ(p->Caption(), "Download Data From...");
    // Shown again: the list and its pictures are refilled, not doubled.
    uitest::whenModal([p](QWidget*) {
        // Emitting the signal by hand doesn't move the selection as a real double-click would, so
        // the row is set first.
        p->listWizards->setCurrentRow(1);
        emit p->listWizards->itemDoubleClicked(p->listWizards->item(1));
    });
    p->Show(1);
    EXPECT_EQ(p->listWizards->count(), 2);
    EXPECT_EQ(p->imlWizardIcons->Count(), 2);
    EXPECT_FALSE(p->Cancelled());
    EXPECT_EQ(p->SelectedWizard(), "frmDLSCE");
    ui::Unload(p);
}

TEST_F(Picker, CancelAndAnEmptyCollection) {
    struct Case {
        std::vector<std::string> names;
        bool cancel;
        const char* chosen;
    } cases[] = {
        {{"frmDLPGE"}, true, "frmDLPGE"},
        {{}, false, ""},
        {{}, true, ""},
        {{"frmDLNone"}, false, ""},  // a name nobody registered is not listed
    };
    for (const Case& c : cases) {
        // Cancelling doesn't clear the selection: {"frmDLPGE"} with Cancel still gives "frmDLPGE".
        // OK on an empty list gives Cancelled() false and an empty name, so a caller has to check
        // both values.
        auto* p = show(c.names, [&](frmWizardPicker* f) { (c.cancel ? f->cmdCancel : f->cmdOK)->click(); });
        EXPECT_EQ(p->Cancelled(), c.cancel);
        EXPECT_EQ(p->SelectedWizard(), c.chosen);
        ui::Unload(p);
    }
}

TEST(Login, ReturnsTheTextsAsTyped) {
    struct Case {
        std::string user, password;
        std::function<void(frmLogin*)> act;
        bool ok;
        std::string gotUser, gotPassword;
        const char* focus;
    } cases[] = {
        {"ann", "pw", [](frmLogin* f) { f->cmdOK->click(); }, true, "ann", "pw", nullptr},
        {" ann ", " p w ", [](frmLogin* f) { f->cmdOK->click(); }, true, " ann ", " p w ", nullptr},
        {"ann", "",
         [](frmLogin* f) {
             // Text typed before Cancel must not reach the caller: the password goes in as "" and
             // comes back as "", not "typed".
             f->txtPassword->setText("typed");
             f->cmdCancel->click();
         },
         false, "ann", "", "txtPassword"},
        {"", "", [](frmLogin* f) { f->txtUserName->setText("bob"); f->txtPassword->setText("x"); f->cmdOK->click(); },
         true, "bob", "x", "txtUserName"},
        {"", "pw", [](frmLogin* f) { f->close(); }, false, "", "pw", "txtUserName"},  // the close box cancels
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user + "|" + c.password);
        // Ask writes its results into these strings, so each case works on copies and its inputs
        // stay intact.
        std::string user = c.user, password = c.password;
        uitest::whenModal([&](QWidget* w) {
            auto* f = static_cast<frmLogin*>(w);
            EXPECT_EQ(f->Caption(), "Login - MeterSmart");
            EXPECT_EQ(f->txtPassword->echoMode(), QLineEdit::Password);
            // Focus is expected on the first empty box: "ann" with no password starts in
            // txtPassword, two empty texts in txtUserName. A null focus skips the check when both
            // are filled.
            if (c.focus) {
                ASSERT_TRUE(f->focusWidget());
                EXPECT_EQ(f->focusWidget()->objectName().toStdString(), c.focus);
            }
            c.act(f);
        });
        EXPECT_EQ(frmLogin::Ask("MeterSmart", user, password), c.ok);
        EXPECT_EQ(user, c.gotUser);
        EXPECT_EQ(password, c.gotPassword);
    }
}

// Covers a form that is loaded but never shown or answered. The caption is the bare "Login" here,
// since the " - MeterSmart" suffix appears only when Ask is given that name.
TEST(Login, NeitherButtonLeavesItNotCancelled) {
    auto* f = ui::Load<frmLogin>();
    EXPECT_FALSE(f->Cancelled());
    EXPECT_EQ(f->Caption(), "Login");
    ui::Unload(f);
}
