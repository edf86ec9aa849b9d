/*
 * Pairs modal windows with queued test actions in the order the windows show. whenModal stores an
 * action with its call site; an application-wide event filter sees a modal window show, takes the
 * oldest entry and posts it to run inside that window's own event loop. A window without an entry,
 * an action that throws or leaves its window open, and an entry without a window each become a
 * test failure. One global watch holds the queue, so installModalWatch has to come before
 * whenModal, and a test listener empties the queue after each test.
 */
#include "platform/testing/Modal.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <exception>
#include <string>

namespace uitest {
namespace {

// A safety net only: the window should show long before, and with no event
// loop running the timer cannot fire anyway. Kept well inside ctest's limit.
constexpr int kDeadlineMs = 10000;

// Gives the class name, then object name and title where set, such as: QDialog login "Sign in".
std::string describe(const QWidget* w) {
    QString s = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty()) s += ' ' + w->objectName();
    if (!w->windowTitle().isEmpty()) s += " \"" + w->windowTitle() + '"';
    return s.toStdString();
}

// Hiding ends the modal loop of a QDialog and of a form alike, without running
// the window's own close handling.
void hideModal(QWidget* w) {
    if (w && w->isVisible()) w->hide();
}

// The call site travels with the action, so a failure found later in the event loop still points
// at the test's own line.
struct Pending {
    std::function<void(QWidget*)> action;
    std::source_location where;
};

class ModalWatch : public QObject {
public:
    ModalWatch() {
        deadline_.setSingleShot(true);
        deadline_.setInterval(kDeadlineMs);
        QObject::connect(&deadline_, &QTimer::timeout, this, [this] { deadlinePassed(); });
        qApp->installEventFilter(this);
    }
    ~ModalWatch() override { qApp->removeEventFilter(this); }

    // Only the first entry starts the deadline; later ones wait behind it, and shown() restarts
    // the timer for whichever is next.
    void add(std::function<void(QWidget*)> action, std::source_location where) {
        pending_.push_back({std::move(action), where});
        if (pending_.size() == 1) deadline_.start();
    }

    // Between tests: nothing queued in one test may act in the next.
    void testEnded() {
        deadline_.stop();
        // Calls already posted to the event loop carry the old number and drop themselves when
        // they arrive.
        ++generation_;
        for (const Pending& p : pending_)
            ADD_FAILURE_AT(p.where.file_name(), static_cast<int>(p.where.line()))
                << "no modal window showed for this whenModal action";
        pending_.clear();
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        // Spontaneous show events come from the window system, for example on restoring a
        // minimised window, and must not use up an action.
        if (e->type() == QEvent::Show && !e->spontaneous() && o->isWidgetType()) {
            auto* w = static_cast<QWidget*>(o);
            if (w->isWindow() && w->isModal()) shown(w);
        }
        return false;
    }

private:
    void shown(QWidget* w) {
        // Turns null if the window is destroyed before the posted call runs.
        QPointer<QWidget> window(w);
        if (pending_.empty()) {
            ADD_FAILURE() << "a modal window showed that no whenModal action waited for: " << describe(w);
            whenLooping([window] { hideModal(window); });
            return;
        }
        // The entry leaves the queue before its action runs, so a second modal window opened by
        // that action takes the next entry.
        Pending p = std::move(pending_.front());
        pending_.pop_front();
        if (pending_.empty())
            deadline_.stop();
        else
            deadline_.start();
        whenLooping([window, p] {
            if (!window || !window->isVisible()) {
                ADD_FAILURE_AT(p.where.file_name(), static_cast<int>(p.where.line()))
                    << "the modal window closed before this whenModal action ran";
                return;
            }
            // An exception must not travel through Qt's event loop, so it ends here as a test
            // failure.
            try {
                p.action(window);
            } catch (const std::exception& ex) {
                ADD_FAILURE_AT(p.where.file_name(), static_cast<int>(p.where.line()))
                    << "the whenModal action threw: " << ex.what();
            } catch (...) {
                ADD_FAILURE_AT(p.where.file_name(), static_cast<int>(p.where.line()))
                    << "the whenModal action threw";
            }
            if (window && window->isVisible() && window->isModal()) {
                ADD_FAILURE_AT(p.where.file_name(), static_cast<int>(p.where.line()))
                    << "the whenModal action left " << describe(window) << " open";
                hideModal(window);
            }
        });
    }

    // Runs f once the modal loop of the window just shown is running (the
    // call that showed it enters the loop right after showing it).
    void whenLooping(std::function<void()> f) { post(QThread::currentThread()->loopLevel(), std::move(f)); }
    // With a window shown at loop level 0, its exec() raises the level to 1 and f runs. A bare
    // processEvents leaves the level at 0, so f is posted again; hiding the window then would come
    // before there is a loop to end.
    void post(int level, std::function<void()> f) {
        const unsigned generation = generation_;
        QMetaObject::invokeMethod(
            this,
            [this, level, generation, f = std::move(f)]() mutable {
                if (generation != generation_) return;
                if (QThread::currentThread()->loopLevel() <= level)
                    post(level, std::move(f));  // delivered by a processEvents call during show
                else
                    f();
            },
            Qt::QueuedConnection);
    }

    // Reports the oldest entry and drops the rest, then hides the active modal window so that a
    // call blocked in it can return.
    void deadlinePassed() {
        if (pending_.empty()) return;
        const Pending& p = pending_.front();
        ADD_FAILURE_AT(p.where.file_name(), static_cast<int>(p.where.line()))
            << "no modal window showed within " << kDeadlineMs / 1000 << " s for this whenModal action";
        pending_.clear();
        hideModal(QApplication::activeModalWidget());
    }

    std::deque<Pending> pending_;
    QTimer deadline_;
    unsigned generation_ = 0;
};

ModalWatch* g_watch = nullptr;

class ModalListener : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo&) override {
        // The listener stays registered with GoogleTest after removeModalWatch, hence the null
        // check.
        if (g_watch) g_watch->testEnded();
    }
};

}  // namespace

void whenModal(std::function<void(QWidget*)> action, std::source_location where) {
    if (!g_watch) {
        ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line())) << "whenModal needs the GUI test main";
        return;
    }
    g_watch->add(std::move(action), where);
}

void installModalWatch() {
    if (g_watch) return;
    // The constructor installs its filter on qApp, so the QApplication must already exist.
    g_watch = new ModalWatch;
    testing::UnitTest::GetInstance()->listeners().Append(new ModalListener);
}

void removeModalWatch() {
    // The destructor still uses qApp; deleting the watch also discards calls queued on it.
    delete g_watch;
    g_watch = nullptr;
}

}  // namespace uitest
