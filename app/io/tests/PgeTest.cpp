// PG&E SmartMeter import: the header block, days of hourly values, the import
// modes, appending to open profiles, and the wizard page.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <filesystem>

#include "app/core/modRegistry.h"
#include "app/io/ImportGroups.h"
#include "app/io/PgeReader.h"
#include "app/io/frmIOPGE.h"
#include "app/io/tests/IOTestSupport.h"
#include "app/model/modUnit.h"
#include "platform/oleaut/OleDate.h"
#include "platform/ui/ScriptedPrompts.h"
#include "platform/testing/Modal.h"
#include "app/model/testing/MissingMark.h"

namespace {

double hourAt(int y, int mo, int d, int h = 0) { return oledate::DateSerial(y, mo, d) + h / 24.0; }

std::vector<double> julyValues() {
    std::vector<double> v;
    for (int i = 1; i <= 24; ++i) v.push_back(i);
    for (int i = 0; i < 24; ++i) v.push_back(i == 5 ? M : i + 0.5);
    for (double x : {7, 8, 9}) v.push_back(x);
    return v;
}

// An open profile of the meter of july.csv, in the document under key A.
clsLoadshapeRef openMeter() {
    auto open = std::make_shared<clsLoadshape>();
    open->MeterNumber = "1009876543";
    open->SampleRate(3600);
    open->StartTime(hourAt(2010, 7, 1));
    open->Units(modUnit::FindUnit("kWh"));
    modMain::Document().Profiles.Add(open, "A");
    return open;
}

// Runs the wizard's page over one file; the caller unloads the wizard.
frmIOPGE* importThroughTheWizard(const std::string& path) {
    auto* w = ui::Load<frmIOPGE>();
    auto names = std::make_shared<Collection>();
    names->Add(Variant(path));
    w->setFilenames(names);
    uitest::whenModal([](QWidget* m) { static_cast<frmIOPGE*>(m)->cmdNext->click(); });
    w->ShowImport();
    return w;
}

class Pge : public ::testing::Test {
protected:
    void SetUp() override {
        iotest::installUnits();
        modMain::ResetDocument();
        modRegistry::DeleteRegKeyTree("", "PGESettings");
        folder = testing_home::makeTempDir("pge");
    }
    void TearDown() override { modMain::ResetDocument(); }
    iotest::HostGuard host;
    ui::ScriptedPrompts script;
    std::string folder;
};

}  // namespace

TEST_F(Pge, OneFileGivesOneHourlyProfile) {
    pge::Importer imp(pge::Options{});
    pge::FileResult r = imp.ReadFile(iotest::fixture("july.csv"), nullptr);
    EXPECT_TRUE(r.clean);
    ASSERT_EQ(imp.Created().Count(), 1);
    const auto& p = imp.Created().Item(1);
    EXPECT_EQ(p->Title1, "JOHN DOE");
    EXPECT_EQ(p->Title2, "PG&E SmartMeter");
    EXPECT_EQ(p->Title3, "TotalLoad");
    EXPECT_EQ(p->Title4, "ELEC");
    EXPECT_EQ(p->Customer, "JOHN DOE");
    EXPECT_EQ(p->ServiceAddress, "1 MAIN ST, SAN FRANCISCO");
    EXPECT_EQ(p->AccountNumber, "1234567890");
    EXPECT_EQ(p->MeterNumber, "1009876543");
    EXPECT_EQ(p->Units()->Name, "kWh");
    EXPECT_DOUBLE_EQ(p->StartTime(), hourAt(2010, 7, 1));
    EXPECT_EQ(p->SampleRate(), 3600);
    EXPECT_EQ(p->MeasurementType(), MeasurementTypeCode::EndOfInterval);
    // A blank hour is missing; the total line and everything after the empty line are not data.
    EXPECT_EQ(p->RawValues(), julyValues());
    EXPECT_FALSE(p->Source());
}

TEST_F(Pge, NumbersAndDaysReadTheSameInEveryRegion) {
    testsupport::LocaleGuard german("de_DE");
    pge::Importer imp(pge::Options{});
    imp.ReadFile(iotest::fixture("july.csv"), nullptr);
    ASSERT_EQ(imp.Created().Count(), 1);
    EXPECT_DOUBLE_EQ(imp.Created().Item(1)->StartTime(), hourAt(2010, 7, 1));
    EXPECT_EQ(imp.Created().Item(1)->RawValues(), julyValues());
}

TEST_F(Pge, FilesOfOneMeterJoinInEitherOrder) {
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        pge::Importer imp(pge::Options{});
        std::vector<std::string> files{iotest::fixture("july.csv"), iotest::fixture("august.csv")};
        if (reversed) std::swap(files[0], files[1]);
        for (const auto& f : files) EXPECT_TRUE(imp.ReadFile(f, nullptr).clean);
        ASSERT_EQ(imp.Created().Count(), 1);
        const auto& p = imp.Created().Item(1);
        EXPECT_DOUBLE_EQ(p->StartTime(), hourAt(2010, 7, 1));
        ASSERT_EQ(p->NumPoints(), (31 + 2) * 24);  // July and the first two days of August
        EXPECT_EQ(p->Data(51), 9);
        EXPECT_EQ(p->Data(52), M);  // the days between stay missing
        EXPECT_EQ(p->Data(31 * 24 + 1), 1);
        EXPECT_EQ(p->Data(32 * 24 + 24), 2);
    }
}

TEST_F(Pge, ImportModesAndOpenProfiles) {
    auto open = [](const std::string& meter, int32_t rate) {
        auto p = std::make_shared<clsLoadshape>();
        p->MeterNumber = meter;
        p->SampleRate(rate);
        p->StartTime(hourAt(2010, 7, 2));
        p->Units(modUnit::FindUnit("kWh"));
        for (int i = 0; i < 48; ++i) p->AppendData(100);
        return p;
    };
    auto same = open("1009876543", 3600);
    auto blank = open("", 3600);
    auto other = open("555", 3600);

    // Mode 1: appended to the open profile of the meter, which grows at the front; nothing new.
    {
        pge::Importer imp(pge::Options{pge::importmode::SameMeterNumber, ProfileSet{blank, same}, nullptr});
        pge::FileResult r = imp.ReadFile(iotest::fixture("july.csv"), nullptr);
        EXPECT_TRUE(r.clean);
        EXPECT_FALSE(r.created);
        EXPECT_EQ(r.target, same);
        EXPECT_EQ(imp.Created().Count(), 0);
        EXPECT_DOUBLE_EQ(same->StartTime(), hourAt(2010, 7, 1));
        EXPECT_EQ(same->Data(30), M);  // the file's blank hour wins over the open value
        EXPECT_EQ(same->Data(60), 100);
        EXPECT_EQ(blank->RawValues(), std::vector<double>(48, 100));
    }
    // Mode 0: a new profile, though an open one has the meter number.
    {
        auto fresh = open("1009876543", 3600);
        pge::Importer imp(pge::Options{pge::importmode::NewProfiles, ProfileSet{fresh}, nullptr});
        imp.ReadFile(iotest::fixture("july.csv"), nullptr);
        EXPECT_EQ(imp.Created().Count(), 1);
        EXPECT_EQ(fresh->RawValues(), std::vector<double>(48, 100));
    }
    // Mode 2: the chosen profile, whatever its meter.
    {
        pge::Importer imp(pge::Options{pge::importmode::ChosenProfile, ProfileSet{other}, other});
        pge::FileResult r = imp.ReadFile(iotest::fixture("august.csv"), nullptr);
        EXPECT_EQ(r.target, other);
        EXPECT_EQ(imp.Created().Count(), 0);
        EXPECT_EQ(other->MeterNumber, "555");
    }
    // A profile of another sample rate is refused and left as it was.
    {
        auto quarter = open("1009876543", 900);
        pge::Importer imp(pge::Options{pge::importmode::SameMeterNumber, ProfileSet{quarter}, nullptr});
        pge::FileResult r = imp.ReadFile(iotest::fixture("july.csv"), nullptr);
        EXPECT_FALSE(r.clean);
        EXPECT_NE(r.problem.find("its sample rate is 900 seconds, the file's 3600"), std::string::npos);
        EXPECT_EQ(quarter->RawValues(), std::vector<double>(48, 100));
        EXPECT_EQ(imp.Created().Count(), 0);
    }
    // An empty meter number never matches an open profile.
    {
        std::string path = iotest::writeFile(folder, "nometer.csv",
                                             "Title,Hourly Usage\r\nkWh\r\n7/1/2010,1,2\r\n");
        pge::Importer imp(pge::Options{pge::importmode::SameMeterNumber, ProfileSet{blank}, nullptr});
        pge::FileResult r = imp.ReadFile(path, nullptr);
        EXPECT_TRUE(r.created);
        EXPECT_EQ(blank->RawValues(), std::vector<double>(48, 100));
        EXPECT_DOUBLE_EQ(r.target->StartTime(), hourAt(2010, 7, 1));  // no selected date: the first day
    }
}

TEST_F(Pge, HoursOfTheDayTheClocksGoForward) {
    // New York (the test machine's zone): 14 March 2010 has no 02:00.
    std::string text = "Title,Hourly Usage\r\nMeter Number,M - 7\r\nSelected Date,3/14/2010\r\nkWh\r\n3/14/2010";
    for (int h = 0; h < 24; ++h) {
        text += ',';
        if (h != 2) text += std::to_string(h + 1);
    }
    text += "\r\n3/15/2010,100\r\n";
    std::string path = iotest::writeFile(folder, "spring.csv", text);
    pge::Importer imp(pge::Options{});
    ASSERT_TRUE(imp.ReadFile(path, nullptr).clean);
    const auto& p = imp.Created().Item(1);
    ASSERT_EQ(p->NumPoints(), 24);  // 23 hours and the next midnight
    EXPECT_EQ(p->Data(2), 2);
    EXPECT_EQ(p->Data(3), 4);  // the 03:00 value, stored after the empty 02:00 one
    EXPECT_NEAR(p->SampleTime(3), hourAt(2010, 3, 14, 3), 1e-9);
    EXPECT_EQ(p->Data(23), 24);
    EXPECT_EQ(p->Data(24), 100);
    EXPECT_NEAR(p->SampleTime(24), hourAt(2010, 3, 15), 1e-9);
}

TEST_F(Pge, FilesThatAreNotHourlyGiveNothing) {
    pge::Importer imp(pge::Options{});
    pge::FileResult r = imp.ReadFile(iotest::fixture("daily.csv"), nullptr);
    EXPECT_FALSE(r.hourly);
    EXPECT_FALSE(r.clean);
    EXPECT_EQ(r.problem, "File: daily.csv was not an hourly data file.");
    EXPECT_EQ(imp.Created().Count(), 0);
    r = imp.ReadFile(folder + "/missing.csv", nullptr);
    EXPECT_FALSE(r.opened);
}

TEST_F(Pge, WizardHonoursItsSettingsAndMovesImportedFiles) {
    auto open = openMeter();
    auto other = std::make_shared<clsLoadshape>();
    modMain::Document().Profiles.Add(other, "B");
    modRegistry::SaveRegSetting("", "PGESettings", "ImportMode", Variant("1"));
    modRegistry::SaveRegSetting("", "PGESettings", "MatchProfile", Variant(other->GUID));
    std::string done = folder + "/done";
    std::filesystem::create_directories(done);
    modRegistry::SaveRegSetting("", "PGESettings", "PostProcessOption", Variant("2"));
    modRegistry::SaveRegSetting("", "PGESettings", "MovePath", Variant(done));
    std::string july = folder + "/july.csv", daily = folder + "/daily.csv";
    std::filesystem::copy_file(iotest::fixture("july.csv"), july);
    std::filesystem::copy_file(iotest::fixture("daily.csv"), daily);

    auto* w = ui::Load<frmIOPGE>();
    EXPECT_EQ(w->grpImportMode->ImportMode(), 1);
    EXPECT_EQ(w->grpImportMode->MatchProfile(), other);
    EXPECT_EQ(w->grpImportMode->cboMatchProfile->count(), 2);
    EXPECT_FALSE(w->grpImportMode->cboMatchProfile->isEnabled());
    auto names = std::make_shared<Collection>();
    names->Add(Variant(july));
    names->Add(Variant(daily));
    w->setFilenames(names);
    uitest::whenModal([](QWidget* m) { static_cast<frmIOPGE*>(m)->cmdNext->click(); });
    w->ShowImport();
    EXPECT_EQ(w->Caption(), "PG&E SmartMeter File Import Wizard - Step 1 of 1");
    EXPECT_FALSE(w->Cancelled());
    EXPECT_EQ(w->Loadshapes().Count(), 0);  // appended to the open profile
    EXPECT_EQ(open->NumPoints(), 51);
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.last().text, "These files were not imported:\r\nFile: daily.csv was not an hourly data file.");
    ui::Unload(w);
    EXPECT_TRUE(std::filesystem::exists(done + "/july.csv"));
    EXPECT_TRUE(std::filesystem::exists(daily));
    EXPECT_EQ(modRegistry::GetRegSetting("", "PGESettings", "MatchProfile"), other->GUID);
    EXPECT_EQ(modRegistry::GetRegSetting("", "PGESettings", "ImportMode"), "1");
}

TEST_F(Pge, AppendedProfilesAreBroadcastAndMarkTheDocumentChanged) {
    auto open = openMeter();
    modMain::Document().Changed = false;
    modRegistry::SaveRegSetting("", "PGESettings", "ImportMode", Variant("1"));
    modRegistry::SaveRegSetting("", "PGESettings", "PostProcessOption", Variant("1"));  // delete the files read
    const std::string july = folder + "/july.csv";
    std::filesystem::copy_file(iotest::fixture("july.csv"), july);
    auto* view = ui::Load<iotest::DataListener>();

    auto* w = importThroughTheWizard(july);
    EXPECT_EQ(w->Loadshapes().Count(), 0);
    EXPECT_EQ(open->NumPoints(), 51);
    ASSERT_EQ(view->updates.size(), 1u);
    ASSERT_EQ(view->updates[0].Count(), 1);
    EXPECT_EQ(view->updates[0].Item(1), open);
    // Closing asks to save before the only copy of the data is the document's.
    EXPECT_TRUE(modMain::Document().Changed);
    ui::Unload(w);
    EXPECT_FALSE(std::filesystem::exists(july));
    ui::Unload(view);
}

TEST_F(Pge, DeletingTheFilesOfNewProfilesMarksTheDocumentChanged) {
    modRegistry::SaveRegSetting("", "PGESettings", "PostProcessOption", Variant("1"));
    const std::string july = folder + "/july.csv";
    std::filesystem::copy_file(iotest::fixture("july.csv"), july);
    auto* w = importThroughTheWizard(july);
    ASSERT_EQ(w->Loadshapes().Count(), 1);
    // As the main window does: the profiles join the document, then the wizard is unloaded.
    modMain::AddProfiles(w->Loadshapes());
    EXPECT_FALSE(modMain::Document().Changed);
    ui::Unload(w);
    EXPECT_FALSE(std::filesystem::exists(july));
    EXPECT_TRUE(modMain::Document().Changed);
}

// The page's close box is no Cancel: nothing is read, the settings are
// written as on any unload, and the caller finds Cancelled False and no profiles.
TEST_F(Pge, TheCloseBoxReadsNothingAndIsNoCancel) {
    const std::string july = folder + "/july.csv";
    std::filesystem::copy_file(iotest::fixture("july.csv"), july);
    modRegistry::SaveRegSetting("", "PGESettings", "PostProcessOption", Variant("1"));  // delete the files read
    auto* w = ui::Load<frmIOPGE>();
    auto names = std::make_shared<Collection>();
    names->Add(Variant(july));
    w->setFilenames(names);
    uitest::whenModal([](QWidget* m) { m->close(); });
    w->ShowImport();
    EXPECT_FALSE(w->Cancelled());
    EXPECT_EQ(w->Loadshapes().Count(), 0);
    EXPECT_TRUE(std::filesystem::exists(july));
    ui::Unload(w);
    EXPECT_EQ(modRegistry::GetRegSetting("", "PGESettings", "PostProcessOption"), "1");
    EXPECT_EQ(script.shown().size(), 0u);
}
