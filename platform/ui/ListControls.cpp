/*
 * Gives Qt's combo box and list boxes an index-based interface in which an entry carries a text
 * and a 32-bit number. Selection changes reach listeners as Click, while adding an entry blocks
 * signals and stays silent. An entry added without a position goes to the end or, in a sorted
 * control, to its place by text. The check list builds on the list box but prepares its items with
 * a check box and takes the check mark, not the highlight, as selected.
 */
#include "platform/ui/ListControls.h"

#include <QString>

#include "platform/oleaut/RuntimeError.h"
#include "platform/ui/QtText.h"

namespace ui {
namespace {
[[noreturn]] void badIndex() { throw RuntimeError(vberr::InvalidPropertyIndex, "Invalid property array index"); }
[[noreturn]] void badValue() { throw RuntimeError(vberr::InvalidPropertyValue, "Invalid property value"); }

// Sorted controls order their entries by text without regard to case.
template <class TextAt>
int sortedPosition(int count, const QString& text, TextAt textAt) {
    // Finds the first entry that sorts after the text. Equal texts are passed, so a duplicate goes
    // behind them: "b" added to a, B, c gets position 2.
    int pos = 0;
    while (pos < count && QString::compare(textAt(pos), text, Qt::CaseInsensitive) <= 0) ++pos;
    return pos;
}
}  // namespace

// ---------------------------------------------------------------- ComboBox

ComboBox::ComboBox(QWidget* parent, bool editable) : QComboBox(parent) {
    setEditable(editable);
    // Text typed and confirmed with Enter does not become an entry; AddItem is the way in.
    setInsertPolicy(QComboBox::NoInsert);
    // Qt sends this signal for changes made by code too, so setListIndex can emit Click; setting
    // the index it already has does not.
    connect(this, &QComboBox::currentIndexChanged, this, [this](int) { emit Click(); });
}

void ComboBox::setListIndex(int index) {
    // -1 is valid and means no selection.
    if (index < -1 || index >= count()) badValue();
    setCurrentIndex(index);
}

std::string ComboBox::List(int index) const {
    if (index < 0 || index >= count()) return {};
    return itemText(index).toStdString();
}

void ComboBox::setList(int index, const std::string& text) {
    if (index < 0 || index >= count()) badIndex();
    setItemText(index, qs(text));
}

int32_t ComboBox::ItemData(int index) const {
    if (index < 0 || index >= count()) badIndex();
    return QComboBox::itemData(index).toInt();
}

void ComboBox::setItemData(int index, int32_t value) {
    if (index < 0 || index >= count()) badIndex();
    QComboBox::setItemData(index, value);
}

void ComboBox::AddItem(const std::string& text, int index) {
    QString t = qs(text);
    if (index > count()) badValue();
    // A position given by the caller is used as it stands, even in a sorted control; a negative
    // one lets the control choose.
    if (index < 0) index = sorted_ ? sortedPosition(count(), t, [this](int i) { return itemText(i); }) : count();
    QSignalBlocker block(this);  // adding does not change the selection
    int current = currentIndex();
    insertItem(index, t, 0);
    // Qt makes the first entry of an empty combo box current by itself, so a box that had no
    // selection is set back to -1.
    if (current < 0) setCurrentIndex(-1);
    newIndex_ = index;
}

void ComboBox::RemoveItem(int index) {
    if (index < 0 || index >= count()) badValue();
    // Signals are not blocked here, so removing the current entry can emit Click.
    removeItem(index);
}

void ComboBox::Clear() {
    clear();
    newIndex_ = -1;
}

std::string ComboBox::Text() const { return currentText().toStdString(); }

void ComboBox::setText(const std::string& text) {
    if (isEditable()) {
        setEditText(qs(text));
        return;
    }
    // Matches the whole text without regard to case. A box that can't be typed into accepts only
    // texts it already lists.
    int i = findText(qs(text), Qt::MatchFixedString);
    if (i < 0) throw RuntimeError(vberr::PropertyReadOnly, "'Text' property is read-only");
    setCurrentIndex(i);
}

// ---------------------------------------------------------------- ListBox

ListBox::ListBox(QWidget* parent) : QListWidget(parent) {
    connect(this, &QListWidget::currentRowChanged, this, [this](int) { emit Click(); });
    connect(this, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (item->flags() & Qt::ItemIsUserCheckable) emit ItemCheck(row(item));
    });
}

// Shared by the accessors below, so a bad index raises an error instead of yielding a null item.
QListWidgetItem* ListBox::itemAt(int index) const {
    if (index < 0 || index >= count()) badIndex();
    return item(index);
}

void ListBox::setListIndex(int index) {
    if (index < -1 || index >= count()) badValue();
    setCurrentRow(index);
    // Having no current row does not by itself remove the highlight from items, so the selection
    // is cleared as well.
    if (index < 0) clearSelection();
}

std::string ListBox::List(int index) const {
    if (index < 0 || index >= count()) return {};
    return item(index)->text().toStdString();
}

void ListBox::setList(int index, const std::string& text) { itemAt(index)->setText(qs(text)); }

int32_t ListBox::ItemData(int index) const { return itemAt(index)->data(Qt::UserRole).toInt(); }

void ListBox::setItemData(int index, int32_t value) { itemAt(index)->setData(Qt::UserRole, value); }

void ListBox::AddItem(const std::string& text, int index) {
    QString t = qs(text);
    if (index > count()) badValue();
    if (index < 0)
        index = sorted_ ? sortedPosition(count(), t, [this](int i) { return item(i)->text(); }) : count();
    auto* it = new QListWidgetItem(t);
    it->setData(Qt::UserRole, 0);
    // Number, flags and check state are set before the item joins the list, so preparing it cannot
    // trigger itemChanged.
    prepareItem(it);
    QSignalBlocker block(this);
    insertItem(index, it);
    newIndex_ = index;
}

void ListBox::RemoveItem(int index) {
    if (index < 0 || index >= count()) badValue();
    // takeItem hands ownership to the caller, so the item must be deleted here.
    delete takeItem(index);
}

void ListBox::Clear() {
    clear();
    newIndex_ = -1;
}

void ListBox::setMultiSelect(int mode) {
    multiSelect_ = mode;
    // With 1 a plain click toggles an item, with 2 Shift and Ctrl extend the selection, and other
    // values allow one item at a time.
    setSelectionMode(mode == 1   ? QAbstractItemView::MultiSelection
                     : mode == 2 ? QAbstractItemView::ExtendedSelection
                                 : QAbstractItemView::SingleSelection);
}

bool ListBox::Selected(int index) const { return itemAt(index)->isSelected(); }
void ListBox::setSelected(int index, bool selected) { itemAt(index)->setSelected(selected); }

int ListBox::SelCount() const {
    int n = 0;
    for (int i = 0; i < count(); ++i)
        if (Selected(i)) ++n;
    return n;
}

// ---------------------------------------------------------------- CheckListBox

CheckListBox::CheckListBox(QWidget* parent) : ListBox(parent) {}

void CheckListBox::prepareItem(QListWidgetItem* item) {
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // Qt draws a check box only for an item that has a check state; the flag alone would show
    // none.
    item->setCheckState(Qt::Unchecked);
}

bool CheckListBox::Selected(int index) const { return itemAt(index)->checkState() == Qt::Checked; }

void CheckListBox::setSelected(int index, bool selected) {
    // A state that really changes passes through itemChanged, so a check set by code emits
    // ItemCheck just as a click does.
    itemAt(index)->setCheckState(selected ? Qt::Checked : Qt::Unchecked);
}

}  // namespace ui
