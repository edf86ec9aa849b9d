#pragma once
// The forms runtime: every form is a ui::Form; the runtime keeps the loaded
// forms in load order and offers the classic Load / Show / Hide / Unload.
//
// Dialog pattern: the caller loads the form, calls its Show... member (which
// shows it modally and returns when it hides itself), reads Cancelled and the
// results, and unloads it.
#include <QWidget>
#include <string>
#include <vector>

class QEventLoop;

namespace ui {

class Form;

// The main window owns the modal dialogs and is the parent of the prompts.
void setMainWindow(QWidget* w);
QWidget* mainWindow();
// The window a new modal dialog belongs to: the innermost window running a
// modal loop of its own (below) unless a dialog it owns is the active modal
// window, else the active modal window, else the main window.
QWidget* dialogParent();
// A window that runs a modal loop of its own (not Qt-modal: the toolkit's
// library dialogs) while it runs one; the loop's input rules let through the
// windows it owns, so the prompts raised meanwhile are given to it.
void enterModalLoop(QWidget* w);
void leaveModalLoop(QWidget* w);

// Loaded forms in load order.
const std::vector<Form*>& Forms();
// The first loaded form with that name (objectName), or nullptr.
Form* FindForm(const std::string& name);

// Unload reasons of Form_QueryUnload.
namespace unloadmode {
constexpr int FormControlMenu = 0, FormCode = 1, AppWindows = 2, AppTaskManager = 3, FormMDIForm = 4;
}
// Window states.
namespace winstate {
constexpr int Normal = 0, Minimized = 1, Maximized = 2;
}
// Mouse pointers.
namespace pointer {
constexpr int Default = 0, Arrow = 1, Cross = 2, IBeam = 3, SizeNS = 7, SizeWE = 9, UpArrow = 10,
              Hourglass = 11, NoDrop = 12, ArrowHourglass = 13;
}

class Form : public QWidget {
    Q_OBJECT
public:
    explicit Form(QWidget* parent = nullptr);
    ~Form() override;

    std::string Name() const;
    std::string Caption() const;
    void setCaption(const std::string& caption);

    // Place and size in twips (frame included), window state.
    double Left() const;
    double Top() const;
    double Width() const;
    double Height() const;
    void Move(double left, double top, double width, double height);
    int WindowState() const;
    void setWindowState(int state);

    // The pointer shown over this form (per form, not application-wide).
    int MousePointer() const { return pointer_; }
    void setMousePointer(int pointer);

    // Show modeless (0) or modal (1): a modal Show returns when the form hides
    // or unloads; it is owned by the main window meanwhile.
    void Show(int modal = 0);
    void Hide();
    bool IsModalShown() const { return modalLoop_ != nullptr; }

    // Runs Form_Load once; Load<T>() calls it.
    void LoadForm();
    // QueryUnload and Unload handlers, then the form leaves the registry and is
    // deleted later. False when a handler cancelled. With query false only the
    // Unload handler runs: QueryUnload was asked before and agreed.
    bool UnloadForm(int mode = unloadmode::FormCode, bool query = true);
    // Runs only the QueryUnload handler: false when it cancelled. A window that
    // unloads others with it asks them all this way before unloading any, then
    // unloads them with UnloadAsked.
    bool QueryUnload(int mode);
    bool IsLoaded() const { return loaded_; }

protected:
    virtual void Form_Load() {}
    virtual void Form_QueryUnload(bool& cancel, int unloadMode) {
        (void)cancel;
        (void)unloadMode;
    }
    virtual void Form_Unload(bool& cancel) { (void)cancel; }

    void closeEvent(QCloseEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    int pointer_ = pointer::Default;
    // Outer place and size asked for before the frame was known.
    bool pendingPlace_ = false;
    double place_[4] = {0, 0, 0, 0};
    bool loaded_ = false;
    bool formLoadRun_ = false;
    bool unloading_ = false;
    QEventLoop* modalLoop_ = nullptr;
};

// Creates a form, registers it and runs its Form_Load.
template <class T, class... Args>
T* Load(Args&&... args) {
    T* f = new T(std::forward<Args>(args)...);
    f->LoadForm();
    return f;
}
// Unloads a form (nullptr is ignored); false when the form refused.
bool Unload(Form* form, int mode = unloadmode::FormCode);
// Unloads a form whose QueryUnload already agreed: its Unload handler alone.
bool UnloadAsked(Form* form);

}  // namespace ui
