// The grid's Print command from its context menu, printed to the test scheduler.
#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QFileDialog>
#include <QMenu>

#include <string>

#include "appkit/Library.h"
#include "appkit/tests/GridTestSupport.h"
#include "appkit/tests/PrintTestSupport.h"
#include "platform/testing/Modal.h"
#include "platform/ui/ScriptedPrompts.h"

namespace {

class GridPrint : public printtest::GridScheduler {
protected:
    void TearDown() override {
        al::SetMenuChooserForTests(nullptr);
        GridScheduler::TearDown();
    }
    // The context menu answered with its Print item.
    static void ChoosePrint() {
        al::SetMenuChooserForTests([](QMenu& m) -> QAction* {
            for (QAction* a : m.actions())
                if (a->data().toInt() == 1683) return a;
            return nullptr;
        });
    }
};

TEST_F(GridPrint, TheMenusPrintPrintsAGridAndARecordFormAsOneRowAField) {
    ChoosePrint();
    HWND grid = Grid(3, 2, "Plain table");
    AnswerOk("Print Table");
    wl_send_message(grid, WM_RBUTTONDOWN, 2, 0);
    std::string text = PrintedText("Beta");
    EXPECT_NE(text.find("Plain table"), std::string::npos) << text;
    EXPECT_NE(text.find("r2c1"), std::string::npos) << text;

    owner.heads = {{{0, 0}, "Meter"}, {{0, 1}, "Reading"}, {{0, 2}, "Unit"}};
    owner.cells = {{{0, 0}, "M-17"}, {{0, 1}, "42.5"}, {{0, 2}, "kWh"}};
    al_table_desc d{};
    d.version = 1;
    d.window_style = WS_POPUP | WS_CAPTION;
    d.title = "One record";
    d.style = AL_TS_RECORD;
    d.rows = 1;
    d.cols = 3;
    d.drows = 1;
    d.dcols = 3;
    d.char_width = 8;
    d.header_lines = 1;
    d.callback = gridtest::Callback;
    HWND form = al_table_create(&d);
    ASSERT_NE(form, nullptr);
    made.push_back(form);
    const int32_t live = al::LiveGrids();
    AnswerOk("Print Table");
    wl_send_message(form, WM_RBUTTONDOWN, 2, 0);
    text = PrintedText("Beta");
    EXPECT_NE(text.find("One record"), std::string::npos) << text;
    // Each field a row: its header entry as the label, its text as the cell.
    for (const char* row : {"Meter", "Reading", "Unit"}) {
        SCOPED_TRACE(row);
        const size_t at = text.find(row);
        ASSERT_NE(at, std::string::npos) << text;
        const std::string line = text.substr(at, text.find('\n', at) - at);
        const char* value = std::string(row) == "Meter" ? "M-17" : std::string(row) == "Reading" ? "42.5" : "kWh";
        EXPECT_NE(line.find(value), std::string::npos) << line;
    }
    EXPECT_EQ(al::LiveGrids(), live);  // the hidden grid made for the print is gone
}

// With no print scheduler at all the grid prints on the PDF printer, into
// the file the user names.
TEST_F(GridPrint, WithoutAnyPrinterTheMenusPrintWritesAPdfFile) {
    TempFolder folder;
    Use(empty_ + "/no-scheduler");
    ui::ScriptedPrompts prompts;
    const std::string pdf = folder.Path() + "/grid.pdf";
    prompts.answerFiles({pdf});
    ChoosePrint();
    HWND grid = Grid(3, 2, "Plain table");
    AnswerOk("Print Table");
    wl_send_message(grid, WM_RBUTTONDOWN, 2, 0);
    ASSERT_EQ(prompts.count(ui::ScriptedPrompts::Kind::FileDialog), 1);
    EXPECT_EQ(prompts.last().request.title, "Save Print Output As");
    EXPECT_EQ(testsupport::PrintSchedulers::PdfInfo(pdf, "Pages"), "1");
    const std::string text = printtest::Output("pdftotext -layout '" + pdf + "' - 2>&1");
    EXPECT_NE(text.find("Plain table"), std::string::npos) << text;
    EXPECT_NE(text.find("r2c1"), std::string::npos) << text;
}

// A program that links the library and installs no prompts of its own: the
// PDF printer asks for its file in the desktop's file dialog, and prints there.
TEST_F(GridPrint, WithoutPromptsOfTheProgramsOwnTheFileIsAskedInTheDesktopsDialog) {
    // As a program that installed none (the test main answers headless).
    ui::Prompts* const testMain = ui::installedPrompts();
    ui::setPrompts(nullptr);
    TempFolder folder;
    Use(empty_ + "/no-scheduler");
    const std::string pdf = folder.Path() + "/grid.pdf";
    std::string title;
    uitest::whenModal([&](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(d, nullptr) << w->metaObject()->className();
        title = d->windowTitle().toStdString();
        d->selectFile(QString::fromStdString(pdf));
        static_cast<QDialog*>(d)->accept();
    });
    ChoosePrint();
    HWND grid = Grid(3, 2, "Plain table");
    AnswerOk("Print Table");
    wl_send_message(grid, WM_RBUTTONDOWN, 2, 0);
    ui::setPrompts(testMain);
    EXPECT_EQ(title, "Save Print Output As");
    EXPECT_EQ(testsupport::PrintSchedulers::PdfInfo(pdf, "Pages"), "1");
}

}  // namespace
