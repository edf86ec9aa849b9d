/*
 * Gives a dialog its OK and Cancel buttons and records which one ended it. Both handlers set
 * cancelled_ and hide the form without destroying it, so the caller can still read Cancelled() and
 * the fields before unloading. The close box takes the Cancel path. cmdOK and cmdCancel are null
 * until a derived dialog calls AddButtons.
 */
#include "app/charttools/ChartDialog.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include "app/charttools/ChartTools.h"
#include "app/core/modCommand.h"

namespace charttools {

namespace {
// Drops the keys a number cannot hold; editing and moving keys pass.
class NumberKeys : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::KeyPress) return QObject::eventFilter(o, e);
        auto* k = static_cast<QKeyEvent*>(e);
        const QString t = k->text();
        // Arrows, Backspace and Tab have no single printable character and pass here, as do
        // shortcuts such as Ctrl+C.
        if (t.size() != 1 || !t[0].isPrint() || (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            return false;
        // Returning true swallows the key. Keys are judged one by one, so "1-2" can still be
        // typed.
        return NumericKey(t[0].unicode(), true) == 0;
    }
};
}  // namespace

ChartDialog::ChartDialog(const std::string& name, const std::string& caption) {
    setObjectName(QString::fromStdString(name));
    setCaption(caption);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
}

void ChartDialog::AddButtons(QBoxLayout* layout, bool escapeCancels) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    cmdOK = new QPushButton("OK", this);
    cmdOK->setObjectName("cmdOK");
    cmdOK->setDefault(true);
    cmdOK->setAutoDefault(true);
    cmdCancel = new QPushButton("Cancel", this);
    cmdCancel->setObjectName("cmdCancel");
    if (escapeCancels) cmdCancel->setShortcut(QKeySequence(Qt::Key_Escape));
    row->addWidget(cmdOK);
    row->addWidget(cmdCancel);
    layout->addLayout(row);
    // OK_Click is virtual, so a derived dialog's override runs here.
    connect(cmdOK, &QPushButton::clicked, this, [this] { modCommand::Run(Name() + ".cmdOK_Click", [this] { OK_Click(); }); });
    connect(cmdCancel, &QPushButton::clicked, this,
            [this] { modCommand::Run(Name() + ".cmdCancel_Click", [this] { Cancel_Click(); }); });
}

// The filter is a child of the box and is deleted with it.
void AcceptNumberKeysOnly(QLineEdit* box) { box->installEventFilter(new NumberKeys(box)); }

void ChartDialog::NumberBox(QLineEdit* box) { AcceptNumberKeysOnly(box); }

void ChartDialog::OK_Click() {
    // Set before hiding, so code that reacts to the hiding reads the right answer.
    cancelled_ = false;
    Hide();
}

void ChartDialog::Cancel_Click() {
    cancelled_ = true;
    Hide();
}

// The close box is Cancel: the dialog hides and the caller unloads it.
void ChartDialog::Form_QueryUnload(bool& cancel, int unloadMode) {
    // Other unloads go through, or the caller could not unload the hidden form.
    if (unloadMode != ui::unloadmode::FormControlMenu) return;
    cancel = true;
    Cancel_Click();
}

}  // namespace charttools
