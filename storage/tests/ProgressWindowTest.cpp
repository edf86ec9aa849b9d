// The connect progress window that the library installs when it loads: the
// toolkit's progress window, over the connect's owner, gone when the call ends.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <string>
#include <vector>

#include "storage/sulkan3.h"
#include "toolkit/window/WindowState.h"

namespace {

// Values are copied while the window is showing, because it is gone once connect() returns. The
// parent is kept only to compare its address.
struct Shown {
    std::string title, message;
    bool bar, cancel;
    QWidget* parent;
};

// Records each top-level window as it is shown.
class Watcher : public QObject {
public:
    std::vector<Shown> shown;
    bool eventFilter(QObject* o, QEvent* e) override {
        auto* w = qobject_cast<QWidget*>(o);
        // Installed on the application, the filter sees the events of many objects, so it takes
        // only shows of top-level windows that have item 256, the message text. The plain owner
        // window has none and is passed over.
        if (e->type() == QEvent::Show && w && w->isWindow() && wl_get_dlg_item(w, 256)) {
            auto visible = [w](int id) { return !wl_get_dlg_item(w, id)->isHidden(); };
            shown.push_back({w->windowTitle().toStdString(), wl::Text(wl_get_dlg_item(w, 256)).toStdString(),
                             visible(258), visible(259), w->parentWidget()});
        }
        return false;
    }
};

TEST(ProgressWindowTest, AConnectShowsTheToolkitsProgressWindowOverItsOwner) {
    Watcher watcher;
    qApp->installEventFilter(&watcher);
    QWidget owner;
    owner.show();
    SL_ENVIRON env;
    env.display_errors(0);
    SL_CONNECT c(&env);
    // The driver cannot be found, so the connect fails without needing a database, yet the window
    // has been shown by then.
    EXPECT_EQ(c.connect(&owner, "Driver=NoSuchDriver;"), 0);
    qApp->removeEventFilter(&watcher);
    ASSERT_EQ(watcher.shown.size(), 1u);
    EXPECT_EQ(watcher.shown[0].title, "Connecting");
    EXPECT_EQ(watcher.shown[0].message, "Connecting to Database");
    EXPECT_FALSE(watcher.shown[0].bar);
    EXPECT_FALSE(watcher.shown[0].cancel);
    EXPECT_EQ(watcher.shown[0].parent, &owner);
    // Closed when the call ended.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible() && w->windowTitle() == QStringLiteral("Connecting"));
}

TEST(ProgressWindowTest, TheApplicationMayReplaceIt) {
    // Static, so that the lambda can count without a capture; only a lambda without captures
    // converts to a plain function pointer.
    static int opened = 0;
    const SL_PROGRESS_HOOKS mine{[](void*, const char*, const char*) -> void* {
                                     ++opened;
                                     return nullptr;
                                 },
                                 nullptr};
    sl_set_progress_hooks(&mine);
    Watcher watcher;
    qApp->installEventFilter(&watcher);
    SL_ENVIRON env;
    env.display_errors(0);
    SL_CONNECT c(&env);
    EXPECT_EQ(c.connect("Driver=NoSuchDriver;"), 0);
    qApp->removeEventFilter(&watcher);
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(watcher.shown.empty());
    // The hooks outlive the connection, so they are taken out before later tests connect. The
    // checks above are EXPECTs, which let the test reach this line even when they fail.
    sl_set_progress_hooks(nullptr);
}

}  // namespace
