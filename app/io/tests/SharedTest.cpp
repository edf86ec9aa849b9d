// What the readers share: numbers in the fixed formats, storing by time, the
// after-import step, the option groups and the registration of the wizards.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <filesystem>

#include "app/document/FormRegistry.h"
#include "app/document/Protocols.h"
#include "platform/ui/Forms.h"
#include "app/io/AfterImport.h"
#include "app/io/IOCommon.h"
#include "app/io/ImportGroups.h"
#include "app/io/RegisterIO.h"
#include "app/io/tests/IOTestSupport.h"
#include "platform/ui/ScriptedPrompts.h"

namespace fs = std::filesystem;

// Texts are parsed under an American and a German region, and both must give the same answer.
// "1,5" is refused even in de_DE, where the comma is the decimal sign, so a file reads alike on
// any machine.
TEST(IOCommon, FixedNumbersReadWithAPointInEveryRegion) {
    // Accepted texts may have blanks around them, a sign, an exponent, or a point with digits on
    // one side only. Refused are empty texts, grouping blanks, trailing letters, hexadecimal, the
    // words inf and nan, and 1e999, which is beyond the range of a double.
    struct Case {
        const char* text;
        bool ok;
        double value;
    } cases[] = {{"1.5", true, 1.5},   {" -2 ", true, -2},    {"+3.25", true, 3.25}, {"1e3", true, 1000},
                 {".5", true, 0.5},    {"7.", true, 7},       {"", false, 0},        {" ", false, 0},
                 {"1,5", false, 0},    {"1.2.3", false, 0},   {"abc", false, 0},     {"--1", false, 0},
                 {"0x10", false, 0},   {"inf", false, 0},     {"nan", false, 0},     {"1e999", false, 0},
                 {".", false, 0},      {"e5", false, 0},      {"12abc", false, 0},   {"1 000", false, 0}};
    for (const char* region : {"en_US", "de_DE"}) {
        testsupport::LocaleGuard guard(region);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(region) + " '" + c.text + "'");
            // The start value -99 shows whether a refused text leaves the output alone: after a
            // failure v must still be -99, so a caller may keep a default in the variable it
            // passes.
            double v = -99;
            EXPECT_EQ(iocommon::ParseFixedNumber(c.text, v), c.ok);
            EXPECT_EQ(v, c.ok ? c.value : -99);
        }
    }
    // 2147483647 is the largest 32-bit signed integer. One more is refused rather than wrapped to
    // a negative number, and a fraction is refused rather than rounded.
    int32_t i = 0;
    EXPECT_TRUE(iocommon::ParseFixedInteger(" 2147483647", i));
    EXPECT_EQ(i, 2147483647);
    EXPECT_FALSE(iocommon::ParseFixedInteger("2147483648", i));
    EXPECT_FALSE(iocommon::ParseFixedInteger("1.5", i));
}

TEST(IOCommon, StoringByTimeGrowsEitherEndAndRefusesFarTimes) {
    clsLoadshape p;
    p.SampleRate(3600);
    p.StartTime(40179);  // 1 January 2010 00:00, end-of-interval stamps
    const double v[] = {1, 2, 3};
    // Two hours after the start at 3600 seconds is two slots on, so the values land in the third
    // to fifth slots and the two slots before them are filled with MISSING_VALUE.
    ASSERT_TRUE(iocommon::StoreValues(p, 40179 + 2.0 / 24, v, 3));
    EXPECT_EQ(p.RawValues(), (std::vector<double>{MISSING_VALUE, MISSING_VALUE, 1, 2, 3}));
    // Storing before the start moves the start back and shifts what is there. Two new slots appear
    // at the front, the first takes the value 1 and the second stays missing, which makes seven
    // points with the five from before.
    ASSERT_TRUE(iocommon::StoreValues(p, 40179 - 2.0 / 24, v, 1));
    EXPECT_DOUBLE_EQ(p.StartTime(), 40179 - 2.0 / 24);
    EXPECT_EQ(p.RawValues(), (std::vector<double>{1, MISSING_VALUE, MISSING_VALUE, MISSING_VALUE, 1, 2, 3}));
    // A time centuries away is an error in the file, not a reason for a huge profile.
    EXPECT_FALSE(iocommon::StoreValues(p, 40179 + 365.0 * 600, v, 1));
    EXPECT_FALSE(iocommon::StoreValues(p, 40179 - 365.0 * 600, v, 1));
    // Both refused calls, some 600 years either way, must leave the seven points as they were; a
    // refusal may not grow the profile first.
    EXPECT_EQ(p.NumPoints(), 7);
}

TEST(IOCommon, ProblemsKeepTheFirstFewAndCountTheRest) {
    iocommon::Problems p;
    for (int i = 1; i <= 12; ++i) p.Add("problem " + std::to_string(i));
    EXPECT_EQ(p.Count(), 12u);
    // Twelve problems are added, but the message prints the first ten and sums up the others as
    // "(and 2 more)". Count still gives twelve, so it can't be used as the number of lines shown.
    const std::string m = p.Message("Heading");
    EXPECT_EQ(m.substr(0, 18), "Heading\r\nproblem 1");
    EXPECT_NE(m.find("problem 10\r\n(and 2 more)"), std::string::npos);
    EXPECT_EQ(m.find("problem 11"), std::string::npos);
}

TEST(AfterImport, LeaveDeleteAndMove) {
    const std::string dir = testing_home::makeTempDir("after");
    auto make = [&](const std::string& name) { return iotest::writeFile(dir, name, "x"); };
    const std::string target = dir + "/target";
    fs::create_directories(target);
    std::string error;

    // Option 7 names no action and is treated like Leave: the call succeeds and the file stays. A
    // damaged setting therefore can't delete or move anything.
    std::string a = make("a.cmep");
    EXPECT_TRUE(afterimport::Apply(a, afterimport::option::Leave, target, error));
    EXPECT_TRUE(afterimport::Apply(a, 7, target, error));
    EXPECT_TRUE(fs::exists(a));

    EXPECT_TRUE(afterimport::Apply(a, afterimport::option::Move, target, error));
    EXPECT_FALSE(fs::exists(a));
    EXPECT_TRUE(fs::exists(target + "/a.cmep"));

    // A file of that name in the folder: the move fails and both stay.
    std::string again = make("a.cmep");
    EXPECT_FALSE(afterimport::Apply(again, afterimport::option::Move, target, error));
    EXPECT_NE(error.find("already exists"), std::string::npos);
    EXPECT_TRUE(fs::exists(again));
    // A folder that is gone: the file stays, and that is no error.
    EXPECT_TRUE(afterimport::Apply(again, afterimport::option::Move, dir + "/gone", error));
    EXPECT_TRUE(fs::exists(again));

    // Delete; a read-only file is not forced.
    std::string locked = make("locked.csv");
    // On POSIX systems deleting needs write permission on the folder, not on the file, so the file
    // system alone would let this one go. The refusal has to come from a check of the file itself.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_FALSE(afterimport::Apply(locked, afterimport::option::Delete, target, error));
    EXPECT_TRUE(fs::exists(locked));
    EXPECT_TRUE(afterimport::Apply(again, afterimport::option::Delete, target, error));
    EXPECT_FALSE(fs::exists(again));
    // A file that is already gone counts as deleted, so the call returns true.
    EXPECT_TRUE(afterimport::Apply(dir + "/never.csv", afterimport::option::Delete, target, error));
}

// A delete or move that fails is told with the number and text of its error:
// 58 for a name already in the folder, 70 for a file the user may not write.
TEST(ImportGroups, AFailedMoveOrDeleteIsToldWithItsErrorNumber) {
    ui::ScriptedPrompts script;
    QWidget host;
    AfterImportGroup after(&host);
    const std::string dir = testing_home::makeTempDir("afternumbers");
    const std::string target = dir + "/target";
    fs::create_directories(target);
    // A file of the same name waits in the target folder, which makes the move collide. The second
    // case needs the write bits taken off its file instead.
    iotest::writeFile(target, "a.cmep", "x");
    const std::string a = iotest::writeFile(dir, "a.cmep", "x");
    const std::string locked = iotest::writeFile(dir, "locked.csv", "x");
    fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    struct Case {
        int option;
        std::string path, begins;
    } cases[] = {
        {afterimport::option::Move, a, "Error #58: File already exists"},
        {afterimport::option::Delete, locked, "Error #70: Permission denied"},
    };
    after.setMovePath(target);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Prompts pile up in the script, so it is cleared for each case; otherwise the second case
        // would count two messages.
        script.clear();
        after.setPostProcessOption(c.option);
        after.Apply({c.path});
        ASSERT_EQ(script.shown().size(), 1u);
        EXPECT_EQ(script.last().text.rfind(c.begins, 0), 0u) << script.last().text;
        EXPECT_EQ(script.last().style, ui::mb::OKOnly);
        EXPECT_TRUE(fs::exists(c.path));
    }
}

TEST(ImportGroups, OptionsAndEnabling) {
    ui::ScriptedPrompts script;
    QWidget host;
    AfterImportGroup after(&host);
    // An option outside the range reads back as 0. Browse can be used with option 2, the move, and
    // not with 0.
    after.setPostProcessOption(7);
    EXPECT_EQ(after.PostProcessOption(), 0);
    EXPECT_FALSE(after.cmdBrowse->isEnabled());
    after.setPostProcessOption(2);
    EXPECT_TRUE(after.cmdBrowse->isEnabled());
    EXPECT_TRUE(after.lblMovePath->isEnabled());
    const std::string longPath = "/home/analyst/very/long/folder/names/for/processed/interval/data/files";
    after.setMovePath(longPath);
    EXPECT_EQ(after.MovePath(), longPath);
    // The label shows a shortened path while MovePath gives the whole one, so the path must never
    // be read back from the label.
    EXPECT_LT(after.lblMovePath->text().size(), 55);
    script.answerFolder("/chosen");
    after.cmdBrowse->click();
    EXPECT_EQ(after.MovePath(), "/chosen");

    ImportModeGroup mode(&host, "Append data to existing profiles with the same meter number");
    // Mode 5 leaves every option unticked, yet ImportMode reads 0. Nothing chosen and mode 0
    // therefore look the same to a caller.
    mode.setImportMode(5);
    EXPECT_EQ(mode.ImportMode(), 0);
    for (auto* o : mode.optImportMode) EXPECT_FALSE(o->isChecked());
    mode.BuildMatchProfileList(ProfileSet{});
    EXPECT_EQ(mode.cboMatchProfile->currentIndex(), -1);
    EXPECT_EQ(mode.MatchProfile(), nullptr);
    auto a = std::make_shared<clsLoadshape>();
    auto b = std::make_shared<clsLoadshape>();
    a->Key = "A";
    b->Key = "B";
    // Filling the list selects its first profile. A profile that isn't in the list clears the
    // selection, and the choice can be set and read while the box is disabled, which it is until
    // mode 2 is set.
    mode.BuildMatchProfileList(ProfileSet{a, b});
    EXPECT_EQ(mode.MatchProfile(), a);
    mode.setMatchProfile(b);
    EXPECT_EQ(mode.MatchProfile(), b);
    mode.setMatchProfile(std::make_shared<clsLoadshape>());
    EXPECT_EQ(mode.MatchProfile(), nullptr);
    EXPECT_FALSE(mode.cboMatchProfile->isEnabled());
    mode.setImportMode(2);
    EXPECT_TRUE(mode.cboMatchProfile->isEnabled());
}

TEST(RegisterIO, EveryWizardIsRegisteredInTheProgramsOrder) {
    // The registry is shared by the whole process, so it is emptied before the wizards are
    // registered and again at the end; entries left by another test would upset the order compared
    // here.
    formreg::ImportWizards().Clear();
    ioforms::RegisterImportWizards();
    std::vector<std::string> names;
    for (const auto& e : formreg::ImportWizards().Entries()) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"frmIOGtl", "frmIOTextExcel", "frmIOPGE", "frmIOCMEP", "frmIODOE2", "frmIOLodestar"}));
    iotest::HostGuard host;
    for (const auto& e : formreg::ImportWizards().Entries()) {
        SCOPED_TRACE(e.name);
        ui::Form* f = e.create();
        auto* w = dynamic_cast<ImportExportWizard*>(f);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(f->Name(), e.name);
        EXPECT_NE(w->ImportFilter().find("|*."), std::string::npos);
        // The text wizard stays cancelled until Finish, so a load for its filter stores nothing.
        EXPECT_EQ(w->Cancelled(), e.name == "frmIOTextExcel");
        EXPECT_EQ(w->Loadshapes().Count(), 0);
        EXPECT_EQ(w->Filenames()->Count(), 0);
        // Exactly two wizards, frmIOGtl and frmIOTextExcel, give an export filter; an empty filter
        // marks a wizard that only imports.
        EXPECT_EQ(w->ExportFilter().empty(), e.name != "frmIOGtl" && e.name != "frmIOTextExcel");
        ui::Unload(f);
    }
    formreg::ImportWizards().Clear();
}
