// Printing a grid: its header lines, row labels and cell texts laid out on
// printer pages in bands of whole columns and blocks of rows, the font shrunk
// point by point when the table is to fit a number of pages.
#include "appkit/TablePrint.h"

#include "appkit/PrintPages.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>
#include <algorithm>

namespace al {

namespace {

// Lays a grid out for the printer and draws it page by page. TableLayout scales the screen view's
// measures into a View of its own, cuts the columns into bands and the rows into blocks, and
// stores both with the page count in TableWork. TablePage needs that result: it turns the current
// page number into a band and a block and draws the headers, labels and cells that belong to them.
// TableFinish empties the layout. al_table_print drives these steps for direct printing with a
// local TableWork, and for a preview with the one kept in job->work between its calls.
QPrinter* PrinterOf(const al_print_job& job) {
    QPainter* p = tk_printer_dc_painter(job.printer_dc);
    return p ? dynamic_cast<QPrinter*>(p->device()) : nullptr;
}

QFont Arial(double pixels) {
    QFont f("Arial");
    f.setPixelSize(std::max(1, static_cast<int>(pixels)));
    return f;
}

}  // namespace

void TableLayout(Grid& g, al_print_job& job, TableWork& w) {
    QPrinter* printer = PrinterOf(job);
    if (!printer) return;
    const int res = printer->resolution();
    const QRect printable = printer->pageLayout().paintRectPixels(res);
    const int32_t horz = printable.width(), vert = printable.height();
    // Device pixels per point, from the paper's size in pixels and millimetres: 4960 pixels over
    // 210 mm are 595.3 points, so about 8.33 pixels each.
    const double upx = job.phys_width / (job.phys_width_mm / 25.4 * 72);
    const double upy = job.phys_height / (job.phys_height_mm / 25.4 * 72);
    const View& gv = g.view;
    // The loop below also reads entry cols, so the count is held one below the number of column
    // entries.
    const int32_t cols = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(g.cols), gv.columns.size() - 1));
    const bool fit = w.settings.table_fit != 0;
    // Tries 10 points first. Without fit that size stands; with it the size falls until the pages
    // suit both limits, and 2 points is accepted whatever the page count.
    for (int32_t size = 10;; --size) {
        w.points = size;
        w.page = View{};
        View& v = w.page;
        w.page_font = Arial(size * upy);
        w.title_font = Arial(12 * upy);
        const QFontMetrics fm(w.page_font, printer);
        // Ratio of printer to screen character width: 42 against 7 gives 6, so a column 80 wide
        // prints 480 wide. An unset screen measure falls back to 1.
        const double xs = gv.char_avg ? static_cast<double>(fm.averageCharWidth()) / gv.char_avg : 1.0;
        const double ys = gv.char_height ? static_cast<double>(fm.height()) / gv.char_height : 1.0;
        v.char_height = fm.height();
        v.row_height = static_cast<int32_t>(v.char_height * 1.4);
        v.label_margin = static_cast<int32_t>(gv.label_margin * xs);
        v.cell_margin_x = static_cast<int32_t>(gv.cell_margin_x * xs);
        v.top_margin = static_cast<int32_t>(gv.top_margin * ys);
        v.cell_margin_y = static_cast<int32_t>(gv.cell_margin_y * ys);

        const QFontMetrics tm(w.title_font, printer);
        const int32_t th =
            tm.boundingRect(QRect(0, 0, horz, 0), Qt::AlignHCenter, QString::fromUtf8(w.title.c_str())).height();
        const int32_t fh = tm.boundingRect(QStringLiteral("Page ")).height();
        w.header_rect[0] = w.footer_rect[0] = 0;
        w.header_rect[2] = w.footer_rect[2] = horz;

        v.top_margin += static_cast<int32_t>(36 * upy);
        v.label_margin += static_cast<int32_t>(36 * upx);
        const int32_t bottom = vert - static_cast<int32_t>(18 * upy);
        w.header_rect[1] = v.top_margin;
        v.top_margin += th + v.row_height;
        w.header_rect[3] = v.top_margin;

        // The screen margin is taken off before scaling and the page's own added after, because
        // that one already holds the extra 36 points, which must not be scaled by xs.
        v.cells_left = static_cast<int32_t>((gv.cells_left - gv.label_margin) * xs) + v.label_margin;
        v.cells_top = v.top_margin + v.char_height * g.header_lines;
        v.cells_right = horz;
        v.cells_bottom = bottom - 3 * fh;
        w.footer_rect[3] = bottom;
        w.footer_rect[1] = bottom - fh;

        // One entry more than the columns: the last has width 0 and its x is the right edge of the
        // whole table, which TablePage reads for the last band.
        v.columns.assign(static_cast<size_t>(cols) + 1, Column{});
        int32_t x = 0;
        for (int32_t c = 0; c <= cols; ++c) {
            v.columns[c] = gv.columns[c];
            v.columns[c].width = c < cols ? static_cast<int32_t>(gv.columns[c].width * xs) : 0;
            v.columns[c].x = x;
            x += v.columns[c].width;
        }

        // Band b holds the columns from breaks[b] up to but not including breaks[b + 1]. With
        // cells from 900 to 4900 and five columns of 1500, two fit in a band, so breaks becomes 0,
        // 2, 4, 5 and three pages go across.
        w.breaks.assign(1, 0);
        int32_t s = v.cells_left;
        for (int32_t c = 0; c < cols; ++c) {
            if (s + v.columns[c].width > v.cells_right) {
                w.breaks.push_back(c);
                s = v.cells_left;
            }
            s += v.columns[c].width;
        }
        w.breaks.push_back(cols);
        w.pages_across = static_cast<int32_t>(w.breaks.size()) - 1;
        // At least one row a page, however low the cell area.
        w.rows_per_page = std::max(1, static_cast<int32_t>((v.cells_bottom - v.cells_top) / (fm.height() * 1.4)));
        // Rounds up: 100 rows at 30 a page give 129 / 30 = 4 pages. A grid without rows still gets
        // one.
        w.pages_down = std::max(1, (g.rows + w.rows_per_page - 1) / w.rows_per_page);
        if (!(size > 2 && fit && (w.pages_across > w.settings.table_maxcols || w.pages_down > w.settings.table_maxrows)))
            break;
    }
    job.page_count = w.pages_across * w.pages_down;
    w.page.printing = 1;
}

void TablePage(Grid& g, al_print_job& job, TableWork& w) {
    QPainter* p = PagePainter(job);
    if (!p || w.pages_across < 1) return;
    View& v = w.page;
    BeginPage(*p, job, w.title_font, w.footer_rect);
    p->setFont(w.title_font);
    p->drawText(RectOf(w.header_rect), Qt::AlignHCenter | Qt::AlignTop, QString::fromUtf8(w.title.c_str()));
    const int32_t n = job.current_page;
    p->setFont(w.page_font);
    // Takes over the screen view's current words. The page's own rows and columns are set after it
    // so that the copy cannot replace them.
    static_cast<ViewWords&>(v) = static_cast<const ViewWords&>(g.view);
    // Pages run across first, then down: with 3 across, page 7 is band 1 of block 2, and at 30
    // rows a page it starts at row 60.
    const int32_t band = n % w.pages_across, block = n / w.pages_across;
    v.top_row = block * w.rows_per_page;
    v.drows = std::max(0, std::min(w.rows_per_page, g.rows - v.top_row));
    v.left_col = w.breaks[band];
    v.dcols = w.breaks[band + 1] - w.breaks[band];
    v.prev = v;

    // Subtracting the band's first x moves the band to cells_left: a band starting at x 3000 is
    // drawn from 900 when cells_left is 900.
    const int32_t left = v.columns[v.left_col].x;
    const int32_t right = v.cells_left + v.columns[v.left_col + v.dcols].x - left;
    const int32_t bottom = v.cells_top + v.drows * v.row_height;
    // Lines: under the headers and each row, and beside each column.
    for (int32_t i = 0; i <= v.drows; ++i)
        p->drawLine(v.label_margin, v.cells_top + i * v.row_height, right, v.cells_top + i * v.row_height);
    for (int32_t c = 0; c <= v.dcols; ++c) {
        const int32_t x = v.cells_left + v.columns[v.left_col + c].x - left;
        p->drawLine(x, v.top_margin, x, bottom);
    }
    const int flags = Qt::AlignVCenter | Qt::TextSingleLine;
    // Headers centred over their columns, as on the screen.
    for (int32_t line = 0; line < g.header_lines; ++line)
        for (int32_t c = 0; c < v.dcols; ++c) {
            const Column& col = v.columns[v.left_col + c];
            p->drawText(QRect(v.cells_left + col.x - left + v.cell_margin_x, v.top_margin + line * v.char_height,
                              col.width - 2 * v.cell_margin_x, v.char_height),
                        flags | Qt::AlignHCenter, QString::fromUtf8(g.HeaderText(line, v.left_col + c).c_str()));
        }
    // row counts in the whole grid, while y counts from the top of this page. Row labels are drawn
    // again in each band.
    for (int32_t i = 0; i < v.drows; ++i) {
        const int32_t row = v.top_row + i, y = v.cells_top + i * v.row_height;
        p->drawText(QRect(v.label_margin, y, v.cells_left - v.label_margin, v.row_height), flags | Qt::AlignLeft,
                    QString::fromUtf8(g.RowLabel(row).c_str()));
        for (int32_t c = 0; c < v.dcols; ++c) {
            const Column& col = v.columns[v.left_col + c];
            // The cell's alignment, which its column gave it (flag 0x10 centred, 0x20 right).
            const uint8_t f = *g.CellFlags(row, v.left_col + c);
            const int align = (f & 0x10) ? Qt::AlignHCenter : (f & 0x20) ? Qt::AlignRight : Qt::AlignLeft;
            p->drawText(QRect(v.cells_left + col.x - left + v.cell_margin_x, y, col.width - 2 * v.cell_margin_x,
                              v.row_height),
                        flags | align, QString::fromUtf8(g.CellText(row, v.left_col + c).c_str()));
        }
    }
    // Nothing in this method saves the painter, so this restore must pair with a save made before
    // it, like the second restore in ReportPage.
    p->restore();
}

// With pages_across at 0, TablePage returns at once until TableLayout has run again. Title,
// settings and fonts stay.
void TableFinish(TableWork& w) {
    w.page = View{};
    w.breaks.clear();
    w.pages_across = w.pages_down = w.rows_per_page = 0;
}

bool TablePrintNow(Grid& g, al_print_job& job, TableWork& w) {
    return PrintPages(
        job, w.title, [&] { TableLayout(g, job, w); }, [&] { TablePage(g, job, w); }, [&] { TableFinish(w); });
}

}  // namespace al

namespace {

__attribute__((constructor)) void RegisterTableKind() {
    // Static, so the registered pointer stays valid after this function returns.
    static const al_print_class kind{0, "DOVRENTABLE", "Table", al_table_print};
    al_print_register_class(&kind);
}

}  // namespace

int32_t al_table_print(HWND owner, int32_t mode, al_print_job* job) {
    if (!job) return 0;
    auto* work = static_cast<al::TableWork*>(job->work);
    al::Grid* g = job->window ? al::GridOf(job->window) : nullptr;
    switch (mode) {
    case AL_PRINT_NOW:
    case AL_PRINT_NOW_FLAGGED: {
        if (mode == AL_PRINT_NOW && !g) return 0;
        al::TableWork w;
        al::PrintRequestData d{&w.title, &w.settings, &w, job, mode, false};
        // Mode 3: the owner names each window before it prints.
        return al::RunPrintRequest(owner, d, [&] {
            // The window is looked up anew at each run, since the job may name another one by
            // then; without a grid the run answers false.
            al::Grid* now = job->window ? al::GridOf(job->window) : nullptr;
            return now && al::TablePrintNow(*now, *job, w);
        });
    }
    case AL_PREVIEW_PREPARE:
        if (g && work) al::TableLayout(*g, *job, *work);
        return 1;
    case AL_PREVIEW_PAINT:
        if (g && work) al::TablePage(*g, *job, *work);
        return 1;
    case AL_PREVIEW_END:
        // Needs no grid, so the layout is released even when the window has none left.
        if (work) al::TableFinish(*work);
        return 1;
    default: return 0;  // queued table jobs are not printed back
    }
}
