#pragma once
// Combo boxes and list boxes whose entries carry a text and a 32-bit item
// value (ItemData). ListControl is what the two share, so helpers take either.
#include <QComboBox>
#include <QListWidget>
#include <cstdint>
#include <string>

namespace ui {

class ListControl {
public:
    virtual ~ListControl() = default;
    virtual int ListCount() const = 0;
    // -1 when nothing is selected; error 380 outside -1..ListCount-1.
    virtual int ListIndex() const = 0;
    virtual void setListIndex(int index) = 0;
    // Entry texts; "" beyond the end on read.
    virtual std::string List(int index) const = 0;
    virtual void setList(int index, const std::string& text) = 0;
    // Error 381 for an index outside the entries.
    virtual int32_t ItemData(int index) const = 0;
    virtual void setItemData(int index, int32_t value) = 0;
    // Index of the entry added last; -1 before any.
    virtual int NewIndex() const = 0;
    // Appends, or inserts at index; a sorted control inserts in text order.
    virtual void AddItem(const std::string& text, int index = -1) = 0;
    virtual void RemoveItem(int index) = 0;
    virtual void Clear() = 0;
};

class ComboBox : public QComboBox, public ListControl {
    Q_OBJECT
public:
    // editable: a text box with a list (style 0); otherwise a drop-down list (style 2).
    explicit ComboBox(QWidget* parent = nullptr, bool editable = false);

    int ListCount() const override { return count(); }
    int ListIndex() const override { return currentIndex(); }
    void setListIndex(int index) override;
    std::string List(int index) const override;
    void setList(int index, const std::string& text) override;
    int32_t ItemData(int index) const override;
    void setItemData(int index, int32_t value) override;
    int NewIndex() const override { return newIndex_; }
    void AddItem(const std::string& text, int index = -1) override;
    void RemoveItem(int index) override;
    void Clear() override;

    bool Sorted() const { return sorted_; }
    void setSorted(bool sorted) { sorted_ = sorted; }
    std::string Text() const;
    void setText(const std::string& text);

signals:
    // The selection changed, by the user or in code.
    void Click();

private:
    int newIndex_ = -1;
    bool sorted_ = false;
};

class ListBox : public QListWidget, public ListControl {
    Q_OBJECT
public:
    explicit ListBox(QWidget* parent = nullptr);

    int ListCount() const override { return count(); }
    int ListIndex() const override { return currentRow(); }
    void setListIndex(int index) override;
    std::string List(int index) const override;
    void setList(int index, const std::string& text) override;
    int32_t ItemData(int index) const override;
    void setItemData(int index, int32_t value) override;
    int NewIndex() const override { return newIndex_; }
    void AddItem(const std::string& text, int index = -1) override;
    void RemoveItem(int index) override;
    void Clear() override;

    bool Sorted() const { return sorted_; }
    void setSorted(bool sorted) { sorted_ = sorted; }
    // 0 single, 1 simple, 2 extended selection.
    int MultiSelect() const { return multiSelect_; }
    void setMultiSelect(int mode);
    // Selected, or for a check-list box checked.
    virtual bool Selected(int index) const;
    virtual void setSelected(int index, bool selected);
    int SelCount() const;

signals:
    void Click();
    // A check box of a check-list box was toggled.
    void ItemCheck(int index);

protected:
    QListWidgetItem* itemAt(int index) const;
    virtual void prepareItem(QListWidgetItem*) {}
    int newIndex_ = -1;
    bool sorted_ = false;
    int multiSelect_ = 0;
};

// A list box whose entries have check boxes; Selected reads and sets the checks.
class CheckListBox : public ListBox {
    Q_OBJECT
public:
    explicit CheckListBox(QWidget* parent = nullptr);
    bool Selected(int index) const override;
    void setSelected(int index, bool selected) override;

protected:
    void prepareItem(QListWidgetItem* item) override;
};

}  // namespace ui
