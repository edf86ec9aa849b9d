// Shared pens, brushes and the palette: sharing by description, user counts,
// the palette's users and broadcast, and the fixed colours.
#include <gtest/gtest.h>

#include <QBrush>
#include <QDialog>
#include <QPen>
#include <QPixmap>
#include <QWidget>
#include <vector>

#include "toolkit/window/Gdi.h"

namespace {

// The library's load started the cache; each test ends by releasing it (which
// deletes what the test left) and starting it again as the load did.
class Gdi : public ::testing::Test {
protected:
    // The release deletes only when it takes back the last outstanding start, so a test that
    // starts or releases the cache itself must end with exactly one start left; otherwise its pens
    // and brushes would be counted in the next test.
    void TearDown() override {
        tk_gdi_cache_release();
        tk_gdi_cache_start();
    }
};

// A window that answers palette broadcasts and records them.
class Listener : public QWidget {
public:
    Listener(QWidget* parent, intptr_t answer, std::vector<const Listener*>* heard)
        : QWidget(parent), answer_(answer), heard_(heard) {}
    uint32_t lastMessage = 0;
    uintptr_t lastFirst = 0;

protected:
    bool event(QEvent* e) override {
        // This check must come before the cast: a widget gets events of many kinds, and only this
        // type has the message fields read below.
        if (e->type() != tk::WindowMessageEvent::EventType()) return QWidget::event(e);
        auto* m = static_cast<tk::WindowMessageEvent*>(e);
        lastMessage = m->message;
        lastFirst = m->first;
        // The sender reads the answer back from the event; a 0 ends the broadcast at this window.
        m->answer = answer_;
        heard_->push_back(this);
        return true;
    }

private:
    intptr_t answer_;
    std::vector<const Listener*>* heard_;
};

}  // namespace

TEST_F(Gdi, EqualPensAreSharedAndTheLastReleaseDeletesThem) {
    // Style 1 reads back as a dashed line, and the colour keeps red in its low byte, so 0x0000FF
    // is QColor(255, 0, 0).
    TK_HPEN a = tk_pen_make(1, 2, 0x0000FF);
    TK_HPEN b = tk_pen_make(1, 2, 0x0000FF);
    TK_HPEN other = tk_pen_make(1, 3, 0x0000FF);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, other);
    EXPECT_EQ(a->style(), Qt::DashLine);
    EXPECT_EQ(a->width(), 2);
    EXPECT_EQ(a->color(), QColor(255, 0, 0));
    EXPECT_EQ(tk::CachedPens(), 2);

    // Two makes of one description gave one pen with two users, so this release succeeds but the
    // count of cached pens stays at 2.
    EXPECT_EQ(tk_pen_release(a), 1);
    EXPECT_EQ(tk::CachedPens(), 2);
    EXPECT_EQ(tk_pen_release(b), 1);
    EXPECT_EQ(tk::CachedPens(), 1);
    EXPECT_EQ(tk_pen_release(a), 0);  // gone: a third release answers 0
    EXPECT_EQ(tk_pen_release(other), 1);
    EXPECT_EQ(tk::CachedPens(), 0);
}

TEST_F(Gdi, AddingAUserNeedsOneMoreRelease) {
    QPen stranger;
    // A pen the cache did not make is refused with null, so a caller can tell that it gained no
    // use.
    EXPECT_EQ(tk_pen_add_user(&stranger), nullptr);
    TK_HPEN p = tk_pen_make(0, 1, 0);
    EXPECT_EQ(tk_pen_add_user(p), p);
    EXPECT_EQ(tk_pen_release(p), 1);
    EXPECT_EQ(tk::CachedPens(), 1);
    EXPECT_EQ(tk_pen_release(p), 1);
    EXPECT_EQ(tk::CachedPens(), 0);

    TK_HBRUSH brush = tk_brush_solid(0x00FF00);
    EXPECT_EQ(tk_brush_add_user(brush), brush);
    EXPECT_EQ(tk_brush_release(brush), 1);
    EXPECT_EQ(tk_brush_release(brush), 1);
    EXPECT_EQ(tk_brush_release(brush), 0);
    QBrush strangerBrush;
    EXPECT_EQ(tk_brush_add_user(&strangerBrush), nullptr);
}

TEST_F(Gdi, BrushesByDescription) {
    TK_LOGBRUSH solid{0, 0x00FF00, 0};
    // The same description reaches the cache by two routes, the direct call and the TK_LOGBRUSH,
    // and both must give one brush, which then has two users.
    TK_HBRUSH a = tk_brush_solid(0x00FF00);
    EXPECT_EQ(tk_brush_get(&solid), a);
    EXPECT_EQ(a->color(), QColor(0, 255, 0));
    EXPECT_EQ(a->style(), Qt::SolidPattern);

    // Here 2 selects a hatched brush and the last field picks the hatch: 4 is the cross, while 6
    // is refused in the stock object test.
    TK_LOGBRUSH hatched{2, 0x0000FF, 4};
    TK_HBRUSH h = tk_brush_get(&hatched);
    EXPECT_EQ(h->style(), Qt::CrossPattern);

    QPixmap bitmap(8, 8);
    bitmap.fill(Qt::red);
    TK_HBRUSH p1 = tk_brush_pattern(&bitmap);
    EXPECT_EQ(tk_brush_pattern(&bitmap), p1);
    EXPECT_EQ(p1->style(), Qt::TexturePattern);
    // Five makes left three brushes: solid, hatched and pattern. The loop below lists a and p1
    // twice because each was made twice.
    EXPECT_EQ(tk::CachedBrushes(), 3);

    for (TK_HBRUSH b : {a, a, h, p1, p1}) EXPECT_EQ(tk_brush_release(b), 1);
    EXPECT_EQ(tk::CachedBrushes(), 0);
}

TEST_F(Gdi, WhatCannotBeMadeIsTheStockObject) {
    TK_LOGPEN badPen{9, 1, 0, 0};
    TK_HPEN pen = tk_pen_get(&badPen);
    EXPECT_EQ(pen, tk::StockBlackPen());
    // Releasing a stock object answers 1 as for a cached one, but uses nothing up: the pen can
    // still be given a user afterwards, and the cached counts stay 0.
    EXPECT_EQ(tk_pen_release(pen), 1);
    EXPECT_EQ(tk_pen_add_user(pen), pen);
    TK_LOGBRUSH badHatch{2, 0, 6};
    EXPECT_EQ(tk_brush_get(&badHatch), tk::StockBlackBrush());
    EXPECT_EQ(tk_brush_pattern(nullptr), tk::StockBlackBrush());
    EXPECT_EQ(tk_brush_release(tk::StockBlackBrush()), 1);
    EXPECT_EQ(tk::CachedPens() + tk::CachedBrushes(), 0);
    EXPECT_EQ(tk::StockBlackPen()->color(), QColor(Qt::black));
}

TEST_F(Gdi, TheLastReleaseOfTheCacheDeletesWhatUsersStillHold) {
    tk_gdi_cache_start();  // a second start (the load made the first) only counts
    // The handles are dropped on purpose, so no user release can delete these two objects and only
    // the cache's own last release is left to do it.
    tk_pen_make(0, 1, 0x123456);
    tk_brush_solid(0x654321);
    tk_gdi_cache_release();
    // Two starts less one release leaves the cache running, so the pen is still there; the next
    // release takes the last start and deletes both objects.
    EXPECT_EQ(tk::CachedPens(), 1);
    tk_gdi_cache_release();
    EXPECT_EQ(tk::CachedPens(), 0);
    EXPECT_EQ(tk::CachedBrushes(), 0);
    tk_gdi_cache_start();  // as the load left it
}

TEST_F(Gdi, ThePaletteIsTheColourCube) {
    QWidget top;
    TK_HPALETTE pal = tk_palette_acquire(&top);
    ASSERT_NE(pal, nullptr);
    EXPECT_EQ(pal->version, 0x300);
    ASSERT_EQ(pal->colours.size(), 216);
    EXPECT_EQ(pal->colours[0], qRgb(0, 0, 0));
    // The index is 36 * red + 6 * green + blue with levels 0 to 5 in steps of 51: levels 5, 2 and
    // 1 give entry 193, which is 255, 102, 51.
    EXPECT_EQ(pal->colours[36 * 5 + 6 * 2 + 1], qRgb(255, 102, 51));
    EXPECT_EQ(pal->colours[215], qRgb(255, 255, 255));
    EXPECT_EQ(tk::PaletteUsers(), 0);  // a top-level window is never entered
    // Although it was not entered among the users, the window's acquire still counts as one use,
    // so the first release answers 1 and the second 0.
    EXPECT_EQ(tk_palette_release(&top, pal), 1);
    EXPECT_EQ(tk_palette_release(&top, pal), 0);  // no user holds it
}

TEST_F(Gdi, PaletteUsersAndBroadcast) {
    EXPECT_EQ(tk_palette_broadcast(0x311, 0, 0), 1);  // no user
    // The parent and the list are declared before the listeners so that they are destroyed after
    // them; a parent destroyed first would delete children that live on the stack.
    QWidget top;
    std::vector<const Listener*> heard;
    Listener yes(&top, 1, &heard), no(&top, 0, &heard);
    TK_HPALETTE pal = tk_palette_acquire(&yes);
    // A second acquire by the same window adds a use but no second entry: PaletteUsers counts
    // windows, and this one must release twice to leave.
    EXPECT_EQ(tk_palette_acquire(&yes), pal);
    EXPECT_EQ(tk::PaletteUsers(), 1);
    EXPECT_EQ(tk_palette_broadcast(0x311, 7, 8), 1);
    EXPECT_EQ(yes.lastMessage, 0x311u);
    EXPECT_EQ(yes.lastFirst, 7u);

    EXPECT_EQ(tk_palette_acquire(&no), pal);
    heard.clear();
    EXPECT_EQ(tk_palette_broadcast(0x30F, 0, 0), 0);  // one window answered 0
    EXPECT_FALSE(heard.empty());
    // This holds whichever listener is asked first, since the one answering 0 is the last to be
    // recorded in either order.
    EXPECT_EQ(heard.back(), &no);  // nobody after it was asked

    QWidget stranger;
    // A handle that is not the palette answers 0 and takes no use away, so the window still needs
    // both of its releases below.
    EXPECT_EQ(tk_palette_release(&yes, reinterpret_cast<TK_HPALETTE>(&stranger)), 0);
    EXPECT_EQ(tk_palette_release(&no, pal), 1);
    EXPECT_EQ(tk_palette_release(&yes, pal), 1);
    EXPECT_EQ(tk::PaletteUsers(), 1);
    EXPECT_EQ(tk_palette_release(&yes, pal), 1);
    EXPECT_EQ(tk::PaletteUsers(), 0);
}

TEST_F(Gdi, AnOwnedDialogLeavesThePaletteUsersWhenItReleases) {
    QWidget owner;
    TK_HPALETTE pal = tk_palette_acquire(&owner);  // keeps the palette alive
    {
        QDialog dialog(&owner);
        EXPECT_EQ(tk_palette_acquire(&dialog), pal);
        // The dialog is entered because it has an owner, though Qt treats it as a window of its
        // own; the parentless owner holds a use without being counted.
        EXPECT_EQ(tk::PaletteUsers(), 1);
        EXPECT_EQ(tk_palette_release(&dialog, pal), 1);
    }
    EXPECT_EQ(tk::PaletteUsers(), 0);  // no closed dialog left to be sent messages
    EXPECT_EQ(tk_palette_broadcast(0x311, 0, 0), 1);
    EXPECT_EQ(tk_palette_release(&owner, pal), 1);
}

TEST(GdiColours, FixedTable) {
    EXPECT_EQ(tk_palette_color_count(), 34);
    EXPECT_EQ(tk_palette_color(2), 0x020000FFu);
    EXPECT_EQ(tk_palette_color(0), 0x02FFFFFFu);
    EXPECT_EQ(tk_palette_color(21), 0x02FFCC66u);
    // The 34 entries are numbered 0 to 33, so 34 and -1 both fall outside and answer 0, without
    // the 0x02 top byte seen in the entries above.
    EXPECT_EQ(tk_palette_color(34), 0u);
    EXPECT_EQ(tk_palette_color(-1), 0u);
    EXPECT_EQ(tk_palette_index(0x00FF0000), 3);
    // The lookup wants the plain colour: entry 2 reads back as 0x020000FF, yet passing that value
    // gives 1, the same answer as the unmatched 0x00123456 below.
    EXPECT_EQ(tk_palette_index(0x020000FF), 1);
    EXPECT_EQ(tk_palette_index(0x000000FF), 2);  // the first equal entry, not 32
    EXPECT_EQ(tk_palette_index(0x00123456), 1);
}

TEST(GdiOrdinals, AnsweredThroughTheLibrary) {
    // Callers that look functions up by number depend on these pairs, so each number must keep
    // giving the address of the same function.
    EXPECT_EQ(tk_ordinal(133), reinterpret_cast<void*>(&tk_pen_get));
    EXPECT_EQ(tk_ordinal(141), reinterpret_cast<void*>(&tk_brush_add_user));
    EXPECT_EQ(tk_ordinal(184), reinterpret_cast<void*>(&tk_palette_broadcast));
    EXPECT_EQ(tk_ordinal(225), reinterpret_cast<void*>(&tk_palette_index));
}
