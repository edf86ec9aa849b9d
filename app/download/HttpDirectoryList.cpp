/*
 * Shows a directory listing as a Qt table with check boxes. rows_ keeps the entries in listing
 * order and order_ maps each shown row to one of them, so Sort rearranges order_ and leaves rows_
 * alone. The model's own methods count rows from 1 and Qt's indexes count from 0, so each crossing
 * between them adds or takes 1. fresh_ and checked_ are running counts and must change together
 * with the flags in rows_. The view owns its model and reports header clicks, but does not sort by
 * itself.
 */
#include "app/download/HttpDirectoryList.h"

#include <QFont>
#include <QHeaderView>
#include <algorithm>
#include <cmath>

#include "app/core/modFormatting.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/oleaut/Variant.h"

namespace httpdir {

namespace {
// Their number must equal Columns, which is the limit headerData tests before it indexes this
// array. Text and Sort have a case for each column too.
const char* const Headings[] = {"Name", "Size", "Type", "Date Modified"};
constexpr int Columns = 4;
}  // namespace

FileListModel::FileListModel(QObject* parent) : QAbstractTableModel(parent) {}

void FileListModel::Reset(const std::vector<Entry>& entries, const std::unordered_set<std::string>& known) {
    beginResetModel();
    rows_.clear();
    rows_.reserve(entries.size());
    order_.clear();
    order_.reserve(entries.size());
    fresh_ = checked_ = 0;
    for (const Entry& e : entries) {
        // Names are compared exactly, so a name that differs only in case counts as new.
        const bool fresh = known.count(e.name) == 0;
        rows_.push_back(Row{e, fresh, fresh});
        // The size before the push is the new row's own place, so the order starts as 0, 1, 2.
        order_.push_back(static_cast<int>(order_.size()));
        fresh_ += fresh;
        checked_ += fresh;
    }
    endResetModel();
}

void FileListModel::Clear() { Reset({}, {}); }

const FileListModel::Row& FileListModel::row(int r) const {
    if (r < 1 || r > Count()) throw RuntimeError(vberr::IndexOutOfBounds, "Index out of bounds");
    return rows_[static_cast<size_t>(order_[static_cast<size_t>(r - 1)])];
}

// as_const picks the const overload, which holds the range check; without it this would call
// itself forever. Casting const away is allowed because this object is not const.
FileListModel::Row& FileListModel::row(int r) { return const_cast<Row&>(std::as_const(*this).row(r)); }

const Entry& FileListModel::EntryAt(int r) const { return row(r).entry; }
bool FileListModel::Checked(int r) const { return row(r).checked; }
bool FileListModel::Fresh(int r) const { return row(r).fresh; }

void FileListModel::SetChecked(int r, bool on) {
    Row& x = row(r);
    // Without this return, setting the same state twice would count the row twice.
    if (x.checked == on) return;
    x.checked = on;
    checked_ += on ? 1 : -1;
    const QModelIndex i = index(r - 1, 0);
    // Views are told, but CheckChanged is not emitted: that signal is left to setData, where the
    // user's clicks arrive.
    emit dataChanged(i, i, {Qt::CheckStateRole});
}

std::string FileListModel::Text(int r, int column) const {
    const Entry& e = row(r).entry;
    switch (column) {
    case 1: return e.name;
    case 2: return SizeText(e.size);
    case 3: return TypeText(e.name);
    case 4: return modFormatting::FormatDateTimeText(Variant::Date(e.modified), 0);
    }
    throw RuntimeError(vberr::IndexOutOfBounds, "Index out of bounds");
}

void FileListModel::Tick(int which) {
    checked_ = 0;
    for (Row& x : rows_) {
        // A value other than 1 or 2 clears every row.
        x.checked = which == 1 || (which == 2 && x.fresh);
        checked_ += x.checked;
    }
    // An empty list has no last row to name in the signal.
    if (!rows_.empty()) emit dataChanged(index(0, 0), index(Count() - 1, 0), {Qt::CheckStateRole});
}

std::vector<std::string> FileListModel::CheckedNames() const {
    std::vector<std::string> out;
    out.reserve(static_cast<size_t>(checked_));
    // Walks order_, not rows_, so the names come out as last sorted.
    for (int r : order_)
        if (rows_[static_cast<size_t>(r)].checked) out.push_back(rows_[static_cast<size_t>(r)].entry.name);
    return out;
}

void FileListModel::Sort(int column, bool descending) {
    if (column < 1 || column > Columns) return;
    emit layoutAboutToBeChanged();
    // Taken after the signal above, since views may create persistent indexes in answer to it.
    const QModelIndexList before = persistentIndexList();
    std::vector<int> rowsBefore;
    // Shown rows are about to change, so each index is remembered by its place in rows_, which
    // stays.
    for (const QModelIndex& i : before) rowsBefore.push_back(order_[static_cast<size_t>(i.row())]);
    // One key a row, made once.
    auto sortBy = [&](auto key) {
        using Key = decltype(key(rows_.front().entry));
        std::vector<Key> keys;
        keys.reserve(rows_.size());
        for (const Row& x : rows_) keys.push_back(key(x.entry));
        // Sorts from the present order, so sorting by Name and then by Type leaves the names in
        // order within each type. Descending swaps the operands instead of reversing the result,
        // which keeps equal keys in order as well.
        std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
            const Key& ka = keys[static_cast<size_t>(a)];
            const Key& kb = keys[static_cast<size_t>(b)];
            return descending ? kb < ka : ka < kb;
        });
    };
    if (!rows_.empty()) {
        switch (column) {
        case 1: sortBy([](const Entry& e) { return e.name; }); break;
        // The same division as in SizeText, so sizes that look equal are equal: 1100 and 2000
        // bytes are both 1.
        case 2: sortBy([](const Entry& e) { return e.size / 1024; }); break;
        case 3: sortBy([](const Entry& e) { return TypeText(e.name); }); break;
        case 4: sortBy([](const Entry& e) { return std::floor(e.modified); }); break;
        }
    }
    // Persistent indexes (the current row, the selection) follow their rows.
    std::vector<int> at(rows_.size());
    // The inverse of order_: with order_ {2, 0, 1}, at becomes {1, 2, 0}, so the entry at place 2
    // is now shown first.
    for (size_t i = 0; i < order_.size(); ++i) at[static_cast<size_t>(order_[i])] = static_cast<int>(i);
    QModelIndexList after;
    for (size_t k = 0; k < rowsBefore.size(); ++k)
        after.push_back(index(at[static_cast<size_t>(rowsBefore[k])], before[static_cast<int>(k)].column()));
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

// Zero for a valid parent keeps the table flat; otherwise a tree view would find children under
// each row.
int FileListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Count(); }
int FileListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Columns; }

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    // Stale rows get an empty value here, before row() could throw while Qt is drawing.
    if (!index.isValid() || index.row() >= Count()) return {};
    const int r = index.row() + 1;
    switch (role) {
    case Qt::DisplayRole: return QString::fromStdString(Text(r, index.column() + 1));
    case Qt::CheckStateRole:
        if (index.column() == 0) return Checked(r) ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::FontRole:
        if (Fresh(r)) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == 1) return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        return {};
    }
    return {};
}

bool FileListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole) return false;
    const bool on = value.toInt() == Qt::Checked;
    // True without a signal, as the row already has the wanted state.
    if (Checked(index.row() + 1) == on) return true;
    SetChecked(index.row() + 1, on);
    // Sent after the change, so a listener that asks for CheckedCount gets the new number.
    emit CheckChanged(index.row() + 1);
    return true;
}

Qt::ItemFlags FileListModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Only column 0 gets a check box, matching the column that data and setData accept for it.
    if (index.isValid() && index.column() == 0) f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= Columns) return {};
    if (role == Qt::DisplayRole) return QString::fromLatin1(Headings[section]);
    if (role == Qt::TextAlignmentRole && section == 1)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    return {};
}

// The view is the model's parent, so Qt deletes the model with it.
FileListView::FileListView(QWidget* parent) : QTreeView(parent), model_(new FileListModel(this)) {
    setModel(model_);
    setRootIsDecorated(false);
    setUniformRowHeights(true);  // rows are measured once, not each
    setAllColumnsShowFocus(true);
    header()->setSectionsClickable(true);
    header()->setStretchLastSection(false);
    // Passes the logical section plus 1, the numbering Sort expects. The receiver has to call Sort
    // and choose the direction.
    connect(header(), &QHeaderView::sectionClicked, this, [this](int logical) { emit ColumnClick(logical + 1); });
}

}  // namespace httpdir
