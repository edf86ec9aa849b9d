#pragma once
// Column widths fitted to the contents and sorting by numbers, dates, file
// sizes or profile keys for the report-mode list views.
#include <cstdint>

namespace ui {
class ListView;
}

namespace modListView {

// Sets every column to its widest text plus a margin (headings too with
// IncludeHeaders), at least MinWidth twips. An empty list without headings is left alone.
void AutoSizeColumns(ui::ListView& ListView, bool IncludeHeaders, float MinWidth);

// Sorts by column Column (from 1), SortOrder 0 ascending or 1 descending.
// SortType 0 sorts the texts; 1 numbers, 2 dates (the day only), 3 numbers
// followed by a three-character unit ("120 KB"), 4 profile keys. Items added
// afterwards are not sorted in.
void SortColumn(ui::ListView& ListView, int32_t Column, int32_t SortOrder, int32_t SortType);

}  // namespace modListView
