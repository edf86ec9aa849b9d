#pragma once
// Inside the toolkit library and its tests: the window an open sort index holds.
#include "toolkit/runtime/tk.h"

namespace tk {

// The entries [first, end) of the record-number array (or the inverse array)
// that the index's window holds; false for no index.
bool SortIndexWindow(TK_SORTINDEX h, bool inverse, int32_t* first, int32_t* end);

}  // namespace tk
