#pragma once
// A tree of keyed nodes: each node has a unique text key, a text, an optional
// check box, an image from an image list, a bold flag, a colour and a tag.
// Nodes are addressed by key; Keys() lists them in tree order (each node
// before its children, children in the order added).
#include <QTreeWidget>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace ui {

class ImageList;

class TreeView : public QTreeWidget {
    Q_OBJECT
public:
    explicit TreeView(QWidget* parent = nullptr);
    ~TreeView() override;

    // Adds a node as the last child of `parentKey` ("" for the top level). A
    // key already in the tree is error 35602; a parent that is not in the tree
    // error 35601 (the node is not added); an image key the image list lacks
    // error 35601 (the node stays, without picture).
    void AddNode(const std::string& key, const std::string& text, const std::string& parentKey = {},
                 const std::string& imageKey = {});
    void Clear();
    int Count() const;
    bool Exists(const std::string& key) const;
    // Every key, in tree order.
    std::vector<std::string> Keys() const;
    // Error 35601 for a key that is not in the tree, for every member below.
    std::string Text(const std::string& key) const;
    std::string ParentKey(const std::string& key) const;  // "" for a top-level node
    std::vector<std::string> Children(const std::string& key) const;
    bool Checked(const std::string& key) const;
    // Sets the check; NodeCheck is raised only for a change by the user.
    void setChecked(const std::string& key, bool checked);
    bool Bold(const std::string& key) const;
    void setBold(const std::string& key, bool bold);
    // 0x00BBGGRR.
    uint32_t ForeColor(const std::string& key) const;
    void setForeColor(const std::string& key, uint32_t color);
    std::string Image(const std::string& key) const;
    std::string Tag(const std::string& key) const;
    void setTag(const std::string& key, const std::string& tag);
    bool Expanded(const std::string& key) const;
    void setExpanded(const std::string& key, bool expanded);

    bool Checkboxes() const { return checkboxes_; }
    void setCheckboxes(bool on);
    ImageList* ImageListOf() const { return images_; }
    void setImageList(ImageList* images) { images_ = images; }

signals:
    // The user checked or unchecked a node.
    void NodeCheck(const std::string& key);
    void NodeClick(const std::string& key);

private:
    QTreeWidgetItem* node(const std::string& key) const;
    QTreeWidgetItem* find(const std::string& key) const;

    bool checkboxes_ = false;
    bool settingCheck_ = false;
    // The nodes by key; each node leaves it as it is deleted.
    std::unordered_map<std::string, QTreeWidgetItem*> index_;
    ImageList* images_ = nullptr;
};

}  // namespace ui
