/*
 * Shows a tree whose nodes are addressed by string keys. index_ maps non-empty keys to items, and
 * an item removes its own entry when it is deleted. A node's key, picture key, tag and colour are
 * kept in data roles of column 0. Qt reports a change to such data with the same itemChanged
 * signal as a tick, so methods that write to a node in the tree raise settingCheck_ meanwhile to
 * keep NodeCheck quiet. Methods that take the key of an existing node look it up through node(),
 * which throws if there is none, while Exists just answers false.
 */
#include "platform/ui/TreeView.h"

#include <QBrush>
#include <QFont>
#include <QHeaderView>
#include <functional>
#include <utility>

#include "platform/oleaut/RuntimeError.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/QtText.h"

namespace ui {
namespace {

constexpr int kTreeKeyRole = Qt::UserRole + 1;
constexpr int ImageRole = Qt::UserRole + 2;
constexpr int TagRole = Qt::UserRole + 3;
constexpr int ColorRole = Qt::UserRole + 4;

std::string ss(const QString& s) { return s.toStdString(); }

// Red is in the lowest byte: 0x0000FF gives red and 0xFF0000 gives blue.
QColor fromBgr(uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// A node that takes its key out of the tree's index when it is deleted.
class KeyedItem : public QTreeWidgetItem {
public:
    KeyedItem(std::unordered_map<std::string, QTreeWidgetItem*>& index, std::string key)
        : index_(index), key_(std::move(key)) {}
    ~KeyedItem() override {
        auto i = index_.find(key_);
        // The entry may belong to another item by now: once a node is taken out of the tree
        // without being deleted, AddNode accepts its key again and overwrites the entry. Deleting
        // the old item must then leave the new one's entry alone.
        if (i != index_.end() && i->second == this) index_.erase(i);
    }

private:
    // A reference to the tree's own map, so an item has to be deleted before that map is.
    std::unordered_map<std::string, QTreeWidgetItem*>& index_;
    std::string key_;
};

// Visits a node before its children, so Keys lists the nodes from top to bottom as in a fully
// expanded tree.
void walk(QTreeWidgetItem* it, const std::function<void(QTreeWidgetItem*)>& f) {
    f(it);
    for (int i = 0; i < it->childCount(); ++i) walk(it->child(i), f);
}

}  // namespace

TreeView::TreeView(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(1);
    setHeaderHidden(true);
    setUniformRowHeights(true);
    header()->setStretchLastSection(true);
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* it, int column) {
        // itemChanged comes for fonts, colours and other data too, not just for ticks.
        if (settingCheck_ || !checkboxes_ || column != 0) return;
        emit NodeCheck(ss(it->data(0, kTreeKeyRole).toString()));
    });
    connect(this, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* it, int) { emit NodeClick(ss(it->data(0, kTreeKeyRole).toString())); });
}

// The nodes are deleted while the index still lives.
TreeView::~TreeView() { clear(); }

QTreeWidgetItem* TreeView::find(const std::string& key) const {
    auto i = index_.find(key);
    // A node taken out of the tree (and not deleted) is not in it.
    return i != index_.end() && i->second->treeWidget() == this ? i->second : nullptr;
}

// An empty key counts as not found, so a node added without a key cannot be reached through the
// keyed methods.
QTreeWidgetItem* TreeView::node(const std::string& key) const {
    QTreeWidgetItem* it = key.empty() ? nullptr : find(key);
    if (!it) throw RuntimeError(vberr::ElementNotFound, "Element not found");
    return it;
}

void TreeView::AddNode(const std::string& key, const std::string& text, const std::string& parentKey,
                       const std::string& imageKey) {
    // Both the duplicate check and the parent lookup come before the item is created, so a throw
    // from either leaves the tree as it was.
    if (!key.empty() && find(key)) throw RuntimeError(vberr::KeyNotUnique, "Key is not unique in collection");
    QTreeWidgetItem* parent = parentKey.empty() ? nullptr : node(parentKey);
    auto* it = new KeyedItem(index_, key);
    it->setText(0, qs(text));
    it->setData(0, kTreeKeyRole, qs(key));
    it->setData(0, ImageRole, qs(imageKey));
    it->setData(0, ColorRole, 0u);
    // The item is not in the tree yet, so neither this nor the data set above raises itemChanged.
    if (checkboxes_) it->setCheckState(0, Qt::Unchecked);
    // No check notice while a node is added, its picture included.
    settingCheck_ = true;
    if (parent)
        parent->addChild(it);
    else
        addTopLevelItem(it);
    if (!key.empty()) index_[key] = it;
    // An unknown picture key does not stop the node from being added: it stays in the tree without
    // a picture, and Image still returns the key. The error is thrown only after settingCheck_ is
    // lowered, as otherwise later ticks would go unreported.
    const bool pictureKnown = imageKey.empty() || (images_ && images_->HasKey(imageKey));
    if (!imageKey.empty() && pictureKnown) it->setIcon(0, images_->Icon(imageKey));
    settingCheck_ = false;
    if (!pictureKnown) throw RuntimeError(vberr::ElementNotFound, "Element not found");
}

void TreeView::Clear() {
    settingCheck_ = true;
    // Deleting the items also takes their keys out of index_, through ~KeyedItem.
    clear();
    settingCheck_ = false;
}

// Walks the whole tree on each call and includes nodes without a key, for which Keys holds an
// empty string.
int TreeView::Count() const { return static_cast<int>(Keys().size()); }

bool TreeView::Exists(const std::string& key) const { return !key.empty() && find(key); }

std::vector<std::string> TreeView::Keys() const {
    std::vector<std::string> keys;
    for (int i = 0; i < topLevelItemCount(); ++i)
        walk(topLevelItem(i), [&](QTreeWidgetItem* it) { keys.push_back(ss(it->data(0, kTreeKeyRole).toString())); });
    return keys;
}

std::string TreeView::Text(const std::string& key) const { return ss(node(key)->text(0)); }

std::string TreeView::ParentKey(const std::string& key) const {
    QTreeWidgetItem* p = node(key)->parent();
    // A top-level node has no parent and gives an empty string.
    return p ? ss(p->data(0, kTreeKeyRole).toString()) : std::string();
}

std::vector<std::string> TreeView::Children(const std::string& key) const {
    QTreeWidgetItem* it = node(key);
    std::vector<std::string> out;
    for (int i = 0; i < it->childCount(); ++i) out.push_back(ss(it->child(i)->data(0, kTreeKeyRole).toString()));
    return out;
}

bool TreeView::Checked(const std::string& key) const { return node(key)->checkState(0) == Qt::Checked; }

void TreeView::setChecked(const std::string& key, bool checked) {
    QTreeWidgetItem* it = node(key);
    settingCheck_ = true;
    it->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    settingCheck_ = false;
}

bool TreeView::Bold(const std::string& key) const { return node(key)->font(0).bold(); }

void TreeView::setBold(const std::string& key, bool bold) {
    QTreeWidgetItem* it = node(key);
    // Changes a copy of the node's present font, so its family, size and other traits survive.
    QFont f = it->font(0);
    f.setBold(bold);
    settingCheck_ = true;
    it->setFont(0, f);
    settingCheck_ = false;
}

// Reads the stored number, not the brush. A new node gives 0 although AddNode sets no brush, so 0
// stands for black as well as for a colour never set.
uint32_t TreeView::ForeColor(const std::string& key) const { return node(key)->data(0, ColorRole).toUInt(); }

void TreeView::setForeColor(const std::string& key, uint32_t color) {
    QTreeWidgetItem* it = node(key);
    settingCheck_ = true;
    it->setData(0, ColorRole, color);
    it->setForeground(0, QBrush(fromBgr(color)));
    settingCheck_ = false;
}

std::string TreeView::Image(const std::string& key) const { return ss(node(key)->data(0, ImageRole).toString()); }

std::string TreeView::Tag(const std::string& key) const { return ss(node(key)->data(0, TagRole).toString()); }

void TreeView::setTag(const std::string& key, const std::string& tag) {
    QTreeWidgetItem* it = node(key);
    settingCheck_ = true;
    it->setData(0, TagRole, qs(tag));
    settingCheck_ = false;
}

bool TreeView::Expanded(const std::string& key) const { return node(key)->isExpanded(); }

void TreeView::setExpanded(const std::string& key, bool expanded) { node(key)->setExpanded(expanded); }

void TreeView::setCheckboxes(bool on) {
    checkboxes_ = on;
    settingCheck_ = true;
    for (int i = 0; i < topLevelItemCount(); ++i)
        walk(topLevelItem(i), [on](QTreeWidgetItem* it) {
            // Turning the boxes on unticks every node, even if they were on already. Turning them
            // off has to remove the check state itself, because Qt draws a box for an item that
            // holds one, be it only Unchecked.
            if (on)
                it->setCheckState(0, Qt::Unchecked);
            else
                it->setData(0, Qt::CheckStateRole, QVariant());
        });
    settingCheck_ = false;
}

}  // namespace ui
