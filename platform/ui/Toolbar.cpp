/*
 * Builds a toolbar whose buttons are QActions recorded in buttons_, in the order they were added.
 * Callers name a button by its index from 1 or by its key; a key is turned into an index by
 * ButtonIndex, and at checks the index. Triggered actions are passed on as ButtonClick or
 * ButtonMenuClick with the keys captured when the button or entry was added. An image list has to
 * be bound before a button can be given a picture.
 */
#include "platform/ui/Toolbar.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QToolButton>

#include "platform/oleaut/RuntimeError.h"
#include "platform/ui/ImageList.h"

namespace ui {

Toolbar::Toolbar(QWidget* parent) : QToolBar(parent) {}

int Toolbar::AddButton(const std::string& key, const std::string& caption, int style,
                       const std::string& toolTip) {
    QAction* a = nullptr;
    if (style == tbstyle::Separator || style == tbstyle::Placeholder) {
        a = addSeparator();
        // A separator ends the run of group buttons. It still takes an index in buttons_, but has
        // no click connection.
        openGroup_ = nullptr;
    } else {
        a = addAction(QString::fromStdString(caption));
        a->setObjectName(QString::fromStdString(key));
        if (!toolTip.empty()) a->setToolTip(QString::fromStdString(toolTip));
        if (style == tbstyle::Check || style == tbstyle::ButtonGroup) a->setCheckable(true);
        if (style == tbstyle::ButtonGroup) {
            // The action group is exclusive, so pressing one member releases the others. Adding
            // group, group, check, group makes two groups, buttons 1 and 2 and button 4, because
            // the check button resets openGroup_.
            if (!openGroup_) openGroup_ = new QActionGroup(this);
            openGroup_->addAction(a);
        } else {
            openGroup_ = nullptr;
        }
        if (style == tbstyle::DropDown) {
            // The menu also marks the button as a drop-down: AddButtonMenu refuses a button
            // without one.
            a->setMenu(new QMenu(this));
            // With MenuButtonPopup only the arrow opens the menu; pressing the button itself still
            // triggers the action and so emits ButtonClick.
            if (auto* b = qobject_cast<QToolButton*>(widgetForAction(a)))
                b->setPopupMode(QToolButton::MenuButtonPopup);
        }
        QString k = QString::fromStdString(key);
        connect(a, &QAction::triggered, this, [this, k] { emit ButtonClick(k); });
    }
    buttons_.push_back({key, style, a, {}});
    return ButtonCount();
}

void Toolbar::AddButtonMenu(const std::string& buttonKey, const std::string& menuKey,
                            const std::string& text) {
    QAction* b = Action(buttonKey);
    if (!b->menu()) throw RuntimeError(vberr::ElementNotFound, "Element not found");
    QAction* m = b->menu()->addAction(QString::fromStdString(text));
    m->setObjectName(QString::fromStdString(menuKey));
    QString bk = QString::fromStdString(buttonKey), mk = QString::fromStdString(menuKey);
    connect(m, &QAction::triggered, this, [this, bk, mk] { emit ButtonMenuClick(bk, mk); });
}

int Toolbar::ButtonIndex(const std::string& key) const {
    // An empty key matches nothing, so buttons added without a key can be reached by index only.
    // If a key occurs twice, the first button is found.
    for (size_t i = 0; i < buttons_.size(); ++i)
        if (!key.empty() && buttons_[i].key == key) return static_cast<int>(i) + 1;
    throw RuntimeError(vberr::ElementNotFound, "Element not found");
}

const Toolbar::Button& Toolbar::at(int index) const {
    if (index < 1 || index > ButtonCount()) throw RuntimeError(vberr::IndexOutOfBounds, "Index out of bounds");
    return buttons_[static_cast<size_t>(index - 1)];
}

std::string Toolbar::ButtonKey(int index) const { return at(index).key; }
int Toolbar::ButtonStyle(int index) const { return at(index).style; }
QAction* Toolbar::Action(int index) const { return at(index).action; }

int Toolbar::Value(const std::string& key) const { return Action(key)->isChecked() ? 1 : 0; }
// setChecked does not emit triggered, so a value set from code causes no ButtonClick.
void Toolbar::setValue(const std::string& key, int value) { Action(key)->setChecked(value != 0); }
bool Toolbar::ButtonEnabled(const std::string& key) const { return Action(key)->isEnabled(); }
void Toolbar::setButtonEnabled(const std::string& key, bool enabled) { Action(key)->setEnabled(enabled); }
bool Toolbar::ButtonVisible(const std::string& key) const { return Action(key)->isVisible(); }
void Toolbar::setButtonVisible(const std::string& key, bool visible) { Action(key)->setVisible(visible); }

void Toolbar::setImageList(ImageList* images) { images_ = images; }

void Toolbar::setButtonImage(int index, const std::string& imageKey) {
    const Button& b = at(index);
    if (!images_) throw RuntimeError(91, "Object variable or With block variable not set");
    // Fetched before anything is changed: if Icon throws, the button keeps its old picture and
    // image key.
    QIcon icon = images_->Icon(imageKey);
    b.action->setIcon(icon);
    // Written through buttons_ because at returns a const reference.
    buttons_[static_cast<size_t>(index - 1)].image = imageKey;
}

std::string Toolbar::ButtonImage(int index) const { return at(index).image; }

}  // namespace ui
