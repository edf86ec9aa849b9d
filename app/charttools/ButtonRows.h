#pragma once
// A pane's toolbar of several rows of buttons: the buttons of a toolbar laid
// out in rows that fit the width the pane gives them, as many to a row as fit,
// with no overflow menu. Each button shows its toolbar action (picture, tip,
// enabled and pressed state, drop-down menu), so the form goes on setting up
// and reading the toolbar itself, which is not shown.
#include <QWidget>

namespace ui {
class Toolbar;
}

namespace charttools {

class ButtonRows : public QWidget {
public:
    ButtonRows(ui::Toolbar* source, QWidget* parent);
};

}  // namespace charttools
