#pragma once
// What the grid's sources share with the library's load.
#include <functional>
#include <string>

#include "appkit/GridInternal.h"

class QAction;
class QMenu;

namespace al {

// The library's load and unload (run when the library enters and leaves the process).
void Load();
void Unload();

// Shows a context menu at the pointer; answers the command of the item
// chosen (0: none). A test's chooser answers instead of the user.
int32_t TrackMenu(QMenu& menu);
void SetMenuChooserForTests(std::function<QAction*(QMenu&)> chooser);

// The library's string resources.
enum : uint32_t { kStrOpenError = 2, kStrSaveAsError = 3, kStrFillOne = 4, kStrFillMany = 5, kStrTable = 6 };
std::string LibraryString(uint32_t id);

// The grid font of the library ("MS Sans Serif" 10 points), made at first use.
HFONT GridFont();
// Deletes it (the last grid gone); the next use makes it again.
void ReleaseGridFont();
// A text's extent in a font (pinned metrics in tests).
void TextSize(HFONT font, const char* text, int32_t& width, int32_t& height);

// WM_CREATE of a grid, and the rest of its window procedure.
void Create(Grid& g);
LRESULT WindowMessage(Grid& g, uint32_t message, WPARAM wParam, LPARAM lParam, bool& handled);

}  // namespace al
