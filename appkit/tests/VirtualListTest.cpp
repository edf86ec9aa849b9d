// The virtual list over a toolkit file of fixed-length records, driven through
// its list-box messages and keys; and its record cache alone.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTemporaryDir>

#include <cstdio>
#include <string>
#include <vector>

#include "appkit/VListRecords.h"
#include "appkit/alctl.h"
#include "toolkit/window/WindowInternal.h"

namespace {

constexpr uint32_t kRead = 0x20000000;
constexpr int kLength = 12, kStride = 16, kBase = 8;

std::vector<std::pair<int, int>> g_commands;  // (id, code)

class VirtualListTest : public ::testing::Test {
protected:
    void SetUp() override {
        wl::PinTextMetrics(6, 13);
        g_commands.clear();
        WL_WINDOW_DESC d{};
        d.style = WS_POPUP | WS_VISIBLE;
        d.width = 300, d.height = 300;
        d.wnd_proc = [](HWND w, uint32_t m, WPARAM wp, LPARAM lp) -> LRESULT {
            if (m == WM_COMMAND && lp) g_commands.push_back({int(wp & 0xFFFF), int(wp >> 16)});
            return wl_default_window_proc(w, m, wp, lp);
        };
        parent = wl_create_window(&d);
        ASSERT_NE(parent, nullptr);
    }
    void TearDown() override {
        for (TK_FILE f : files) tk_file_close(f);
        wl_close_window(parent);
        wl::PinTextMetrics(0, 0);
    }
    // rows records "row 0", "row 1", ...; the last one, with `full`, fills its record without a NUL.
    void Source(HWND list, int rows, bool full = false) {
        std::string bytes(kBase, 'H');
        for (int i = 0; i < rows; ++i) {
            std::string record(kStride, '\0');
            std::string text = "row " + std::to_string(i);
            if (full && i == rows - 1) text = std::string(kLength, 'X');
            record.replace(0, text.size(), text);
            record.replace(kLength, kStride - kLength, std::string(kStride - kLength, '#'));
            bytes += record;
        }
        std::string path = dir.filePath(QStringLiteral("records%1.bin").arg(files.size())).toStdString();
        FILE* f = fopen(path.c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        TK_FILE file = tk_file_open(path.c_str(), nullptr, 0, kRead);
        ASSERT_GE(file, 0);
        files.push_back(file);
        EXPECT_EQ(al_vlist_set_source(list, file, kBase, kStride, kLength, rows), 1);
    }
    HWND Make(uint32_t style, int rowsShown = 10) {
        return al_vlist_create(parent, style | WS_VISIBLE, 0, 77, 0, 0, 200, rowsShown * 13, 0);
    }
    static LRESULT Send(HWND w, uint32_t m, WPARAM wp = 0, LPARAM lp = 0) { return wl_send_message(w, m, wp, lp); }
    static std::string Text(HWND w, int row) {
        char buf[64] = {0};
        LRESULT n = Send(w, LB_GETTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(buf));
        return n < 0 ? "<none>" : std::string(buf, static_cast<size_t>(n));
    }
    QTemporaryDir dir;
    HWND parent = nullptr;
    std::vector<TK_FILE> files;
};

TEST_F(VirtualListTest, KeysMoveTheCurrentRowAndScrollItIntoView) {
    struct Case {
        int from, key, to, top;
    };
    const Case cases[] = {
        {0, 34, 9, 0},     // Page Down from 0 of 100 with 10 visible
        {9, 34, 18, 9},
        {85, 34, 99, 90},  // less than a page would remain: the last row
        {99, 34, 99, 90},
        {20, 33, 11, 11},  // Page Up
        {5, 33, 0, 0},     // to 0 at the start
        {0, 38, 0, 0},     // Up at the start stays
        {9, 40, 10, 1},    // Down past the bottom scrolls by one
        {50, 37, 49, 41},  // Left as Up
        {98, 39, 99, 90},  // Right as Down
    };
    HWND w = Make(0x1);
    ASSERT_NE(w, nullptr);
    Source(w, 100);
    for (const Case& c : cases) {
        Send(w, LB_SETTOPINDEX, 0);
        Send(w, LB_SETCURSEL, static_cast<WPARAM>(c.from));
        g_commands.clear();
        Send(w, WM_KEYDOWN, static_cast<WPARAM>(c.key));
        EXPECT_EQ(Send(w, LB_GETCURSEL), c.to) << c.from << " key " << c.key;
        EXPECT_EQ(Send(w, LB_GETTOPINDEX), c.top) << c.from << " key " << c.key;
        EXPECT_EQ(g_commands.empty(), c.from == c.to) << c.from << " key " << c.key;
        if (!g_commands.empty()) {
            EXPECT_EQ(g_commands[0], std::make_pair(77, 1));
        }
    }
}

TEST_F(VirtualListTest, RowsComeFromTheirRecords) {
    HWND w = Make(0);
    Source(w, 5, true);
    EXPECT_EQ(Send(w, LB_GETCOUNT), 5);
    EXPECT_EQ(Text(w, 0), "row 0");
    EXPECT_EQ(Text(w, 3), "row 3");
    EXPECT_EQ(Text(w, 4), std::string(kLength, 'X'));  // no NUL: the whole record
    EXPECT_EQ(Send(w, LB_GETTEXTLEN, 4), kLength);
    EXPECT_EQ(Send(w, LB_GETTEXT, 5, 0), -1);
    // 5 rows in a control that shows 10: all in view, nothing to scroll.
    auto* bar = w->findChild<QScrollBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->maximum(), 0);
    EXPECT_EQ(Send(w, LB_SETTOPINDEX, 3), 0);
    EXPECT_EQ(Send(w, LB_GETTOPINDEX), 0);
    Send(w, LB_RESETCONTENT);
    EXPECT_EQ(Send(w, LB_GETCOUNT), 0);
    EXPECT_EQ(Send(w, LB_GETCURSEL), -1);
}

TEST_F(VirtualListTest, MultipleSelection) {
    HWND w = Make(0x8 | 0x1);
    Source(w, 40);
    EXPECT_EQ(Send(w, LB_SETSEL, 1, static_cast<LPARAM>(-1)), 1);
    EXPECT_EQ(Send(w, LB_GETSELCOUNT), 40);
    EXPECT_EQ(Send(w, LB_SETSEL, 0, 17), 1);
    EXPECT_EQ(Send(w, LB_SETSEL, 0, 40), -1);
    EXPECT_EQ(Send(w, LB_GETSELCOUNT), 39);
    EXPECT_EQ(Send(w, LB_GETSEL, 17), 0);
    // The bitmap: row r is bit 0x8000 >> (r % 16) of word r / 16; 40 / 16 + 1 words.
    uint32_t bits[3] = {0, 0, 0};
    EXPECT_EQ(Send(w, AL_VL_GETSELBITS, 0, reinterpret_cast<LPARAM>(bits)), 3);
    EXPECT_EQ(bits[1], 0xFFFFu & ~(0x8000u >> 1));
    const uint32_t mine[3] = {0x8000u, 0x0001u, 0};  // rows 0 and 31
    Send(w, AL_VL_SETSELBITS, 0, reinterpret_cast<LPARAM>(mine));
    EXPECT_EQ(Send(w, LB_GETSELCOUNT), 2);
    int32_t items[5] = {0};
    EXPECT_EQ(Send(w, LB_GETSELITEMS, 5, reinterpret_cast<LPARAM>(items)), 2);
    EXPECT_EQ(items[0], 0);
    EXPECT_EQ(items[1], 31);
    // The space bar toggles the current row; a click toggles the row under the pointer.
    Send(w, LB_SETCURSEL, 5);
    Send(w, WM_KEYDOWN, 32);
    EXPECT_EQ(Send(w, LB_GETSEL, 5), 1);
    Send(w, WM_LBUTTONDOWN, 0, static_cast<LPARAM>(2 << 16));  // row 0, selected before
    Send(w, WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(Send(w, LB_GETSEL, 0), 0);
    Send(w, WM_LBUTTONDOWN, 0, static_cast<LPARAM>((3 * 13 + 4) << 16));
    Send(w, WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(Send(w, LB_GETSEL, 3), 1);
    EXPECT_EQ(Send(w, LB_GETCURSEL), 3);
    // Without multiple selection there is no count.
    HWND single = Make(0);
    Source(single, 3);
    EXPECT_EQ(Send(single, LB_GETSELCOUNT), -1);
    EXPECT_EQ(Send(single, LB_SETSEL, 1, 0), -1);
}

TEST_F(VirtualListTest, TheCacheReadsOnlyTheRowsItDoesNotHold) {
    std::string bytes;
    for (int i = 0; i < 50; ++i) bytes += std::string(1, char('A' + i % 26)) + std::string(3, '\0');
    al::VListSource s;
    s.read = [&bytes](int64_t position, char* buffer, int32_t length) {
        if (position < 0 || position + length > static_cast<int64_t>(bytes.size())) return false;
        memcpy(buffer, bytes.data() + position, static_cast<size_t>(length));
        return true;
    };
    s.stride = 4, s.length = 4, s.rows = 60;  // rows past 50 do not read
    al::VListCache c;
    EXPECT_EQ(c.Load(s, 0, 10), 10);
    EXPECT_EQ(c.reads(), 10);
    EXPECT_EQ(c.Load(s, 3, 10), 10);  // 7 rows kept
    EXPECT_EQ(c.reads(), 13);
    std::string t;
    EXPECT_TRUE(c.Text(12, t));
    EXPECT_EQ(t, "M");
    EXPECT_FALSE(c.Text(2, t));
    EXPECT_EQ(c.Load(s, 45, 10), 5);  // the read of row 50 fails and ends the loading
    EXPECT_TRUE(c.Text(49, t));
    EXPECT_FALSE(c.Text(50, t));
    s.stride = 2;  // records may not overlap
    EXPECT_EQ(c.Load(s, 0, 10), 0);
}

}  // namespace
