/*
 * Carries a form from construction to deferred deletion and makes a modal Show block its caller.
 * The constructor puts the form into a shared registry; LoadForm then runs the load handler once,
 * and Show calls it too, so a form shown directly is still loaded. A modal Show spins a local
 * event loop, which ends when the form hides, unloads or is destroyed. Separately, a stack of
 * windows that run their own loops helps dialogParent choose the owner of a new dialog.
 */
#include "platform/ui/Forms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QPointer>
#include <algorithm>

#include "platform/ui/Twips.h"

namespace ui {
namespace {
std::vector<Form*>& registry() {
    static std::vector<Form*> forms;
    return forms;
}
// QPointer turns null when the window is destroyed, so neither this nor the stack below can hand
// out a dangling pointer.
QPointer<QWidget> g_main;
std::vector<QPointer<QWidget>> g_modalLoops;  // innermost last

// w or a window it belongs to is the owner.
bool ownedBy(QWidget* w, QWidget* owner) {
    for (QWidget* p = w; p; p = p->parentWidget())
        if (p == owner) return true;
    return false;
}

Qt::CursorShape shapeFor(int pointer) {
    switch (pointer) {
    case pointer::Arrow: return Qt::ArrowCursor;
    case pointer::Cross: return Qt::CrossCursor;
    case pointer::IBeam: return Qt::IBeamCursor;
    case pointer::SizeNS: return Qt::SizeVerCursor;
    case pointer::SizeWE: return Qt::SizeHorCursor;
    case pointer::UpArrow: return Qt::UpArrowCursor;
    case pointer::Hourglass: return Qt::WaitCursor;
    case pointer::NoDrop: return Qt::ForbiddenCursor;
    case pointer::ArrowHourglass: return Qt::BusyCursor;
    }
    return Qt::ArrowCursor;
}
}  // namespace

void setMainWindow(QWidget* w) { g_main = w; }
QWidget* mainWindow() { return g_main.data(); }

QWidget* dialogParent() {
    QWidget* m = QApplication::activeModalWidget();
    QWidget* loop = nullptr;
    // Entries whose window is gone read as null and are passed over until a living one turns up.
    for (auto it = g_modalLoops.rbegin(); it != g_modalLoops.rend() && !loop; ++it) loop = it->data();
    // An active modal dialog owned by the loop's window lies above it and wins; an unrelated one
    // does not.
    if (loop && !(m && ownedBy(m, loop))) return loop;
    if (m) return m;
    if (g_main) return g_main.data();
    return QApplication::activeWindow();
}

void enterModalLoop(QWidget* w) { g_modalLoops.emplace_back(w); }

void leaveModalLoop(QWidget* w) {
    // The innermost entry of the window leaves (a flush inside the window's own
    // loop leaves the loop's entry); windows already gone leave with it.
    for (auto it = g_modalLoops.rbegin(); it != g_modalLoops.rend(); ++it)
        if (*it && it->data() == w) {
            // base() of a reverse iterator refers to the element after it, so the iterator is
            // advanced once to erase the entry just matched.
            g_modalLoops.erase(std::next(it).base());
            break;
        }
    std::erase_if(g_modalLoops, [](const QPointer<QWidget>& p) { return !p; });
}

const std::vector<Form*>& Forms() { return registry(); }

Form* FindForm(const std::string& name) {
    for (Form* f : registry())
        if (f->Name() == name) return f;
    return nullptr;
}

Form::Form(QWidget* parent) : QWidget(parent) {
    registry().push_back(this);
    // Loaded here means registered, not that Form_Load has run; formLoadRun_ tracks that.
    loaded_ = true;
}

Form::~Form() {
    auto& r = registry();
    // After UnloadForm the entry is already gone and nothing is found; a form deleted directly,
    // for instance by its Qt parent, leaves the registry here.
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
    if (modalLoop_) modalLoop_->quit();
}

std::string Form::Name() const { return objectName().toStdString(); }
std::string Form::Caption() const { return windowTitle().toStdString(); }
void Form::setCaption(const std::string& caption) { setWindowTitle(QString::fromStdString(caption)); }

double Form::Left() const { return ui::Left(*this); }
double Form::Top() const { return ui::Top(*this); }
double Form::Width() const { return ui::Width(*this); }
double Form::Height() const { return ui::Height(*this); }
void Form::Move(double left, double top, double width, double height) {
    ui::Move(*this, left, top, width, height);
    if (isWindow() && !isVisible()) {
        // The frame is known once shown; the outer size is applied again then.
        pendingPlace_ = true;
        place_[0] = left;
        place_[1] = top;
        place_[2] = width;
        place_[3] = height;
    }
}

void Form::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (pendingPlace_) {
        // The stored place is applied once, so later shows keep wherever the form has been moved
        // since.
        pendingPlace_ = false;
        ui::Move(*this, place_[0], place_[1], place_[2], place_[3]);
    }
}

int Form::WindowState() const {
    Qt::WindowStates s = windowState();
    if (s & Qt::WindowMinimized) return winstate::Minimized;
    if (s & Qt::WindowMaximized) return winstate::Maximized;
    return winstate::Normal;
}

void Form::setWindowState(int state) {
    // Other state bits, such as full screen, are kept; only the two handled here are replaced.
    Qt::WindowStates s = windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    if (state == winstate::Minimized) s |= Qt::WindowMinimized;
    if (state == winstate::Maximized) s |= Qt::WindowMaximized;
    QWidget::setWindowState(s);
}

void Form::setMousePointer(int p) {
    pointer_ = p;
    if (p == pointer::Default)
        unsetCursor();
    else
        setCursor(shapeFor(p));
}

void Form::LoadForm() {
    if (formLoadRun_) return;
    // Set before the handler runs, so a Form_Load that shows its own form does not start itself
    // again.
    formLoadRun_ = true;
    Form_Load();
}

void Form::Show(int modal) {
    LoadForm();
    // A form already in its modal loop is only shown and raised; a second loop would overwrite
    // modalLoop_.
    if (modal == 0 || modalLoop_) {
        show();
        raise();
        return;
    }
    QWidget* owner = mainWindow();
    // The main window becomes the owner unless it is this form or sits inside it, where
    // reparenting would make a cycle.
    if (owner && owner != this && !isAncestorOf(owner) && parentWidget() != owner)
        setParent(owner, windowFlags() | Qt::Dialog);
    else if (isWindow())
        setWindowFlags(windowFlags() | Qt::Dialog);
    setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    modalLoop_ = &loop;
    // Handlers that run during the loop may delete the form, so its members are touched afterwards
    // only while this pointer is still set.
    QPointer<Form> self(this);
    show();
    raise();
    activateWindow();
    // Showing can run handlers that hide the form at once. A quit() before exec() has no effect,
    // so entering the loop then could wait forever.
    if (isVisible()) loop.exec(QEventLoop::DialogExec);
    if (self) {
        modalLoop_ = nullptr;
        setWindowModality(Qt::NonModal);
    }
}

void Form::Hide() { hide(); }

void Form::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    // Minimizing also sends a hide event, but isVisible() stays true, so the modal Show goes on.
    if (modalLoop_ && !isVisible()) modalLoop_->quit();
}

bool Form::QueryUnload(int mode) {
    if (unloading_ || !loaded_) return true;
    // While the flag is set, an unload requested from inside the handler returns without doing
    // anything. The local struct clears the flag on leaving, also when the handler throws.
    unloading_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{unloading_};
    bool cancel = false;
    Form_QueryUnload(cancel, mode);
    return !cancel;
}

bool Form::UnloadForm(int mode, bool query) {
    if (unloading_ || !loaded_) return true;
    unloading_ = true;
    bool cancel = false;
    if (query) Form_QueryUnload(cancel, mode);
    // The Unload handler runs only if the query agreed, and it can still refuse through the same
    // flag.
    if (!cancel) Form_Unload(cancel);
    if (cancel) {
        unloading_ = false;
        return false;
    }
    // From here the unload is final. unloading_ stays set, so a close event that arrives before
    // the deletion is accepted at once.
    loaded_ = false;
    auto& r = registry();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
    hide();
    if (modalLoop_) modalLoop_->quit();
    // Deletion waits for the event loop, so code of this form that is still on the call stack can
    // finish.
    deleteLater();
    return true;
}

void Form::closeEvent(QCloseEvent* e) {
    if (unloading_) {
        e->accept();
        return;
    }
    if (UnloadForm(unloadmode::FormControlMenu))
        e->accept();
    else
        e->ignore();
}

bool Unload(Form* form, int mode) { return form ? form->UnloadForm(mode) : true; }

bool UnloadAsked(Form* form) { return form ? form->UnloadForm(unloadmode::FormMDIForm, false) : true; }

}  // namespace ui
