#pragma once
// Mapping stored values to and from the entries of combo and list boxes, and
// toolbar pictures by key.
#include <cstdint>
#include <optional>
#include <string>

class Collection;
class QObject;
namespace ui {
class ListControl;
class Toolbar;
class ImageList;
}

namespace modControl {

// Only for a combo or list box: empties it when Clear, then appends items
// First..Last (default the last) as their texts with their positions as ItemData.
void AddCollectionItems(QObject* List, const Collection& Items, bool Clear, int32_t First = 1,
                        std::optional<int32_t> Last = std::nullopt);
// 1 for True, 0 for False.
int16_t CheckValue(bool Flag);
// Index of the first entry whose ItemData is Value; -1 when none.
int32_t FindItemData(const ui::ListControl& List, int32_t Value);
// Index of the first entry whose text is Text exactly; -1 when none.
int32_t FindText(const ui::ListControl& List, const std::string& Text);
bool LacksText(const ui::ListControl& List, const std::string& Text);
// The selected entry's text, "" when none is selected.
std::string ListText(const ui::ListControl& List);
// Replaces the selected entry's text; nothing when none is selected.
void ListText(ui::ListControl& List, const std::string& Text);
// The selected entry's ItemData, 0 when none is selected.
int32_t SelectedItemData(const ui::ListControl& List);
// Binds the image list and gives every keyed button the picture of its key;
// a button whose picture fails is passed over.
void SetToolbarImages(ui::Toolbar& Toolbar, ui::ImageList& ImageList);

}  // namespace modControl
