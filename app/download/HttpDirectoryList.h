#pragma once
// The directory wizard's list of remote files: a model over the listing's
// entries (texts made when a row is drawn, not one item per row), so a listing
// of a million files costs its entries and an index, and a view of it with the
// list view's members the wizard uses. Rows and columns are numbered from 1.
#include <QAbstractTableModel>
#include <QTreeView>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/download/HttpDirectory.h"

namespace httpdir {

class FileListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit FileListModel(QObject* parent = nullptr);

    // The listing's entries; those whose names `known` lacks are new (bold) and ticked.
    void Reset(const std::vector<Entry>& entries, const std::unordered_set<std::string>& known);
    void Clear();
    int Count() const { return static_cast<int>(order_.size()); }
    int FreshCount() const { return fresh_; }
    int CheckedCount() const { return checked_; }
    const Entry& EntryAt(int row) const;
    bool Checked(int row) const;
    void SetChecked(int row, bool on);
    bool Fresh(int row) const;
    std::string Text(int row, int column) const;
    // 0 none, 1 all, 2 the new ones.
    void Tick(int which);
    // The ticked names in the rows' order.
    std::vector<std::string> CheckedNames() const;
    // Column from 1: Name and Type as text, Size by its kilobytes, the date by
    // its day; equal keys keep their order.
    void Sort(int column, bool descending);

    // QAbstractTableModel
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    // The user ticked or cleared a row.
    void CheckChanged(int row);

private:
    struct Row {
        Entry entry;
        bool fresh = false, checked = false;
    };
    const Row& row(int r) const;
    Row& row(int r);

    std::vector<Row> rows_;
    std::vector<int> order_;  // the rows as shown
    int fresh_ = 0, checked_ = 0;
};

class FileListView : public QTreeView {
    Q_OBJECT
public:
    explicit FileListView(QWidget* parent = nullptr);
    FileListModel& Files() const { return *model_; }
    int ItemCount() const { return model_->Count(); }
    std::string CellText(int row, int column) const { return model_->Text(row, column); }
    bool Checked(int row) const { return model_->Checked(row); }
    void setChecked(int row, bool on) { model_->SetChecked(row, on); }
    bool Bold(int row) const { return model_->Fresh(row); }

signals:
    // A click on a column header (from 1).
    void ColumnClick(int column);

private:
    FileListModel* model_;
};

}  // namespace httpdir
