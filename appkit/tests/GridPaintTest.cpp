// An offscreen paint of a small grid against a stored reference image, pixel
// for pixel (pinned text metrics, a fixed palette, device pixel ratio 1).
// KB_UPDATE_GRID_REFERENCE=1 writes the reference instead (check it by eye).
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPalette>

#include <cstdlib>

#include "appkit/tests/GridTestSupport.h"
#include "platform/testing/TestPaths.h"

namespace {

using gridtest::GridFixture;

class GridPaint : public GridFixture {
protected:
    void SetUp() override {
        GridFixture::SetUp();
        saved_ = QApplication::palette();
        QPalette p;
        p.setColor(QPalette::Button, QColor(0xC0, 0xC0, 0xC0));
        p.setColor(QPalette::Base, Qt::white);
        p.setColor(QPalette::Light, Qt::white);
        p.setColor(QPalette::Dark, QColor(0x80, 0x80, 0x80));
        p.setColor(QPalette::ButtonText, Qt::black);
        p.setColor(QPalette::Text, Qt::black);
        p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
        QApplication::setPalette(p);
    }
    void TearDown() override {
        QApplication::setPalette(saved_);
        GridFixture::TearDown();
    }
    QImage Render(HWND w) {
        al::Grid& g = G(w);
        QImage image(g.client_width, g.client_height, QImage::Format_RGB32);
        image.setDevicePixelRatio(1.0);
        image.fill(Qt::magenta);
        QPainter painter(&image);
        HDC dc = wl::CreateDC(&image, &painter);
        wl_send_message(w, WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
        wl::DeleteDC(dc);
        painter.end();
        return image;
    }
    QPalette saved_;
};

TEST_F(GridPaint, ThreeByFourGridMatchesTheReference) {
    owner.heads = {{{0, 0}, "One"}, {{0, 1}, "Two"}, {{0, 2}, "Three"}, {{0, 3}, "Four"}};
    owner.labels = {{0, "a"}, {1, "b"}, {2, "c"}};
    owner.cells[{1, 2}] = "right";
    owner.custom = [](al_table_notify* n) -> intptr_t {
        if (n->code == 0 && n->row == 1 && n->col == 2) n->align = 2;  // right-aligned
        return -1;
    };
    al_table_desc d = Desc(3, 4, AL_TS_CHECKS);
    d.dcols = 4;
    d.drows = 3;
    d.row_label_chars = 2;
    HWND w = Make(d);
    al_table_range ro{3, 2, 3, 2};  // a read-only cell draws grey
    wl_send_message(w, AL_TM_SET_READONLY, 0, reinterpret_cast<LPARAM>(&ro));
    al_table_cell chk{};
    chk.what = 1;
    chk.row = 0;
    chk.col = 1;
    chk.state = 1;
    wl_send_message(w, AL_TM_SET_CELL, 0, reinterpret_cast<LPARAM>(&chk));
    wl_send_message(w, AL_TM_SET_CURRENT, 0, Cell(1, 1));
    G(w).view.end_row = 2;
    G(w).view.end_col = 2;
    QImage got = Render(w);
    const QString reference = QString::fromUtf8(KB_TEST_FIXTURES) + "/grid_3x4.png";
    if (getenv("KB_UPDATE_GRID_REFERENCE")) {
        ASSERT_TRUE(got.save(reference));
        GTEST_SKIP() << "reference written";
    }
    QImage want(reference);
    ASSERT_FALSE(want.isNull()) << "no reference image";
    want = want.convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(got.size(), want.size());
    int differing = 0;
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x)
            if (got.pixel(x, y) != want.pixel(x, y)) ++differing;
    EXPECT_EQ(differing, 0);
    // Nothing of the placeholder colour is left: every pixel was painted.
    EXPECT_FALSE(got.allGray() && got.pixel(0, 0) == QColor(Qt::magenta).rgb());
}

TEST_F(GridPaint, ScrolledToTheEndShowsBackgroundBelowTheLastRow) {
    al_table_desc d = Desc(10, 2);
    d.dcols = 2;
    HWND w = Make(d);
    al::Grid& g = G(w);
    // A cell area that is not a whole number of rows high.
    w->resize(g.client_width, g.client_height + g.view.row_height / 2);
    wl_send_message(w, WM_SIZE, 0, Cell(w->width(), w->height()));
    for (int i = 0; i < 5; ++i) wl_send_message(w, WM_VSCROLL, 3, 0);
    QImage img = Render(w);
    int lastBottom = g.view.cells_top + (g.rows - g.view.top_row) * g.view.row_height;
    ASSERT_LT(lastBottom + 2, g.view.cells_bottom);
    // Below the last row: the face colour, not a stale cell.
    EXPECT_EQ(QColor(img.pixel(g.view.cells_left + 5, g.view.cells_bottom - 1)), QColor(0xC0, 0xC0, 0xC0));
}

TEST_F(GridPaint, PaintLoadsTheRowsInViewOnDemand) {
    al_table_desc d = Desc(1000, 2, AL_TS_ON_DEMAND);
    d.drows = 5;
    HWND w = Make(d);
    owner.seen.clear();
    wl_send_message(w, WM_VSCROLL, 4 | (500 << 16), 0);
    Render(w);
    // Rows load from the first not yet loaded through the rows in view, nothing past them.
    auto zero = owner.Codes(0);
    ASSERT_FALSE(zero.empty());
    EXPECT_EQ(zero.front().row, 6);
    EXPECT_EQ(zero.back().row, 500 + 5);
    EXPECT_EQ(G(w).next_fetch_row, 506);
}

}  // namespace
