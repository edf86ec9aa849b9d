/*
 * Exercises the form registry, unloading, geometry, pointer and modal prompts through three small
 * form classes. Load creates a form and enters it in the registry; Unload asks Form_QueryUnload
 * and takes it out unless the handler refuses, and closing the window has the same outcome. For
 * modal dialogs the driving action is scheduled first, because the call that shows the dialog
 * blocks until it is hidden. The main window is global state, so tests that set it reset it to
 * null before their local window goes.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/testing/Modal.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ScriptedPrompts.h"

using namespace ui;

namespace {

// A small dialog in the program's pattern: ShowAskName, Cancelled, NameText.
class frmAskName : public Form {
public:
    QLineEdit* txtName;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;
    // Starts true so that any way out other than a confirmed OK counts as cancelled.
    bool Cancelled = true;
    int loads = 0;
    bool refuseUnload = false;

    frmAskName() {
        setObjectName("frmAskName");
        txtName = new QLineEdit(this);
        txtName->setObjectName("txtName");
        cmdOK = new QPushButton("OK", this);
        cmdOK->setObjectName("cmdOK");
        cmdCancel = new QPushButton("Cancel", this);
        cmdCancel->setObjectName("cmdCancel");
        auto* l = new QVBoxLayout(this);
        l->addWidget(txtName);
        l->addWidget(cmdOK);
        l->addWidget(cmdCancel);
        connect(cmdOK, &QPushButton::clicked, this, [this] {
            // Trimmed for this check alone: a name of blanks is refused, but NameText returns the
            // text as typed.
            if (txtName->text().trimmed().isEmpty()) {
                prompts().MsgBox("Please enter a name.", mb::Exclamation, "Name");
                return;
            }
            if (prompts().MsgBox("Use the name \"" + txtName->text().toStdString() + "\"?",
                                 mb::YesNo | mb::Question) != mb::Yes)
                return;
            // Set before Hide, since hiding lets the blocked Show(1) return and the caller then
            // reads it.
            Cancelled = false;
            Hide();
        });
        connect(cmdCancel, &QPushButton::clicked, this, [this] { Hide(); });
    }
    void ShowAskName() {
        // The form is reused between showings; without this reset a false from an earlier OK would
        // survive a later Cancel.
        Cancelled = true;
        setCaption("Name");
        Show(1);
    }
    std::string NameText() const { return txtName->text().toStdString(); }

protected:
    void Form_Load() override { ++loads; }
    void Form_QueryUnload(bool& cancel, int) override { cancel = refuseUnload; }
};

class frmOther : public Form {
public:
    frmOther() { setObjectName("frmOther"); }
};

// Counts its handlers and answers QueryUnload as told.
class frmCounting : public Form {
public:
    // A lastMode of -1 means no query yet; queries and unloads are counted apart to show which
    // step ran.
    int queries = 0, unloads = 0, lastMode = -1;
    bool refuse = false;

protected:
    void Form_QueryUnload(bool& cancel, int mode) override {
        ++queries;
        lastMode = mode;
        cancel = refuse;
    }
    void Form_Unload(bool&) override { ++unloads; }
};

}  // namespace

// Prompts raised while a window runs a modal loop of its own belong to the
// innermost such window; with none, to the main window.
TEST(Forms, PromptsBelongToTheInnermostModalLoop) {
    QMainWindow main;
    ui::setMainWindow(&main);
    EXPECT_EQ(ui::dialogParent(), &main);
    // Declared after main, so it is destroyed first and main does not delete a stack object as its
    // child.
    QWidget outer(&main, Qt::Dialog);
    auto* inner = new QWidget(&outer, Qt::Dialog);
    ui::enterModalLoop(&outer);
    EXPECT_EQ(ui::dialogParent(), &outer);
    ui::enterModalLoop(inner);
    EXPECT_EQ(ui::dialogParent(), inner);
    delete inner;  // gone while its loop runs: the next one out
    EXPECT_EQ(ui::dialogParent(), &outer);
    // A flush inside the window's own loop enters and leaves again: the loop's
    // entry stays.
    ui::enterModalLoop(&outer);
    // outer is now entered twice; one leave takes back one entry and the first still counts.
    ui::leaveModalLoop(&outer);
    EXPECT_EQ(ui::dialogParent(), &outer);
    // A null window is accepted and does not disturb the remaining entry of outer, which the next
    // leave removes.
    ui::leaveModalLoop(nullptr);
    ui::leaveModalLoop(&outer);
    EXPECT_EQ(ui::dialogParent(), &main);
    ui::setMainWindow(nullptr);
}

TEST(Forms, RegistryKeepsLoadOrderAndUnloadRemoves) {
    auto* a = Load<frmAskName>();
    auto* b = Load<frmOther>();
    // Other forms may be loaded already, so positions are taken from the end; the assert stops the
    // test before size() - 2 could wrap below zero.
    ASSERT_GE(Forms().size(), 2u);
    EXPECT_EQ(Forms()[Forms().size() - 2], a);
    EXPECT_EQ(Forms().back(), b);
    EXPECT_EQ(FindForm("frmOther"), b);
    EXPECT_EQ(a->loads, 1);
    a->refuseUnload = true;
    EXPECT_FALSE(Unload(a));
    EXPECT_EQ(FindForm("frmAskName"), a);
    a->refuseUnload = false;
    EXPECT_TRUE(Unload(a));
    EXPECT_TRUE(Unload(b));
    EXPECT_EQ(FindForm("frmAskName"), nullptr);
    EXPECT_EQ(FindForm("frmOther"), nullptr);
}

TEST(Forms, PlaceAndSizeInTwips) {
    auto* f = Load<frmOther>();
    // In pixels this is 100, 50 and 300 by 200; the size is that of the frame, as the check on
    // frameGeometry shows.
    f->Move(1500, 750, 4500, 3000);
    f->Show();
    EXPECT_DOUBLE_EQ(f->Left(), 1500);
    EXPECT_DOUBLE_EQ(f->Top(), 750);
    EXPECT_DOUBLE_EQ(f->Width(), 4500);
    EXPECT_DOUBLE_EQ(f->Height(), 3000);
    EXPECT_EQ(f->frameGeometry().width(), 300);  // 15 twips per pixel
    f->setWindowState(winstate::Maximized);
    EXPECT_EQ(f->WindowState(), winstate::Maximized);
    f->setWindowState(winstate::Normal);
    EXPECT_EQ(f->WindowState(), winstate::Normal);
    Unload(f);
}

TEST(Forms, BusyPointerIsPerForm) {
    auto* a = Load<frmOther>();
    auto* b = Load<frmOther>();
    a->setMousePointer(pointer::Hourglass);
    EXPECT_EQ(a->MousePointer(), pointer::Hourglass);
    EXPECT_EQ(a->cursor().shape(), Qt::WaitCursor);
    EXPECT_NE(b->cursor().shape(), Qt::WaitCursor);
    a->setMousePointer(pointer::Default);
    EXPECT_NE(a->cursor().shape(), Qt::WaitCursor);
    Unload(a);
    Unload(b);
}

TEST(Forms, DialogDrivenThroughScriptedPrompts) {
    QMainWindow main;
    main.resize(600, 400);
    main.show();
    setMainWindow(&main);
    // Takes over prompts() while it lives; answers are used in the order queued.
    ScriptedPrompts script;
    script.answerMsgBox(mb::No);   // first confirmation declined
    script.answerMsgBox(mb::Yes);  // second accepted

    auto* dlg = Load<frmAskName>();
    QWidget* ownerSeen = nullptr;
    bool modalSeen = false;
    // Scheduled before ShowAskName and run from its event loop, so the locals captured by
    // reference are still alive.
    uitest::whenModal([&](QWidget* w) {
        ownerSeen = w->parentWidget();
        modalSeen = w->isModal();
        auto* f = static_cast<frmAskName*>(w);
        // The warning has just an OK button and uses up no queued answer, leaving No and Yes for
        // the two confirmations.
        f->cmdOK->click();  // empty name: warned, stays open
        f->txtName->setText("Alpha");
        f->cmdOK->click();  // declined: stays open
        EXPECT_TRUE(f->isVisible());
        f->cmdOK->click();  // accepted: hides
    });
    dlg->ShowAskName();

    EXPECT_FALSE(dlg->Cancelled);
    EXPECT_EQ(dlg->NameText(), "Alpha");
    EXPECT_EQ(ownerSeen, &main);
    EXPECT_TRUE(modalSeen);
    EXPECT_EQ(script.texts(), (std::vector<std::string>{"Please enter a name.", "Use the name \"Alpha\"?",
                                                        "Use the name \"Alpha\"?"}));
    EXPECT_EQ(script.shown()[0].title, "Name");
    EXPECT_EQ(script.shown()[0].style, mb::Exclamation);
    EXPECT_EQ(script.shown()[1].style, mb::YesNo | mb::Question);

    // Cancel leaves Cancelled set.
    uitest::whenModal([](QWidget* w) { static_cast<frmAskName*>(w)->cmdCancel->click(); });
    dlg->ShowAskName();
    EXPECT_TRUE(dlg->Cancelled);
    // Cancel asks nothing, so the count stays at the three prompts of the first showing.
    EXPECT_EQ(script.shown().size(), 3u);
    Unload(dlg);
    setMainWindow(nullptr);
}

TEST(Forms, ClosingTheWindowUnloadsUnlessRefused) {
    auto* f = Load<frmAskName>();
    f->show();
    f->refuseUnload = true;
    EXPECT_FALSE(f->close());
    EXPECT_EQ(FindForm("frmAskName"), f);
    f->refuseUnload = false;
    EXPECT_TRUE(f->close());
    EXPECT_EQ(FindForm("frmAskName"), nullptr);
}

// Asking alone unloads nothing; a form asked and agreed unloads without being
// asked again.
TEST(Forms, QueryUnloadAsksAloneAndUnloadAskedDoesNotAskAgain) {
    auto* f = Load<frmCounting>();
    f->refuse = true;
    EXPECT_FALSE(f->QueryUnload(unloadmode::FormMDIForm));
    EXPECT_EQ(f->lastMode, unloadmode::FormMDIForm);
    f->refuse = false;
    EXPECT_TRUE(f->QueryUnload(unloadmode::FormMDIForm));
    EXPECT_EQ(f->queries, 2);
    EXPECT_EQ(f->unloads, 0);
    EXPECT_TRUE(f->IsLoaded());
    // Goes straight to Form_Unload, so queries stays at 2. f is read after the call, so the object
    // has to outlive its unloading.
    EXPECT_TRUE(UnloadAsked(f));
    EXPECT_EQ(f->queries, 2);
    EXPECT_EQ(f->unloads, 1);
    EXPECT_FALSE(f->IsLoaded());
    // Null counts as unloaded.
    EXPECT_TRUE(UnloadAsked(nullptr));
}
