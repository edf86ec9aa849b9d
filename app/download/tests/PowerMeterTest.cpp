// The Google PowerMeter wizard: its message, its settings, and a key that
// never reaches the disk.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDateEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include "app/charttools/testing/ViewTestServices.h"
#include "app/core/modDate.h"
#include "app/core/modRegistry.h"
#include "app/download/frmDLGooglePowerMeter.h"
#include "app/download/tests/DownloadTestSupport.h"
#include "app/model/clsLoadshape.h"
#include "app/model/clsSourceGooglePowerMeter.h"
#include "app/model/clsSourceMeterSmart.h"
#include "platform/testing/Modal.h"
#include "platform/ui/ScriptedPrompts.h"

namespace {

// Drives the Google PowerMeter wizard through its two pages and checks what the user is told, what
// the wizard reports and which settings remain. Each test starts on a fresh document, with a
// ScriptedPrompts in the fixture recording the message boxes. The clicks are handed to whenModal
// before ShowDownload is called, because that call returns only when the wizard closes. Values the
// wizard itself saves are read back after ui::Unload.
constexpr const char* PowerMeterSection = "PowerMeterSettings";

class PowerMeter : public ::testing::Test {
protected:
    void SetUp() override { viewtest::freshDocument(); }
    ui::ScriptedPrompts script;

    // Next, then Download, after `prepare` set the date page.
    void download(frmDLGooglePowerMeter* w, std::function<void(frmDLGooglePowerMeter*)> prepare = {}) {
        // Handed over before ShowDownload, as nothing after that call runs until the wizard has
        // closed.
        uitest::whenModal([w, prepare](QWidget*) {
            w->cmdNext->click();
            if (prepare) prepare(w);
            w->cmdNext->click();
            // A refused date page leaves the wizard open, and ShowDownload would then not return.
            // Cancelling here ends it, so after download() a true Cancelled() means that the
            // Download click was refused.
            if (w->isVisible()) w->cmdCancel->click();
        });
        w->ShowDownload();
    }
};

}  // namespace

TEST_F(PowerMeter, DownloadEndsWithTheMessageAndNoProfile) {
    auto* w = ui::Load<frmDLGooglePowerMeter>();
    EXPECT_EQ(w->WizardName(), "Google PowerMeter");
    EXPECT_EQ(w->SourceName(), "clsSourceGooglePowerMeter");
    EXPECT_EQ(w->fraDownloadDates->DateRangeMethod(), 3);  // year to date
    uitest::whenModal([w](QWidget*) {
        EXPECT_EQ(w->Caption(), "Google PowerMeter Download Wizard - Step 1 of 2");
        w->cmdNext->click();
        EXPECT_EQ(w->Caption(), "Google PowerMeter Download Wizard - Step 2 of 2");
        EXPECT_EQ(w->cmdNext->text().toStdString(), "Download");
        w->cmdNext->click();
    });
    w->ShowDownload();
    // Asserted rather than expected, since last() below needs a message to look at.
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.last().text,
              "The 'Authorization Key' that you entered seems to be incorrect. You can log-in and check your device "
              "settings on the Google PowerMeter web page.");
    EXPECT_EQ(script.last().title, "Invalid authorization info!");
    EXPECT_EQ(script.last().style, ui::mb::OKOnly);
    EXPECT_EQ(w->Loadshapes().Count(), 0);
    // The refused key still ends the wizard as a finished download: no profile, yet not cancelled.
    // That is also why the settings are written.
    EXPECT_FALSE(w->Cancelled());
    EXPECT_EQ(viewtest::host().progressTexts.front(), "Downloading");
    EXPECT_FALSE(viewtest::host().progressVisible);
    ui::Unload(w);
    EXPECT_EQ(modRegistry::GetRegSetting("", PowerMeterSection, "DateRangeMethod", ""), "3");
}

TEST_F(PowerMeter, DateChecksOnDownload) {
    const double today = modDate::Today();
    struct Case {
        int method;
        // Used only with method 4; the zeros of the method 0 row never reach the pickers.
        double start, end;
        const char* message;  // nullptr: no warning
        bool stays;
    } cases[] = {
        {4, today - 3, today + 1, "The specified starting and/or ending date(s) are in the future.", true},
        {4, today - 3, today - 4, "Make sure that the selected start date is BEFORE the end date", true},
        {0, 0, 0, nullptr, true},  // the entire dataset: far beyond 18 months, refused without a word
        {4, today - 30, today - 2, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        // Without this, front() could still be a message of the case before.
        script.clear();
        auto* w = ui::Load<frmDLGooglePowerMeter>();
        bool stayed = false;
        download(w, [&](frmDLGooglePowerMeter* f) {
            f->fraDownloadDates->setDateRangeMethod(c.method);
            if (c.method == 4) {
                f->fraDownloadDates->setPickerStart(c.start);
                f->fraDownloadDates->setPickerEnd(c.end);
            }
        });
        // Reads the cancel that download() makes on a wizard still open, not one by the user.
        stayed = w->Cancelled();
        EXPECT_EQ(stayed, c.stays);
        if (c.message) {
            ASSERT_GE(script.shown().size(), 1u);
            EXPECT_EQ(script.shown().front().text, c.message);
            // The first box has to be the date warning, with its exclamation mark; the message
            // about the key has OKOnly alone.
            EXPECT_EQ(script.shown().front().style, ui::mb::OKOnly | ui::mb::Exclamation);
        } else if (c.stays) {
            EXPECT_TRUE(script.shown().empty());
        } else {
            // The message about the key comes only once the dates are accepted, so seeing it
            // proves that the range of 30 days ago to 2 days ago passed.
            EXPECT_EQ(script.last().title, "Invalid authorization info!");
        }
        ui::Unload(w);
    }
}

TEST_F(PowerMeter, CancelStoresNothing) {
    auto* w = ui::Load<frmDLGooglePowerMeter>();
    uitest::whenModal([w](QWidget*) {
        w->cmdNext->click();
        // Changes a setting first, so that a wizard that saved on cancel would have something new
        // to write.
        w->fraDownloadDates->setDateRangeDays(12);
        w->cmdCancel->click();
    });
    w->ShowDownload();
    EXPECT_TRUE(w->Cancelled());
    ui::Unload(w);
    // Counts the whole section, so a key other than the changed one would be noticed too. This
    // needs the section to be empty when the test starts.
    EXPECT_EQ(modRegistry::GetRegSection("", PowerMeterSection)->Count(), 0);
    EXPECT_TRUE(script.shown().empty());
}

TEST_F(PowerMeter, TheKeyIsNeverStoredAndAnOldOneIsDeleted) {
    // The old values have to be in place before Load, which reads the settings and deletes the
    // stored key.
    modRegistry::SaveRegSetting("", PowerMeterSection, "PowerMeterAuthInfo", Variant("hash=olderkey"));
    modRegistry::SaveRegSetting("", PowerMeterSection, "DateRangeDays", Variant("1000"));
    modRegistry::SaveRegSetting("", PowerMeterSection, "DateRangeMethod", Variant("7"));
    auto* w = ui::Load<frmDLGooglePowerMeter>();
    // The default "gone" comes back while the wizard is still loaded, so the old key is deleted on
    // loading and not just on closing.
    EXPECT_EQ(modRegistry::GetRegSetting("", PowerMeterSection, "PowerMeterAuthInfo", "gone"), "gone");
    // The stored 1000 days come back as 365, the most the frame takes from the settings here.
    EXPECT_EQ(w->fraDownloadDates->DateRangeDays(), 365);
    EXPECT_EQ(w->fraDownloadDates->DateRangeMethod(), 0);  // 7 selects nothing: the first choice stays
    // rfind at position 0 returning 0 means "starts with": the box holds its prompt, not the old
    // key.
    EXPECT_EQ(w->PowerMeterAuthInfo().rfind("Paste the key information", 0), 0u);
    // Spaces go, a trailing line break stays.
    const std::string key = "hash=abc123secretkey";
    w->txtPowerMeterAuthInfo->setPlainText(QString::fromStdString("  " + key + "\n "));
    EXPECT_EQ(w->PowerMeterAuthInfo(), key + "\n");
    // Year to date replaces the entire dataset selected above, which the date check would refuse.
    // The wizard would then be cancelled and save nothing, and the search for the key below would
    // prove little.
    download(w, [](frmDLGooglePowerMeter* f) { f->fraDownloadDates->setDateRangeMethod(3); });
    EXPECT_FALSE(w->Cancelled());
    ui::Unload(w);
    EXPECT_EQ(modRegistry::GetRegSetting("", PowerMeterSection, "DateRangeMethod", ""), "3");
    EXPECT_EQ(modRegistry::GetRegSetting("", PowerMeterSection, "PowerMeterAuthInfo", "none"), "none");
    // Looks through the raw bytes of the settings file, so the key would be found under any
    // setting's name.
    EXPECT_EQ(dltest::settingsFileBytes().find("abc123secretkey"), std::string::npos);
}

TEST_F(PowerMeter, LiveOnlyWhenTheRangeEndsToday) {
    const double today = modDate::Today();
    auto* w = ui::Load<frmDLGooglePowerMeter>();
    DateRangeFrame& d = *w->fraDownloadDates;
    // Asked for once and not repeated in the loop: the wish has to outlast the rows that disable
    // the box. Row 2 reads false, and row 3 reads true again.
    d.setIsRefreshable(true);
    // The rows run in order on one frame. Only method 4 looks at the picker's end date: the same
    // yesterday disables the box in row 2 and leaves it enabled in row 3.
    struct Case {
        int method;
        double end;
        bool enabled;
    } cases[] = {{4, today, true}, {4, today - 1, false}, {3, today - 1, true}, {4, today - 5, false}, {1, 0, true}};
    for (const Case& c : cases) {
        d.setDateRangeMethod(c.method);
        // An end of 0 leaves the picker alone, so the last row still has the end of five days ago
        // from the row before and is live all the same.
        if (c.end) d.setPickerEnd(c.end);
        EXPECT_EQ(d.chkIsRefreshable->isEnabled(), c.enabled) << c.method;
        EXPECT_EQ(d.IsRefreshable(), c.enabled);
    }
    d.setDateRangeMethod(4);
    d.setPickerEnd(today - 2);
    download(w, [](frmDLGooglePowerMeter*) {});
    ui::Unload(w);
    // What is saved is the effective value: live was asked for above, but a range that ended two
    // days ago cannot be.
    EXPECT_EQ(modRegistry::GetRegSetting("", PowerMeterSection, "IsRefreshable", ""), "False");
}

TEST_F(PowerMeter, RefreshShowsTheMessageForEachLiveProfileOfItsOwn) {
    ProfileSet profiles;
    for (int i = 0; i < 4; ++i) {
        auto p = std::make_shared<clsLoadshape>();
        if (i < 3) {
            auto s = std::make_shared<clsSourceGooglePowerMeter>();
            // Profiles 0 and 2 are live and 1 is not; profile 3 has another wizard's source. Two
            // messages are therefore expected below.
            s->IsRefreshable = i != 1;
            p->Source(s);
        } else {
            p->Source(std::make_shared<clsSourceMeterSmart>());
        }
        profiles.Add(p);
    }
    profiles.Add(std::make_shared<clsLoadshape>());  // no source at all
    auto* w = ui::Load<frmDLGooglePowerMeter>();
    w->RefreshData(profiles, 0, 0);
    EXPECT_EQ(script.count(ui::ScriptedPrompts::Kind::MsgBox), 2);
    EXPECT_EQ(script.last().title, "Invalid authorization info!");
    ui::Unload(w);
    EXPECT_EQ(modRegistry::GetRegSection("", PowerMeterSection)->Count(), 5);  // not cancelled: written
}
