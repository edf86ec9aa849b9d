#pragma once
// The pictures of toolbar keys: the program's own SVGs shipped in its data
// folder (icons/<KEY>.svg), one per key. The main window's toolbars and every
// form's toolbar take their pictures from here.
#include <QIcon>
#include <QString>
#include <string>

class QAbstractButton;

namespace ui {
class Toolbar;
}

namespace keyicons {
// The shipped SVG file of that name; empty when there is none.
QString IconFile(const std::string& name);
// The picture of a key; a null icon when the program has none.
QIcon KeyIcon(const std::string& key);
// Gives every keyed button of the bar the picture of its key, through the
// bar's image list (made for it when it has none). A key without a picture
// leaves its button as it was.
void ShowKeyImages(ui::Toolbar& bar);
// A small picture button beside a list (add, remove, show all, show none):
// the picture of the key instead of its caption, the caption kept as its
// accessible name.
void ShowPicture(QAbstractButton& button, const std::string& key);
}  // namespace keyicons
