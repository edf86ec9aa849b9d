// The title markup, the title window's paging and the about box's buttons and
// "Information" dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QPixmap>
#include <QWidget>

#include <string>
#include <vector>

#include "appkit/TitleMarkup.h"
#include "appkit/alctl.h"
#include "toolkit/window/Gdi.h"
#include "toolkit/window/WindowInternal.h"

namespace {

using Run = al::MarkupRun;
using namespace std::string_literals;

// Turns parsed runs into one line that a test can compare. A text run gives its text, points with
// b for bold, and colour, so a bold 11-point B in the window's text colour becomes [B|11b|text].
// Runs of other kinds become angle-bracket marks.
std::string Describe(const std::vector<Run>& runs) {
    std::string out;
    for (const Run& r : runs) {
        if (!out.empty()) out += " ";
        switch (r.kind) {
        case Run::Text: {
            char colour[16];
            // The mask drops the top byte, so the colour prints as six digits. The comparison with
            // kWindowText below uses the unmasked value and prints the word text instead.
            snprintf(colour, sizeof colour, "%06X", r.colour & 0xFFFFFFu);
            // The raise is appended only when it is not zero: a raise of 2 adds |^2, and plain
            // text adds nothing.
            out += "[" + r.text + "|" + std::to_string(r.points) + (r.bold ? "b" : "") + "|" +
                   (r.colour == al::kWindowText ? std::string("text") : std::string(colour)) +
                   (r.raise ? "|^" + std::to_string(r.raise) : "") + "]";
            break;
        }
        case Run::Break: out += "<br>"; break;
        case Run::SetIndent: out += "<indent>"; break;
        case Run::GoIndent: out += "<to-indent>"; break;
        case Run::Picture: out += "<pic " + std::to_string(r.picture) + ">"; break;
        case Run::PictureRight: out += "<right " + std::to_string(r.picture) + ">"; break;
        }
    }
    return out;
}

TEST(AboutTest, TitleMarkup) {
    struct Case {
        // A std::string and not a char pointer, because one row holds a zero byte in the middle.
        // Its s suffix keeps that byte and the text after it.
        std::string bytes;
        bool title;
        const char* runs;
    };
    // Literals are split after an escape because a hex escape takes every hex digit that follows:
    // \x11 directly before B would be read as one longer number.
    const Case cases[] = {
        {"A\xFF\x11" "B", false, "[A|11|text] [B|11b|text]"},
        {"\xFF\x02" "Big\xFF\x10\xFF\x00" "small"s, false, "[Big|14|text] [small|8|text]"},
        {"\xFF\x31" "red\xFF\x32" "green\xFF\x36" "slate", false, "[red|11|FF0000] [green|11|003300] [slate|11|336699]"},
        {"up\xFF\x22" "two", false, "[up|11|text] [two|11|text|^2]"},
        {"a\nb\tc", false, "[a|11|text] <br> [bc|11|text]"},
        {"x\xFF\x40" "y\xFF\x41" "z", false, "[x|11|text] <indent> [y|11|text] <to-indent> [z|11|text]"},
        {"Kestrabel\xFF" "R \xFF" "S\xFF" "T", false, "[Kestrabel\u2122 \u00AE\u00A9|11|text]"},
        {"libs: \xFF" "P", false, "[libs: dovren 4.55i|11|text]"},
        {"\xFF" "Q/\xFF" "Q/\xFF" "Q", false, "[one/two/|11|text]"},
        {"\xFF" "Ua\xFF" "V\xFF" "W", false, "<pic 117> [a|11|text] <pic 118> <right 118>"},
        {"keep\xFF\x42" "skipped\xFF" "Cafter", true, "[keepafter|11|text]"},
        {"keep\xFF\x42" "shown", false, "[keepshown|11|text]"},
    };
    for (const Case& c : cases) {
        al::MarkupContext ctx;
        // The last two rows turn on this. In a title window the text between FF 42 and FF C is
        // dropped; elsewhere the same opening mark hides nothing.
        ctx.titleWindow = c.title;
        ctx.libraries = "dovren 4.55i";
        // The row with three Q marks expects one/two/. The empty insert is passed over, so the
        // second mark gives two and the third finds nothing left.
        ctx.inserts = {"one", "", "two"};
        EXPECT_EQ(Describe(al::ParseMarkup(c.bytes, ctx)), c.runs);
    }
}

// What the hooks below saw and do.
struct Seen {
    std::vector<std::string> buttons;  // ids present
    // These four start as the opposite of what the test expects, so a hook that never reaches the
    // page buttons makes the test fail.
    bool previousEnabled = true, nextEnabled = false;
    bool previousAfterNext = false, nextAfterNext = true;
    std::vector<std::string> libraries;
    int closedAfterClicks = 0;
} g_seen;

// Lists the button ids a window shows, in the fixed order of the array and each followed by a
// space, so expected strings end in a space. isHidden asks about the button itself, so the result
// does not depend on the window being on the screen yet.
std::string Ids(HWND w) {
    std::string out;
    for (int id : {1, 256, 257, 261, 262})
        if (HWND b = wl_get_dlg_item(w, id); b && !b->isHidden()) out += std::to_string(id) + " ";
    return out;
}

// Runs for the about box and also for the Information dialog it opens, and tells them apart by
// title. The dialog's branch returns early, so buttons gets one entry for each about box.
LRESULT AboutHook(HWND w, uint32_t, WPARAM, LPARAM, int32_t* passOn) {
    *passOn = 1;
    if (w->windowTitle() == QStringLiteral("Information")) {
        // The cast gives null when control 260 is absent or is not a list widget; the loop
        // condition then skips the reading.
        auto* list = qobject_cast<QListWidget*>(wl_get_dlg_item(w, 260));
        for (int i = 0; list && i < list->count(); ++i) g_seen.libraries.push_back(list->item(i)->text().toStdString());
        wl_post_message(w, WM_COMMAND, 1, 0);
        return 0;
    }
    g_seen.buttons.push_back(Ids(w));
    if (HWND p = wl_get_dlg_item(w, 256)) {
        g_seen.previousEnabled = p->isEnabled();
        g_seen.nextEnabled = wl_get_dlg_item(w, 257)->isEnabled();
        // Sent and not posted, so the page has changed before the states are read again. With two
        // pages one step reaches the last, where 256 must be enabled and 257 disabled.
        wl_send_message(w, WM_COMMAND, 257, 0);
        g_seen.previousAfterNext = p->isEnabled();
        g_seen.nextAfterNext = wl_get_dlg_item(w, 257)->isEnabled();
    }
    // Posted so that the command waits until the hook has returned. It goes in before the OK
    // command, so the Information dialog is asked for before the box is told to close.
    if (wl_get_dlg_item(w, 261) && !wl_get_dlg_item(w, 261)->isHidden()) wl_post_message(w, WM_COMMAND, 261, 0);
    wl_post_message(w, WM_COMMAND, 1, 0);
    return 0;
}

TEST(AboutTest, TheAboutBoxPagesWithButtonsAndListsTheLibraries) {
    static const TK_RESOURCE pages[] = {
        {TK_RT_RCDATA, 0, "PAGE1", "first page", -1},
        {TK_RT_RCDATA, 0, "PAGE2", "second page", -1},
    };
    // The address of a function in this program finds its module. The pages are added to that
    // module and it is passed to the about box, which looks them up there by name.
    TK_MODULE module = tk_module_of(reinterpret_cast<const void*>(&Describe));
    tk_add_module_resources(module, pages, 2);
    wl::PinTextMetrics(6, 13);
    wl_add_message_hook(WL_CREATE_NOTICE, AboutHook);
    g_seen = {};
    // One page, no Info or Contact: only OK.
    al_title_about(nullptr, 0x80, module, nullptr, "Kestrabel", 1, 0, "PAGE1");
    // Two pages with Info and a contact button.
    al_title_about(nullptr, 0x80 | 0x10 | 0x20, module, nullptr, "Kestrabel", 2, 0, "PAGE1", "PAGE2", 900,
                   "&Write to us...");
    // Hooks come off before the first ASSERT, which leaves the test at once on failure and would
    // keep the hook in place for later tests.
    wl_remove_message_hook(WL_CREATE_NOTICE, AboutHook);
    wl::PinTextMetrics(0, 0);
    ASSERT_EQ(g_seen.buttons.size(), 2u);
    EXPECT_EQ(g_seen.buttons[0], "1 ");
    EXPECT_EQ(g_seen.buttons[1], "1 256 257 261 262 ");
    EXPECT_FALSE(g_seen.previousEnabled);
    EXPECT_TRUE(g_seen.nextEnabled);
    EXPECT_TRUE(g_seen.previousAfterNext);
    EXPECT_FALSE(g_seen.nextAfterNext);
    ASSERT_FALSE(g_seen.libraries.empty());
    bool dovren = false;
    for (const std::string& l : g_seen.libraries) {
        EXPECT_EQ(l.find(','), std::string::npos);
        EXPECT_NE(l.front(), ' ');
        // Searching backwards from position 0 can match only at the start, so this accepts a row
        // that begins with the name and not one that merely contains it.
        dovren = dovren || l.rfind("dovren ", 0) == 0;
    }
    EXPECT_TRUE(dovren);
}

int g_paletteUsersOpen = -1;
LRESULT PaletteHook(HWND w, uint32_t, WPARAM, LPARAM, int32_t* passOn) {
    *passOn = 1;
    // Read while the box is being created, to be compared with the counts before it opens and
    // after it has gone.
    g_paletteUsersOpen = tk::PaletteUsers();
    wl_post_message(w, WM_COMMAND, 1, 0);
    return 0;
}

// The about box holds the shared palette while it is up.
TEST(AboutTest, TheAboutBoxHoldsThePaletteWhileItIsUp) {
    static const TK_RESOURCE page[] = {{TK_RT_RCDATA, 0, "PALETTE_PAGE", "page", -1}};
    TK_MODULE module = tk_module_of(reinterpret_cast<const void*>(&PaletteHook));
    tk_add_module_resources(module, page, 1);
    QWidget owner;
    owner.show();
    // The checks are relative to this count, so palette users left by other code do not upset
    // them.
    const int before = tk::PaletteUsers();
    wl_add_message_hook(WL_CREATE_NOTICE, PaletteHook);
    g_paletteUsersOpen = -1;
    al_title_about(&owner, 0x80, module, nullptr, "Kestrabel", 1, 0, "PALETTE_PAGE");
    wl_remove_message_hook(WL_CREATE_NOTICE, PaletteHook);
    // Delivers pending deferred deletions now. A window waiting for deletion could otherwise still
    // count as a palette user.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(g_paletteUsersOpen, before + 1);
    EXPECT_EQ(tk::PaletteUsers(), before);
}

int g_aboutWidth = -1;
LRESULT WidthHook(HWND w, uint32_t, WPARAM, LPARAM, int32_t* passOn) {
    *passOn = 1;
    // The frame geometry includes the window's border, which stays the same from one bitmap to the
    // next and cancels out in the differences below.
    g_aboutWidth = w->frameGeometry().width();
    wl_post_message(w, WM_COMMAND, 1, 0);
    return 0;
}

// The window is as wide as the text column plus 1.5 bitmaps and the frame: the
// bitmap's width counts once, however wide the bitmap.
TEST(AboutTest, TheAboutBoxGrowsByOneAndAHalfBitmapWidths) {
    static const TK_RESOURCE page[] = {{TK_RT_RCDATA, 0, "WIDTH_PAGE", "page", -1}};
    TK_MODULE module = tk_module_of(reinterpret_cast<const void*>(&WidthHook));
    tk_add_module_resources(module, page, 1);
    wl_add_message_hook(WL_CREATE_NOTICE, WidthHook);
    std::vector<int> widths;
    for (int bitmapWidth : {0, 33, 100, 200}) {
        QPixmap bitmap;
        // For width 0 the pixmap stays null, which gives the base width without a bitmap.
        if (bitmapWidth) bitmap = QPixmap(bitmapWidth, 40);
        // Reset for each width, so a box whose hook did not run records -1 and not the previous
        // result.
        g_aboutWidth = -1;
        al_title_about(nullptr, 0x80 | 0x40, module, reinterpret_cast<const char*>(&bitmap), "Kestrabel", 1, 0,
                       "WIDTH_PAGE");
        widths.push_back(g_aboutWidth);
    }
    wl_remove_message_hook(WL_CREATE_NOTICE, WidthHook);
    ASSERT_GT(widths[0], 0);
    // One and a half times 33 is 49.5, and the half pixel is dropped. The even widths 100 and 200
    // give exactly 150 and 300.
    EXPECT_EQ(widths[1] - widths[0], 49);
    EXPECT_EQ(widths[2] - widths[0], 150);
    EXPECT_EQ(widths[3] - widths[0], 300);
}

constexpr uint32_t kProbe = WM_USER + 9;
bool g_openAfterTwo = false;
// Queues two clicks and then the probe. Messages are taken in that order, so the probe finds the
// window open only if two clicks leave it on the third page.
LRESULT TitleHook(HWND w, uint32_t, WPARAM, LPARAM, int32_t* passOn) {
    *passOn = 1;
    g_openAfterTwo = false;
    wl_post_message(w, WM_LBUTTONDOWN, 0, 0);
    wl_post_message(w, WM_LBUTTONDOWN, 0, 0);
    wl_post_message(w, kProbe, 0, 0);
    return 0;
}
// Reached only while the window is still there: then the third click.
LRESULT ProbeHook(HWND w, uint32_t, WPARAM, LPARAM, int32_t* passOn) {
    *passOn = 1;
    g_openAfterTwo = true;
    wl_post_message(w, WM_LBUTTONDOWN, 0, 0);
    return 0;
}

TEST(AboutTest, TheTitleWindowClosesAfterItsLastPage) {
    static const TK_RESOURCE pages[] = {
        {TK_RT_RCDATA, 0, "T1", "one", -1}, {TK_RT_RCDATA, 0, "T2", "two", -1}, {TK_RT_RCDATA, 0, "T3", "three", -1}};
    TK_MODULE module = tk_module_of(reinterpret_cast<const void*>(&TitleHook));
    tk_add_module_resources(module, pages, 3);
    wl_add_message_hook(WM_CREATE, TitleHook);
    wl_add_message_hook(kProbe, ProbeHook);
    // No automatic paging: the loop returns only when the third click closed the window.
    al_title_entry(0x80 | 0x2, module, nullptr, "Kestrabel", 3, "T1", "T2", "T3");
    wl_remove_message_hook(kProbe, ProbeHook);
    wl_remove_message_hook(WM_CREATE, TitleHook);
    EXPECT_TRUE(g_openAfterTwo);
    // A closed window may remain in this list until it is deleted, so only one that is still
    // visible counts as a failure.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible() && w->windowTitle() == QStringLiteral("Kestrabel"));
}

// The title window with the inline pictures: the image taken, then closed.
QImage g_titleImage;
constexpr uint32_t kGrab = WM_USER + 20;
// Posts the grab and does not take it here, so the window has finished being created when its
// image is made.
LRESULT GrabOnCreate(HWND w, uint32_t, WPARAM, LPARAM, int32_t* passOn) {
    *passOn = 1;
    wl_post_message(w, kGrab, 0, 0);
    return 0;
}
LRESULT Grab(HWND w, uint32_t, WPARAM, LPARAM, int32_t* passOn) {
    *passOn = 1;
    g_titleImage = w->grab().toImage();
    // The document has a single page, so one click closes the window and lets al_title_entry
    // return.
    wl_post_message(w, WM_LBUTTONDOWN, 0, 0);
    return 0;
}

// Counts pixels of exactly this colour, ignoring alpha. Blended edge pixels do not count.
int Count(const QImage& image, QRgb colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    return n;
}

TEST(AboutTest, TheLibrarysPicturesDrawInTheText) {
    static const TK_RESOURCE pages[] = {{TK_RT_RCDATA, 0, "PICTURES", "one \xFF" "U two \xFF" "W", -1}};
    TK_MODULE module = tk_module_of(reinterpret_cast<const void*>(&Grab));
    tk_add_module_resources(module, pages, 1);
    wl_add_message_hook(WM_CREATE, GrabOnCreate);
    wl_add_message_hook(kGrab, Grab);
    // Cleared first, so the null check below fails if the grab did not happen in this run.
    g_titleImage = QImage();
    al_title_entry(0x80 | 0x2, module, nullptr, "Pictures", 1, "PICTURES");
    wl_remove_message_hook(kGrab, Grab);
    wl_remove_message_hook(WM_CREATE, GrabOnCreate);
    ASSERT_FALSE(g_titleImage.isNull());
    // Bitmap 117 is a 12 x 12 round blue mark of 112 pixels, 118 a square orange mark of 96, each drawn whole once.
    EXPECT_EQ(Count(g_titleImage, qRgb(0x1F, 0x6F, 0xB4)), 112);
    // The count is exact, so a clipped, scaled or repeated picture changes it and fails the test.
    EXPECT_EQ(Count(g_titleImage, qRgb(0xB4, 0x50, 0x1F)), 96);
}

}  // namespace
