// The panes and views with lists and small buttons in the main window as it
// opens on a 1600 x 1000 screen, at the normal scale and at twice it: texts
// whole, pictures on the list buttons, nothing drawn outside its pane.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDateTimeEdit>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScrollArea>
#include <QStatusBar>
#include <QToolButton>
#include <cstdlib>
#include <string>

#include "app/chart/KeyIcons.h"
#include "app/charttools/CellGrid.h"
#include "app/charttools/ChartTools.h"
#include "app/charttools/frmSetChartAlarms.h"
#include "app/curtailment/Registration.h"
#include "app/curtailment/frmEditCurtailments.h"
#include "app/curtailment/frmEditHolidays.h"
#include "app/curtailment/frmEditSeasons.h"
#include "app/curtailment/frmViewCurtailment.h"
#include "app/document/FormRegistry.h"
#include "app/ratecalc/frmViewRateCalc.h"
#include "app/shell/frmMDI.h"
#include "app/shell/tests/MainWindowViews.h"
#include "app/shell/frmOptions.h"
#include "app/shell/frmSetFilterRules.h"
#include "app/shell/tests/ShellTestSupport.h"
#include "app/views/DayViews.h"
#include "app/views/IntervalViews.h"
#include "app/views/StatisticalViews.h"
#include "app/views/frmViewDayOverlay.h"
#include "platform/chart/Chart2D.h"
#include "platform/oleaut/OleDate.h"
#include "platform/testing/Modal.h"
#include "platform/ui/ScriptedPrompts.h"

using namespace shelltest;

namespace {

class ListPanesAtTheDefaultLayout : public ::testing::Test {
protected:
    void SetUp() override {
        freshStore();
        freshDocument();
        RegisterPanesAndViews();
        curtailment::RegisterForms();
    }
    void TearDown() override {
        closeQuietly(mdi);
        formreg::Views().Clear();
        formreg::Panes().Clear();
        formreg::Dialogs().Clear();
        freshDocument();
    }
    // The main window over a 1600 x 1000 screen, in device pixels.
    frmMDI* open() {
        const qreal ratio = qApp->devicePixelRatio();
        return OpenMainWindow(mdi, qRound(1600 / ratio), qRound(1000 / ratio));
    }
    template <class View>
    View* newView(const std::string& caption) {
        return NewView<View>(*mdi, caption, prompts);
    }
    ui::ScriptedPrompts prompts;
    QPointer<frmMDI> mdi;
};

// An hourly profile from the first hour of that day to the last of the other.
std::shared_ptr<clsLoadshape> hourly(double first, double last) {
    auto p = makeProfile("Hourly");
    p->StartTime(first + 1.0 / 24);
    while (p->NumPoints(true, true) < 24 * static_cast<int>(last - first + 1)) p->AppendData(100 + p->NumPoints() % 24);
    return p;
}

QRect inWindow(QWidget* w, QWidget* window) { return {w->mapTo(window, QPoint(0, 0)), w->size()}; }

// The part of a widget its ancestors leave it to paint, in its own pixels.
QRect drawnPart(QWidget* w) {
    QRect r = w->rect();
    for (QWidget* up = w->parentWidget(); up; up = up->parentWidget())
        r &= QRect(w->mapFrom(up, QPoint(0, 0)), up->size());
    return r;
}

TEST_F(ListPanesAtTheDefaultLayout, DayOverlayHeadingsAreWholeBesideTheirPictureButtons) {
    open();
    modMain::AddProfiles(collectionOf({hourly(oledate::DateSerial(2024, 1, 1), oledate::DateSerial(2024, 1, 31))}));
    auto* view = newView<frmViewDayOverlay>("Day Overlay View");
    ASSERT_TRUE(view);
    const struct {
        const char* heading;
        std::vector<std::pair<const char*, const char*>> buttons;  // name, tooltip
    } groups[] = {
        {"AVG & PEAK DAYS", {{"picShowAll0", "Show All"}, {"picShowNone0", "Show None"}}},
        {"DAY TYPES", {{"picShowAll1", "Show All"}, {"picShowNone1", "Show None"}}},
        {"DATE BLOCKS",
         {{"picAdd", "Add Day or Date Range..."},
          {"picRemove", "Remove Selected Day or Date Range"},
          {"picShowAll2", "Show All"},
          {"picShowNone2", "Show None"}}},
    };
    for (int g = 0; g < 3; ++g) {
        SCOPED_TRACE(groups[g].heading);
        auto* caption = view->findChild<QLabel*>(QString("lblDayProfiles%1").arg(g));
        ASSERT_TRUE(caption);
        EXPECT_EQ(caption->text().toStdString(), groups[g].heading);
        EXPECT_LE(caption->fontMetrics().boundingRect(caption->text()).width(), caption->contentsRect().width());
        const QRect heading = inWindow(caption, view);
        for (const auto& [name, tip] : groups[g].buttons) {
            SCOPED_TRACE(name);
            auto* b = view->findChild<QToolButton*>(name);
            ASSERT_TRUE(b);
            EXPECT_TRUE(b->isVisible());
            EXPECT_EQ(b->toolTip().toStdString(), tip);
            EXPECT_TRUE(b->text().isEmpty()) << b->text().toStdString();
            EXPECT_FALSE(b->icon().isNull());
            EXPECT_FALSE(heading.intersects(inWindow(b, view)));
            // Inside the pickers pane, not under the chart.
            EXPECT_LE(inWindow(b, view).right(), inWindow(view->lstDayProfiles[g], view).right());
        }
    }
}

// The curtailment view opens on a day of the data, not on today (December
// 2026, after every profile here), shows that day whole in its date box and
// names it under its chart (times of 12:00 AM leave their places empty).
TEST_F(ListPanesAtTheDefaultLayout, LoadCurtailmentOpensOnTheLastDayOfTheData) {
    const struct {
        double first, last;
        const char* shown;
        const char* title;
    } cases[] = {
        {oledate::DateSerial(2024, 1, 1), oledate::DateSerial(2024, 12, 31), "Tue Dec 31, 2024",
         "Tuesday, December 31, 2024  to "},
        {oledate::DateSerial(2023, 9, 1), oledate::DateSerial(2023, 9, 27), "Wed Sep 27, 2023",
         "Wednesday, September 27, 2023  to "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        freshStore();
        open();
        const auto profile = hourly(c.first, c.last);
        modMain::AddProfiles(collectionOf({profile}));
        // Clicked in the profile list.
        modMain::SelectProfile(Variant(profile->Key), 0, nullptr);
        auto* view = newView<frmViewCurtailment>("Curtailment View");
        ASSERT_TRUE(view);
        EXPECT_EQ(view->CurtailmentDate(), c.last);
        QLineEdit* box = view->dtpCurtailmentDate->findChild<QLineEdit*>();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text().toStdString(), c.shown);
        // QLineEdit keeps two pixels either side of its text.
        EXPECT_LE(box->fontMetrics().horizontalAdvance(box->text()), box->contentsRect().width() - 4);
        EXPECT_EQ(view->chtCurtailment->ChartArea().Axes(1).Title().Text(), c.title);
        EXPECT_EQ(view->lblNotes->text().toStdString().find("has no data"), std::string::npos);
        EXPECT_TRUE(prompts.texts().empty()) << prompts.texts().back();
        closeQuietly(mdi);
    }
}

// Opened before any data, the view moves onto the data the user then opens.
TEST_F(ListPanesAtTheDefaultLayout, LoadCurtailmentOpenedBeforeTheDataMovesOntoIt) {
    open();
    auto* view = newView<frmViewCurtailment>("Curtailment View");
    ASSERT_TRUE(view);
    const auto profile = hourly(oledate::DateSerial(2022, 4, 1), oledate::DateSerial(2022, 5, 12));
    modMain::AddProfiles(collectionOf({profile}));
    modMain::SelectProfile(Variant(profile->Key), 0, nullptr);
    EXPECT_EQ(view->CurtailmentDate(), oledate::DateSerial(2022, 5, 12));
    EXPECT_EQ(view->chtCurtailment->ChartArea().Axes(1).Title().Text(),
              "Thursday, May 12, 2022  to ");
}

// Every Thursday and Wednesday of a year fits the date box, the widest of them.
TEST_F(ListPanesAtTheDefaultLayout, TheCurtailmentDateBoxHoldsEveryDay) {
    open();
    modMain::AddProfiles(collectionOf({hourly(oledate::DateSerial(2026, 1, 1), oledate::DateSerial(2026, 12, 31))}));
    auto* view = newView<frmViewCurtailment>("Curtailment View");
    ASSERT_TRUE(view);
    QLineEdit* box = view->dtpCurtailmentDate->findChild<QLineEdit*>();
    ASSERT_TRUE(box);
    for (QDate d(2026, 1, 1); d.year() == 2026; d = d.addDays(1)) {
        const QString text = view->dtpCurtailmentDate->locale().toString(d, view->dtpCurtailmentDate->displayFormat());
        EXPECT_LE(box->fontMetrics().horizontalAdvance(text), box->contentsRect().width() - 4) << text.toStdString();
    }
}

// Twice the scale on the same screen: the Highlight pane's hour grid and its
// labels are drawn inside the pane, clear of the status bar. The check runs in
// this executable started again with QT_SCALE_FACTOR=2.
TEST_F(ListPanesAtTheDefaultLayout, HighlightHoursStayInThePaneAtTwiceTheScale) {
    if (!std::getenv("KB_PANES_SCALED")) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KB_PANES_SCALED", "1");
        env.insert("QT_SCALE_FACTOR", "2");
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=ListPanesAtTheDefaultLayout.HighlightHoursStayInThePaneAtTwiceTheScale"});
        ASSERT_TRUE(child.waitForFinished(120000));
        EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
        return;
    }
    ASSERT_EQ(qApp->devicePixelRatio(), 2.0);
    frmMDI* m = open();
    modMain::AddProfiles(collectionOf({hourly(oledate::DateSerial(2024, 1, 1), oledate::DateSerial(2024, 1, 31))}));
    ASSERT_TRUE(m->PaneVisible("QV_HIGHLIGHT"));
    auto* pane = m->findChild<QDockWidget*>("QV_HIGHLIGHT");
    auto* status = m->findChild<QStatusBar*>("sbStatusBar");
    ASSERT_TRUE(pane && status);
    auto* hours = pane->findChild<charttools::CellGrid*>("elaHours");
    ASSERT_TRUE(hours);
    const QRect paneRect = inWindow(pane, m), statusRect = inWindow(status, m);
    EXPECT_FALSE(paneRect.intersects(statusRect));
    // What is drawn of each label: the part of it the grid's ancestors do not clip.
    const QRect drawable = drawnPart(hours);
    for (int i = 0; i < hours->TextCount(); ++i) {
        SCOPED_TRACE(i);
        const QRect label = hours->TextRect(i).intersected(drawable).translated(hours->mapTo(m, QPoint(0, 0)));
        if (label.isEmpty()) continue;
        EXPECT_TRUE(paneRect.contains(label));
        EXPECT_FALSE(label.intersects(statusRect));
    }
    // The pane reaches the hours, scrolled when it is short.
    auto* scroller = pane->findChild<QScrollArea*>("scrHighlight");
    ASSERT_TRUE(scroller);
    scroller->ensureWidgetVisible(hours, 0, 0);
    QApplication::processEvents();
    const QRect shown = drawnPart(hours);
    for (int i = 0; i < hours->TextCount(); ++i) EXPECT_TRUE(shown.contains(hours->TextRect(i))) << i;
}

// The small add, remove, show-all and show-none buttons beside the program's
// lists show the pictures of their keys, not a "+", "-", "*" or "o".
bool samePicture(const QIcon& a, const QIcon& b) {
    return !a.isNull() && !b.isNull() && a.pixmap(16, 16).toImage() == b.pixmap(16, 16).toImage();
}

void expectPictures(QWidget* form, const std::vector<std::pair<QString, const char*>>& buttons) {
    for (const auto& [name, picture] : buttons) {
        SCOPED_TRACE(name.toStdString());
        auto* b = form->findChild<QAbstractButton*>(name);
        ASSERT_TRUE(b);
        EXPECT_TRUE(b->text().isEmpty()) << b->text().toStdString();
        EXPECT_TRUE(samePicture(b->icon(), keyicons::KeyIcon(picture))) << picture;
    }
}

TEST_F(ListPanesAtTheDefaultLayout, ListButtonsShowTheirPictures) {
    const auto loaded = [](auto* form, const std::vector<std::pair<QString, const char*>>& buttons) {
        SCOPED_TRACE(form->objectName().toStdString());
        expectPictures(form, buttons);
        ui::Unload(form);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    const std::vector<std::pair<QString, const char*>> addRemove = {{"picAdd", "ADD"}, {"picRemove", "REMOVE"}};
    loaded(ui::Load<frmViewCurtailment>(), addRemove);
    loaded(ui::Load<frmEditCurtailments>(), addRemove);
    loaded(ui::Load<frmEditHolidays>(), addRemove);
    loaded(ui::Load<frmEditSeasons>(), addRemove);
    loaded(ui::Load<frmSetChartAlarms>(), {{"cmdAdd", "ADD"}, {"cmdRemove", "REMOVE"}});
    prompts.cancelFileDialog();  // no unit file yet: not chosen
    loaded(ui::Load<frmOptions>(), {{"cmdAddUnit", "ADD"}, {"cmdRemoveUnit", "REMOVE"}});
    prompts.cancelFileDialog();  // no rates database chosen
    loaded(ui::Load<frmViewRateCalc>(), {{"picShowAll_0", "SHOWALL"},
                                          {"picShowNone_0", "SHOWNONE"},
                                          {"picShowAll_1", "SHOWALL"},
                                          {"picShowNone_1", "SHOWNONE"}});
    // The filter rules' rows come with the dialog's showing.
    auto* rules = ui::Load<frmSetFilterRules>();
    uitest::whenModal([&](QWidget*) {
        expectPictures(rules, {{"cmdAdd(1)", "ADD"}, {"cmdRemove(1)", "REMOVE"}});
        rules->cmdCancel->click();
    });
    rules->ShowFilterRules();
    ui::Unload(rules);
}

}  // namespace
