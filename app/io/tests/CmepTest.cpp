// CMEP import: records to profiles by meter, time zones, refused records, the
// wizard page and its settings, and the after-import step.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <filesystem>

#include "app/core/modRegistry.h"
#include "app/core/modTimeZone.h"
#include "app/io/CmepReader.h"
#include "app/io/ImportGroups.h"
#include "app/io/frmIOCMEP.h"
#include "app/io/tests/IOTestSupport.h"
#include "platform/oleaut/OleDate.h"
#include "platform/ui/ScriptedPrompts.h"
#include "platform/testing/Modal.h"
#include "app/model/testing/MissingMark.h"

namespace {

using iotest::at;

// Gives each test the installed units, an empty CMEPSettings key and a temporary folder of its
// own, so settings stored by one test cannot change the defaults another one expects.
class Cmep : public ::testing::Test {
protected:
    void SetUp() override {
        iotest::installUnits();
        modRegistry::DeleteRegKeyTree("", "CMEPSettings");
        folder = testing_home::makeTempDir("cmep");
    }
    iotest::HostGuard host;
    ui::ScriptedPrompts script;
    std::string folder;

    // Reads one file with an importer made for this call, so profiles from separate calls never
    // merge. Daylight saving is always asked for and the zone is always passed, even in UTC mode,
    // where the tests expect both to be ignored. The file result is copied out only when the
    // caller wants it.
    ProfileSet importWith(int mode, const std::string& zone, const std::string& path, cmep::FileResult* result = nullptr) {
        cmep::Options o;
        o.timeZoneMode = mode;
        o.zone = modTimeZone::LoadTimeZone(zone);
        o.observeDST = true;
        cmep::Importer imp(o);
        cmep::FileResult r = imp.ReadFile(path, nullptr);
        if (result) *result = r;
        return imp.Profiles();
    }
};

}  // namespace

TEST_F(Cmep, RecordsBecomeOneProfilePerMeter) {
    cmep::FileResult r;
    ProfileSet got = importWith(cmep::zonemode::AsZone, "Pacific Standard Time", iotest::fixture("sample.cmep"), &r);
    EXPECT_TRUE(r.clean);
    // Three records make two profiles, since records of the same meter are joined under its
    // number.
    EXPECT_EQ(r.records, 3);
    ASSERT_EQ(got.Count(), 2);
    const auto& a = got.Item(1);
    EXPECT_EQ(a->Key, "MTR-1");
    EXPECT_EQ(a->MeterNumber, "MTR-1");
    EXPECT_EQ(a->Title1, "Acme Utility");
    EXPECT_EQ(a->Title2, "Main Plant");
    EXPECT_EQ(a->Title3, "MTR-1");
    EXPECT_EQ(a->Title4, "Electricity");  // the first record's commodity stays
    EXPECT_EQ(a->Customer, "Cust One");
    EXPECT_EQ(a->Units()->Name, "kWh");
    EXPECT_EQ(a->SampleRate(), 900);
    EXPECT_EQ(a->MeasurementType(), MeasurementTypeCode::EndOfInterval);
    // AsZone keeps the clock time written in the file and only labels it with the zone, so 08:00
    // stays 08:00.
    EXPECT_DOUBLE_EQ(a->StartTime(), at(1998, 7, 1, 8));
    EXPECT_EQ(a->TimeZone()->StandardName, "Pacific Standard Time");
    EXPECT_TRUE(a->ObserveDST());
    // Quality N is missing; the second record's multiplier 0.5 applies to its own values.
    EXPECT_EQ(a->RawValues(), (std::vector<double>{1.5, 2.0, M, 3.25, 2.0, 2.5}));
    const auto& b = got.Item(2);
    EXPECT_EQ(b->Customer, "Cust, Two");
    EXPECT_EQ(b->Title4, "");
    EXPECT_EQ(b->Units()->Name, "kW");
    EXPECT_EQ(b->SampleRate(), 3600);
    EXPECT_EQ(b->RawValues(), (std::vector<double>{10, 20, 30}));  // multiplier 0 counts as 1
}

// One meter starts in July and the other in January, so the conversion has to use a different
// offset for each. 08:00 UTC becomes 01:00 in summer, seven hours behind, and 00:00 in winter,
// eight hours behind. The UTC and AsZone rows keep 08:00 and differ in the zone and the daylight
// saving flag they put on the profile.
TEST_F(Cmep, TimeZoneModes) {
    struct Case {
        int mode;
        double startA, startB;
        std::string zone;
        bool dst;
    } cases[] = {
        {cmep::zonemode::UTC, at(1998, 7, 1, 8), at(1998, 1, 1, 8), "UTC", false},
        {cmep::zonemode::UTCToZone, at(1998, 7, 1, 1), at(1998, 1, 1, 0), "Pacific Standard Time", true},
        {cmep::zonemode::AsZone, at(1998, 7, 1, 8), at(1998, 1, 1, 8), "Pacific Standard Time", true},
    };
    for (const Case& c : cases) {
        // Names the mode in a failure message, as the three cases share the same checks.
        SCOPED_TRACE(c.mode);
        ProfileSet got = importWith(c.mode, "Pacific Standard Time", iotest::fixture("sample.cmep"));
        ASSERT_EQ(got.Count(), 2);
        // Times are fractions of a day, so a converted one may be off in the last digits; 1e-9 of
        // a day is less than a tenth of a millisecond.
        EXPECT_NEAR(got.Item(1)->StartTime(), c.startA, 1e-9);
        EXPECT_NEAR(got.Item(2)->StartTime(), c.startB, 1e-9);
        EXPECT_EQ(got.Item(1)->TimeZone()->StandardName, c.zone);
        EXPECT_EQ(got.Item(1)->ObserveDST(), c.dst);
    }
}

TEST_F(Cmep, DaylightSavingDayInAZoneWithItAndInUTC) {
    // Hourly readings over the night the clocks go forward in New York.
    std::string path = iotest::writeFile(folder, "dst.cmep",
                                         "MEPMD01,19970819,U,C,T,,,M,,E,KW,1,00000100,4,201003140100,A,1,,A,2,,A,3,,A,4,\n");
    ProfileSet zoned = importWith(cmep::zonemode::AsZone, "Eastern Standard Time", path);
    ASSERT_EQ(zoned.Count(), 1);
    EXPECT_NEAR(zoned.Item(1)->SampleTime(2), at(2010, 3, 14, 3), 1e-9);  // 02:00 does not exist
    // The fourth sample lies three hours after 01:00, which is 04:00 by plain addition and 05:00
    // on a clock that has skipped an hour.
    EXPECT_NEAR(zoned.Item(1)->SampleTime(4), at(2010, 3, 14, 5), 1e-9);
    ProfileSet utc = importWith(cmep::zonemode::UTC, "Eastern Standard Time", path);
    // UTC has no skipped hour, so the second sample stays at 02:00.
    EXPECT_NEAR(utc.Item(1)->SampleTime(2), at(2010, 3, 14, 2), 1e-9);
    EXPECT_FALSE(utc.Item(1)->ObserveDST());
    // Converted from UTC: 01:00 UTC is 20:00 the evening before in New York.
    ProfileSet conv = importWith(cmep::zonemode::UTCToZone, "Eastern Standard Time", path);
    EXPECT_NEAR(conv.Item(1)->StartTime(), at(2010, 3, 13, 20), 1e-9);
}

// A refused record costs only itself: the file is marked as not clean, yet its readable records
// still make a profile.
TEST_F(Cmep, BadRecordsAreRefusedWithOneMessage) {
    cmep::FileResult r;
    ProfileSet got = importWith(cmep::zonemode::AsZone, "Eastern Standard Time", iotest::fixture("bad.cmep"), &r);
    EXPECT_FALSE(r.clean);
    EXPECT_EQ(r.records, 2);
    ASSERT_EQ(got.Count(), 1);
    // An unreadable value is missing, never the value before it.
    EXPECT_EQ(got.Item(1)->RawValues(), (std::vector<double>{2.5, M, M, 7}));
    EXPECT_DOUBLE_EQ(got.Item(1)->StartTime(), at(2010, 1, 1, 3));
    EXPECT_EQ(r.problems.Kept(), (std::vector<std::string>{
                                     "line 1: Invalid record format!",
                                     "line 2: the interval 00000000 is zero",
                                     "line 3: the date 201013010100 is not read",
                                     "line 4: the time stamps do not ascend at 201001010100",
                                     "line 5: the count x is not read",
                                     "line 7: the record holds 1 of its 4 values",
                                 }));
    // The path need not exist, as the message is built from the result. It names the file without
    // its folder and gathers all the problems in one box.
    cmep::ShowProblems("/x/bad.cmep", r);
    ASSERT_EQ(script.shown().size(), 1u);
    // 39 is the length of the expected heading, so the list of problems below it is not compared.
    EXPECT_EQ(script.last().text.substr(0, 39), "Some records of bad.cmep were not read:");
}

// The records of one meter come out of time order: 10:00 with two values, 13:00 with one, 11:00
// with two and 07:00 with two. They must end up as one unbroken hourly series whatever the order
// in the file.
TEST_F(Cmep, RecordsOfOneMeterFillGapsOverlapAndGrowAtTheFront) {
    std::string path = iotest::writeFile(folder, "order.cmep",
                                         "MEPMD01,19970819,U,C,T,,,M,,E,KW,1,00000100,2,201001011000,A,1,,A,2,\n"
                                         "MEPMD01,19970819,U,C,T,,,M,,E,KW,1,00000100,1,201001011300,A,5,\n"
                                         "MEPMD01,19970819,U,C,T,,,M,,E,KW,1,00000100,2,201001011100,A,8,,A,9,\n"
                                         "MEPMD01,19970819,U,C,T,,,M,,E,KW,1,00000100,2,201001010700,A,3,,A,4,\n");
    ProfileSet got = importWith(cmep::zonemode::AsZone, "Eastern Standard Time", path);
    ASSERT_EQ(got.Count(), 1);
    // The last record lies before the others, so the start moves back from 10:00 to 07:00.
    EXPECT_DOUBLE_EQ(got.Item(1)->StartTime(), at(2010, 1, 1, 7));
    // Hour by hour from 07:00: 3 and 4 from the last record, a missing 09:00 that no record
    // covers, 1 at 10:00, then 8 at 11:00, where the later record replaces the earlier 2, 9 at
    // 12:00 and 5 at 13:00.
    EXPECT_EQ(got.Item(1)->RawValues(), (std::vector<double>{3, 4, M, 1, 8, 9, 5}));
}

TEST_F(Cmep, MissingFileAndTablesOfCodes) {
    cmep::FileResult r;
    importWith(1, "Eastern Standard Time", folder + "/none.cmep", &r);
    // A file that does not open still fills the result, and ShowProblems() then reports the full
    // path instead of a list of records.
    EXPECT_FALSE(r.opened);
    cmep::ShowProblems(folder + "/none.cmep", r);
    EXPECT_EQ(script.last().text, "The file " + folder + "/none.cmep can't be found.");
    EXPECT_EQ(cmep::ConvertUnit("kvarhreg"), "KWH");
    EXPECT_EQ(cmep::ConvertUnit("GKVARH"), "KVARH");
    EXPECT_EQ(cmep::ConvertUnit("PULSE"), "#");
    // An unknown unit falls back to kW, while a commodity code that is not found gives an empty
    // name.
    EXPECT_EQ(cmep::ConvertUnit("widgets"), "kW");
    EXPECT_EQ(cmep::CommodityName("W"), "Water");
    EXPECT_EQ(cmep::CommodityName("e"), "");
}

// Runs the wizard from a first start to the next load with one clean file and one holding refused
// records, to show that only the clean one is moved.
TEST_F(Cmep, WizardImportsAndMovesCleanFilesWhenUnloaded) {
    std::string good = folder + "/good.cmep";
    std::string bad = folder + "/bad.cmep";
    // Copies are used because the wizard moves its source files, and the fixtures are needed by
    // other tests.
    std::filesystem::copy_file(iotest::fixture("sample.cmep"), good);
    std::filesystem::copy_file(iotest::fixture("bad.cmep"), bad);
    std::string processed = folder + "/done";
    std::filesystem::create_directories(processed);

    auto* w = ui::Load<frmIOCMEP>();
    EXPECT_EQ(w->TimeZoneMode(), 1);  // defaults of a first start
    EXPECT_TRUE(w->ObserveDST());
    EXPECT_EQ(w->grpAfterImport->PostProcessOption(), 0);
    w->setTimeZoneMode(2);
    w->setTimeZone(modTimeZone::LoadTimeZone("Pacific Standard Time"));
    // Option 2 moves the imported files to the folder set on the next line.
    w->grpAfterImport->setPostProcessOption(2);
    w->grpAfterImport->setMovePath(processed);
    auto names = std::make_shared<Collection>();
    names->Add(Variant(good));
    names->Add(Variant(bad));
    w->setFilenames(names);
    // Has to be set up before ShowImport(), which does not return while the window is open; the
    // click is made once the window is up.
    uitest::whenModal([](QWidget* m) { static_cast<frmIOCMEP*>(m)->cmdNext->click(); });
    w->ShowImport();
    EXPECT_FALSE(w->Cancelled());
    EXPECT_EQ(w->Caption(), "CA Metering Exchange Protocol Import Wizard - Step 1 of 1");
    EXPECT_EQ(w->cmdNext->text().toStdString(), "Import");
    // Two profiles come from the clean file and one from the readable records of the other.
    ASSERT_EQ(w->Loadshapes().Count(), 3);
    EXPECT_EQ(w->Loadshapes().Item(1)->TimeZone()->StandardName, "Pacific Standard Time");
    EXPECT_EQ(host.host.texts.front(), "Importing file 1 of 2");
    // The second file is not listed although its readable records were taken, and that is what
    // keeps it from being moved below.
    EXPECT_EQ(w->ImportedFiles(), std::vector<std::string>{good});
    // Nothing moves before the caller has taken the profiles.
    EXPECT_TRUE(std::filesystem::exists(good));
    // Unloading both moves the files and stores the settings, so the disk and the registry are
    // checked after it.
    ui::Unload(w);
    EXPECT_FALSE(std::filesystem::exists(good));
    EXPECT_TRUE(std::filesystem::exists(processed + "/good.cmep"));
    EXPECT_TRUE(std::filesystem::exists(bad));  // refused records: left where it is
    EXPECT_EQ(modRegistry::GetRegSetting("", "CMEPSettings", "TimeZoneMode"), "2");
    EXPECT_EQ(modRegistry::GetRegSetting("", "CMEPSettings", "TimeZone"), "Pacific Standard Time");
    EXPECT_EQ(modRegistry::GetRegSetting("", "CMEPSettings", "PostProcessOption"), "2");
    EXPECT_EQ(modRegistry::GetRegSetting("", "CMEPSettings", "MovePath"), processed);

    // The stored settings come back at the next load.
    w = ui::Load<frmIOCMEP>();
    EXPECT_EQ(w->TimeZoneMode(), 2);
    EXPECT_EQ(w->TimeZone()->StandardName, "Pacific Standard Time");
    // The path label is enabled because the stored option 2, moving, is selected again.
    EXPECT_TRUE(w->grpAfterImport->lblMovePath->isEnabled());
    ui::Unload(w);
}

// Covers the delete option with its question answered both ways, then a cancelled run that must
// leave the registry untouched.
TEST_F(Cmep, DeleteIsConfirmedAndCancelWritesNothing) {
    // The form reads its settings while loading, so they are stored before Load(). Option 1
    // deletes the imported files.
    modRegistry::SaveRegSetting("", "CMEPSettings", "PostProcessOption", Variant("1"));
    modRegistry::SaveRegSetting("", "CMEPSettings", "TimeZoneMode", Variant("banana"));
    std::string path = folder + "/del.cmep";
    std::filesystem::copy_file(iotest::fixture("sample.cmep"), path);
    auto* w = ui::Load<frmIOCMEP>();
    EXPECT_EQ(w->TimeZoneMode(), 1);  // a stored text that does not read: the default
    // Deleting needs no target folder, so Browse is off.
    EXPECT_FALSE(w->grpAfterImport->cmdBrowse->isEnabled());
    // Mode 0 is UTC, which leaves no zone or daylight saving to choose.
    w->setTimeZoneMode(0);
    EXPECT_FALSE(w->cboTimeZone->isEnabled());
    EXPECT_FALSE(w->chkObserveDST->isEnabled());
    auto names = std::make_shared<Collection>();
    names->Add(Variant(path));
    w->setFilenames(names);
    // Answers are used up in the order given: No meets the first click on Import, Yes the second.
    script.answerMsgBox(ui::mb::No);
    script.answerMsgBox(ui::mb::Yes);
    uitest::whenModal([](QWidget* m) {
        auto* f = static_cast<frmIOCMEP*>(m);
        f->cmdNext->click();  // No: stays open, nothing read
        EXPECT_TRUE(f->isVisible());
        EXPECT_EQ(f->Loadshapes().Count(), 0);
        f->cmdNext->click();  // Yes
    });
    w->ShowImport();
    EXPECT_EQ(script.count(ui::ScriptedPrompts::Kind::MsgBox), 2);
    EXPECT_EQ(script.shown()[0].text,
              "Imported files will be permenantly deleted. Are you sure you want to continue?");
    EXPECT_EQ(w->Loadshapes().Count(), 2);
    EXPECT_EQ(w->Loadshapes().Item(1)->TimeZone()->StandardName, "UTC");
    ui::Unload(w);
    EXPECT_FALSE(std::filesystem::exists(path));

    // Cancel: nothing read, nothing stored.
    modRegistry::DeleteRegKeyTree("", "CMEPSettings");
    w = ui::Load<frmIOCMEP>();
    // Moves the mode away from its default, so there is a changed setting that a cancelled form
    // could wrongly store.
    w->setTimeZoneMode(0);
    // The list still names the deleted file, which does not matter here because the cancel comes
    // before any reading.
    w->setFilenames(names);
    uitest::whenModal([](QWidget* m) { static_cast<frmIOCMEP*>(m)->cmdCancel->click(); });
    w->ShowImport();
    EXPECT_TRUE(w->Cancelled());
    ui::Unload(w);
    // "none" is the fallback for a value that is not stored. The key was deleted before this load
    // because the run above had stored its own settings, so any other answer would have come from
    // the cancelled form.
    EXPECT_EQ(modRegistry::GetRegSetting("", "CMEPSettings", "TimeZoneMode", "none"), "none");
}
