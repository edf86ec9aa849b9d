// The small controls' resources and ordinals, and the dialog item helpers.
#include <QWidget>
#include <iterator>

#include "appkit/ControlsInternal.h"
#include "appkit/al.h"

namespace {

using alc::kChild, alc::SS_CENTER, alc::SS_RIGHT;

// Numbers after the style run x, y, width, height, id and class, in dialog units; 0x80 is a button
// and 0x82 a static text. Ids 256 and 257 also occur in the about box, which does no harm because
// an item is looked up within its own dialog.
const WL_DIALOG_ITEM kProgressItems[] = {
    {kChild | SS_CENTER, 0, 5, 10, 170, 8, 256, 0x82, nullptr,
     "The title of this is long to make sure that things fit."},
    {kChild | SS_CENTER, 0, 7, 24, 146, 13, 257, 0x82, nullptr, "* * * Canceled * * *"},
    {kChild | SS_RIGHT, 0, 155, 26, 20, 8, 258, 0x82, nullptr, "100%"},
    {kChild | WS_TABSTOP, 0, 65, 42, 50, 14, 259, 0x80, nullptr, "&Cancel"},
};
// The item count is taken from the array, so an added item is counted by itself, but the 180 by 60
// size has to be adjusted by hand.
const WL_DIALOG_TEMPLATE kProgress = {WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT, 0, 0, 0, 180, 60,
                                      nullptr, "Calculating Account Information", 8, "MS Sans Serif",
                                      static_cast<int32_t>(std::size(kProgressItems)), kProgressItems};

// Yes and No carry the standard ids 1 and 2. In the width of 140 they span 20 to 60 and 80 to 120,
// which leaves equal margins of 20. The label has id 0xFFFF, as it needs no lookup.
const WL_DIALOG_ITEM kConfirmItems[] = {
    {kChild | SS_CENTER, 0, 5, 8, 130, 8, 0xFFFF, 0x82, nullptr, "Are you sure you want to cancel?"},
    {kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 20, 24, 40, 14, 1, 0x80, nullptr, "&Yes"},
    {kChild | WS_TABSTOP, 0, 80, 24, 40, 14, 2, 0x80, nullptr, "&No"},
};
const WL_DIALOG_TEMPLATE kConfirm = {WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT, 0, 0, 0, 140, 44,
                                     nullptr, "Cancel Requested", 8, "MS Sans Serif",
                                     static_cast<int32_t>(std::size(kConfirmItems)), kConfirmItems};

// Style 7 on a button makes the group box, which frames the list with 6 units on either side (6 to
// 141 around 12 to 135). The list's id 260 is what al_library_info_proc searches for, and Close
// has id 1, which ends the dialog.
const WL_DIALOG_ITEM kInfoItems[] = {
    {kChild | 7, 0, 6, 4, 135, 102, 0xFFFF, 0x80, nullptr, "Installed Libraries:"},
    {kChild | WS_TABSTOP | WS_BORDER, 0, 12, 16, 123, 86, 260, 0x83, nullptr, ""},
    {kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 54, 110, 40, 14, 1, 0x80, nullptr, "Close"},
};
const WL_DIALOG_TEMPLATE kInfo = {WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT, 0, 0, 0, 147, 130,
                                  nullptr, "Information", 8, "MS Sans Serif",
                                  static_cast<int32_t>(std::size(kInfoItems)), kInfoItems};

// The entry points at the template structure itself, not at flattened bytes, so the template and
// its item array must live as long as the table; all are static here.
#define DLG(id, t) {TK_RT_DIALOG, id, nullptr, reinterpret_cast<const char*>(&t), sizeof t}
// Size -1 marks zero-terminated text, the form ResourceText reads up to the first zero. The %d in
// the second message needs an int argument from whoever formats it.
const TK_RESOURCE kControlsResources[] = {
    DLG(alc::kDlgProgress, kProgress),
    DLG(alc::kDlgConfirm, kConfirm),
    DLG(alc::kDlgLibraryInfo, kInfo),
    {TK_RT_STRING, alc::kStrNamesTooLong, nullptr,
     "Selected files exceed filename size limit.\nPlease select fewer files at a time.", -1},
    {TK_RT_STRING, alc::kStrNameTooLong, nullptr, "The name chosen is longer than %d characters.", -1},
    {TK_RT_RCDATA, 117, nullptr, alc::kPicture117, -1},
    {TK_RT_RCDATA, 118, nullptr, alc::kPicture118, -1},
};
#undef DLG

// Ordinals 77 and 78 take one value and do nothing.
void NoOp(int32_t) {}

// The cast drops the function's signature, so a caller must cast the pointer back to exactly the
// right type before calling it.
#define E(n, f) {n, reinterpret_cast<void*>(&f)}
// Callers know these functions by number alone, so an entry must keep its ordinal and gaps such as
// 4 or 43 must not be closed up. 18 and 24 deliberately share one function.
const alc::OrdinalEntry kControlsOrdinals[] = {
    E(2, al_progress_poll),
    E(3, al_progress_step),
    E(5, al_progress_close),
    E(6, al_file_select),
    E(7, al_file_save_as),
    E(8, al_list_add_resource),
    E(9, al_list_add_array),
    E(10, al_select_list_proc),
    E(11, al_list_clear_selection),
    E(12, al_list_selected_count),
    E(13, al_list_find),
    E(14, al_list_get_item),
    E(15, al_list_get_text),
    E(16, al_select_list_create),
    E(17, al_list_is_enhanced),
    E(18, al_focus_item),
    E(19, al_list_unused),
    E(20, al_list_set_limit),
    E(21, al_list_set_item),
    E(22, al_list_find_and_set),
    E(23, al_weight_list_create),
    E(24, al_focus_item),
    E(25, al_spin_create),
    E(26, al_spin_proc),
    E(27, al_spin_draw_hook),
    E(28, al_progress_set),
    E(34, al_progress_open_args),
    E(35, al_progress_window_proc),
    E(36, al_weight_edit_proc),
    E(37, al_weight_list_proc),
    E(38, al_list_draw_item),
    E(39, al_vlist_set_source),
    E(40, al_vlist_create),
    E(41, al_vlist_proc),
    E(42, al_vlist_destroy),
    E(44, al_file_select_hook),
    E(45, al_file_save_as_hook),
    E(46, al_title_proc),
    E(52, al_title_about),
    E(53, al_title_entry),
    E(77, NoOp),
    E(78, NoOp),
    E(100, al_progress_open),
    E(102, al_progress_set_text),
    E(105, al_progress_confirm_proc),
    E(107, al_spin_draw),
    E(201, al_library_info_proc),
};
#undef E

}  // namespace

void* al_controls_ordinal(int32_t ordinal) {
    return alc::FindOrdinal(kControlsOrdinals, ordinal);
}

namespace alc {

HWND DialogItem(HWND dialog, int32_t id) { return wl_get_dlg_item(dialog, id); }

// An id the dialog does not have is ignored, so callers need not know which items it was built
// with.
void ShowItem(HWND dialog, int32_t id, bool on) {
    if (HWND c = DialogItem(dialog, id)) c->setVisible(on);
}

void EnableItem(HWND dialog, int32_t id, bool on) {
    if (HWND c = DialogItem(dialog, id)) c->setEnabled(on);
}

// The template id travels in the resource pointer, and WL_TEMPLATE marks it as such. The window
// given is both parent and reference, so 50 and 50 percent centre the dialog over it. The result
// is that of the modal call, cast to an integer.
intptr_t RunModal(HWND over, uint32_t templateId, const char* title, uint32_t style, WL_WNDPROC proc,
                  intptr_t param) {
    WL_WINDOW_DESC d{};
    d.title = title;
    d.style = style;
    d.wl_flags = WL_MODAL | WL_TEMPLATE;
    d.reference = over;
    d.x = 50, d.y = 50, d.width = -1, d.height = -1;
    d.place_flags = WL_PL_PERCENT | WL_PL_VMIDDLE | WL_PL_HCENTRE;
    d.parent = over;
    d.module = al_library_module();
    d.wnd_proc = proc;
    d.resource = reinterpret_cast<const char*>(intptr_t(templateId));
    d.create_param = param;
    return reinterpret_cast<intptr_t>(wl_create_window(&d));
}

// The table is static, so its entries remain valid after this returns. Unload must get the same
// module, because the class is unregistered by name and module together.
void Load(TK_MODULE module) {
    tk_add_module_resources(module, kControlsResources, static_cast<int32_t>(std::size(kControlsResources)));
    RegisterVirtualList(module);
}

void Unload(TK_MODULE module) { wl_unregister_class("DOVRENVLIST", module); }

}  // namespace alc
