// Message loops: local Qt event loops; the modal loop's rules are an
// application-wide event filter while it runs.
#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QWidget>

#include "platform/ui/Forms.h"
#include "toolkit/window/WindowState.h"

namespace {

// Inside the modal window, or a window it owns.
bool Belongs(QWidget* target, QWidget* modal) {
    if (!target) return true;
    if (target == modal || modal->isAncestorOf(target)) return true;
    for (QWidget* w = target->window(); w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
        if (w->parentWidget() && (w->parentWidget() == modal || modal->isAncestorOf(w->parentWidget()))) return true;
    return false;
}

class ModalFilter : public QObject {
public:
    explicit ModalFilter(QWidget* modal) : modal_(modal) {}

protected:
    bool eventFilter(QObject* object, QEvent* e) override {
        if (!modal_ || !object->isWidgetType()) return false;
        auto* target = static_cast<QWidget*>(object);
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::KeyPress:
            if (Belongs(target, modal_)) return false;
            modal_->activateWindow();
            modal_->raise();
            return true;
        default:
            break;
        }
        if (e->type() == wl::PostedMessage::Kind()) {
            auto* p = static_cast<wl::PostedMessage*>(e);
            if ((p->message == WM_SETFOCUS || p->message == WM_COMMAND) && !Belongs(target, modal_))
                // Commands from controls and accelerators are dropped; menu commands pass.
                return p->lParam != 0 || (p->wParam >> 16) != 0;
        }
        return false;
    }

private:
    QPointer<QWidget> modal_;
};

// Runs until the window is gone (or, for a dialog, ended) or, for the modal
// loop, its owner is gone.
WPARAM RunLoop(HWND window, bool modal) {
    if (!wl_is_window(window)) return 0;
    wl::WindowState* s = wl::State(window);
    if (s && s->ended) return 0;
    QEventLoop loop;
    QPointer<QWidget> guard(window);
    QMetaObject::Connection gone = QObject::connect(window, &QObject::destroyed, &loop, [&loop]() { loop.exit(0); });
    QMetaObject::Connection ownerGone;
    if (modal && window->parentWidget())
        ownerGone = QObject::connect(window->parentWidget(), &QObject::destroyed, &loop, [&loop]() { loop.exit(0); });
    ModalFilter filter(window);
    if (modal) {
        qApp->installEventFilter(&filter);
        // Boxes raised meanwhile belong to the window, so the filter lets them take input.
        ui::enterModalLoop(window);
    }
    if (s) s->loops.push_back(&loop);
    wl::LastRetrieved() = 0;
    loop.exec();
    if (modal) {
        qApp->removeEventFilter(&filter);
        ui::leaveModalLoop(guard);
    }
    if (wl::WindowState* after = guard ? wl::State(guard) : nullptr) std::erase(after->loops, &loop);
    QObject::disconnect(gone);
    QObject::disconnect(ownerGone);
    return wl::LastRetrieved();
}

}  // namespace

WPARAM wl_message_loop(HWND window) {
    int32_t f = wl_get_long(window, 4);
    return RunLoop(window, (f & WL_MODAL_LOOP) != 0);
}

WPARAM wl_modal_loop(HWND window, int32_t) { return RunLoop(window, true); }

int32_t wl_flush_messages(void) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return 0;
}

int32_t wl_flush_window_messages(HWND window) {
    if (!wl_is_window(window)) return wl_flush_messages();
    ModalFilter filter(window);
    QPointer<QWidget> guard(window);
    qApp->installEventFilter(&filter);
    // A box raised by a handler meanwhile belongs to the window, as in the
    // modal loop, so the filter lets it take clicks and keys.
    ui::enterModalLoop(window);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    qApp->removeEventFilter(&filter);
    ui::leaveModalLoop(guard);
    return 0;
}
