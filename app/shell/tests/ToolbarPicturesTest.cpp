// Every toolbar of every form the program registers shows pictures: each
// button the program's own picture of its image key (the SVG shipped in the
// data folder, drawn at twice the toolbar size to compare), never only words,
// a made-up badge, a desktop theme's icon or the style's stock image; and no
// two buttons of one form share a picture.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>
#include <map>
#include <memory>
#include <string>

#include "app/chart/KeyIcons.h"
#include "app/document/FormRegistry.h"
#include "app/shell/ShellServices.h"
#include "app/shell/tests/MainWindowViews.h"
#include "app/shell/frmMDI.h"
#include "app/shell/frmProfileList.h"
#include "app/shell/tests/MainWindowViews.h"
#include "app/shell/tests/ShellTestSupport.h"
#include "platform/ui/Toolbar.h"

using namespace shelltest;

namespace {

constexpr int kSide = 32;

QImage drawn(const QIcon& icon, QIcon::Mode mode = QIcon::Normal) {
    return icon.pixmap(kSide, kSide, mode).toImage().convertToFormat(QImage::Format_ARGB32);
}

class ToolbarPictures : public ::testing::Test {
protected:
    void SetUp() override {
        freshStore();
        freshDocument();
        shellservices::RegisterForms();
    }
    void TearDown() override {
        ClearFormRegistries();
        freshDocument();
    }
    // The form as the program makes it: through its registry, the profile
    // list as the main window loads it.
    static ui::Form* make(const formreg::FormInfo& info) {
        if (const formreg::Entry* e = formreg::Registry(info.kind).Find(info.name)) return e->create();
        if (std::string(info.name) == "frmProfileList") return ui::Load<frmProfileList>();
        return nullptr;
    }
};

// What is wrong with the picture of one button; empty when it is right.
std::string fault(const QToolBar& bar, QAction* a, const std::string& image) {
    auto* button = qobject_cast<QToolButton*>(bar.widgetForAction(a));
    if (!button) return "no button";
    if (button->toolButtonStyle() == Qt::ToolButtonTextOnly) return "shows only words";
    if (a->icon().isNull()) return "has no picture";
    if (image.empty()) return "has no image key";
    const QString file = keyicons::IconFile(image);
    if (file.isEmpty()) return "has no shipped picture " + image + ".svg";
    if (drawn(a->icon()) != drawn(QIcon(file))) return "shows another picture than " + image + ".svg";
    if (a->toolTip().isEmpty()) return "has no tooltip";
    return {};
}

// Checks every button of the form's toolbars; answers how many there were.
int checkButtons(QWidget& form) {
    int buttons = 0;
    // Image key of each picture already seen on this form, by the button that shows it.
    std::map<std::string, std::string> seen;
    for (QToolBar* bar : form.findChildren<QToolBar*>()) {
        auto* keyed = qobject_cast<ui::Toolbar*>(bar);
        for (QAction* a : bar->actions()) {
            if (a->isSeparator() || qobject_cast<QWidgetAction*>(a)) continue;
            const std::string key = a->objectName().toStdString();
            std::string image;
            if (keyed) image = keyed->ButtonImage(keyed->ButtonIndex(key));
            ++buttons;
            if (std::string why = fault(*bar, a, image); !why.empty()) {
                ADD_FAILURE() << bar->objectName().toStdString() << " " << key << ": " << why;
                continue;
            }
            auto [it, fresh] = seen.emplace(image, key);
            EXPECT_TRUE(fresh || it->second == key) << key << " shows the picture of " << it->second;
        }
    }
    return buttons;
}

TEST_F(ToolbarPictures, EveryButtonOfEveryFormShowsTheProgramsOwnPicture) {
    int buttons = 0;
    for (const formreg::FormInfo& info : formreg::Catalogue()) {
        SCOPED_TRACE(info.name);
        QPointer<ui::Form> form(make(info));
        ASSERT_TRUE(form) << "cannot be made";
        buttons += checkButtons(*form);
        ui::Unload(form.data());
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_GT(buttons, 60);
}

// The main window's bars too, on a desktop whose icon theme has pictures of
// its own for New, Copy, Paste and the like.
TEST_F(ToolbarPictures, TheMainWindowShowsTheProgramsOwnPicturesWhateverTheTheme) {
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir theme(dir.path() + "/desktop");
    ASSERT_TRUE(QDir().mkpath(theme.filePath("16x16/actions")));
    QFile index(theme.filePath("index.theme"));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=desktop\nDirectories=16x16/actions\n\n[16x16/actions]\nSize=16\n");
    index.close();
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    for (const char* name : {"document-new", "document-open", "document-save", "document-print", "edit-cut",
                             "edit-copy", "edit-paste", "edit-delete", "process-stop", "view-refresh"})
        ASSERT_TRUE(red.save(theme.filePath(QString("16x16/actions/") + name + ".png")));
    const QStringList paths = QIcon::themeSearchPaths();
    const QString name = QIcon::themeName();
    QIcon::setThemeSearchPaths({dir.path()});
    QIcon::setThemeName("desktop");
    ASSERT_FALSE(QIcon::fromTheme("edit-copy").isNull());
    QPointer<frmMDI> mdi(ui::Load<frmMDI>());
    EXPECT_GT(checkButtons(*mdi), 20);
    closeQuietly(mdi);
    QIcon::setThemeName(name);
    QIcon::setThemeSearchPaths(paths);
}

// A pane switch shows what a click will do: the picture and tooltip of
// hiding while its pane shows, of showing once it is hidden.
struct PaneSwitch {
    const char* form;
    const char* key;
    const char* hideImage;
    const char* hideTip;
    const char* showImage;
    const char* showTip;
};

const PaneSwitch kPaneSwitches[] = {
    {"frmViewWeek", "SHOWGRID", "HIDEGRID", "Hide Data Grid", "SHOWGRID", "Show Data Grid"},
    {"frmViewComparison", "SHOWGRID", "HIDEGRID", "Hide Data Grid", "SHOWGRID", "Show Data Grid"},
    {"frmViewDayOverlay", "SHOWDATES", "HIDEDATES", "Hide Day Pickers", "SHOWDATES", "Show Day Pickers"},
    {"frmViewRateCalc", "SHOWRATES", "HIDERATES", "Hide Rates", "SHOWRATES", "Show Rates"},
    {"frmViewTOU", "SHOWSEASONS", "HIDESEASONS", "Hide Seasons", "SHOWSEASONS", "Show Seasons"},
    {"frmViewTOU", "SHOWOPTIONS", "HIDEOPTIONS", "Hide TOU Options", "SHOWOPTIONS", "Show TOU Options"},
    {"frmViewCurtailment", "SHOWDATES", "HIDEDATES", "Hide Curtailment Dates", "SHOWDATES",
     "Show Curtailment Dates"},
    {"frmViewCurtailment", "SHOWOPTIONS", "HIDEOPTIONS", "Hide Curtailment Options", "SHOWOPTIONS",
     "Show Curtailment Options"},
};

TEST_F(ToolbarPictures, PaneSwitchesShowTheirNextStep) {
    for (const PaneSwitch& s : kPaneSwitches) {
        SCOPED_TRACE(std::string(s.form) + " " + s.key);
        QPointer<ui::Form> form(make(*formreg::Info(s.form)));
        ASSERT_TRUE(form);
        // A view as the main window shows it: in the MDI area, at a working size.
        QMdiSubWindow* window = testArea().addSubWindow(form);
        window->resize(1000, 700);
        window->show();
        QApplication::processEvents();
        ui::Toolbar* bar = nullptr;
        for (auto* b : form->findChildren<ui::Toolbar*>())
            if (b->findChild<QAction*>(s.key, Qt::FindDirectChildrenOnly)) bar = b;
        ASSERT_TRUE(bar);
        const int index = bar->ButtonIndex(s.key);
        auto expect = [&](const char* image, const char* tip) {
            EXPECT_EQ(bar->ButtonImage(index), image);
            EXPECT_FALSE(keyicons::IconFile(image).isEmpty()) << image;
            EXPECT_EQ(bar->Action(index)->toolTip().toStdString(), tip);
            EXPECT_TRUE(drawn(bar->Action(index)->icon()) == drawn(keyicons::KeyIcon(image))) << image;
        };
        expect(s.hideImage, s.hideTip);
        bar->Action(index)->trigger();
        QApplication::processEvents();
        expect(s.showImage, s.showTip);
        bar->Action(index)->trigger();
        QApplication::processEvents();
        expect(s.hideImage, s.hideTip);
        ui::Unload(form.data());
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace
