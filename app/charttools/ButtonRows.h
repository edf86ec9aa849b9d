#pragma once
// A pane's toolbar of several rows of buttons: the buttons of a toolbar laid
// out in rows that fit the width the pane gives them, as many to a row as fit,
// with no overflow menu. Each button shows its toolbar action (picture, tip,
// enabled and pressed state, drop-down menu), so the form goes on setting up
// and reading the toolbar itself, which is not shown.
#include <QWidget>
#include <string>
#include <vector>

class QToolButton;
namespace ui {
class Toolbar;
}

namespace charttools {

class ButtonRows : public QWidget {
public:
    ButtonRows(ui::Toolbar* source, QWidget* parent);
    // The button of a key; nullptr when the toolbar has none.
    QToolButton* Button(const std::string& key) const;
    const std::vector<QToolButton*>& Buttons() const { return buttons_; }
    // The rows the buttons take at the present width.
    int RowCount() const;

private:
    std::vector<QToolButton*> buttons_;
};

}  // namespace charttools
