/*
 * Tests the row operations of tk_array: creation, inserting, deleting, resizing and views. Most
 * tests mark each row with a letter through Set, change the array, and compare the string Rows
 * builds from the first byte of each row. A zeroed row shows as '0', so one short string gives
 * both the row count and the order. The creation flags decide whether inserting and deleting
 * change the row count.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "toolkit/runtime/tk.h"

namespace {

// Fills the whole row with c. A failed ASSERT here leaves only this helper, so the calling test
// goes on.
void Set(TK_ARRAY a, uint32_t row, char c) {
    char* p = static_cast<char*>(tk_array_lock_row(a, row));
    ASSERT_NE(p, nullptr);
    memset(p, c, tk_array_row_size(a));
    tk_array_unlock_row(a, row);
}

std::string Rows(TK_ARRAY a) {
    std::string s;
    for (uint32_t i = 0; i < tk_array_row_count(a); ++i) {
        char c = *static_cast<char*>(tk_array_lock_row(a, i));
        s += c ? c : '0';
    }
    return s;
}

TEST(Arrays, CreateAndDimensions) {
    TK_ARRAY a = tk_array_create(9, 2, 3u, 80u);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(tk_array_row_count(a), 3u);
    EXPECT_EQ(tk_array_row_size(a), 80u);
    EXPECT_EQ(tk_array_dimension(a, 0), 3u);
    EXPECT_EQ(tk_array_dimension(a, 1), 80u);
    EXPECT_EQ(tk_array_dimension(a, 2), 0u);
    EXPECT_EQ(tk_array_flags(a), 9);
    const char* row = static_cast<const char*>(tk_array_lock_row(a, 2));
    for (int i = 0; i < 80; ++i) EXPECT_EQ(row[i], 0);
    EXPECT_EQ(tk_array_lock_row(a, 3), nullptr);
    EXPECT_EQ(tk_array_lock_at(a, 0), nullptr);  // no flat addressing without flag 2
    tk_array_destroy(a);
    // An array with a single dimension is refused.
    EXPECT_EQ(tk_array_create(1, 1, 5u), nullptr);
}

TEST(Arrays, FixedCountInsertAndDelete) {
    TK_ARRAY a = tk_array_create(9, 2, 3u, 4u);
    Set(a, 0, 'A');
    Set(a, 1, 'B');
    Set(a, 2, 'C');
    tk_array_insert_rows(a, 0, 1);
    // With flags 9 the count stays at three: the new zeroed row pushes B down and C falls off the
    // end.
    EXPECT_EQ(Rows(a), "0AB");
    tk_array_destroy(a);
    a = tk_array_create(9, 2, 3u, 4u);
    Set(a, 0, 'A');
    Set(a, 1, 'B');
    Set(a, 2, 'C');
    tk_array_delete_rows(a, 0, 1);
    // B and C move up, and the last row keeps its old bytes, hence the second C.
    EXPECT_EQ(Rows(a), "BCC");
    tk_array_destroy(a);
}

TEST(Arrays, GrowingInsertAndDelete) {
    TK_ARRAY a = tk_array_create(1, 2, 2u, 4u);
    Set(a, 0, 'A');
    Set(a, 1, 'B');
    tk_array_insert_rows(a, 1, 2);
    // With flag 1 alone the array grows from two rows to four.
    EXPECT_EQ(Rows(a), "A00B");
    tk_array_destroy(a);
    a = tk_array_create(1, 2, 3u, 4u);
    Set(a, 0, 'A');
    Set(a, 1, 'B');
    Set(a, 2, 'C');
    tk_array_delete_rows(a, 0, 2);
    EXPECT_EQ(Rows(a), "C");
    tk_array_delete_rows(a, 0, 1);
    // Deleting the last row leaves an empty array that is still usable: there is no row to lock,
    // but inserting at 0 works.
    EXPECT_EQ(tk_array_row_count(a), 0u);
    EXPECT_EQ(tk_array_lock_row(a, 0), nullptr);
    tk_array_insert_rows(a, 0, 1);
    Set(a, 0, 'Z');
    EXPECT_EQ(Rows(a), "Z");
    // outside the array: nothing happens
    EXPECT_EQ(tk_array_insert_rows(a, 5, 1), 0);
    // Two rows from 0 reach past the single row left, so the call deletes nothing instead of
    // deleting what it can.
    EXPECT_EQ(tk_array_delete_rows(a, 0, 2), 0);
    EXPECT_EQ(Rows(a), "Z");
    tk_array_destroy(a);
}

TEST(Arrays, ResizeKeepsRows) {
    TK_ARRAY a = tk_array_create(3, 2, 2u, 8u);
    Set(a, 0, 'A');
    Set(a, 1, 'B');
    tk_array_resize(a, 5u, 8u);
    EXPECT_EQ(Rows(a), "AB000");
    // With flag 2 set, index 1 leads to the start of row 1, not to byte 1.
    EXPECT_EQ(static_cast<char*>(tk_array_lock_at(a, 1))[0], 'B');
    EXPECT_EQ(tk_array_lock(a), tk_array_lock_first_row(a));
    tk_array_destroy(a);
}

TEST(Arrays, ViewsShareStorage) {
    TK_ARRAY a = tk_array_create(1, 3, 4u, 5u, 8u);
    // Fixing the first index of a 4 x 5 x 8 array at 1 leaves a 5 x 8 view.
    TK_ARRAY v = tk_array_view(a, 1);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(tk_array_row_count(v), 5u);
    EXPECT_EQ(tk_array_row_size(v), 8u);
    EXPECT_EQ(tk_array_flags(v), 1 | 4);
    EXPECT_EQ(tk_array_lock_row(v, 0), tk_array_lock_row(a, 1));
    static_cast<char*>(tk_array_lock_row(v, 2))[0] = 'q';
    // Row 2 of the view starts 2 * 8 = 16 bytes into the parent's row 1, so the write shows there.
    EXPECT_EQ(static_cast<char*>(tk_array_lock_row(a, 1))[16], 'q');
    tk_array_insert_rows(v, 0, 1);  // views are left unchanged
    EXPECT_EQ(tk_array_row_count(v), 5u);
    tk_array_destroy(v);
    TK_ARRAY two = tk_array_create(1, 2, 4u, 5u);
    // A two-dimensional array has no view, since fixing one index would leave a single dimension.
    EXPECT_EQ(tk_array_view(two, 0), nullptr);
    tk_array_destroy(two);
    tk_array_destroy(a);
}

}  // namespace
