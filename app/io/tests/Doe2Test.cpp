// DOE-2.1E import: hours and report blocks, layouts, the leap year, bad values
// and the wizard page.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <sstream>

#include "app/core/modRegistry.h"
#include "app/io/Doe2Reader.h"
#include "app/io/frmIODOE2.h"
#include "app/io/tests/IOTestSupport.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/ui/ScriptedPrompts.h"
#include "platform/testing/Modal.h"
#include "app/model/testing/MissingMark.h"

namespace {

// A file of two blocks: the first of 8760 hours with three columns (r, r/10,
// -r), the second of `rows2` hours with two (r + 0.5, 7), headings around them.
std::string twoBlocks(int rows2) {
    std::ostringstream s;
    s << "HOURLY REPORT\r\nMONTH DAY HOUR\r\n\r\n";
    // The three words before the values stand for the hour, so r = 50 gives the values 50, 5 and
    // -50. Single spaces and CR LF are used here.
    for (int r = 1; r <= doe2::HoursPerBlock; ++r) s << "1 1 " << r << " " << r << " " << r / 10.0 << " " << -r << "\r\n";
    s << "REPORT BLOCK 2\r\n";
    // Tabs, a run of spaces and a bare LF replace the separators and line ends of the first block,
    // so one file covers both ways of writing a row. With rows2 = 0 the heading stands alone and
    // no row follows it.
    for (int r = 1; r <= rows2; ++r) s << "1 1 " << r << "\t" << r + 0.5 << "   7\n";
    return s.str();
}

class Doe2 : public ::testing::Test {
protected:
    void SetUp() override {
        iotest::installUnits();
        // The wizard stores its layouts when it unloads. Clearing the section here lets each test
        // start from the default layouts, whatever an earlier test or run has stored.
        modRegistry::DeleteRegKeyTree("", "DOEReportBlocks");
        folder = testing_home::makeTempDir("doe2");
    }
    iotest::HostGuard host;
    ui::ScriptedPrompts script;
    std::string folder;
};

}  // namespace

TEST_F(Doe2, ColumnsOfTheLayoutAcrossBlocks) {
    std::string path = iotest::writeFile(folder, "run1.out", twoBlocks(100));
    doe2::Options o;
    o.year = 1999;
    o.columns = doe2::ParseLayout("Test, 23, 6, 0, 101");
    // Entry 1 is code 6, the second column of the first block. An unticked entry still uses up its
    // place in the layout, so code 0 stays with the third column and code 101 with the first
    // column of block 2. Five columns less one leaves four profiles.
    o.columns[1].ticked = false;
    ProfileSet got;
    doe2::ReadFile(path, o, got, nullptr);
    // Block 1: columns 1 and 3 (column 2 unticked); block 2: the layout's fourth
    // entry, then a column beyond the layout ("Unknown").
    ASSERT_EQ(got.Count(), 4);
    const char* titles[] = {"Total", "Unknown", "DB Temp", "Unknown"};
    // The literal is split before F because F is a hex digit: written in one piece, the escape
    // would run on and take it in.
    const char* units[] = {"kW", "None", "\xC2\xB0" "F", "None"};
    for (long i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        const auto& p = got.Item(i);
        EXPECT_EQ(p->Title1, "run1.out");
        EXPECT_EQ(p->Title2, "DOE 2.1 Output");
        EXPECT_EQ(p->Title3, titles[i - 1]);
        EXPECT_EQ(p->Units()->Name, units[i - 1]);
        EXPECT_EQ(p->NumPoints(), 8760);
        EXPECT_EQ(p->SampleRate(), 3600);
        // Values are stamped at the end of their hour, so the first one lies at 01:00 on 1
        // January, 1/24 of a day after midnight.
        EXPECT_DOUBLE_EQ(p->StartTime(), oledate::DateSerial(1999, 1, 1) + 1.0 / 24);
        EXPECT_EQ(p->MeasurementType(), MeasurementTypeCode::EndOfInterval);
    }
    // Item and Data both count from 1. Row 8760 holds r itself in the first column, and row 5
    // holds -5 in the third, which is the second profile because the unticked column made none.
    EXPECT_EQ(got.Item(1)->Data(8760), 8760);
    EXPECT_EQ(got.Item(2)->Data(5), -5);
    EXPECT_EQ(got.Item(3)->Data(100), 100.5);
    // The hours a short last block lacks are missing, not 0.
    EXPECT_EQ(got.Item(3)->Data(101), M);
    EXPECT_EQ(got.Item(4)->Data(1), 7);
    EXPECT_EQ(got.Item(4)->Data(8760), M);
}

TEST_F(Doe2, AllColumnsAreUnknown) {
    std::string path = iotest::writeFile(folder, "all.out", twoBlocks(3));
    doe2::Options o;
    // With allColumns set, the layout given on the next line has no say: all 3 + 2 columns of the
    // two blocks come in, and none takes a title from it.
    o.allColumns = true;
    o.columns = doe2::ParseLayout(doe2::DefaultLayouts()[0]);
    ProfileSet got;
    doe2::ReadFile(path, o, got, nullptr);
    ASSERT_EQ(got.Count(), 5);
    for (const auto& p : got) EXPECT_EQ(p->Title3, "Unknown");
    EXPECT_EQ(got.Item(2)->Data(10), 1.0);
}

TEST_F(Doe2, LeapYearSkipsTheLeapDay) {
    // The second heading has no rows under it, so the block makes no profiles and the count stays
    // at the three of the first block.
    std::string path = iotest::writeFile(folder, "leap.out", twoBlocks(0));
    doe2::Options o;
    o.year = 2000;
    o.allColumns = true;
    ProfileSet got;
    doe2::ReadFile(path, o, got, nullptr);
    ASSERT_EQ(got.Count(), 3);
    const auto& p = got.Item(1);
    // A leap year has 366 * 24 = 8784 hours, but the report holds 8760. The 24 hours of 29
    // February are filled with the missing mark, and the hours after them move on by 24 places.
    ASSERT_EQ(p->NumPoints(), 8784);
    // Hour 1416 ends 28 February; hour 1417 is 1 March 01:00, one day further on.
    EXPECT_EQ(p->Data(1416), 1416);
    // 1416 is 59 * 24, the hours of January and February up to the 28th. The end of that last hour
    // is midnight, which as a date is already 29 February.
    EXPECT_NEAR(p->SampleTime(1416), oledate::DateSerial(2000, 2, 29), 1e-9);
    for (int s = 1417; s <= 1440; ++s) EXPECT_EQ(p->Data(s), M) << s;
    EXPECT_EQ(p->Data(1441), 1417);
    EXPECT_NEAR(p->SampleTime(1441), oledate::DateSerial(2000, 3, 1) + 1.0 / 24, 1e-9);
    EXPECT_EQ(p->Data(8784), 8760);
    EXPECT_NEAR(p->SampleTime(8784), oledate::DateSerial(2001, 1, 1), 1e-9);
}

TEST_F(Doe2, AValueThatIsNoNumberStopsTheFile) {
    std::string path = iotest::writeFile(folder, "bad.out", "a b c\r\n1 1 1 5 6\r\n1 1 2 5 x\r\n1 1 3 5 6\r\n");
    doe2::Options o;
    o.allColumns = true;
    ProfileSet got;
    try {
        doe2::ReadFile(path, o, got, nullptr);
        FAIL() << "no error";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), vberr::TypeMismatch);
        EXPECT_EQ(e.Description(), "Type mismatch: 'x' on line 3 is not a number");
    }
    // ReadFile fills the caller's set as it goes, and what it had read stays there when it throws.
    // The 5 in front of the x was already stored as hour 2 of the first column.
    ASSERT_EQ(got.Count(), 2);
    EXPECT_EQ(got.Item(1)->Data(2), 5);
    EXPECT_THROW(doe2::ReadFile(folder + "/none.out", o, got, nullptr), RuntimeError);
}

// On Linux ru_maxrss is in KiB. It is a high-water mark of the whole process and does not fall
// when memory is freed, so the difference of two readings shows growth beyond the earlier peak.
long PeakKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// One line of n values after the three words of its hour.
std::string wideLine(int n) {
    std::string line = "1 1 1";
    for (int k = 0; k < n; ++k) line += " 1";
    return line + "\r\n";
}

TEST_F(Doe2, ALineWiderThanAReportRefusesTheFileBeforeMakingProfiles) {
    doe2::Options o;
    o.allColumns = true;
    ProfileSet got;
    const long before = PeakKiB();
    try {
        doe2::ReadFile(iotest::writeFile(folder, "wide.out", "a b c\r\n" + wideLine(32000)), o, got, nullptr);
        FAIL() << "no error";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Description(), "The file wide.out is not a DOE-2 hourly report: line 2 has 32000 values, and a "
                                   "report holds at most 256 columns.");
    }
    EXPECT_EQ(got.Count(), 0);
    // The limit is 16 MiB. It holds if the width of the line is checked before a profile is made
    // for each value; one full year of doubles for 32000 columns would go far beyond it.
    EXPECT_LT(PeakKiB() - before, 16 * 1024);  // 32,000 full-year profiles took 4.7 GB before

    // The limit itself is still accepted, and one value more is refused. The refused file above
    // left the set empty, so this count belongs to this file alone.
    doe2::ReadFile(iotest::writeFile(folder, "widest.out", wideLine(doe2::MaxColumnsPerLine)), o, got, nullptr);
    EXPECT_EQ(got.Count(), doe2::MaxColumnsPerLine);
    EXPECT_THROW(doe2::ReadFile(iotest::writeFile(folder, "over.out", wideLine(doe2::MaxColumnsPerLine + 1)), o, got,
                                nullptr),
                 RuntimeError);
}

TEST_F(Doe2, NamesUnitsAndLayouts) {
    EXPECT_EQ(doe2::EndUseName(8, false), "Auxiliary Electric (pumps)");
    EXPECT_EQ(doe2::EndUseName(26, true), "Total 4");
    EXPECT_EQ(doe2::EndUseName(0, false), "Unknown");
    EXPECT_EQ(doe2::EndUseUnit(15), "Btu/hr");
    EXPECT_EQ(doe2::EndUseUnit(31), "Therms/hr");
    EXPECT_EQ(doe2::EndUseUnit(99), "");
    std::string name;
    // Blanks around a number are ignored. An entry that is no whole number becomes code 0 and is
    // not dropped, because dropping it would shift the later codes to the wrong columns.
    std::vector<doe2::Column> c = doe2::ParseLayout("Mine,  3 ,x, 104", &name);
    EXPECT_EQ(name, "Mine");
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0].code, 3);
    EXPECT_EQ(c[1].code, 0);  // no whole number
    EXPECT_EQ(c[2].code, 104);
}

TEST_F(Doe2, WizardImportsTickedColumnsAndKeepsTheLayouts) {
    std::string a = iotest::writeFile(folder, "a.out", "1 1 1 10 20\r\n1 1 2 11 21\r\n");
    std::string b = iotest::writeFile(folder, "b.out", "1 1 1 30 40\r\n");
    auto* w = ui::Load<frmIODOE2>();
    ASSERT_EQ(w->cboReportBlock->count(), 3);
    EXPECT_EQ(w->cboReportBlock->itemText(1).toStdString(), doe2::DefaultLayouts()[1]);
    ASSERT_EQ(w->lstReportBlock->count(), 16);
    EXPECT_EQ(w->lstReportBlock->item(0)->text().toStdString(), "Total Electric Meter #1");
    EXPECT_FALSE(w->cmdEdit->isEnabled());
    // This click leaves no column ticked, so ticking item 1 afterwards selects exactly one. Each
    // of the two files then gives one profile, made from its second value column.
    w->cmdSelect[0]->click();
    w->lstReportBlock->item(1)->setCheckState(Qt::Checked);  // Cooling only
    w->updnYear->setValue(2005);
    EXPECT_EQ(w->lblYear->text().toStdString(), "2005");
    auto names = std::make_shared<Collection>();
    names->Add(Variant(a));
    names->Add(Variant(b));
    w->setFilenames(names);
    // The click has to be arranged before ShowImport, which runs the page modally and does not
    // return until a button ends it.
    uitest::whenModal([](QWidget* m) { static_cast<frmIODOE2*>(m)->cmdNext->click(); });
    w->ShowImport();
    EXPECT_EQ(w->Caption(), "DOE 2.1E Data File Import Wizard - Step 1 of 1");
    ASSERT_EQ(w->Loadshapes().Count(), 2);
    EXPECT_EQ(w->Loadshapes().Item(1)->Title1, "a.out");
    EXPECT_EQ(w->Loadshapes().Item(1)->Title3, "Cooling");
    EXPECT_EQ(w->Loadshapes().Item(1)->Data(2), 21);
    EXPECT_EQ(w->Loadshapes().Item(2)->Title1, "b.out");
    // The year chosen on the page applies to the second file as well as the first.
    EXPECT_DOUBLE_EQ(w->Loadshapes().Item(2)->StartTime(), oledate::DateSerial(2005, 1, 1) + 1.0 / 24);
    ui::Unload(w);
    // The layouts are stored at the unload.
    CollectionRef stored = modRegistry::GetRegSection("", "DOEReportBlocks", 8);
    ASSERT_EQ(stored->Count(), 3);
    EXPECT_EQ(stored->Item(1).ToString(), doe2::DefaultLayouts()[0]);

    // A cancelled wizard writes its layouts as well, and reads stored ones back.
    modRegistry::SaveRegSetting("", "DOEReportBlocks", "Item4", Variant("Extra, 101"));
    w = ui::Load<frmIODOE2>();
    EXPECT_EQ(w->cboReportBlock->count(), 4);
    w->setFilenames(names);
    uitest::whenModal([](QWidget* m) { static_cast<frmIODOE2*>(m)->cmdCancel->click(); });
    w->ShowImport();
    EXPECT_TRUE(w->Cancelled());
    EXPECT_EQ(w->Loadshapes().Count(), 0);
    ui::Unload(w);
    EXPECT_EQ(modRegistry::GetRegSection("", "DOEReportBlocks", 8)->Count(), 4);
}
