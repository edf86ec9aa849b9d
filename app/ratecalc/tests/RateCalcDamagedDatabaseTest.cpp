// A rates database damaged outside the program, met through the rate calculator
// view: the user is told which file, table and column are at fault.
#include <gtest/gtest.h>

#include <QPushButton>

#include "app/charttools/testing/ViewTestServices.h"
#include "app/core/modRegistry.h"
#include "app/core/modTimeZone.h"
#include "app/document/modMain.h"
#include "app/model/clsLoadshape.h"
#include "app/ratecalc/frmRateWizard.h"
#include "app/ratecalc/frmViewRateCalc.h"
#include "app/tariff/CRateIO.h"
#include "platform/dao/Dao.h"
#include "platform/oleaut/OleDate.h"
#include "platform/testing/Modal.h"
#include "platform/testing/TestHome.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/ScriptedPrompts.h"
#include "platform/ui/Toolbar.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Drops a column of the database, and first the index on the names that would
// keep one from going, as a file damaged outside the program would be.
void drop(const std::string& db, const std::string& table, const std::string& column) {
    CRateIO io;
    io.SetRateDBName(db);
    io.Database().Execute("DROP INDEX IF EXISTS GeneralDataReferenceName");
    io.Database().Execute("ALTER TABLE " + table + " DROP COLUMN " + column);
}

// A fresh document whose rate file is a rates database of one electric tariff,
// with `table`'s `column` dropped when one is named.
std::string rateFile(const std::string& dir, const std::string& table = {}, const std::string& column = {}) {
    viewtest::freshDocument();
    modRegistry::DeleteRegKeyTree("", frmViewRateCalc::Section);
    const std::string db = testing_home::makeTempDir(dir) + "/rates.db";
    {
        CRateIO io;
        io.SetRateDBName(db);
        auto r = std::make_shared<CRate>();
        r->s_ReferenceName = "Flat";
        r->b_ElectricRate = -1;
        r->o_SeasonRate(0)->o_TouRate(0)->o_EnergyBlockRate(0)->f_PricePerUnit = 0.1f;
        io.Rate(r);
        EXPECT_EQ(io.nSaveRateToDatabase(false), 0);
    }
    if (!column.empty()) drop(db, table, column);
    modRegistry::SaveRegSetting("", "Settings", "RateFile", Variant(db));
    return db;
}

std::string told(const std::string& db, const std::string& table, const std::string& column) {
    return "The rates database " + db + " is damaged: its table " + table + " has no column " + column + ".";
}

// How many status texts and messages shown hold `text`.
int timesShown(const ui::ScriptedPrompts& prompts, const std::string& text) {
    std::vector<std::string> seen = viewtest::host().statusTexts;
    for (const auto& shown : prompts.shown()) seen.push_back(shown.text);
    int n = 0;
    for (const std::string& s : seen)
        if (s.find(text) != std::string::npos) ++n;
    return n;
}
bool shownSomewhere(const ui::ScriptedPrompts& prompts, const std::string& text) { return timesShown(prompts, text) > 0; }

clsLoadshapeRef monthOfHours() {
    auto u = std::make_shared<clsUnit>();
    u->Name = u->ConsumptionUnit = "kWh";
    u->DemandUnit = "kW";
    u->DemandSampleRate = 3600;
    u->IsConsumable = true;
    auto p = std::make_shared<clsLoadshape>();
    p->Title1 = "A";
    p->TimeZone(modTimeZone::GetUTCTimeZone());
    p->Units(u);
    p->SampleRate(3600);
    p->MeasurementType(MeasurementTypeCode::EndOfInterval);
    p->StartTime(oledate::DateSerial(2010, 1, 1) + 1.0 / 24);
    p->CopyYVectorIn(std::vector<double>(31 * 24, 1.0), DemandFlag::Raw, true);
    return p;
}

// The head of the Windows program's rates file, Jet or ACE.
std::string accessFile(const std::string& kind) {
    const std::string mdb = testing_home::makeTempDir("access") + "/Rates.mdb";
    std::ofstream out(mdb, std::ios::binary);
    out.write("\x00\x01\x00\x00", 4);
    out << kind << '\0' << std::string(2048 - 20, '\x11');
    return mdb;
}

std::string accessTold(const std::string& mdb) {
    return "The rates database " + mdb + " is a Microsoft Access database, which this program cannot read.";
}

struct Missing {
    const char* table;
    const char* column;
};

}  // namespace

// The rate calculator's lists read the names and kinds of the tariffs: a file
// lacking either column names itself, its table and the column, and no list
// pretends the file is empty of tariffs without a word.
TEST(RateCalcDamagedDatabase, TheListsNameTheFileTableAndColumn) {
    for (const Missing& m : {Missing{"GeneralData", "bElectricRate"}, Missing{"GeneralData", "sReferenceName"}}) {
        SCOPED_TRACE(std::string(m.table) + "." + m.column);
        const std::string db = rateFile("lists", m.table, m.column);
        ui::ScriptedPrompts prompts;
        viewtest::host().statusTexts.clear();
        auto* view = ui::Load<frmViewRateCalc>();
        EXPECT_TRUE(shownSomewhere(prompts, told(db, m.table, m.column)));
        EXPECT_FALSE(shownSomewhere(prompts, "SQLite"));
        ui::Unload(view);
    }
    viewtest::freshDocument();
}

// An Access database chosen as the rates file (the Windows program's rates
// file, Jet or ACE) is called what it is, not a damaged SQLite file.
TEST(RateCalcDamagedDatabase, AnAccessDatabaseIsToldAsOne) {
    for (const char* kind : {"Standard Jet DB", "Standard ACE DB"}) {
        SCOPED_TRACE(kind);
        viewtest::freshDocument();
        modRegistry::DeleteRegKeyTree("", frmViewRateCalc::Section);
        const std::string mdb = accessFile(kind);
        modRegistry::SaveRegSetting("", "Settings", "RateFile", Variant(mdb));
        ui::ScriptedPrompts prompts;
        viewtest::host().statusTexts.clear();
        auto* view = ui::Load<frmViewRateCalc>();
        EXPECT_EQ(timesShown(prompts, accessTold(mdb)), 1)
            << ::testing::PrintToString(prompts.texts());
        EXPECT_FALSE(shownSomewhere(prompts, "not a database"));
        EXPECT_FALSE(shownSomewhere(prompts, "damaged"));
        EXPECT_EQ(view->lstRates[0]->ListCount(), 0);
        ui::Unload(view);
    }
    viewtest::freshDocument();
}

// The rates file is away (a folder not mounted) and the user picks the Windows
// program's Access file in its place: refused once, and not kept as the
// setting, so the next opening neither tells it again nor loses the file that
// was set.
TEST(RateCalcDamagedDatabase, AnAccessFileChosenInPlaceOfAMissingOneIsNotKept) {
    const std::string db = rateFile("away");
    const std::string away = db + ".away";
    const std::string mdb = accessFile("Standard Jet DB");
    std::filesystem::rename(db, away);
    {
        ui::ScriptedPrompts prompts;
        prompts.answerMsgBox(ui::mb::OK);  // not found
        prompts.answerFiles({mdb});
        auto* view = ui::Load<frmViewRateCalc>();
        EXPECT_EQ(timesShown(prompts, accessTold(mdb)), 1) << ::testing::PrintToString(prompts.texts());
        ui::Unload(view);
    }
    EXPECT_EQ(modRegistry::GetRegSetting("", "Settings", "RateFile", ""), db);
    std::filesystem::rename(away, db);
    {
        ui::ScriptedPrompts prompts;
        auto* view = ui::Load<frmViewRateCalc>();
        EXPECT_TRUE(prompts.shown().empty()) << ::testing::PrintToString(prompts.texts());
        EXPECT_EQ(view->lstRates[0]->ListCount(), 1);
        ui::Unload(view);
    }
    viewtest::freshDocument();
}

// The Windows program's Access file kept as the rates file: every opening
// says what it is and then offers the dialog that locates another, beside it
// as a new name; the file chosen (here a new, empty one) becomes the rates
// file, and the next opening asks nothing.
TEST(RateCalcDamagedDatabase, AStoredAccessFileIsToldAtEachOpeningWithTheWayToAnother) {
    viewtest::freshDocument();
    modRegistry::DeleteRegKeyTree("", frmViewRateCalc::Section);
    const std::string mdb = accessFile("Standard ACE DB");
    const std::string db = std::filesystem::path(mdb).replace_extension(".db").string();
    modRegistry::SaveRegSetting("", "Settings", "RateFile", Variant(mdb));
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        ui::ScriptedPrompts prompts;
        prompts.answerMsgBox(ui::mb::OK);  // what the file is
        if (opening == 0) {
            prompts.cancelFileDialog();
        } else {
            prompts.answerFiles({db});
            prompts.answerMsgBox(ui::mb::Yes);  // a new, empty rates database
        }
        auto* view = ui::Load<frmViewRateCalc>();
        EXPECT_EQ(timesShown(prompts, accessTold(mdb)), 1) << ::testing::PrintToString(prompts.texts());
        ASSERT_EQ(prompts.count(ui::ScriptedPrompts::Kind::FileDialog), 1) << ::testing::PrintToString(prompts.texts());
        for (const auto& shown : prompts.shown())
            if (shown.kind == ui::ScriptedPrompts::Kind::FileDialog) {
                EXPECT_EQ(shown.request.title, "Chose a Rates Database");
                EXPECT_EQ(shown.request.fileName, db);
            }
        EXPECT_EQ(modRegistry::GetRegSetting("", "Settings", "RateFile", ""), opening == 0 ? mdb : db);
        EXPECT_EQ(view->lstRates[0]->ListCount(), 0);
        ui::Unload(view);
    }
    EXPECT_TRUE(std::filesystem::exists(db));
    ui::ScriptedPrompts prompts;
    auto* view = ui::Load<frmViewRateCalc>();
    EXPECT_TRUE(prompts.shown().empty()) << ::testing::PrintToString(prompts.texts());
    ui::Unload(view);
    viewtest::freshDocument();
}

// The wizard from the rate calculator's toolbar: its list of tariffs, or the
// tariff chosen on its first page, names what the file lacks, once: the lists
// the view reads again after the wizard do not tell it a second time.
TEST(RateCalcDamagedDatabase, TheWizardNamesTheFileTableAndColumn) {
    const Missing cases[] = {{"GeneralData", "sReferenceName"}, {"GeneralData", "bElectricRate"},
                             {"SeasonData", "fCustomerCharge"}, {"TimeOfUseData", "nTouID"},
                             {"TOUHour", "bActiveWeekend"},     {"BlockData", "fLimit"}};
    for (const Missing& m : cases) {
        SCOPED_TRACE(std::string(m.table) + "." + m.column);
        // The view opens a sound file; the file is damaged while it is open.
        const std::string db = rateFile("wizard");
        ui::ScriptedPrompts prompts;
        auto* view = ui::Load<frmViewRateCalc>();
        ASSERT_EQ(view->lstRates[0]->ListCount(), 1);
        drop(db, m.table, m.column);
        // Without the names the wizard does not open (a modal window no one
        // answers would fail the test); with them, the tariff chosen is read.
        if (std::string(m.column) != "sReferenceName")
            uitest::whenModal([&prompts](QWidget* w) {
                auto* wizard = static_cast<frmRateWizard*>(w);
                wizard->lstRates->setListIndex(1);
                prompts.answerMsgBox(ui::mb::OK);  // the reason it cannot go on
                wizard->cmdNext->click();
                prompts.answerMsgBox(ui::mb::No);  // nothing to save
                wizard->cmdExit->click();
            });
        viewtest::host().statusTexts.clear();
        view->tbToolbar->Action("EDIT")->trigger();
        EXPECT_EQ(timesShown(prompts, told(db, m.table, m.column)), 1) << ::testing::PrintToString(prompts.texts());
        ui::Unload(view);
    }
    viewtest::freshDocument();
}

// Damaged after the lists were read: the bill says the same.
TEST(RateCalcDamagedDatabase, TheBillOfATariffWithAMissingColumnNamesTheFileTableAndColumn) {
    const std::string db = rateFile("bill");
    ui::ScriptedPrompts prompts;
    auto p = monthOfHours();
    auto* view = ui::Load<frmViewRateCalc>();
    ASSERT_EQ(view->lstRates[0]->ListCount(), 1);
    drop(db, "SeasonData", "fCustomerCharge");
    modMain::AddProfiles(ProfileSet{p});
    modMain::Document().ReferenceProfile = p;
    viewtest::host().statusTexts.clear();
    view->picShowAll_Click(0);
    view->tmrUpdateDisplay_Timer();
    view->tmrUpdateDisplay_Timer();
    EXPECT_TRUE(shownSomewhere(prompts, told(db, "SeasonData", "fCustomerCharge")))
        << ::testing::PrintToString(viewtest::host().statusTexts) << ::testing::PrintToString(prompts.texts());
    ui::Unload(view);
    viewtest::freshDocument();
}
