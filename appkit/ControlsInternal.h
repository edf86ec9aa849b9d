#pragma once
// What the small controls' sources share with each other and the library's load.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "appkit/WindowRecord.h"
#include "appkit/alctl.h"
#include "platform/ui/Prompts.h"

namespace alc {

// The controls' dialog templates and class, added at the library's load;
// the unload takes the class away again.
void Load(TK_MODULE module);
void Unload(TK_MODULE module);
// The class DOVRENVLIST.
void RegisterVirtualList(TK_MODULE module);

// Runs a modal dialog of one of the library's templates centred on a window
// (param: its creation parameter); answers the value it ended with.
intptr_t RunModal(HWND over, uint32_t templateId, const char* title, uint32_t style, WL_WNDPROC proc,
                  intptr_t param = 0);

// What the Open dialog is asked for a select call's title, spec and flags.
ui::FileDialogRequest SelectRequest(const char* title, const char* spec, int32_t flags);

using al::RecordOf;
using al::SetRecord;

// The controls' strings.
enum : uint32_t { kStrNamesTooLong = 1, kStrNameTooLong = 21 };
// The inline pictures of the title markup (XPM texts), bitmaps 117 and 118.
extern const char kPicture117[];
extern const char kPicture118[];

// Dialog templates of the controls.
enum : uint32_t { kDlgProgress = 111, kDlgConfirm = 112, kDlgLibraryInfo = 115 };

// Styles of the library's dialog items.
constexpr uint32_t kChild = WS_CHILD | WS_VISIBLE, kTab = WS_TABSTOP;
constexpr uint32_t SS_CENTER = 1, SS_RIGHT = 2;

// A dialog's item by id (null when it has none), shown or hidden, enabled or disabled.
HWND DialogItem(HWND dialog, int32_t id);
void ShowItem(HWND dialog, int32_t id, bool on);
void EnableItem(HWND dialog, int32_t id, bool on);

// A row of a source's table of the functions its ordinals answer.
struct OrdinalEntry {
    int32_t ordinal;
    void* function;
};

// The function a table answers for an ordinal; null when it has none.
template <size_t N>
void* FindOrdinal(const OrdinalEntry (&table)[N], int32_t ordinal) {
    for (const OrdinalEntry& e : table)
        if (e.ordinal == ordinal) return e.function;
    return nullptr;
}

}  // namespace alc
