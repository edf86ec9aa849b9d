#pragma once
// A toolbar of keyed buttons: plain, check, check-group (one of a run of
// adjacent group buttons is down), separators and drop-down buttons with
// keyed menu entries. Pictures come from a bound image list by key.
#include <QToolBar>
#include <string>
#include <vector>

class QAction;
class QActionGroup;

namespace ui {

class ImageList;

namespace tbstyle {
constexpr int Default = 0, Check = 1, ButtonGroup = 2, Separator = 3, Placeholder = 4, DropDown = 5;
}

class Toolbar : public QToolBar {
    Q_OBJECT
public:
    explicit Toolbar(QWidget* parent = nullptr);

    // Adds a button at the end; returns its index from 1.
    int AddButton(const std::string& key, const std::string& caption = {}, int style = tbstyle::Default,
                  const std::string& toolTip = {});
    void AddButtonMenu(const std::string& buttonKey, const std::string& menuKey,
                       const std::string& text);
    int ButtonCount() const { return static_cast<int>(buttons_.size()); }
    // Index from 1 of a key; error 35601 when no button has it.
    int ButtonIndex(const std::string& key) const;
    std::string ButtonKey(int index) const;
    int ButtonStyle(int index) const;
    QAction* Action(int index) const;
    QAction* Action(const std::string& key) const { return Action(ButtonIndex(key)); }

    // 1 down (pressed), 0 up.
    int Value(const std::string& key) const;
    void setValue(const std::string& key, int value);
    bool ButtonEnabled(const std::string& key) const;
    void setButtonEnabled(const std::string& key, bool enabled);
    bool ButtonVisible(const std::string& key) const;
    void setButtonVisible(const std::string& key, bool visible);

    ImageList* GetImageList() const { return images_; }
    void setImageList(ImageList* images);
    // Shows the picture of the image-list key; error 35601 when the list lacks it,
    // 91 when no list is bound.
    void setButtonImage(int index, const std::string& imageKey);
    std::string ButtonImage(int index) const;

signals:
    void ButtonClick(const QString& key);
    void ButtonMenuClick(const QString& buttonKey, const QString& menuKey);

private:
    struct Button {
        std::string key;
        int style;
        QAction* action;
        std::string image;
    };
    const Button& at(int index) const;
    std::vector<Button> buttons_;
    ImageList* images_ = nullptr;
    QActionGroup* openGroup_ = nullptr;
};

}  // namespace ui
