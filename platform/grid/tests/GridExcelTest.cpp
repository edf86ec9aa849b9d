/*
 * Checks how a worksheet file becomes grid cells, how a grid becomes a worksheet file, and which
 * texts count as plain numbers. The load test writes a file with the xlsx writer and reads it
 * through the grid; the save test goes the other way. Each test sets a locale first, because the
 * expected texts and numbers depend on its decimal sign and date form.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/grid/FlexGrid.h"
#include "platform/grid/GridExcel.h"
#include "platform/oleaut/Locale.h"
#include "platform/testing/TestHome.h"
#include "platform/xlsx/Workbook.h"

namespace fs = std::filesystem;
using grid::FlexGrid;

namespace {

std::string tempFile(const std::string& name) {
    // Made on the first call and shared by the later ones, so tests need different file names.
    static const fs::path d = testing_home::makeTempDir("gridxl");
    return (d / name).string();
}

struct LocaleGuard {
    // The destructor sets an empty name and does not bring back the locale set before, so guards
    // must not be nested.
    explicit LocaleGuard(const std::string& name) { Locale::SetCurrent(name); }
    ~LocaleGuard() { Locale::SetCurrent(""); }
};

}  // namespace

TEST(GridExcel, LoadPutsTheWorksheetBelowTheFixedCells) {
    LocaleGuard en("en_US");
    xlsx::Sheet s;
    s.at(0, 0) = {xlsx::Kind::Text, 0, "Date"};
    s.at(0, 1) = {xlsx::Kind::Text, 0, "kW"};
    // The day's fraction is 15 of its 1440 minutes, which is why the grid must show 12:15:00 AM.
    s.at(1, 0) = {xlsx::Kind::Date, 40238.0 + 15.0 / 1440, ""};
    s.at(1, 1) = {xlsx::Kind::Number, 12.5, ""};
    s.at(2, 1) = {xlsx::Kind::Number, -0.25, ""};
    std::string path = tempFile("load.xlsx");
    xlsx::WriteXlsx(path, s);

    FlexGrid g;
    g.setRows(5);
    g.setCols(7);
    g.setTextMatrix(4, 6, "old");
    g.setRows(1);
    g.setCols(1);
    grid::LoadExcel(g, path, xlsx::SheetRef::At(0));
    // Three sheet rows and two columns plus one fixed row and column; sheet cell (r, c) lands in
    // grid cell (r + 1, c + 1).
    ASSERT_EQ(g.Rows(), 4);
    ASSERT_EQ(g.Cols(), 3);
    EXPECT_EQ(g.TextMatrix(1, 1), "Date");
    EXPECT_EQ(g.TextMatrix(1, 2), "kW");
    EXPECT_EQ(g.TextMatrix(2, 1), "3/1/2010 12:15:00 AM");
    EXPECT_EQ(g.TextMatrix(2, 2), "12.5");
    EXPECT_EQ(g.TextMatrix(3, 2), "-0.25");
    EXPECT_EQ(g.TextMatrix(3, 1), "");
    EXPECT_EQ(g.TextMatrix(0, 1), "");

    try {
        grid::LoadExcel(g, path, xlsx::SheetRef::Named("Sheet9"));
        FAIL();
    } catch (const xlsx::Error& e) {
        EXPECT_EQ(e.code(), xlsx::Error::NoSuchSheet);
    }
}

TEST(GridExcel, SaveWritesNumberTextsAsNumbersAndLeavesTheFixedCellsOut) {
    LocaleGuard de("de_DE");
    FlexGrid g;
    g.setRows(3);
    g.setCols(3);
    g.setTextMatrix(0, 1, "Data (Profile 1)");
    // Must come back as text, not as a formula.
    g.setTextMatrix(1, 1, "=1+1");
    g.setTextMatrix(1, 2, "Title, comma");
    // With the German decimal comma this is 1.5, so it must be stored as a number.
    g.setTextMatrix(2, 1, "1,5");
    g.setTextMatrix(2, 2, "1.500");  // grouped: stays text
    std::string path = tempFile("save.xlsx");
    grid::SaveExcel(g, path);
    xlsx::Sheet s = xlsx::ReadSheet(path, xlsx::SheetRef::At(0));
    ASSERT_EQ(s.rows, 2);
    ASSERT_EQ(s.cols, 2);
    EXPECT_EQ(s.at(0, 0).kind, xlsx::Kind::Text);
    EXPECT_EQ(s.at(0, 0).text, "=1+1");
    EXPECT_EQ(s.at(0, 1).text, "Title, comma");
    EXPECT_EQ(s.at(1, 0).kind, xlsx::Kind::Number);
    EXPECT_EQ(s.at(1, 0).number, 1.5);
    EXPECT_EQ(s.at(1, 1).kind, xlsx::Kind::Text);
}

TEST(GridExcel, PlainNumbers) {
    struct Case {
        const char* locale;
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"en_US", "12", true, 12},        {"en_US", "-0.25", true, -0.25}, {"en_US", ".5", true, 0.5},
        {"en_US", "1E+308", true, 1e308}, {"en_US", "1,000", false, 0},    {"en_US", "", false, 0},
        {"en_US", "-", false, 0},         {"en_US", "1e", false, 0},       {"en_US", " 1", false, 0},
        {"en_US", "&H10", false, 0},      {"en_US", "12kW", false, 0},     {"de_DE", "1,5", true, 1.5},
        {"de_DE", "1.5", false, 0},
    };
    for (const Case& c : cases) {
        LocaleGuard g(c.locale);
        double v = 0;
        SCOPED_TRACE(std::string(c.locale) + " " + c.text);
        EXPECT_EQ(grid::ParsePlainNumber(c.text, v), c.ok);
        // The value is compared only for accepted texts; what a refused text leaves in v is not
        // tested.
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        }
    }
}
