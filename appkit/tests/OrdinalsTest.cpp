// Every export of the library answers its function by its ordinal.
#include <gtest/gtest.h>

#include "appkit/al.h"
#include "appkit/alctl.h"
#include "appkit/alprint.h"
#include "appkit/alreport.h"

namespace {

// Checks a table that pairs ordinals with the addresses of the library's functions, so a swapped
// or dropped entry shows up as a wrong pointer. The macro turns a function's address into the
// untyped pointer that al_ordinal answers. Exports that have no declared name cannot be compared
// this way, so they are called through a cast to their signature instead. The macro is undefined
// again at the end of the tests.
#define F(f) reinterpret_cast<void*>(&f)

TEST(LibraryOrdinals, EveryExportAnswersItsFunction) {
    struct Row {
        int32_t ordinal;
        void* function;
    };
    // An ordinal stands here once, but a function may stand under two: al_focus_item answers for
    // both 18 and 24. A new export needs a row here, otherwise nothing in this test notices that
    // its ordinal is wrong.
    const Row rows[] = {
        // Progress window.
        {100, F(al_progress_open)}, {34, F(al_progress_open_args)}, {5, F(al_progress_close)},
        {28, F(al_progress_set)}, {3, F(al_progress_step)}, {2, F(al_progress_poll)},
        {102, F(al_progress_set_text)}, {35, F(al_progress_window_proc)}, {105, F(al_progress_confirm_proc)},
        // File dialogs and their hooks.
        {6, F(al_file_select)}, {7, F(al_file_save_as)}, {44, F(al_file_select_hook)},
        {45, F(al_file_save_as_hook)},
        // Selection and weight lists.
        {23, F(al_weight_list_create)}, {16, F(al_select_list_create)}, {9, F(al_list_add_array)},
        {8, F(al_list_add_resource)}, {11, F(al_list_clear_selection)}, {12, F(al_list_selected_count)},
        {15, F(al_list_get_text)}, {14, F(al_list_get_item)}, {21, F(al_list_set_item)},
        {20, F(al_list_set_limit)}, {13, F(al_list_find)}, {22, F(al_list_find_and_set)},
        {17, F(al_list_is_enhanced)}, {18, F(al_focus_item)}, {24, F(al_focus_item)}, {19, F(al_list_unused)},
        {37, F(al_weight_list_proc)}, {36, F(al_weight_edit_proc)}, {10, F(al_select_list_proc)},
        {38, F(al_list_draw_item)},
        // Title, about and library-versions windows.
        {52, F(al_title_about)}, {53, F(al_title_entry)}, {46, F(al_title_proc)}, {201, F(al_library_info_proc)},
        // Spin box.
        {25, F(al_spin_create)}, {26, F(al_spin_proc)}, {27, F(al_spin_draw_hook)}, {107, F(al_spin_draw)},
        // Printer choice and print settings.
        {200, F(al_print_settings_registry)}, {84, F(al_print_settings_write)}, {83, F(al_print_settings_read)},
        {62, F(al_print_setup)}, {63, F(al_print_setup_proc)},
        // Print queue, printing and preview.
        {57, F(al_print_register_class)}, {59, F(al_print_is_printable)}, {56, F(al_print_now)},
        {54, F(al_queue_create)}, {55, F(al_queue_destroy)}, {61, F(al_queue_add_job)}, {64, F(al_queue_write)},
        {65, F(al_queue_read)}, {66, F(al_queue_end_job)}, {79, F(al_queue_disk_full)}, {60, F(al_queue_count)},
        {67, F(al_queue_file)}, {58, F(al_queue_print)}, {68, F(al_queue_dialog_proc)}, {71, F(al_print_preview)},
        {69, F(al_preview_frame_proc)}, {70, F(al_preview_page_proc)}, {95, F(al_print_begin)},
        {75, F(al_print_abort_proc)}, {96, F(al_print_cancelled)}, {97, F(al_print_end)},
        // Virtual list.
        {40, F(al_vlist_create)}, {39, F(al_vlist_set_source)}, {42, F(al_vlist_destroy)}, {41, F(al_vlist_proc)},
        // Grid window.
        {31, F(al_table_create)}, {30, F(al_table_window_proc)}, {29, F(al_table_edit_proc)},
        {80, F(al_table_list_proc)}, {202, F(al_table_reset)}, {43, F(al_table_syscolor_hook)},
        // Table and report printing.
        {72, F(al_table_print)}, {74, F(al_table_print_proc)}, {98, F(al_report_print)},
        {99, F(al_report_print_proc)},
        // Report documents and the report window.
        {85, F(al_report_open)}, {86, F(al_report_end)}, {87, F(al_report_free)}, {88, F(al_report_write)},
        {91, F(al_report_font)}, {92, F(al_report_tabs)}, {101, F(al_report_text_extent)},
        {106, F(al_report_rule)}, {108, F(al_report_printf)}, {109, F(al_report_printf_res)},
        {93, F(al_report_window_create)}, {94, F(al_report_window_proc)},
    };
    // EXPECT and the printed ordinal let one run report each mismatch instead of stopping at the
    // first.
    for (const Row& r : rows) EXPECT_EQ(al_ordinal(r.ordinal), r.function) << r.ordinal;
    // The exports without names: one value answering 1, and ones doing nothing.
    ASSERT_NE(al_ordinal(19), nullptr);
    // Passing 5 and getting 1 shows that the answer is a fixed value and not the argument handed
    // back.
    EXPECT_EQ(reinterpret_cast<int32_t (*)(int32_t)>(al_ordinal(19))(5), 1);
    // These take one argument and return nothing, so the check is that the pointer exists and the
    // call comes back.
    for (int32_t ordinal : {77, 78}) {
        ASSERT_NE(al_ordinal(ordinal), nullptr) << ordinal;
        reinterpret_cast<void (*)(int32_t)>(al_ordinal(ordinal))(1);
    }
    // The same check for the pair that takes two arguments; the cast must match that signature.
    for (int32_t ordinal : {81, 82}) {
        ASSERT_NE(al_ordinal(ordinal), nullptr) << ordinal;
        reinterpret_cast<void (*)(int32_t, int32_t)>(al_ordinal(ordinal))(1, 2);
    }
    // One past 202, the highest ordinal in the table: an unknown number answers null.
    EXPECT_EQ(al_ordinal(203), nullptr);
}

#undef F

}  // namespace
