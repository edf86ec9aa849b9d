/*
 * Fills list controls from collections and reads or finds their entries by text or by stored
 * number. The position AddCollectionItems stores with an entry is what FindItemData searches for
 * and SelectedItemData returns, so a selection leads back to its collection item.
 */
#include "app/chart/modControl.h"

#include <QObject>
#include <exception>

#include "platform/oleaut/Collection.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/Toolbar.h"

namespace modControl {

void AddCollectionItems(QObject* List, const Collection& Items, bool Clear, int32_t First,
                        std::optional<int32_t> Last) {
    auto* list = dynamic_cast<ui::ListControl*>(List);
    if (!list) return;
    if (Clear) list->Clear();
    // With three items and the defaults this adds 1, 2 and 3; an empty collection gives 0 and the
    // loop does not run.
    int32_t last = Last.value_or(static_cast<int32_t>(Items.Count()));
    for (int32_t i = First; i <= last; ++i) {
        list->AddItem(CStr(Items.Item(i)));
        // Taken from NewIndex, so the number does not depend on the entry having landed last.
        list->setItemData(list->NewIndex(), i);
    }
}

int16_t CheckValue(bool Flag) { return Flag ? 1 : 0; }

int32_t FindItemData(const ui::ListControl& List, int32_t Value) {
    for (int i = 0; i < List.ListCount(); ++i)
        if (List.ItemData(i) == Value) return i;
    return -1;
}

int32_t FindText(const ui::ListControl& List, const std::string& Text) {
    for (int i = 0; i < List.ListCount(); ++i)
        if (List.List(i) == Text) return i;
    return -1;
}

bool LacksText(const ui::ListControl& List, const std::string& Text) { return FindText(List, Text) == -1; }

std::string ListText(const ui::ListControl& List) {
    int i = List.ListIndex();
    return i < 0 ? std::string() : List.List(i);
}

void ListText(ui::ListControl& List, const std::string& Text) {
    int i = List.ListIndex();
    if (i >= 0) List.setList(i, Text);
}

int32_t SelectedItemData(const ui::ListControl& List) {
    int i = List.ListIndex();
    // An entry that stores 0 gives the same result as no selection.
    return i < 0 ? 0 : List.ItemData(i);
}

void SetToolbarImages(ui::Toolbar& Toolbar, ui::ImageList& ImageList) {
    try {
        Toolbar.setImageList(&ImageList);
    } catch (const std::exception&) {
    }
    for (int i = 1; i <= Toolbar.ButtonCount(); ++i) {
        // Caught per button, so one failing key does not keep the later buttons from their
        // pictures.
        try {
            std::string key = Toolbar.ButtonKey(i);
            if (!key.empty()) Toolbar.setButtonImage(i, key);
        } catch (const std::exception&) {
        }
    }
}

}  // namespace modControl
