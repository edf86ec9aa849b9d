#pragma once
// A report-mode list view: columns with headings and widths (twips), items
// with a text, sub-items, an optional check box and small icon; sorting by
// the text of a column; columns can be dragged into another order.
// Columns and items are numbered from 1; sub-item n shows in column n + 1.
#include <QTreeWidget>
#include <string>

namespace ui {

class ImageList;

class ListView : public QTreeWidget {
    Q_OBJECT
public:
    explicit ListView(QWidget* parent = nullptr);

    // Columns.
    int ColumnCount() const { return columnCount(); }
    // Adds a column at the end (index 0) or before the column at index; alignment 0
    // left, 1 right, 2 centre.
    int AddColumn(const std::string& text, double widthTwips = 1440, int alignment = 0, int index = 0);
    void RemoveColumn(int index);
    std::string ColumnText(int index) const;
    void setColumnText(int index, const std::string& text);
    double ColumnWidth(int index) const;
    void setColumnWidth(int index, double twips);
    void ClearColumns();

    // Items.
    int ItemCount() const { return topLevelItemCount(); }
    int AddItem(const std::string& text, const std::string& key = {}, int index = 0);
    void RemoveItem(int index);
    void ClearItems();
    std::string ItemText(int index) const;
    void setItemText(int index, const std::string& text);
    std::string ItemKey(int index) const;
    int FindKey(const std::string& key) const;  // 0 when none
    // Sub-items from 1; reading one that was never set gives "".
    std::string SubItem(int index, int sub) const;
    void setSubItem(int index, int sub, const std::string& text);
    // Removes a sub-item; those after it move down by one.
    void RemoveSubItem(int index, int sub);
    bool Checked(int index) const;
    void setChecked(int index, bool checked);
    bool Selected(int index) const;
    void setSelected(int index, bool selected);
    // The selected item's index, 0 when none.
    int SelectedIndex() const;
    // The text in column c (1 the item text).
    std::string CellText(int index, int column) const;

    // Looks.
    bool Checkboxes() const { return checkboxes_; }
    void setCheckboxes(bool on);
    ImageList* SmallIcons() const { return smallIcons_; }
    void setSmallIcons(ImageList* icons) { smallIcons_ = icons; }
    void setItemSmallIcon(int index, const std::string& imageKey);
    bool AllowColumnReorder() const;
    void setAllowColumnReorder(bool allow);

    // Sorting: SortKey 0 the item text, n sub-item n; SortOrder 0 ascending, 1
    // descending. While Sorted is True the items are in order and new items sort in.
    int SortKey() const { return sortKey_; }
    void setSortKey(int key);
    int SortOrder() const { return sortOrder_; }
    void setSortOrder(int order);
    bool Sorted() const { return sorted_; }
    void setSorted(bool sorted);

    // Width of a text in the list's font, in twips.
    double TextWidth(const std::string& text) const;
    void Refresh();

signals:
    void ColumnClick(int column);
    void ItemClick(int index);
    void ItemCheck(int index);

private:
    QTreeWidgetItem* itemAt(int index) const;
    int columnIndex(int index) const;  // 0-based, error 35600 when outside
    void sortNow();

    bool checkboxes_ = false;
    ImageList* smallIcons_ = nullptr;
    int sortKey_ = 0, sortOrder_ = 0;
    bool sorted_ = false;
};

}  // namespace ui
