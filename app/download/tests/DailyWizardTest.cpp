// The PG&E, SCE and SDG&E wizards over a local plain-http profile server:
// which files are asked for, where their values land, the failures and the
// settings kept.
#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <map>
#include <memory>
#include <set>

#include "app/charttools/testing/ViewTestServices.h"
#include "app/core/modDate.h"
#include "app/core/modRegistry.h"
#include "app/download/DailyFetch.h"
#include "app/download/DailyFiles.h"
#include "app/download/ServiceFetch.h"
#include "app/download/frmDLPGE.h"
#include "app/download/frmDLUtility.h"
#include "app/download/tests/DownloadTestSupport.h"
#include "app/download/tests/ScreenshotSupport.h"
#include "app/io/tests/IOTestSupport.h"
#include "app/model/clsLoadshape.h"
#include "app/model/clsSourcePGE.h"
#include "platform/oleaut/Locale.h"
#include "platform/testing/Modal.h"
#include "platform/ui/ScriptedPrompts.h"
#include "app/model/testing/MissingMark.h"

using dltest::at;
using testhttp::Reply;

namespace {

constexpr const char* MaintenancePage = "<html><head><title>Maintenance</title></head><body>Back soon</body></html>";

std::string dayName(double day) { return dailyfiles::DayPath(dailyfiles::Kind::DLP, day, false).substr(9, 8); }

// A day's DLP file: each class's values are day-of-month * 100 + class index * 10 + half hour.
std::string dlpFile(double day, const std::vector<std::string>& classes) {
    std::string s = "Date,Class,Kind,values\r\n";
    for (size_t c = 0; c < classes.size(); ++c) {
        s.append(dayName(day)).append(",").append(classes[c]).append(",DLP");
        for (int h = 0; h < 48; ++h)
            s.append(",").append(std::to_string(oledate::Day(day) * 100 + static_cast<int>(c) * 10 + h));
        s.append("\r\n");
    }
    return s;
}

// 24 hours of a day, two loss-factor columns: day + hour / 100 and twice that.
std::string dlfFile(double day) {
    std::string s;
    for (int h = 1; h <= 24; ++h) {
        const double v = oledate::Day(day) + h / 100.0;
        char stamp[16];
        std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d", oledate::Year(day), oledate::Month(day),
                      oledate::Day(day), h);
        s.append("X,DLF,").append(stamp).append(",0,0,").append(std::to_string(v)).append(",");
        s.append(std::to_string(2 * v)).append("\r\n");
    }
    return s;
}

// The profile server: files by target; anything else 404 with an error page.
struct ProfileServer {
    explicit ProfileServer(std::map<std::string, std::string> files)
        : files_(std::move(files)), server([this](const std::string& target) {
              auto it = files_.find(target);
              if (it == files_.end()) return Reply{404, "<html><title>404 Not Found</title></html>"};
              return Reply{200, it->second};
          }) {
        modRegistry::SaveRegSetting("", dailyfetch::Section, "ServiceURL", Variant(server.base()));
    }
    size_t requests() const { return server.targets().size(); }
    std::map<std::string, std::string> files_;
    testhttp::LocalHttpServer server;
};

class DailyWizard : public ::testing::Test {
protected:
    void SetUp() override {
        viewtest::freshDocument();
        iotest::installUnits();
    }
    ui::ScriptedPrompts script;
};

// PG&E through its pages: classes ticked, dates from..to, Download.
void runPGE(frmDLPGE* w, const std::vector<std::string>& classes, double from, double to) {
    uitest::whenModal([=](QWidget*) {
        w->cmdNext->click();
        w->CheckClasses(classes);
        w->cmdNext->click();
        w->fraDownloadDates->setDateRangeMethod(4);
        w->fraDownloadDates->setPickerStart(from);
        w->fraDownloadDates->setPickerEnd(to);
        w->cmdNext->click();
    });
    w->ShowDownload();
}

}  // namespace

TEST_F(DailyWizard, PGEFindsADayInTheYearFolder) {
    const double d10 = at(2005, 1, 10), d11 = at(2005, 1, 11), d12 = at(2005, 1, 12);
    const std::vector<std::string> classes{"E1", "A1", "E19S"};
    ProfileServer s({{"/profiles/20050110.dlp", dlpFile(d10, classes)},
                     {"/profiles/2005/20050111.dlp", dlpFile(d11, classes)},
                     {"/profiles/20050112.dlp", dlpFile(d12, classes)}});
    auto* w = ui::Load<frmDLPGE>();
    runPGE(w, {"A1", "E19S"}, d10, d12);
    EXPECT_FALSE(w->Cancelled());
    EXPECT_EQ(script.shown().size(), 0u);
    EXPECT_EQ(s.server.targets(), (std::vector<std::string>{"/profiles/20050110.dlp", "/profiles/20050111.dlp",
                                                             "/profiles/2005/20050111.dlp", "/profiles/20050112.dlp"}));
    const ProfileSet got = w->Loadshapes();
    ASSERT_EQ(got.Count(), 2);
    struct Case {
        const char* key;
        int classIndex;
    } cases[] = {{"A1", 1}, {"E19S", 2}};
    for (int i = 0; i < 2; ++i) {
        const clsLoadshape& p = *got.Item(i + 1);
        SCOPED_TRACE(cases[i].key);
        EXPECT_EQ(p.Title1, cases[i].key);
        EXPECT_EQ(p.Title3, "Dynamic Load Profile");
        EXPECT_EQ(p.SampleRate(), 1800);
        EXPECT_DOUBLE_EQ(p.StartTime(), at(2005, 1, 10, 0, 30));
        EXPECT_EQ(p.NumPoints(), 144);
        EXPECT_DOUBLE_EQ(p.Data(1), 1000 + cases[i].classIndex * 10);
        EXPECT_DOUBLE_EQ(p.Data(49), 1100 + cases[i].classIndex * 10);
        EXPECT_DOUBLE_EQ(p.Data(144), 1200 + cases[i].classIndex * 10 + 47);
        auto src = std::dynamic_pointer_cast<clsSourcePGE>(p.Source());
        ASSERT_TRUE(src);
        EXPECT_EQ(src->ID, cases[i].key);
        EXPECT_FALSE(src->IsRefreshable);  // the end is not today: the box is disabled
    }
    ui::Unload(w);
    // Written at unload, dates as ISO text.
    EXPECT_EQ(modRegistry::GetRegSetting("", "PGESettings", "DateRangeMethod", ""), "4");
    EXPECT_EQ(modRegistry::GetRegSetting("", "PGESettings", "StartDate", ""), "2005-01-10");
    EXPECT_EQ(modRegistry::GetRegSetting("", "PGESettings", "EndDate", ""), "2005-01-12");
}

TEST_F(DailyWizard, PGEStopsAtADayMissingInBothFolders) {
    const double d10 = at(2005, 1, 10), d11 = at(2005, 1, 11);
    struct Case {
        const char* name;
        std::map<std::string, std::string> files;
        std::string message;
        long delivered;
        size_t requests;
    } cases[] = {
        {"stops early", {{"/profiles/20050110.dlp", dlpFile(d10, {"A1"})}},
         dailyfetch::StoppedEarlyText(d10, d11), 1, 3},
        {"nothing found", {}, dailyfetch::NothingFoundText, 0, 2},
        {"a class the server lacks is not delivered", {{"/profiles/20050110.dlp", dlpFile(d10, {"E1"})},
                                                       {"/profiles/20050111.dlp", dlpFile(d11, {"E1"})}},
         std::string(), 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script.clear();
        ProfileServer s(c.files);
        auto* w = ui::Load<frmDLPGE>();
        runPGE(w, {"A1"}, d10, d11);
        EXPECT_EQ(s.requests(), c.requests);
        EXPECT_EQ(w->Loadshapes().Count(), c.delivered);
        if (c.message.empty())
            EXPECT_EQ(script.shown().size(), 0u);
        else
            EXPECT_EQ(script.last().text, c.message);
        // A day not posted yet ends the range as a success, not as an error.
        EXPECT_EQ(w->lblStatus->text().toStdString(), "");
        ui::Unload(w);
    }
}

// The server posts a day's file with its header alone when it has no data
// for the day: the download goes on with the next day, without a message.
TEST_F(DailyWizard, PGEGoesOnPastADayFileOfItsHeaderAlone) {
    const double d10 = at(2005, 1, 10), d12 = at(2005, 1, 12);
    struct Case {
        const char* name;
        std::map<std::string, std::string> files;
        std::string message;
        long delivered;
    } cases[] = {
        {"a day between", {{"/profiles/20050110.dlp", dlpFile(d10, {"A1"})},
                           {"/profiles/20050111.dlp", "Date,Class,Kind,values\r\n"},
                           {"/profiles/20050112.dlp", dlpFile(d12, {"A1"})}},
         std::string(), 1},
        {"every day", {{"/profiles/20050110.dlp", "Date,Class,Kind,values"},
                       {"/profiles/20050111.dlp", "Date,Class,Kind,values\r\n"},
                       {"/profiles/20050112.dlp", "Date,Class,Kind,values\r\n\r\n"}},
         dailyfetch::NothingFoundText, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script.clear();
        ProfileServer s(c.files);
        auto* w = ui::Load<frmDLPGE>();
        runPGE(w, {"A1"}, d10, d12);
        EXPECT_EQ(s.server.targets(), (std::vector<std::string>{"/profiles/20050110.dlp", "/profiles/20050111.dlp",
                                                                 "/profiles/20050112.dlp"}));
        if (c.message.empty())
            EXPECT_EQ(script.shown().size(), 0u);
        else
            EXPECT_EQ(script.texts(), (std::vector<std::string>{c.message}));
        EXPECT_TRUE(w->LastResult());
        ASSERT_EQ(w->Loadshapes().Count(), c.delivered);
        if (c.delivered) {
            const clsLoadshape& p = *w->Loadshapes().Item(1);
            EXPECT_EQ(p.NumPoints(), 144);
            EXPECT_DOUBLE_EQ(p.Data(1), 1000);
            EXPECT_EQ(p.Data(49), M);  // day 11 holds no data
            EXPECT_EQ(p.Data(96), M);
            EXPECT_DOUBLE_EQ(p.Data(97), 1200);
        }
        ui::Unload(w);
    }
}

TEST_F(DailyWizard, PGEFailuresAndNoServer) {
    const double d10 = at(2005, 1, 10);
    std::string base;
    {
        testhttp::LocalHttpServer gone([](const std::string&) { return Reply{200, ""}; });
        base = gone.base();
    }
    struct Case {
        const char* name;
        std::map<std::string, std::string> files;
        bool serverDown;
        std::string message;
    } cases[] = {
        {"server stopped", {}, true, dailyfetch::NoReplyText},
        {"wrong format", {{"/profiles/20050110.dlp", "h\r\n1,A1,2,3,4,5,6,7,8\r\n"}}, false,
         dailyfetch::WrongFormatText(d10)},

        // A body from which no data line is read is no day of data.
        {"empty body", {{"/profiles/20050110.dlp", ""}}, false, dailyfetch::WrongFormatText(d10)},
        {"a page", {{"/profiles/20050110.dlp", MaintenancePage}}, false, dailyfetch::WrongFormatText(d10)},
        {"a line of plain text", {{"/profiles/20050110.dlp", "Service unavailable\r\n"}}, false,
         dailyfetch::WrongFormatText(d10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script.clear();
        ProfileServer s(c.files);
        if (c.serverDown) modRegistry::SaveRegSetting("", dailyfetch::Section, "ServiceURL", Variant(base));
        auto* w = ui::Load<frmDLPGE>();
        runPGE(w, {"A1"}, d10, d10);
        EXPECT_EQ(script.last().text, c.message);
        EXPECT_EQ(script.last().title, "Error");
        EXPECT_FALSE(w->LastResult());
        ui::Unload(w);
    }
    // No server set: the login page says so and stays.
    modRegistry::SaveRegSetting("", dailyfetch::Section, "ServiceURL", Variant(std::string()));
    modRegistry::SaveRegSetting("", "PGESettings", "DateRangeMethod", Variant(int32_t(2)));
    script.clear();
    auto* w = ui::Load<frmDLPGE>();
    uitest::whenModal([w](QWidget*) {
        w->fraDownloadDates->setDateRangeMethod(4);
        w->cmdNext->click();
        EXPECT_EQ(w->CurrentStep(), 0);
        w->cmdCancel->click();
    });
    w->ShowDownload();
    EXPECT_NE(script.last().text.find("No address is set"), std::string::npos);
    EXPECT_TRUE(w->Cancelled());
    ui::Unload(w);
    // A cancelled wizard writes no settings.
    EXPECT_EQ(modRegistry::GetRegSetting("", "PGESettings", "DateRangeMethod", ""), "2");
}

TEST_F(DailyWizard, PGEPagesChecks) {
    ProfileServer s({});
    auto* w = ui::Load<frmDLPGE>();
    EXPECT_EQ(w->lstProfiles->count(), 16);
    EXPECT_EQ(w->fraDownloadDates->DateRangeMethod(), 3);  // year to date by default
    EXPECT_FALSE(w->optLoginType[1]->isEnabled());
    EXPECT_FALSE(w->chkApplyDLF->isEnabled());
    uitest::whenModal([&](QWidget*) {
        EXPECT_EQ(w->Caption(), "Pacific Gas & Electric Profile Download Wizard - Step 1 of 3");
        w->cmdNext->click();
        w->cmdNext->click();
        EXPECT_EQ(script.last().text, "Select at least one profile to download.");
        w->cmdCheckAll->click();
        EXPECT_EQ(w->CheckedCount(), 16);
        w->cmdCheckNone->click();
        EXPECT_EQ(w->CheckedCount(), 0);
        w->CheckClasses({"E7"});
        w->cmdNext->click();
        EXPECT_EQ(w->CurrentStep(), 2);
        EXPECT_EQ(w->cmdNext->text(), "Download");
        w->fraDownloadDates->setDateRangeMethod(4);
        w->fraDownloadDates->setPickerStart(at(2005, 1, 12));
        w->fraDownloadDates->setPickerEnd(at(2005, 1, 10));
        w->cmdNext->click();
        EXPECT_EQ(script.last().text, "The end date preceeds the start date.");
        EXPECT_EQ(w->CurrentStep(), 2);
        // Method 1 with one day: today only; the live box enabled as the end is today.
        w->fraDownloadDates->setDateRangeMethod(1);
        w->fraDownloadDates->setDateRangeDays(1);
        EXPECT_DOUBLE_EQ(w->StartDate(), modDate::Today());
        EXPECT_DOUBLE_EQ(w->EndDate(), modDate::Today());
        EXPECT_TRUE(w->fraDownloadDates->chkIsRefreshable->isEnabled());
        w->cmdCancel->click();
    });
    w->ShowDownload();
    ui::Unload(w);
}

TEST_F(DailyWizard, PGERefreshRenewsOnlyLiveProfiles) {
    const double today = modDate::Today();
    std::map<std::string, std::string> files;
    for (int i = -3; i <= 0; ++i)
        files["/profiles/" + dayName(today + i) + ".dlp"] = dlpFile(today + i, {"A1", "E1"});
    ProfileServer s(files);
    const std::string a1 = dailyfiles::PGEClasses()[0], e1 = dailyfiles::PGEClasses()[14];
    auto live = dailyfiles::MakePGEProfile(a1, today - 3, "", "", true);
    auto dead = dailyfiles::MakePGEProfile(e1, today - 3, "", "", false);
    double v[48] = {};
    dailyfiles::StoreDay(*live, today - 3, v);
    dailyfiles::StoreDay(*dead, today - 3, v);
    auto* w = ui::Load<frmDLPGE>();
    w->RefreshData(ProfileSet{live, dead}, 0, 0);
    EXPECT_TRUE(w->LastResult());
    EXPECT_EQ(s.requests(), 3u);  // the three days after its end
    EXPECT_EQ(live->NumPoints(), 4 * 48);
    EXPECT_EQ(dead->NumPoints(), 48);
    ui::Unload(w);
}

TEST_F(DailyWizard, PGEAYearFromTheCurrentFolderMakesOneRequestADay) {
    std::map<std::string, std::string> files;
    const double first = at(2004, 1, 1);
    for (int i = 0; i < 365; ++i) files["/profiles/" + dayName(first + i) + ".dlp"] = dlpFile(first + i, {"A1"});
    ProfileServer s(files);
    auto* w = ui::Load<frmDLPGE>();
    runPGE(w, {"A1"}, first, first + 364);
    EXPECT_EQ(s.requests(), 365u);
    ASSERT_EQ(w->Loadshapes().Count(), 1);
    EXPECT_EQ(w->Loadshapes().Item(1)->NumPoints(), 365 * 48);
    ui::Unload(w);
}

// ---------------------------------------------------------------- SCE and SDG&E

struct Utility {
    const char* name;
    std::function<frmDLUtility*()> load;
    const char* wizardName;
    const char* title2;
    const char* source;
};

void PrintTo(const Utility& u, std::ostream* os) { *os << u.name; }

class UtilityWizard : public DailyWizard, public ::testing::WithParamInterface<Utility> {
protected:
    // Through the pages with the type and the dates; `answers` for the failures.
    frmDLUtility* run(int type, double from, double to, std::vector<int> answers = {}) {
        for (int a : answers) script.answerMsgBox(a);
        frmDLUtility* w = GetParam().load();
        uitest::whenModal([=](QWidget*) {
            w->setProfileType(type);
            w->cmdNext->click();
            w->setStartDate(from);
            w->setEndDate(to);
            w->cmdNext->click();
        });
        w->ShowDownload();
        return w;
    }
};

TEST_P(UtilityWizard, RateClassesRetryIgnoreAndAbort) {
    const double d10 = at(2005, 1, 10), d11 = at(2005, 1, 11), d12 = at(2005, 1, 12);
    ProfileServer s({{"/profiles/2005/20050110.dlp", dlpFile(d10, {"DOM"})},
                     {"/profiles/2005/20050112.dlp", dlpFile(d12, {"DOM", "GS1"})}});
    const std::string missing = dailyfetch::NotFoundText(d11);
    // Retry asks for day 11 again; Ignore leaves it missing.
    frmDLUtility* w = run(frmDLUtility::Dynamic, d10, d12, {ui::mb::Retry, ui::mb::Ignore});
    EXPECT_EQ(script.texts(), (std::vector<std::string>{missing, missing}));
    EXPECT_EQ(script.last().style, ui::mb::AbortRetryIgnore | ui::mb::Exclamation);
    EXPECT_EQ(s.server.targets(),
              (std::vector<std::string>{"/profiles/2005/20050110.dlp", "/profiles/2005/20050111.dlp",
                                        "/profiles/2005/20050111.dlp", "/profiles/2005/20050112.dlp"}));
    ProfileSet got = w->Loadshapes();
    ASSERT_EQ(got.Count(), 2);
    const clsLoadshape& dom = *got.Item(1);
    EXPECT_EQ(dom.Title1, "DLP: DOM");
    EXPECT_EQ(dom.Title2, GetParam().title2);
    EXPECT_EQ(dom.Source()->ClassName(), GetParam().source);
    EXPECT_DOUBLE_EQ(dom.StartTime(), at(2005, 1, 10, 0, 30));
    EXPECT_EQ(dom.NumPoints(), 144);
    EXPECT_EQ(dom.Data(49), M);
    EXPECT_DOUBLE_EQ(dom.Data(97), 1200);
    const clsLoadshape& gs1 = *got.Item(2);  // first met on day 12
    EXPECT_EQ(gs1.RateClass, "GS1");
    EXPECT_DOUBLE_EQ(gs1.StartTime(), at(2005, 1, 12, 0, 30));
    EXPECT_EQ(gs1.NumPoints(), 48);
    ui::Unload(w);

    script.clear();
    w = run(frmDLUtility::Dynamic, d10, d12, {ui::mb::Abort});
    EXPECT_EQ(script.texts(), (std::vector<std::string>{missing}));
    EXPECT_FALSE(w->Cancelled());
    ASSERT_EQ(w->Loadshapes().Count(), 1);
    EXPECT_EQ(w->Loadshapes().Item(1)->NumPoints(), 48);
    ui::Unload(w);
}

TEST_P(UtilityWizard, LossFactorsKeepTheirHoursAfterAnIgnoredDay) {
    const double d10 = at(2005, 1, 10), d12 = at(2005, 1, 12);
    ProfileServer s({{"/dlf/2005/f20050110.dlf", dlfFile(d10)}, {"/dlf/2005/f20050112.dlf", dlfFile(d12)}});
    frmDLUtility* w = run(frmDLUtility::LossFactors, d10, d12, {ui::mb::Ignore});
    ProfileSet got = w->Loadshapes();
    ASSERT_EQ(got.Count(), 2);
    for (long k = 1; k <= 2; ++k) {
        const clsLoadshape& p = *got.Item(k);
        EXPECT_EQ(p.Title3, "Loss Factor");
        EXPECT_EQ(p.SampleRate(), 3600);
        EXPECT_DOUBLE_EQ(p.StartTime(), at(2005, 1, 10, 1));
        EXPECT_EQ(p.NumPoints(), 72);
        EXPECT_EQ(p.Data(p.SampleNum(at(2005, 1, 11, 5), true)), M);
        EXPECT_NEAR(p.Data(p.SampleNum(at(2005, 1, 12, 5), true)), k * 12.05, 1e-9);
    }
    ui::Unload(w);
}

TEST_P(UtilityWizard, RateClassesGoOnPastADayFileOfItsHeaderAlone) {
    const double d10 = at(2005, 1, 10), d12 = at(2005, 1, 12);
    ProfileServer s({{"/profiles/2005/20050110.dlp", dlpFile(d10, {"DOM"})},
                     {"/profiles/2005/20050111.dlp", "Date,Class,Kind,values\r\n"},
                     {"/profiles/2005/20050112.dlp", dlpFile(d12, {"DOM"})}});
    frmDLUtility* w = run(frmDLUtility::Dynamic, d10, d12);
    EXPECT_EQ(script.shown().size(), 0u);
    EXPECT_EQ(s.server.targets(),
              (std::vector<std::string>{"/profiles/2005/20050110.dlp", "/profiles/2005/20050111.dlp",
                                        "/profiles/2005/20050112.dlp"}));
    ASSERT_EQ(w->Loadshapes().Count(), 1);
    const clsLoadshape& dom = *w->Loadshapes().Item(1);
    EXPECT_EQ(dom.NumPoints(), 144);
    EXPECT_DOUBLE_EQ(dom.Data(48), 1047);
    EXPECT_EQ(dom.Data(49), M);
    EXPECT_DOUBLE_EQ(dom.Data(97), 1200);
    ui::Unload(w);

    // Header alone on every day: nothing found, said once.
    script.clear();
    ProfileServer empty(std::map<std::string, std::string>{{"/profiles/2005/20050110.dlp", "Date,Class,Kind,values\r\n"}});
    w = run(frmDLUtility::Dynamic, d10, d10);
    EXPECT_EQ(script.texts(), (std::vector<std::string>{dailyfetch::NothingFoundText}));
    EXPECT_EQ(w->Loadshapes().Count(), 0);
    ui::Unload(w);
}

TEST_P(UtilityWizard, AFileWithoutDataIsTheDaysWrongFormat) {
    const double d10 = at(2005, 1, 10);
    struct Case {
        int type;
        const char* path;
        const char* body;
    } cases[] = {
        {frmDLUtility::Dynamic, "/profiles/2005/20050110.dlp", ""},
        {frmDLUtility::Dynamic, "/profiles/2005/20050110.dlp", MaintenancePage},
        {frmDLUtility::Dynamic, "/profiles/2005/20050110.dlp", "Service unavailable\r\n"},
        {frmDLUtility::LossFactors, "/dlf/2005/f20050110.dlf", ""},
        {frmDLUtility::LossFactors, "/dlf/2005/f20050110.dlf", MaintenancePage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.body);
        script.clear();
        ProfileServer s(std::map<std::string, std::string>{{c.path, c.body}});
        frmDLUtility* w = run(c.type, d10, d10, {ui::mb::Abort});
        EXPECT_EQ(script.texts(), (std::vector<std::string>{dailyfetch::WrongFormatText(d10)}));
        EXPECT_EQ(w->Loadshapes().Count(), 0);
        ui::Unload(w);
    }
}

TEST_P(UtilityWizard, AFileOfMoreThanAThousandProfilesIsRefused) {
    const double d10 = at(2005, 1, 10);
    std::vector<std::string> classes;
    for (int i = 0; i < 1001; ++i) classes.push_back(std::to_string(i).insert(0, 1, 'C'));
    std::string dlf;
    for (int h = 1; h <= 24; ++h) {
        char head[32];
        std::snprintf(head, sizeof head, "X,DLF,20050110%02d,0,0,", h);
        dlf += head;
        for (int k = 0; k < 1001; ++k) dlf += k == 0 ? "1" : ",1";
        dlf += "\r\n";
    }
    struct Case {
        int type;
        const char* path;
        std::string body;
    } cases[] = {
        {frmDLUtility::Dynamic, "/profiles/2005/20050110.dlp", dlpFile(d10, classes)},
        {frmDLUtility::LossFactors, "/dlf/2005/f20050110.dlf", dlf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        script.clear();
        ProfileServer s(std::map<std::string, std::string>{{c.path, c.body}});
        frmDLUtility* w = run(c.type, d10, d10, {ui::mb::Abort});
        EXPECT_EQ(script.texts(),
                  (std::vector<std::string>{"The file of 2005-01-10 would make 1,001 profiles; one download makes at most 1,000."}));
        EXPECT_EQ(w->Loadshapes().Count(), 0);
        ui::Unload(w);
    }
}

TEST_P(UtilityWizard, PagesAndEstimate) {
    ProfileServer s({});
    modRegistry::SaveRegSetting("", "Settings", "TransferRate", Variant(int32_t(0)));
    frmDLUtility* w = GetParam().load();
    EXPECT_EQ(w->WizardName(), GetParam().wizardName);
    EXPECT_EQ(w->SourceName(), GetParam().source);
    EXPECT_TRUE(w->optProfileType[1]->isChecked());
    EXPECT_FALSE(w->optProfileType[0]->isEnabled());
    EXPECT_FALSE(w->optProfileType[3]->isEnabled());
    EXPECT_NE(w->LogFile().find(std::string("data/") + (GetParam().source == std::string("clsSourceSCE") ? "SCE.log" : "SDGE.log")),
              std::string::npos);
    w->setStartDate(at(2005, 1, 1));
    w->setEndDate(at(2005, 1, 10));
    EXPECT_EQ(w->lblNumDays->text().toStdString(), "Number of Days Selected: 10");
    EXPECT_EQ(w->lblDownloadTime->text().toStdString(), "Approx. Download Time: < 1 min.");
    w->setStartDate(at(1990, 1, 1));  // clamped to the first day the server has
    EXPECT_DOUBLE_EQ(w->StartDate(), at(1998, 4, 1));
    w->setProfileType(frmDLUtility::LossFactors);
    EXPECT_EQ(w->lblDownloadTime->text().toStdString(), "Approx. Download Time: 11 min.");
    w->setStartDate(at(2005, 1, 10));
    w->setEndDate(at(2005, 1, 1));
    EXPECT_EQ(w->lblNumDays->text().toStdString(), "Number of Days Selected: 10");
    uitest::whenModal([&](QWidget*) {
        w->cmdNext->click();
        EXPECT_EQ(w->Caption(), std::string(GetParam().wizardName) + " Profile Download Wizard - Step 2 of 2");
        w->cmdNext->click();
        EXPECT_EQ(script.last().text, "The ending date preceeds the starting date.");
        EXPECT_EQ(w->CurrentStep(), 1);
        w->cmdCancel->click();
    });
    w->ShowDownload();
    EXPECT_TRUE(w->Cancelled());
    EXPECT_EQ(s.requests(), 0u);
    ui::Unload(w);
}

INSTANTIATE_TEST_SUITE_P(Utilities, UtilityWizard,
                         ::testing::Values(Utility{"SCE", [] { return static_cast<frmDLUtility*>(ui::Load<frmDLSCE>()); },
                                                   "So. California Edison", "SCE", "clsSourceSCE"},
                                           Utility{"SDGE",
                                                   [] { return static_cast<frmDLUtility*>(ui::Load<frmDLSDGE>()); },
                                                   "San Diego Gas & Electric", "SDG&E", "clsSourceSDGE"}),
                         [](const ::testing::TestParamInfo<Utility>& i) { return std::string(i.param.name); });

TEST(Screenshot, DailyFileWizardPages) {
    Locale::SetCurrent("en_US");
    viewtest::freshDocument();
    ProfileServer s({});
    auto* w = ui::Load<frmDLPGE>();
    for (int i = 0; i < 3; ++i) {
        w->SetStep(i);
        dlshots::Save(w, "download_pge_page" + std::to_string(i + 1));
    }
    ui::Unload(w);
    auto* u = ui::Load<frmDLSCE>();
    for (int i = 0; i < 2; ++i) {
        u->SetStep(i);
        dlshots::Save(u, "download_sce_page" + std::to_string(i + 1));
    }
    ui::Unload(u);
}

TEST_F(DailyWizard, PGESettingsReadTheOldShortDateFormAndClampTheDays) {
    Locale::SetCurrent("en_US");
    struct Case {
        const char* key;
        const char* stored;
    } rows[] = {{"StartDate", "1/10/2005"}, {"EndDate", "2005-01-12"}, {"DateRangeDays", "900"},
                {"DateRangeMethod", "4"}, {"Username", "  ann  "}};
    for (const Case& r : rows) modRegistry::SaveRegSetting("", "PGESettings", r.key, Variant(std::string(r.stored)));
    auto* w = ui::Load<frmDLPGE>();
    EXPECT_DOUBLE_EQ(w->StartDate(), at(2005, 1, 10));
    EXPECT_DOUBLE_EQ(w->EndDate(), at(2005, 1, 12));
    EXPECT_EQ(w->fraDownloadDates->DateRangeDays(), 365);
    EXPECT_EQ(w->txtUserName->text().toStdString(), "ann");
    ui::Unload(w);
    EXPECT_EQ(modRegistry::GetRegSetting("", "PGESettings", "StartDate", ""), "2005-01-10");
    EXPECT_EQ(modRegistry::GetRegSetting("", "PGESettings", "Username", ""), "ann");
}

TEST_F(DailyWizard, TheDownloadTimeoutSettingReadsOrFallsBackToSixty) {
    struct Case {
        const char* stored;  // nullptr: missing
        long seconds;
    } cases[] = {{nullptr, 60}, {"0", 60}, {"-5", 60}, {"soon", 60}, {"2", 2}, {" 90 ", 90}, {"1.5", 2}};
    for (const Case& c : cases) {
        if (c.stored)
            modRegistry::SaveRegSetting("", "Settings", "DownloadTimeout", Variant(std::string(c.stored)));
        else
            modRegistry::DeleteRegSetting("", "Settings", "DownloadTimeout");
        EXPECT_EQ(dlservice::DownloadTimeout(), c.seconds) << (c.stored ? c.stored : "missing");
    }
}

TEST_F(DailyWizard, ATricklingDayFileIsGivenUpAtTheTimeLimitWithAMessage) {
    const double d10 = at(2005, 1, 10);
    testhttp::LocalHttpServer trickling([&](const std::string&) {
        Reply r{200, dlpFile(d10, {"A1"})};
        r.trickleMs = 500;
        return r;
    });
    modRegistry::SaveRegSetting("", dailyfetch::Section, "ServiceURL", Variant(trickling.base()));
    modRegistry::SaveRegSetting("", "Settings", "DownloadTimeout", Variant(std::string("2")));
    auto* w = ui::Load<frmDLPGE>();
    runPGE(w, {"A1"}, d10, d10);
    EXPECT_EQ(script.last().text, "The server did not finish its reply within 2 seconds.");
    EXPECT_FALSE(w->LastResult());
    ui::Unload(w);
    modRegistry::DeleteRegSetting("", "Settings", "DownloadTimeout");
}

TEST_F(DailyWizard, CancelDuringTheDownloadStopsItAndDeliversTheDaysBefore) {
    // The wizard stays up while it downloads; Cancel is pressed once the
    // second day's request is out, to a server that never answers it.
    struct Cancelling : frmDLPGE {
        int sent = 0;
        void StateChanged(int state) override {
            frmDLPGE::StateChanged(state);
            if (state == inet::state::RequestSent && ++sent == 2) {
                EXPECT_TRUE(isVisible());
                cmdCancel->click();
            }
        }
    };
    const double d10 = at(2005, 1, 10), d12 = at(2005, 1, 12);
    testhttp::LocalHttpServer server([&](const std::string& target) {
        if (target == "/profiles/20050110.dlp") return Reply{200, dlpFile(d10, {"A1"})};
        Reply r;
        r.hang = true;
        return r;
    });
    modRegistry::SaveRegSetting("", dailyfetch::Section, "ServiceURL", Variant(server.base()));
    const inet::Timeouts before = inet::SetTimeouts({60000, 60000});  // only Cancel ends the wait
    auto* w = ui::Load<Cancelling>();
    runPGE(w, {"A1"}, d10, d12);
    inet::SetTimeouts(before);
    EXPECT_FALSE(w->Cancelled());
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->sent, 2);                   // day 12 never asked for
    server.waitForRequests(2);               // the second may still wait in the server's queue
    EXPECT_EQ(server.targets().size(), 2u);
    ASSERT_EQ(w->Loadshapes().Count(), 1);
    EXPECT_EQ(w->Loadshapes().Item(1)->NumPoints(), 48);
    ui::Unload(w);
}
