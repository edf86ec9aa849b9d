// The window steps of the library's load and unload, in order.
#include <gtest/gtest.h>

#include <string>

#include "toolkit/runtime/Internal.h"
#include "toolkit/window/Gdi.h"
#include "toolkit/window/WindowInternal.h"

namespace {

std::vector<int> Members(CHARSET set) {
    std::vector<int> in;
    for (int c = 0; c < 256; ++c)
        if (set->bits[c / 8] & (1 << (c & 7))) in.push_back(c);
    return in;
}

TEST(WindowLoad, StepsRunInOrderAndUnloadDeletesWhatLoadAndFirstUseMade) {
    std::string log = tk::LoadSteps();
    // The window steps 3 to 5 between the runtime's 2 and 6.
    EXPECT_EQ(log.rfind("load 1, load 2, load 3, load 4, load 5, load 6", 0), 0u) << log;

    CHARSET set = wl_default_charset();
    ASSERT_NE(set, nullptr);
    std::vector<int> expected = {9, 13, 27};
    for (int c = 176; c <= 250; ++c) expected.push_back(c);
    EXPECT_EQ(Members(set), expected);
    EXPECT_EQ(set->owned, 0);

    // The default fonts are made at their first use, once.
    HFONT regular = wl_default_font();
    HFONT bold = wl_default_bold_font();
    ASSERT_TRUE(regular && bold);
    EXPECT_FALSE(regular->font.bold());
    EXPECT_TRUE(bold->font.bold());
    EXPECT_EQ(regular->height, 10);  // 8 points at 96 dpi, a cell height
    EXPECT_EQ(wl_default_font(), regular);
    log = tk::LoadSteps();
    EXPECT_NE(log.find("load 6, first use 7"), std::string::npos) << log;
    EXPECT_EQ(log.find("first use 7"), log.rfind("first use 7"));
    ASSERT_NE(wl_get_stock_object(4100), nullptr);

    // The cache started at load keeps a pen until the unload releases it.
    TK_HPEN pen = tk_pen_make(0, 1, 0x0000FF);
    ASSERT_NE(pen, nullptr);
    EXPECT_GE(tk::CachedPens(), 1);

    wl::Unload();
    EXPECT_EQ(tk::CachedPens(), 0);
    log = tk::LoadSteps();
    const std::string unload = ", unload 1, unload 2, unload 3, unload 4";
    EXPECT_EQ(log.substr(log.size() - unload.size()), unload) << log;
    EXPECT_FALSE(wl::DefaultFontsExist());
    // After an unload nothing dangles: the next use makes them again.
    EXPECT_NE(wl_get_stock_object(4100), nullptr);
    EXPECT_NE(wl_default_font(), nullptr);
}

}  // namespace

namespace {

TEST(WindowOrdinals, TheLibrarysNumbersAnswerItsFunctions) {
    struct Row {
        int32_t ordinal;
        void* function;
    } rows[] = {
        {402, reinterpret_cast<void*>(&wl_move_focus)},      {407, reinterpret_cast<void*>(&wl_control_size)},
        {413, reinterpret_cast<void*>(&wl_place_dlg_item)},  {418, reinterpret_cast<void*>(&wl_dialog_units_to_pixels)},
        {425, reinterpret_cast<void*>(&wl_add_message_hook)}, {430, reinterpret_cast<void*>(&wl_create_window)},
        {436, reinterpret_cast<void*>(&wl_filter_window)},   {437, reinterpret_cast<void*>(&steal_wnd_func)},
        {446, reinterpret_cast<void*>(&wl_create_font)},     {448, reinterpret_cast<void*>(&wl_default_font)},
        {450, reinterpret_cast<void*>(&wl_get_long)},        {453, reinterpret_cast<void*>(&wl_get_stock_object)},
        {459, reinterpret_cast<void*>(&wl_font_create)},     {475, reinterpret_cast<void*>(&wl_default_bold_font)},
        {477, reinterpret_cast<void*>(&wl_add_dialog_controls)}, {478, reinterpret_cast<void*>(&wl_modal_loop)},
        {479, reinterpret_cast<void*>(&wl_font_wrap)},
        {466, reinterpret_cast<void*>(&wl_use_font_metrics)},  // the runtime's own
        // The enumeration callbacks.
        {403, reinterpret_cast<void*>(&wl_filter_child_proc)}, {404, reinterpret_cast<void*>(&wl_focus_child_proc)},
        {432, reinterpret_cast<void*>(&wl_default_button_proc)}, {472, reinterpret_cast<void*>(&wl_find_window_proc)},
    };
    for (const Row& r : rows) EXPECT_EQ(tk_ordinal(r.ordinal), r.function) << r.ordinal;
    EXPECT_NE(tk_ordinal(300), nullptr);  // the serial port's, beside ours
    EXPECT_EQ(tk_ordinal(480), nullptr);
}

}  // namespace
