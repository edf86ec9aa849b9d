/*
 * Turns a Qt tree widget into a flat table whose callers count rows and columns from 1, while Qt
 * counts from 0. Existing rows and columns are looked up through itemAt and columnIndex, which
 * throw outside the range, and the signals add the 1 back. AddColumn and RemoveColumn shift texts
 * by hand, since Qt changes the column count only at the right end. While sorting is on, AddItem,
 * setItemText and the sort setters can call sortNow, so item numbers may change after them.
 */
#include "platform/ui/ListView.h"

#include <QFontMetrics>
#include <QHeaderView>

#include "platform/oleaut/RuntimeError.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/QtText.h"
#include "platform/ui/Twips.h"

namespace ui {
namespace {

// The key is hidden data in column 0 under its own role, so it moves with the item in a sort and
// stays put when columns shift.
constexpr int kListKeyRole = Qt::UserRole + 1;

// Items compare by the text of the sort column, ignoring case, as the list
// control of the original platform does.
class Item : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // Called by sortItems for pairs of items. "apple" and "Apple" count as equal, and numbers
    // compare as text, so "10" sorts before "9".
    bool operator<(const QTreeWidgetItem& other) const override {
        int c = treeWidget() ? treeWidget()->sortColumn() : 0;
        int r = text(c).toCaseFolded().localeAwareCompare(other.text(c).toCaseFolded());
        return r < 0;
    }
};

}  // namespace

ListView::ListView(QWidget* parent) : QTreeWidget(parent) {
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setItemsExpandable(false);
    setAllColumnsShowFocus(true);
    setColumnCount(0);
    header()->setStretchLastSection(false);
    header()->setMinimumSectionSize(0);
    header()->setSectionsClickable(true);
    header()->setSectionsMovable(false);
    connect(header(), &QHeaderView::sectionClicked, this, [this](int logical) { emit ColumnClick(logical + 1); });
    connect(this, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* it, int) { emit ItemClick(indexOfTopLevelItem(it) + 1); });
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* it, int column) {
        if (checkboxes_ && column == 0) emit ItemCheck(indexOfTopLevelItem(it) + 1);
    });
}

int ListView::columnIndex(int index) const {
    if (index < 1 || index > columnCount()) throw RuntimeError(vberr::IndexOutOfBounds, "Index out of bounds");
    return index - 1;
}

QTreeWidgetItem* ListView::itemAt(int index) const {
    if (index < 1 || index > topLevelItemCount()) throw RuntimeError(vberr::IndexOutOfBounds, "Index out of bounds");
    return topLevelItem(index - 1);
}

int ListView::AddColumn(const std::string& text, double widthTwips, int alignment, int index) {
    int n = columnCount();
    // An index out of range appends instead of throwing. With 3 columns, index 2 gives at 1, while
    // 0, 4 and 9 all give 3.
    int at = (index <= 0 || index > n + 1) ? n : index - 1;
    setColumnCount(n + 1);
    QTreeWidgetItem* h = headerItem();
    // Shift headings and texts right of the new column.
    for (int c = n; c > at; --c) {
        // Works from the right so that each column is read before it is overwritten: with 3
        // columns and at 1, column 2 goes to 3, then 1 to 2.
        h->setText(c, h->text(c - 1));
        h->setTextAlignment(c, Qt::Alignment(h->textAlignment(c - 1)));
        header()->resizeSection(c, header()->sectionSize(c - 1));
        for (int i = 0; i < topLevelItemCount(); ++i) {
            QTreeWidgetItem* it = topLevelItem(i);
            it->setText(c, it->text(c - 1));
            it->setTextAlignment(c, Qt::Alignment(it->textAlignment(c - 1)));
        }
    }
    Qt::Alignment a = alignment == 1 ? Qt::AlignRight : alignment == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
    h->setText(at, qs(text));
    h->setTextAlignment(at, a | Qt::AlignVCenter);
    for (int i = 0; i < topLevelItemCount(); ++i) {
        topLevelItem(i)->setText(at, QString());
        topLevelItem(i)->setTextAlignment(at, a | Qt::AlignVCenter);
    }
    header()->resizeSection(at, PixelsFromTwips(widthTwips));
    return at + 1;
}

// Moves what stands right of the column one to the left, then drops the last. Removing column 2 of
// 3 copies Qt's column 2 to 1 and cuts the count to 2.
void ListView::RemoveColumn(int index) {
    int at = columnIndex(index);
    int n = columnCount();
    QTreeWidgetItem* h = headerItem();
    for (int c = at; c + 1 < n; ++c) {
        h->setText(c, h->text(c + 1));
        h->setTextAlignment(c, Qt::Alignment(h->textAlignment(c + 1)));
        header()->resizeSection(c, header()->sectionSize(c + 1));
        for (int i = 0; i < topLevelItemCount(); ++i) {
            QTreeWidgetItem* it = topLevelItem(i);
            it->setText(c, it->text(c + 1));
            it->setTextAlignment(c, Qt::Alignment(it->textAlignment(c + 1)));
        }
    }
    // Items can hold texts beyond the column count, where SubItem would still read them, so the
    // last one is emptied before the column goes.
    for (int i = 0; i < topLevelItemCount(); ++i) topLevelItem(i)->setText(n - 1, QString());
    setColumnCount(n - 1);
}

std::string ListView::ColumnText(int index) const {
    return headerItem()->text(columnIndex(index)).toStdString();
}

void ListView::setColumnText(int index, const std::string& text) {
    headerItem()->setText(columnIndex(index), qs(text));
}

double ListView::ColumnWidth(int index) const {
    return TwipsFromPixels(header()->sectionSize(columnIndex(index)));
}

void ListView::setColumnWidth(int index, double twips) {
    header()->resizeSection(columnIndex(index), PixelsFromTwips(twips));
}

void ListView::ClearColumns() { setColumnCount(0); }

int ListView::AddItem(const std::string& text, const std::string& key, int index) {
    // Tested before the item is made, so a duplicate key changes nothing. Empty keys are let
    // through, as several items may have none.
    if (!key.empty() && FindKey(key) != 0) throw RuntimeError(vberr::KeyNotUnique, "Key is not unique in collection");
    auto* it = new Item;
    it->setText(0, qs(text));
    it->setData(0, kListKeyRole, qs(key));
    // Qt makes new items checkable by default. Flags and check state are set while the item is
    // outside the tree, so adding it does not raise ItemCheck.
    it->setFlags(it->flags() & ~Qt::ItemIsUserCheckable);
    if (checkboxes_) {
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(0, Qt::Unchecked);
    }
    for (int c = 0; c < columnCount(); ++c) it->setTextAlignment(c, Qt::Alignment(headerItem()->textAlignment(c)));
    int n = topLevelItemCount();
    int at = (index <= 0 || index > n + 1) ? n : index - 1;
    insertTopLevelItem(at, it);
    if (sorted_) {
        sortNow();
        // The sort may have moved the item, so its place is looked up again: "apple" added to
        // "banana" and "cherry" goes in at 2, ends at 0 and returns 1.
        at = indexOfTopLevelItem(it);
    }
    return at + 1;
}

void ListView::RemoveItem(int index) { delete itemAt(index); }
void ListView::ClearItems() { clear(); }

std::string ListView::ItemText(int index) const { return itemAt(index)->text(0).toStdString(); }

void ListView::setItemText(int index, const std::string& text) {
    itemAt(index)->setText(0, qs(text));
    if (sorted_ && sortKey_ == 0) sortNow();
}

std::string ListView::ItemKey(int index) const {
    return itemAt(index)->data(0, kListKeyRole).toString().toStdString();
}

int ListView::FindKey(const std::string& key) const {
    QString k = qs(key);
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (topLevelItem(i)->data(0, kListKeyRole).toString() == k) return i + 1;
    return 0;
}

std::string ListView::SubItem(int index, int sub) const {
    if (sub < 1) throw RuntimeError(vberr::IndexOutOfBounds, "Index out of bounds");
    return itemAt(index)->text(sub).toStdString();
}

void ListView::setSubItem(int index, int sub, const std::string& text) {
    if (sub < 1) throw RuntimeError(vberr::IndexOutOfBounds, "Index out of bounds");
    itemAt(index)->setText(sub, qs(text));
}

void ListView::RemoveSubItem(int index, int sub) {
    QTreeWidgetItem* it = itemAt(index);
    if (sub < 1) throw RuntimeError(vberr::IndexOutOfBounds, "Index out of bounds");
    // The item may hold more texts than there are columns, so the longer of the two sets the end.
    // With sub-items A, B and C, removing 2 copies C over B and empties the third; a sub beyond
    // the end changes nothing.
    int last = std::max(columnCount(), it->columnCount()) - 1;
    for (int c = sub; c < last; ++c) it->setText(c, it->text(c + 1));
    if (sub <= last) it->setText(last, QString());
}

bool ListView::Checked(int index) const { return itemAt(index)->checkState(0) == Qt::Checked; }

void ListView::setChecked(int index, bool checked) {
    itemAt(index)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

bool ListView::Selected(int index) const { return itemAt(index)->isSelected(); }
void ListView::setSelected(int index, bool selected) { itemAt(index)->setSelected(selected); }

int ListView::SelectedIndex() const {
    // The current item has the keyboard focus but need not be selected; then the first selected
    // item is taken.
    QTreeWidgetItem* it = currentItem();
    if (!it || !it->isSelected()) {
        auto sel = selectedItems();
        if (sel.isEmpty()) return 0;
        it = sel.front();
    }
    return indexOfTopLevelItem(it) + 1;
}

std::string ListView::CellText(int index, int column) const {
    return column <= 1 ? ItemText(index) : SubItem(index, column - 1);
}

// Turning the boxes on unchecks every item, even when they were on already.
void ListView::setCheckboxes(bool on) {
    checkboxes_ = on;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* it = topLevelItem(i);
        if (on) {
            it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
            it->setCheckState(0, Qt::Unchecked);
        } else {
            it->setFlags(it->flags() & ~Qt::ItemIsUserCheckable);
            // Qt draws a box wherever a check state is present, so clearing the flag alone would
            // leave a box that cannot be clicked.
            it->setData(0, Qt::CheckStateRole, QVariant());
        }
    }
}

void ListView::setItemSmallIcon(int index, const std::string& imageKey) {
    if (!smallIcons_) throw RuntimeError(vberr::ImageListNotInitialized, "ImageList must be initialized before it can be used");
    itemAt(index)->setIcon(0, smallIcons_->Icon(imageKey));
}

bool ListView::AllowColumnReorder() const { return header()->sectionsMovable(); }
void ListView::setAllowColumnReorder(bool allow) { header()->setSectionsMovable(allow); }

void ListView::sortNow() {
    if (columnCount() == 0) return;
    // A key past the last column sorts by the last one: key 5 with 3 columns uses column 2. An
    // order other than 1 is ascending.
    int column = std::min(sortKey_, columnCount() - 1);
    sortItems(column, sortOrder_ == 1 ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void ListView::setSortKey(int key) {
    sortKey_ = key;
    if (sorted_) sortNow();
}

void ListView::setSortOrder(int order) {
    sortOrder_ = order;
    if (sorted_) sortNow();
}

// Switching off leaves the items in their present order.
void ListView::setSorted(bool sorted) {
    sorted_ = sorted;
    if (sorted_) sortNow();
}

double ListView::TextWidth(const std::string& text) const {
    return TwipsFromPixels(QFontMetrics(font()).horizontalAdvance(qs(text)));
}

// Items are painted on the viewport, and repaint draws at once instead of waiting for the event
// loop.
void ListView::Refresh() { viewport()->repaint(); }

}  // namespace ui
