/*
 * Fits column widths to their texts and sorts rows by value in a list view that compares texts.
 * For the typed sorts, SortColumn turns each cell into a number with sortValue, writes it as
 * fixed-width text into a temporary last column, sorts by that column and removes it again.
 */
#include "app/chart/modListView.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/core/modCollection.h"
#include "app/core/modFormatting.h"
#include "app/model/modNumeric.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/Variant.h"
#include "platform/ui/ListView.h"

namespace modListView {
namespace {

// Fifteen integer digits and three decimals: equal-length texts whose text
// order is their numeric order, as long as they are not negative.
const char* const SortPattern = "000000000000000.000";

std::string sortText(double value) { return modFormatting::FormatAnyText(Variant(value), SortPattern); }

// The text without its last three characters (a UTF-8 text counted by characters).
std::string withoutUnit(const std::string& text) {
    size_t end = text.size();
    for (int n = 0; n < 3 && end > 0; ++n) {
        // Steps back over UTF-8 continuation bytes to the start of a character, so none is cut in
        // half; a text of three characters or fewer becomes empty.
        --end;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    }
    return text.substr(0, end);
}

double sortValue(const std::string& text, int32_t type) {
    switch (type) {
    case 1: return CDbl(Variant(text));
    case 2: return oledate::DatePart(CDate(Variant(text)));
    case 3: return CDbl(Variant(withoutUnit(text)));
    case 4: return modCollection::ProfileNumberFromKey(text);
    }
    // An unknown type gives every row the same key.
    return 0;
}

}  // namespace

void AutoSizeColumns(ui::ListView& lv, bool IncludeHeaders, float MinWidth) {
    if (lv.ItemCount() == 0 && !IncludeHeaders) return;
    for (int c = 1; c <= lv.ColumnCount(); ++c) {
        float w = 0;
        if (IncludeHeaders) w = static_cast<float>(lv.TextWidth(lv.ColumnText(c))) + 200;
        float margin = 200;
        if (c == 1) {
            // The first column also holds the icon and the check box: with both, its margin is 440
            // + 195 = 635.
            margin = lv.SmallIcons() ? 440 : 200;
            if (lv.Checkboxes()) margin += 195;
        }
        for (int i = 1; i <= lv.ItemCount(); ++i) {
            float m = margin + static_cast<float>(lv.TextWidth(lv.CellText(i, c)));
            if (m > w) w = m;
        }
        lv.setColumnWidth(c, modNumeric::MaxSingle(w, MinWidth));
    }
    lv.Refresh();
}

void SortColumn(ui::ListView& lv, int32_t Column, int32_t SortOrder, int32_t SortType) {
    lv.setVisible(false);
    // Off while the keys are written, so that rows cannot change places under the loops that
    // address them by index.
    lv.setSorted(false);
    if (SortType == 0) {
        lv.setSortKey(Column - 1);
        lv.setSortOrder(SortOrder);
        lv.setSorted(true);
    } else if (lv.ItemCount() > 0) {
        lv.AddColumn("dummy column", 1000);
        // Sub-items count from 0 with the item's own text as 0, columns from 1: the fourth column
        // is sub-item 3, hence k + 1 when it is removed.
        int k = lv.ColumnCount() - 1;
        // Starting at 0 means the keys are shifted only when some value is negative.
        double smallest = 0;
        for (int i = 1; i <= lv.ItemCount(); ++i) {
            double v = sortValue(lv.CellText(i, Column), SortType);
            lv.setSubItem(i, k, sortText(v));
            smallest = std::min(smallest, v);
        }
        // Negative texts would not sort in numeric order, so all keys move up by the smallest: -5,
        // 2 and 10 become 0, 7 and 15.
        if (smallest < 0)
            for (int i = 1; i <= lv.ItemCount(); ++i)
                lv.setSubItem(i, k, sortText(CDbl(Variant(lv.SubItem(i, k))) - smallest));
        lv.setSortKey(k);
        lv.setSortOrder(SortOrder);
        lv.setSorted(true);
        lv.RemoveColumn(k + 1);
        for (int i = 1; i <= lv.ItemCount(); ++i) lv.RemoveSubItem(i, k);
    }
    lv.setVisible(true);
    lv.setSorted(false);
}

}  // namespace modListView
