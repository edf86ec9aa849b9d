// The MeterSmart wizard over a local https service: the account tree, the
// channel checks, the date presets, downloads, the login retry and refresh.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/charttools/testing/ViewTestServices.h"
#include "app/core/modDate.h"
#include "app/core/modRegistry.h"
#include "app/download/frmDLMeterSmart.h"
#include "app/download/frmLogin.h"
#include "app/download/tests/AllocationCount.h"
#include "app/download/tests/DownloadTestSupport.h"
#include "app/io/tests/IOTestSupport.h"
#include "app/model/clsLoadshape.h"
#include "app/model/clsSourceMeterSmart.h"
#include "platform/testing/Modal.h"
#include "platform/ui/ScriptedPrompts.h"
#include "platform/ui/TreeView.h"
#include "app/model/testing/MissingMark.h"

using dltest::at;
using testhttp::QueryValue;
using testhttp::Reply;

namespace {

// A password the settings file must never hold.
constexpr const char* MeterSmartSecret = "s3cr3t-Pw-7731";
// The wizard's settings are kept under this section name. The service is started with it, and the
// tests read the saved user name and date range back from it.
constexpr const char* MeterSmartSection = "MeterSmartSettings";

// Gives the day as MM/DD/YYYY with leading zeros, the form in which the account reply and the
// START and STOP parameters carry dates.
std::string today() {
    const double t = modDate::Today();
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", oledate::Month(t), oledate::Day(t), oledate::Year(t));
    return buf;
}

// Two sites (the first called in today), their channels, a price and a
// baseline channel, a site that never called and a channel without a site.
std::string accounts() {
    // The last field of a channel picks its colour in the tree: 1 is red and 2 is blue. Plant ends
    // today, which makes it bold, and Shed's empty dates make it "Never Called". Channel 9 names
    // site 4004, which no record defines. Plant reports 4 intervals an hour and Depot 1. Empty
    // fields must keep their bars, as a site needs its 17 fields.
    return "1001|Plant|2||1 Main St|Oakland|CA|94607|USA|Y|-120|4|01/01/2019|" + today() +
           "|3|P1|\r\n"
           "7|kWh|3|1001|1|1\r\n"
           "8||3|1001|2|2\r\n"
           "80|Base|3|1001|254|N\r\n"
           "2002|Depot|2||||||||0|1|05/01/2018 00:00:00|12/31/2019 00:00:00|1||\r\n"
           "5|kVARh|3|2002|3|9\r\n"
           "3003|Shed|2||||||||0|4|||0||\r\n"
           "9|Lost|3|4004|1|1\r\n";
}

class MeterSmart : public ::testing::Test {
protected:
    void SetUp() override {
        viewtest::freshDocument();
        iotest::installUnits();
    }
    // Takes the place of the message boxes: it records what was shown and gives the queued
    // answers, so a test does not wait on a box.
    ui::ScriptedPrompts script;

    // Logs in as ann with `password`; then `onTree` on page 1.
    // `later` queues what shows modally after the wizard (the login prompts).
    void login(frmDLMeterSmart* w, const std::string& password, std::function<void(frmDLMeterSmart*)> onTree,
               std::function<void()> later = {}) {
        // Queued before ShowDownload, because that call does not return while the wizard is open
        // and the handler has to act from inside it.
        uitest::whenModal([w, password, onTree](QWidget*) {
            w->txtUserName->setText("ann");
            w->txtPassword->setText(QString::fromStdString(password));
            // The account reply has been dealt with when this click returns, so onTree finds the
            // tree filled.
            w->cmdNext->click();
            onTree(w);
            // A finished download has closed the wizard by itself. In the other cases Cancel
            // closes it here, as ShowDownload would otherwise not return.
            if (w->isVisible()) w->cmdCancel->click();
        });
        // The wizard is the first window to open and takes the first handler, so the handlers for
        // its login prompts have to be queued behind it.
        if (later) later();
        w->ShowDownload();
    }
};

Reply serve(const testhttp::Request& r, const std::string& data) {
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test.
    // The account request gets the tree, and other requests get the test's own data text.
    if (r.target.rfind("/cgi-bin/ppdx.exe/GetAll?", 0) == 0) return Reply{200, accounts()};
    return Reply{200, data};
}

}  // namespace

TEST_F(MeterSmart, AccountTreeTextsPicturesBoldAndColours) {
    dltest::Service service(MeterSmartSection, [](const testhttp::Request& r) { return serve(r, ""); });
    auto* w = ui::Load<frmDLMeterSmart>();
    // The password holds characters that have a meaning in a query: &, #, +, % and a blank.
    // Unescaped, the & would end the value early and the # would cut off the rest of the address.
    login(w, "a&b#c+d%e f", [](frmDLMeterSmart* f) {
        EXPECT_EQ(f->CurrentStep(), 1);
        EXPECT_EQ(f->Caption(), "MeterSmart Profile Download Wizard - Step 2 of 3");
    });
    const std::string target = service.server.targets().at(0);
    EXPECT_EQ(QueryValue(target, "UID"), "ann");
    EXPECT_EQ(QueryValue(target, "PWD"), "a&b#c+d%e f");  // arrives intact
    // An & that was not escaped would show up here as a further key.
    EXPECT_EQ(testhttp::QueryKeys(target), (std::vector<std::string>{"UID", "PWD"}));
    // The wizard stays loaded after ShowDownload returns, so its tree can be read until Unload.
    ui::TreeView& t = *w->treeProfiles;
    struct Case {
        const char* key;
        const char* parent;
        const char* image;
        bool bold;
        // Red is in the low byte and blue in the third, so 0x000000FF is red and 0x00FF0000 is
        // blue.
        uint32_t colour;
    } cases[] = {
        {"MS_1001", "", "METER", true, 0},
        {"MS_1001.7", "MS_1001", "CHANNEL", false, 0x000000FF},    // set 1: red
        {"MS_1001.8", "MS_1001", "CHANNEL", false, 0x00FF0000},    // set 2: blue
        {"MS_1001.80", "MS_1001", "CBL", false, 0},
        {"MS_1001.P1", "MS_1001", "RTP", false, 0},
        {"MS_2002", "", "METER", false, 0},
        {"MS_2002.5", "MS_2002", "CHANNEL", false, 0},             // set 9: black
        {"MS_3003", "", "METER", false, 0},
        {"MS_4004.9", "", "CHANNEL", false, 0x000000FF},            // its site is missing: top level
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The checks after this one ask the tree about the key, so a missing node ends the test
        // here.
        ASSERT_TRUE(t.Exists(c.key));
        EXPECT_EQ(t.ParentKey(c.key), c.parent);
        EXPECT_EQ(t.Image(c.key), c.image);
        EXPECT_EQ(t.Bold(c.key), c.bold);
        EXPECT_EQ(t.ForeColor(c.key), c.colour);
    }
    // Channel 8 has no name in the reply; its unit code 2 supplies both Humidity and the %.
    EXPECT_EQ(t.Text("MS_1001.8"), "Humidity (%)");
    EXPECT_EQ(t.Text("MS_1001.7"), "kWh (kWh)");
    EXPECT_EQ(t.Text("MS_3003"), "Shed (Never Called)");
    // The tree drops the leading zeros and the time that the reply carries: 05/01/2018 00:00:00
    // becomes 5/1/2018.
    EXPECT_EQ(t.Text("MS_2002"), "Depot (5/1/2018 to 12/31/2019)");
    ui::Unload(w);
    // Read after the unload, so that what the wizard saves on closing is covered too. The user
    // name is kept, while the password is looked for in the bytes of the whole settings file, not
    // just under one key.
    EXPECT_EQ(modRegistry::GetRegSetting("", MeterSmartSection, "Username", ""), "ann");
    EXPECT_EQ(dltest::settingsFileBytes().find("a&b#c+d%e f"), std::string::npos);
}

TEST_F(MeterSmart, ChecksFollowTheSiteAndPresetTheDates) {
    dltest::Service service(MeterSmartSection, [](const testhttp::Request& r) { return serve(r, ""); });
    auto* w = ui::Load<frmDLMeterSmart>();
    login(w, MeterSmartSecret, [this](frmDLMeterSmart* f) {
        ui::TreeView& t = *f->treeProfiles;
        // Next with nothing checked warns and stays.
        f->cmdNext->click();
        EXPECT_EQ(script.last().text, "Select at least one channel that you would like to download.");
        EXPECT_EQ(f->CurrentStep(), 1);
        // The steps build on one another. Plant brings 7, 8, 80 and P1, which makes 4, and Shed
        // and Lost add nothing. Depot's one channel makes 5, and clearing Plant takes its 4 away
        // again, leaving 1.
        struct Step {
            const char* key;
            bool on;
            int count;
        } steps[] = {
            {"MS_1001", true, 4},  // its channels, the price and the baseline channel
            {"MS_3003", true, 4},  // a site without channels counts nothing
            {"MS_4004.9", true, 4},  // nor a channel without its site
            {"MS_2002", true, 5},
            {"MS_1001", false, 1},
        };
        for (const Step& s : steps) {
            // The check has to be set on the item itself, so the item is looked up by its text.
            // The recursive flag reaches channels below their sites, and the text must match a
            // single item, or the wrong node could be clicked.
            auto items = t.findItems(QString::fromStdString(t.Text(s.key)), Qt::MatchExactly | Qt::MatchRecursive);
            ASSERT_EQ(items.size(), 1);
            items[0]->setCheckState(0, s.on ? Qt::Checked : Qt::Unchecked);  // as the user clicks
            EXPECT_EQ(f->SelectedChannelCount(), s.count) << s.key;
            EXPECT_EQ(f->lblStatus->text().toStdString(), std::to_string(s.count) + " channel(s) selected");
        }
        // Clearing the site has cleared its price channel with it.
        EXPECT_FALSE(t.Checked("MS_1001.P1"));
        // Plant's channel 7 joins Depot's channel 5, so two sites decide the dates: Plant runs
        // from January 2019 to today, Depot from May 2018 to the end of 2019. Shed, still checked
        // but without dates, and the channel without a site do not move the range.
        t.setChecked("MS_1001.7", true);
        f->cmdNext->click();
        EXPECT_EQ(f->CurrentStep(), 2);
        // The earliest first day and the latest last day of the chosen channels' sites.
        EXPECT_DOUBLE_EQ(f->fraDownloadDates->PickerStart(), at(2018, 5, 1));
        EXPECT_DOUBLE_EQ(f->fraDownloadDates->PickerEnd(), modDate::Today());
    });
    ui::Unload(w);
}

// The count of checked channels is kept as checks change: a check costs the
// nodes it changes, not a walk of the whole tree.
TEST_F(MeterSmart, ACheckCountsWithoutWalkingTheTree) {
    // Static, because the lambda below captures nothing and the test macros bind this value by
    // reference.
    static constexpr int Channels = 5000;
    // The site names no price channel, so its children are exactly the 5000 channels added below.
    std::string reply = "1001|Plant|2||1 Main St|Oakland|CA|94607|USA|Y|-120|4|01/01/2019|06/30/2020|3||";
    // Keys longer than a short string, so a walk over them shows in the count.
    for (int i = 1; i <= Channels; ++i)
        reply += "\r\nmeter-channel-" + std::to_string(100000 + i) + "|Channel " + std::to_string(i) + "|3|1001|2|0";
    // The handler refers to the reply rather than copying it, so the reply is declared first and
    // outlives the service.
    dltest::Service service(MeterSmartSection, [&](const testhttp::Request& r) {
        if (r.target.rfind("/cgi-bin/ppdx.exe/GetAll?", 0) == 0) return Reply{200, reply};
        return Reply{200, ""};
    });
    auto* w = ui::Load<frmDLMeterSmart>();
    login(w, MeterSmartSecret, [](frmDLMeterSmart* f) {
        ui::TreeView& t = *f->treeProfiles;
        ASSERT_EQ(t.topLevelItemCount(), 1);
        QTreeWidgetItem* site = t.topLevelItem(0);
        ASSERT_EQ(site->childCount(), Channels);
        // Children are taken by position, counted from 0. Checking the site raises the count from
        // 1 to 5000, not 5001, because child 4000 was checked already; clearing child 0 then
        // leaves 4999.
        struct Step {
            QTreeWidgetItem* item;
            bool on;
            int count;
        } steps[] = {
            {site->child(17), true, 1},
            {site->child(4000), true, 2},
            {site->child(17), false, 1},
            {site, true, Channels},
            {site->child(0), false, Channels - 1},
            {site, false, 0},
        };
        for (const Step& s : steps) {
            // The counter belongs to this thread, and the wizard updates its count within
            // setCheckState, so the difference is the cost of one check. Unlike a time limit, it
            // does not depend on the speed of the machine.
            const long before = dltest::AllocationsOnThisThread();
            s.item->setCheckState(0, s.on ? Qt::Checked : Qt::Unchecked);  // as the user clicks
            const long made = dltest::AllocationsOnThisThread() - before;
            EXPECT_EQ(f->SelectedChannelCount(), s.count);
            EXPECT_EQ(f->lblStatus->text().toStdString(), std::to_string(s.count) + " channel(s) selected");
            // A channel's own check: a handful of allocations, far below one per node.
            if (s.item != site) {
                // The site's own check is left out of this limit, since it changes 5000 nodes at
                // once.
                EXPECT_LT(made, 100) << s.item->text(0).toStdString();
            }
        }
        // A check the program sets counts too.
        t.setChecked("MS_1001.meter-channel-100001", true);
        // The last step cleared the site, so the count starts from 0 here.
        EXPECT_EQ(f->SelectedChannelCount(), 1);
    });
    ui::Unload(w);
}

TEST_F(MeterSmart, DownloadMakesOneProfilePerChannel) {
    std::vector<std::string> ids;
    dltest::Service service(MeterSmartSection, [&](const testhttp::Request& r) {
        // Records the IDs in the order the data requests arrive. The account request is passed
        // over, as it carries no ID.
        if (r.target.find("GetData") != std::string::npos) ids.push_back(QueryValue(r.target, "ID"));
        // Both channels get these four pairs. The third, "10.5", has no comma and takes no
        // interval, so three samples come out.
        return serve(r, "header\r\n06/01/2021 00:00:00|10.5,0|-1,0|10.5|7,1\r\n");
    });
    auto* w = ui::Load<frmDLMeterSmart>();
    login(w, MeterSmartSecret, [](frmDLMeterSmart* f) {
        // The checks are set in the opposite order to the tree, so the order of the requests shows
        // that the tree decides and not the order of checking.
        f->treeProfiles->setChecked("MS_1001.7", true);
        f->treeProfiles->setChecked("MS_1001.P1", true);
        f->cmdNext->click();
        // Method 4 is the fixed range between the two pickers, whose days go out as START and
        // STOP.
        f->fraDownloadDates->setDateRangeMethod(4);
        f->fraDownloadDates->setPickerStart(at(2021, 6, 1));
        f->fraDownloadDates->setPickerEnd(at(2021, 6, 2));
        f->cmdNext->click();
    });
    // The download closed the wizard itself, so the helper did not press Cancel.
    EXPECT_FALSE(w->Cancelled());
    // Tree order: the price channel follows its site.
    EXPECT_EQ(ids, (std::vector<std::string>{"P1*1", "1001*7"}));
    // Request 0 is the account request, 1 the price channel and 2 the channel 1001*7.
    const std::string data = service.server.targets().at(2);
    EXPECT_EQ(testhttp::QueryKeys(data), (std::vector<std::string>{"UID", "PWD", "ID", "START", "STOP"}));
    EXPECT_EQ(QueryValue(data, "START"), "06/01/2021");
    EXPECT_EQ(QueryValue(data, "STOP"), "06/02/2021");
    ProfileSet got = w->Loadshapes();
    ASSERT_EQ(got.Count(), 2);
    // The set counts from 1, so item 2 is the second channel downloaded, 1001*7.
    clsLoadshapeRef p = got.Item(2);
    EXPECT_EQ(p->SampleRate(), 900);
    EXPECT_DOUBLE_EQ(p->StartTime(), at(2021, 6, 1, 0, 15));
    EXPECT_EQ(p->RawValues(), (std::vector<double>{10.5, M, 7}));
    EXPECT_EQ(p->Title3, "1001*7");
    auto s = std::dynamic_pointer_cast<clsSourceMeterSmart>(p->Source());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->ID, "1001*7");
    EXPECT_FALSE(s->IsRefreshable);  // a fixed range is never live
    // The price profile is hourly although it got the same reply: its rate comes from the kind of
    // channel, not from the data.
    EXPECT_EQ(got.Item(1)->SampleRate(), 3600);
    EXPECT_EQ(got.Item(1)->Title3, "1001*1");
    EXPECT_EQ(viewtest::host().progressTexts.front(), "Downloading 1 of 2");
    ui::Unload(w);
    EXPECT_EQ(modRegistry::GetRegSetting("", MeterSmartSection, "DateRangeMethod", ""), "4");
    EXPECT_EQ(dltest::settingsFileBytes().find(MeterSmartSecret), std::string::npos);
}

TEST_F(MeterSmart, ARefusedPasswordBringsOnePromptThenSkipOrStop) {
    struct Case {
        int choice;  // the skip/stop box: OK skips, Cancel stops
        int channelsAsked;
        const char* lastID;
    } cases[] = {{ui::mb::OK, 2, "1001*8"}, {ui::mb::Cancel, 1, "1001*7"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        // Without this, the boxes of the case before would still be listed and could satisfy the
        // checks of this one.
        script.clear();
        size_t data = 0;
        dltest::Service service(MeterSmartSection, [&](const testhttp::Request& r) {
            if (r.target.find("GetData") != std::string::npos) ++data;
            return serve(r, "Error 002|Bad password");
        });
        auto* w = ui::Load<frmDLMeterSmart>();
        // Each channel asked: one prompt, cancelled, then the choice.
        auto prompts = [&] {
            // For each channel asked, a login prompt to cancel and an answer to the box that
            // follows it. After OK the second channel is asked as well, so two of each are needed;
            // after Cancel the download ends with the first.
            for (int i = 0; i < c.channelsAsked; ++i) {
                uitest::whenModal([](QWidget* m) {
                    auto* f = static_cast<frmLogin*>(m);
                    EXPECT_EQ(f->Caption(), "Login - MeterSmart");
                    f->cmdCancel->click();
                });
                script.answerMsgBox(c.choice);
            }
        };
        login(w, MeterSmartSecret, [&](frmDLMeterSmart* f) {
            f->treeProfiles->setChecked("MS_1001.7", true);
            f->treeProfiles->setChecked("MS_1001.8", true);
            f->cmdNext->click();
            f->fraDownloadDates->setDateRangeMethod(4);
            f->fraDownloadDates->setPickerStart(at(2021, 6, 1));
            f->fraDownloadDates->setPickerEnd(at(2021, 6, 2));
            f->cmdNext->click();
        }, prompts);
        EXPECT_EQ(data, static_cast<size_t>(c.channelsAsked));  // a refused pair is not sent again
        EXPECT_EQ(w->Loadshapes().Count(), 0);
        // The list must hold a box before its last one is read, as back() on an empty list is
        // undefined.
        ASSERT_FALSE(script.shown().empty());
        const auto& box = script.shown().back();
        EXPECT_EQ(box.text, "Bad password");
        // The last box belongs to the last channel asked: 1001*8 after a skip, 1001*7 after a
        // stop.
        EXPECT_EQ(box.title, std::string("ID: ") + c.lastID);
        EXPECT_EQ(box.style, ui::mb::OKCancel | ui::mb::Exclamation);
        ui::Unload(w);
    }
}

TEST_F(MeterSmart, RefreshAsksFromTheDayBeforeTheEnd) {
    std::vector<std::string> starts, stops;
    // A refresh asks for no accounts, so each request that arrives here is a data request and adds
    // one entry to both lists.
    dltest::Service service(MeterSmartSection, [&](const testhttp::Request& r) {
        starts.push_back(QueryValue(r.target, "START"));
        stops.push_back(QueryValue(r.target, "STOP"));
        return Reply{200, "header\r\n06/09/2021 23:00:00|5,0|6,0|7,0\r\n"};
    });
    auto make = [](bool live) {
        auto p = std::make_shared<clsLoadshape>();
        auto s = std::make_shared<clsSourceMeterSmart>();
        s->ID = "1001*7";
        s->Username = "ann";  // read back from a document: no password
        s->IsRefreshable = live;
        p->Source(s);
        p->SampleRate(3600);
        // With the hourly rate, the two samples are stamped 23:00 on 9 June and 00:00 on 10 June.
        // Both hold 1, so values from the reply stand out.
        p->StartTime(at(2021, 6, 9, 23));
        for (int32_t i = 1; i <= 2; ++i) p->Data(i, DemandFlag::Raw, false, 1);
        return p;
    };
    ProfileSet profiles;
    profiles.Add(make(true));
    profiles.Add(make(false));
    profiles.Add(make(true));
    auto* w = ui::Load<frmDLMeterSmart>();
    // The first profile has no password: one prompt; the third takes it from the box.
    uitest::whenModal([](QWidget* m) {
        auto* f = static_cast<frmLogin*>(m);
        // The box opens with the user name from the profile's source, so just the password has to
        // be typed.
        EXPECT_EQ(f->Username(), "ann");
        f->txtPassword->setText(MeterSmartSecret);
        f->cmdOK->click();
    });
    w->RefreshData(profiles, 0, 0);
    EXPECT_EQ(w->RefreshResult(), metersmart::outcome::Stored);
    // The profiles end on 10 June (the midnight stamp ends the 9th's last hour).
    EXPECT_EQ(starts, (std::vector<std::string>{"06/08/2021", "06/08/2021"}));
    EXPECT_EQ(stops, (std::vector<std::string>{today(), today()}));
    // The reply's 5 starts at 23:00 and is stamped 00:00, so it replaces the second sample. The 6
    // and 7 are added behind it at 01:00 and 02:00, and the first sample, stamped 23:00, keeps its
    // 1.
    EXPECT_EQ(profiles.Item(1)->RawValues(), (std::vector<double>{1, 5, 6, 7}));
    EXPECT_EQ(profiles.Item(3)->RawValues(), (std::vector<double>{1, 5, 6, 7}));
    EXPECT_EQ(profiles.Item(2)->RawValues(), (std::vector<double>{1, 1}));  // not live
    ui::Unload(w);
    EXPECT_EQ(dltest::settingsFileBytes().find(MeterSmartSecret), std::string::npos);
}

TEST_F(MeterSmart, ASiteWhoseIntervalsDoNotDivideTheHourEndsTheDownload) {
    dltest::Service service(MeterSmartSection, [](const testhttp::Request& r) {
        if (r.target.find("GetAll") != std::string::npos)
            return Reply{200, "1|Odd|2||||||||0|7|01/01/2020|01/02/2020|1||\r\n2|kWh|3|1|1|1\r\n"};
        // A header with a line break is a valid data reply without samples, so the error can come
        // from the site's 7 intervals alone.
        return Reply{200, "header\r\n"};
    });
    auto* w = ui::Load<frmDLMeterSmart>();
    login(w, MeterSmartSecret, [](frmDLMeterSmart* f) {
        f->treeProfiles->setChecked("MS_1.2", true);
        f->cmdNext->click();
        f->fraDownloadDates->setDateRangeMethod(4);
        f->cmdNext->click();
    });
    EXPECT_EQ(w->Loadshapes().Count(), 0);
    ASSERT_FALSE(script.shown().empty());
    // The box must say something, but its wording is checked in the tests of the replies.
    EXPECT_FALSE(script.last().text.empty());
    EXPECT_EQ(script.last().title, "Error");
    ui::Unload(w);
}

TEST_F(MeterSmart, CancelAbortsTheAccountRequestOfASilentServer) {
    // The wizard with Cancel pressed once its request is sent.
    struct Cancelling : frmDLMeterSmart {
        // The base handler runs first, so the wizard has taken in the new state before Cancel is
        // pressed.
        void StateChanged(int state) override {
            frmDLMeterSmart::StateChanged(state);
            // Cancelling earlier would leave no sent request to abort, so the click waits for this
            // state.
            if (state == inet::state::RequestSent) cmdCancel->click();
        }
    };
    dltest::Service service(MeterSmartSection, [](const testhttp::Request&) {
        Reply r;
        // The server holds its reply back, so the request has to end through the cancel and not
        // through an answer that happens to arrive.
        r.hang = true;
        return r;
    });
    auto* w = ui::Load<Cancelling>();
    // This handler does not press Cancel itself: that happens in StateChanged, while the click on
    // Next is still running.
    uitest::whenModal([w](QWidget*) {
        w->txtUserName->setText("ann");
        w->txtPassword->setText(MeterSmartSecret);
        w->cmdNext->click();
    });
    w->ShowDownload();
    EXPECT_TRUE(w->Cancelled());
    // Step 0 is the login page; without accounts the wizard does not move on to the tree.
    EXPECT_EQ(w->CurrentStep(), 0);
    EXPECT_TRUE(script.shown().empty());  // a cancel says nothing
    ui::Unload(w);
}
