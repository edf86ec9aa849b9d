// The data editor: the grid of the selected profile, point selections, the
// value box, the write-back and its broadcast, and the Edit menu commands.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolButton>
#include <cmath>
#include <cstring>

#include "app/core/modRegistry.h"
#include "app/views/frmViewEdit.h"
#include "app/views/frmViewEditGrid.h"
#include "app/views/tests/IntervalViewsTestSupport.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/ScriptedPrompts.h"
#include "app/views/tests/MissingMark.h"

using namespace ivtest;

namespace {

using viewtest::M;
const double Jan5 = oledate::DateSerial(2004, 1, 5);

void key(QWidget* w, int k, Qt::KeyboardModifiers m = Qt::NoModifier, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, k, m, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, k, m, text);
    QApplication::sendEvent(w, &release);
}

void click(QWidget* w, QPoint at, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, m);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, m);
    QApplication::sendEvent(w, &release);
}

void clickRow(frmViewEditGrid& g, int32_t row, Qt::KeyboardModifiers m = Qt::NoModifier) {
    click(g.viewport(), g.visualRect(g.model()->index(row - 1, 1)).center(), m);
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct DataListener : ui::Form, role::View, protocol::UpdateDataMember {
    void UpdateData(const ProfileSet& l) override {
        ++calls;
        last = l;
    }
    int calls = 0;
    ProfileSet last;
};

class Editor : public ::testing::Test {
protected:
    void SetUp() override {
        viewtest::freshDocument();
        // Hourly kW ending 13:05 ... so that the first row reads Mon Jan 5, 2004 1:05PM.
        p = profile("Meter", Jan5 + (13 * 60 + 5) / 1440.0, 3600, 200);
        other = profile("Other", Jan5, 3600, 10);
        view = ui::Load<frmViewEdit>();
        view->resize(500, 400);
        view->show();
        listener = ui::Load<DataListener>();
        modMain::AddProfiles(ProfileSet{p, other});
        modMain::SelectProfile(Variant(std::string("A")), 0, nullptr);
        QApplication::processEvents();
    }
    void TearDown() override {
        ui::Unload(listener);
        ui::Unload(view);
        viewtest::freshDocument();
    }
    void select(int32_t first, int32_t last) { view->SelectPoints(*p, first, last); }
    void set(std::initializer_list<double> values, int32_t from = 1) {
        int32_t i = from;
        for (double x : values) {
            int32_t k = i++;
            p->Data(k, -1, true, x);
        }
    }
    std::vector<double> values(int32_t first, int32_t last) {
        std::vector<double> r;
        for (int32_t i = first; i <= last; ++i) r.push_back(p->Data(i, -1, false));
        return r;
    }

    clsLoadshapeRef p, other;
    frmViewEdit* view = nullptr;
    DataListener* listener = nullptr;
};

TEST_F(Editor, GridShowsTheSelectedProfile) {
    const frmViewEditGrid& g = *view->flxEdit;
    ASSERT_EQ(g.Rows(), 201);
    ASSERT_EQ(g.Cols(), 2);
    EXPECT_EQ(g.TextMatrix(0, 0), "Interval Ending");
    EXPECT_EQ(g.TextMatrix(0, 1), "kW");
    EXPECT_EQ(g.TextMatrix(1, 0), "Mon Jan 5, 2004 1:05PM");
    EXPECT_EQ(g.TextMatrix(3, 1), "3.0000");
    EXPECT_EQ(view->ShownKey(), "A");
    EXPECT_EQ(view->txtEdit->text().toStdString(), "1.0000");
    // Missing and inactive samples show empty values.
    set({M}, 4);
    int32_t five = 5;
    p->Data(five, -1, true, 9.0);
    std::vector<int16_t> flags(200, 0);
    flags[4] = 1;
    p->CopyInactiveVectorIn(flags);
    view->UpdateData(ProfileSet{}, false);
    EXPECT_EQ(g.TextMatrix(4, 1), "");
    EXPECT_EQ(g.TextMatrix(5, 1), "");
    EXPECT_EQ(g.TextMatrix(4, 0), "Mon Jan 5, 2004 4:05PM");
    // Another selected profile rebuilds; the same one does not.
    modMain::SelectProfile(Variant(std::string("B")), 0, nullptr);
    EXPECT_EQ(view->ShownKey(), "B");
    EXPECT_EQ(g.Rows(), 11);
    EXPECT_EQ(g.TextMatrix(0, 0), "Interval Ending");
}

TEST_F(Editor, ANewDocumentsProfileUnderTheSameKeyIsShown) {
    // File > New, then an import: the new profile gets key A again.
    modMain::RemoveProfiles(modMain::Document().Profiles);
    auto fresh = profile("Fresh", Jan5, 900, 30, "MW", "MWh");
    fresh->MeasurementType(MeasurementTypeCode::BeginningOfInterval);
    modMain::AddProfiles(ProfileSet{fresh});
    modMain::SelectProfile(Variant(std::string("A")), 0, nullptr);
    ASSERT_EQ(fresh->Key, "A");
    const frmViewEditGrid& g = *view->flxEdit;
    EXPECT_EQ(g.Rows(), 31);
    EXPECT_EQ(g.TextMatrix(0, 0), "Interval Beginning");
    EXPECT_EQ(g.TextMatrix(0, 1), "MW");
    EXPECT_EQ(g.TextMatrix(2, 1), "2.0000");
    EXPECT_EQ(view->ShownKey(), "A");
}

TEST_F(Editor, SelectPointsTable) {
    struct Case {
        int32_t start, end, row, rowSel;
    } cases[] = {{7, 0, 7, 7}, {9, 4, 4, 9}, {0, 3, 1, 3}, {-5, 2, 1, 2}, {195, 400, 195, 200}};
    for (const auto& c : cases) {
        select(c.start, c.end);
        EXPECT_EQ(view->flxEdit->Row(), c.row) << c.start << "," << c.end;
        EXPECT_EQ(view->flxEdit->RowSel(), c.rowSel) << c.start << "," << c.end;
    }
    // Another profile's points are not this grid's.
    view->SelectPoints(*other, 3, 3);
    EXPECT_EQ(view->flxEdit->Row(), 195);
}

TEST_F(Editor, SelectionsScrollIntoView) {
    frmViewEditGrid& g = *view->flxEdit;
    g.setTopRow(1);
    const int32_t shown = g.BottomRow() - g.TopRow();
    ASSERT_GT(shown, 3);
    // Already in view: no scroll.
    select(2, 3);
    EXPECT_EQ(g.TopRow(), 1);
    // Ends below, fits: the last row becomes the last shown.
    select(g.BottomRow(), g.BottomRow() + 2);
    EXPECT_EQ(g.BottomRow(), g.RowSel());
    // Taller than the view: the first row becomes the first shown.
    select(100, 100 + shown + 5);
    EXPECT_EQ(g.TopRow(), 100);
    // Above the view.
    select(50, 52);
    EXPECT_EQ(g.TopRow(), 50);
}

TEST_F(Editor, ArraysFillTheSelection) {
    struct Case {
        int32_t first, last;
        std::vector<double> write;
        int32_t checkFirst;
        std::vector<double> expect;
    } cases[] = {
        {10, 16, {1, 2, 3}, 10, {1, 2, 3, 1, 2, 3, 1, 17}},
        {20, 23, {5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, 20, {5, 6, 7, 8, 24}},
        {195, 195, {5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, 194, {194, 5, 6, 7, 8, 9, 10}},
    };
    for (const auto& c : cases) {
        select(c.first, c.last);
        view->UpdateEditData(c.write);
        EXPECT_EQ(values(c.checkFirst, c.checkFirst + static_cast<int32_t>(c.expect.size()) - 1), c.expect);
    }
    EXPECT_EQ(p->NumPoints(true, true), 200);
    EXPECT_TRUE(view->flxEdit->RowItalic(200));
    EXPECT_FALSE(view->flxEdit->RowItalic(194));
}

TEST_F(Editor, AWriteIsBroadcastWithTheProfileAloneAndMarksTheDocument) {
    select(3, 4);
    view->UpdateEditData(42.0);
    EXPECT_EQ(values(3, 4), (std::vector<double>{42, 42}));
    EXPECT_EQ(view->flxEdit->TextMatrix(3, 1), "42.00");
    ASSERT_EQ(listener->calls, 1);
    ASSERT_EQ(listener->last.Count(), 1);
    EXPECT_EQ(listener->last.Item(1).get(), p.get());
    EXPECT_TRUE(modMain::Document().Changed);
    // One write, one undo step.
    view->EditUndo();
    EXPECT_EQ(values(3, 4), (std::vector<double>{3, 4}));
    EXPECT_FALSE(view->CanUndo());
}

TEST_F(Editor, ValueBoxRefusesTextsThatAreNoNumber) {
    ui::ScriptedPrompts prompts;
    for (const char* text : {"-", ".", "+"}) {
        select(5, 5);
        view->txtEdit->setFocus();
        view->txtEdit_GotFocus();
        view->txtEdit->setText(text);
        view->txtEdit_KeyPress('5' - '5' + 13);  // Enter
        EXPECT_EQ(values(5, 5), std::vector<double>{5}) << text;
        EXPECT_EQ(view->flxEdit->Row(), 5) << text;
    }
    EXPECT_EQ(listener->calls, 0);
    EXPECT_EQ(prompts.shown().size(), 3u);
    // An empty box writes the missing value; Enter moves on.
    view->txtEdit->setText("");
    view->txtEdit_KeyPress(13);
    EXPECT_EQ(values(5, 5), std::vector<double>{M});
    EXPECT_EQ(view->flxEdit->Row(), 6);
}

// The box shows a value rounded; committing it untouched must not store the rounding.
TEST_F(Editor, AnUntouchedBoxLeavesTheStoredValueBitForBit) {
    const double stored[] = {195.309, 1.0 / 3, 1e-7, 123456.789};
    enum How { ToolbarEnter, KeyEnter, LeaveCell };
    for (How how : {ToolbarEnter, KeyEnter, LeaveCell}) {
        int32_t row = 20 + 10 * how;
        for (double x : stored) {
            SCOPED_TRACE(testing::Message() << "how " << how << ", value " << x);
            int32_t k = row;
            p->Data(k, -2, true, x);
            select(row, row);
            ASSERT_NE(view->txtEdit->text().toStdString(), "");
            view->txtEdit->setFocus();
            view->txtEdit_GotFocus();
            switch (how) {
            case ToolbarEnter: view->tbToolbar_ButtonClick("ENTER"); break;
            case KeyEnter:
                view->txtEdit_KeyPress(13);
                EXPECT_EQ(view->flxEdit->Row(), row + 1);  // Enter still moves on
                break;
            case LeaveCell: select(row + 1, row + 1); break;
            }
            const double now = p->Data(row, -2, true);
            EXPECT_EQ(std::memcmp(&now, &x, sizeof x), 0) << now;
            ++row;
        }
    }
    EXPECT_EQ(listener->calls, 0);
    EXPECT_FALSE(view->CanUndo());
    // A changed box still writes, also back to the text first shown.
    select(70, 70);
    const QString shown = view->txtEdit->text();
    view->txtEdit->setText("8");
    view->tbToolbar_ButtonClick("ENTER");
    EXPECT_EQ(values(70, 70), std::vector<double>{8});
    view->txtEdit->setText(shown);
    view->tbToolbar_ButtonClick("ENTER");
    EXPECT_EQ(values(70, 70), std::vector<double>{70});
    EXPECT_EQ(listener->calls, 2);
}

// Rows selected with the mouse or the keyboard and Enter pressed in the value
// box or on the toolbar: an untouched box fills several rows with the current
// row's value itself (not its rounded text) and leaves one row as it is.
TEST_F(Editor, EnterFillsASelectionWithTheCurrentRowsExactValue) {
    frmViewEditGrid& g = *view->flxEdit;
    QWidget* enterButton = view->tbToolbar->widgetForAction(view->tbToolbar->Action("ENTER"));
    ASSERT_NE(enterButton, nullptr);
    enum Select { Mouse, KeysUpward };
    enum Press { BoxEnter, ToolbarEnter };
    struct Case {
        Select select;
        int32_t from, to;  // the current row, the row the selection is extended to
        const char* typed;  // typed on the grid first, or null
        Press press;
        double current;  // stored in the current row
        int32_t first, last;  // the rows that must hold the written value
        double written;
        int32_t rowAfter, rowSelAfter;
        int broadcasts;
    } cases[] = {
        {Mouse, 2, 5, nullptr, BoxEnter, 1.0 / 3, 2, 5, 1.0 / 3, 6, 6, 1},
        {KeysUpward, 8, 6, nullptr, ToolbarEnter, 0.1 + 0.2, 6, 8, 0.1 + 0.2, 6, 8, 1},
        {Mouse, 10, 10, nullptr, BoxEnter, 1.0 / 3, 10, 10, 1.0 / 3, 11, 11, 0},
        {KeysUpward, 14, 12, "7", BoxEnter, 1.0 / 3, 12, 14, 7, 15, 15, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "rows " << c.from << ".." << c.to);
        int32_t k = c.from;
        p->Data(k, -2, true, c.current);
        g.setTopRow(1);
        if (c.select == Mouse) {
            clickRow(g, c.from);
            if (c.to != c.from) clickRow(g, c.to, Qt::ShiftModifier);
        } else {
            key(&g, Qt::Key_Home);
            for (int32_t r = 1; r < c.from; ++r) key(&g, Qt::Key_Down);
            for (int32_t r = c.from; r > c.to; --r) key(&g, Qt::Key_Up, Qt::ShiftModifier);
        }
        ASSERT_EQ(g.Row(), c.from);
        ASSERT_EQ(g.RowSel(), c.to);
        const int before = listener->calls;
        if (c.typed) {
            key(&g, 0, Qt::NoModifier, c.typed);
            ASSERT_EQ(view->txtEdit->text().toStdString(), c.typed);
        } else {
            click(view->txtEdit, QPoint(5, 5));
            ASSERT_NE(view->txtEdit->text().toStdString(), "");
        }
        if (c.press == BoxEnter) key(view->txtEdit, Qt::Key_Return);
        else click(enterButton, enterButton->rect().center());
        for (int32_t r = c.first; r <= c.last; ++r) {
            const double now = p->Data(r, -2, true);
            EXPECT_TRUE(sameBits(now, c.written)) << "row " << r << ": " << now;
        }
        EXPECT_EQ(values(c.last + 1, c.last + 1), std::vector<double>{double(c.last + 1)});
        EXPECT_EQ(g.Row(), c.rowAfter);
        EXPECT_EQ(g.RowSel(), c.rowSelAfter);
        EXPECT_EQ(listener->calls - before, c.broadcasts);
    }
}

TEST_F(Editor, LeavingACellWritesOnlyAnEditedBox) {
    select(8, 8);
    view->txtEdit->setFocus();
    view->txtEdit_GotFocus();
    // Loaded, not edited: moving on writes nothing.
    select(9, 9);
    EXPECT_EQ(listener->calls, 0);
    // Typed on the grid: the box starts a new entry, the move writes it to the row left.
    view->flxEdit_KeyPress('7');
    EXPECT_EQ(view->txtEdit->text().toStdString(), "7");
    EXPECT_TRUE(view->EditHasFocus());
    view->flxEdit->setFocus();
    view->txtEdit_LostFocus();
    select(12, 12);
    EXPECT_EQ(values(9, 9), std::vector<double>{7});
    EXPECT_EQ(listener->calls, 1);
    EXPECT_EQ(view->txtEdit->text().toStdString(), "12.000");
}

TEST_F(Editor, ClipScaleOffsetKeepMissingAndInactiveSamples) {
    ui::ScriptedPrompts prompts;
    set({90, M, 120, 110}, 1);
    select(1, 4);
    prompts.answerInput("100");
    view->EditClip(0);
    EXPECT_EQ(values(1, 4), (std::vector<double>{90, M, 100, 100}));
    EXPECT_EQ(prompts.shown().back().defaultText, "120.00");
    EXPECT_EQ(prompts.shown().back().text, "Clip the maximum of the selected data points to:");
    set({90, M, 120, 110}, 1);
    prompts.answerInput("100");
    view->EditClip(1);
    EXPECT_EQ(values(1, 4), (std::vector<double>{100, M, 120, 110}));
    // An inactive sample keeps its stored value.
    std::vector<int16_t> flags(200, 0);
    flags[2] = 1;
    p->CopyInactiveVectorIn(flags);
    prompts.answerInput("2");
    view->EditScale();
    EXPECT_EQ(p->Data(3, -1, true), 120);
    EXPECT_EQ(values(1, 4), (std::vector<double>{200, M, M, 220}));
    prompts.answerInput("-5");
    view->EditOffset();
    EXPECT_EQ(values(1, 4), (std::vector<double>{195, M, M, 215}));
    // Cancel asks and changes nothing.
    prompts.answerInput("");
    view->EditScale();
    EXPECT_EQ(values(1, 1), std::vector<double>{195});
}

TEST_F(Editor, CopyAndPaste) {
    ui::ScriptedPrompts prompts;
    set({1.5, M, 2, 1234.5}, 1);
    select(1, 3);
    view->EditCopy();
    EXPECT_EQ(ui::clipboard::GetText(), "1.5000\r\n\r\n2.0000");
    // The empty line fails the paste, naming the line; nothing is written.
    select(10, 10);
    view->EditPaste();
    ASSERT_FALSE(prompts.shown().empty());
    EXPECT_NE(prompts.shown().back().text.find("Error #13: "), std::string::npos);
    EXPECT_NE(prompts.shown().back().text.find("Line 2"), std::string::npos);
    EXPECT_EQ(values(10, 10), std::vector<double>{10});
    // Grouped thousands read back as copy wrote them; every line end is one.
    select(4, 4);
    view->EditCopy();
    for (const char* text : {"7\n8\n9", "7\r8\r9\r\n", "7\r\n8\r\n9\r\n"}) {
        ui::clipboard::SetText(text);
        select(20, 20);
        view->EditPaste();
        EXPECT_EQ(values(20, 22), (std::vector<double>{7, 8, 9})) << text;
        set({20, 21, 22}, 20);
    }
    ui::clipboard::SetText("1\n2\n3");
    select(30, 36);
    view->EditPaste();
    EXPECT_EQ(values(30, 36), (std::vector<double>{1, 2, 3, 1, 2, 3, 1}));
}

TEST_F(Editor, CopiedThousandsPasteBack) {
    set({1234.5}, 1);
    select(1, 1);
    view->EditCopy();
    select(2, 2);
    view->EditPaste();
    EXPECT_EQ(values(2, 2), std::vector<double>{1234.5});
}

TEST_F(Editor, InterpolationAndNeighbours) {
    ui::ScriptedPrompts prompts;
    set({10, 0, 0, 40}, 1);
    select(2, 3);
    view->EditPasteOther(1);
    EXPECT_EQ(values(1, 4), (std::vector<double>{10, 20, 30, 40}));
    set({10, 0, 40}, 1);
    select(2, 2);
    view->EditPasteOther(1);
    EXPECT_EQ(values(2, 2), std::vector<double>{25});
    // At the ends and next to a missing sample: a beep and nothing written.
    const size_t beeps = prompts.shown().size();
    select(1, 2);
    view->EditPasteOther(1);
    select(199, 200);
    view->EditPasteOther(1);
    set({M}, 50);
    select(51, 52);
    view->EditPasteOther(1);
    EXPECT_EQ(prompts.shown().size(), beeps + 3);
    EXPECT_EQ(values(51, 52), (std::vector<double>{51, 52}));
    // The neighbouring point; a missing one leaves the readings.
    select(60, 62);
    view->EditPasteNext(0);
    EXPECT_EQ(values(60, 62), (std::vector<double>{63, 63, 63}));
    select(51, 52);
    view->EditPastePrevious(0);
    EXPECT_EQ(values(51, 52), (std::vector<double>{51, 52}));
    // The same hours a day later.
    select(70, 71);
    view->EditPasteNext(1);
    EXPECT_EQ(values(70, 71), (std::vector<double>{94, 95}));
    // Past the end: no values to paste, the readings stay.
    select(190, 191);
    view->EditPasteNext(1);
    EXPECT_EQ(values(190, 191), (std::vector<double>{190, 191}));
    // Missing data blanks the selection.
    select(80, 81);
    view->EditPasteOther(2);
    EXPECT_EQ(values(80, 81), (std::vector<double>{M, M}));
}

TEST_F(Editor, OriginalValuesAreThoseFirstShownWhateverCameBetween) {
    ui::ScriptedPrompts prompts;
    select(1, 3);
    prompts.answerInput("2");
    view->EditScale();
    EXPECT_EQ(values(1, 3), (std::vector<double>{2, 4, 6}));
    // Another form changes the profile and broadcasts: the editor rebuilds.
    set({50}, 1);
    modMain::BroadcastUpdateData(ProfileSet{p}, nullptr, true);
    // And the user switches the kind and back.
    view->PlotDemand(0);
    view->cboPlotDemand_Click();
    view->PlotDemand(-1);
    view->cboPlotDemand_Click();
    select(1, 3);
    view->EditPasteOther(0);
    EXPECT_EQ(values(1, 3), (std::vector<double>{1, 2, 3}));
}

TEST_F(Editor, SelectEntireDayAndProfile) {
    select(20, 20);
    view->EditSelectEntire(0);
    // The whole day that holds sample 20.
    const int32_t first = view->flxEdit->Row(), last = view->flxEdit->RowSel();
    EXPECT_LE(first, 20);
    EXPECT_GE(last, 20);
    EXPECT_EQ(last - first + 1, 24);
    view->EditSelectEntire(4);
    EXPECT_EQ(view->flxEdit->Row(), 1);
    EXPECT_EQ(view->flxEdit->RowSel(), 200);
}

}  // namespace

namespace {

TEST(EditorSettings, StoredValueKindAndItsUnits) {
    viewtest::freshDocument();
    auto p = profile("Meter", oledate::DateSerial(2004, 1, 5), 900, 8);
    modMain::AddProfiles(ProfileSet{p});
    modMain::SelectProfile(Variant(std::string("A")), 0, nullptr);
    modRegistry::SaveRegSetting(ui::applicationTitle(), "EditorSettings", "PlotDemand", "0");
    auto* v = ui::Load<frmViewEdit>();
    v->AddProfiles(modMain::Document().Profiles);
    EXPECT_EQ(v->PlotDemand(), 0);
    EXPECT_EQ(v->flxEdit->TextMatrix(0, 1), "kWh");
    // 15-minute kW as consumption.
    EXPECT_EQ(v->flxEdit->TextMatrix(4, 1), "1.0000");
    v->PlotDemand(-2);
    ui::Unload(v);
    EXPECT_EQ(modRegistry::GetRegSetting(ui::applicationTitle(), "EditorSettings", "PlotDemand", ""), "-2");
    viewtest::freshDocument();
}

}  // namespace
