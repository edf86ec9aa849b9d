#include "app/chart/modFlexGrid.h"

#include <QImage>
#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <vector>

#include "app/core/modDate.h"
#include "app/core/modFormatting.h"
#include "platform/grid/FlexGrid.h"
#include "platform/oleaut/Strings.h"
#include "platform/ui/Clipboard.h"

namespace modFlexGrid {
namespace {

constexpr double MissingValue = 1e308;

// Runs one step of a procedure that ignores its errors.
template <class F>
void ignoring(F&& f) {
    try {
        f();
    } catch (const std::exception&) {
    }
}

// A fill with drawing off: remembers the current cell where it starts and turns
// drawing back on at the end when it was on.
struct QuietFill {
    grid::FlexGrid& g;
    bool redrawn = false;
    int row = 0, col = 0;
    explicit QuietFill(grid::FlexGrid& grid) : g(grid) {
        ignoring([&] {
            if (g.Redraw()) {
                g.setRedraw(false);
                redrawn = true;
            }
        });
        ignoring([&] {
            row = g.Row();
            col = g.Col();
        });
    }
    ~QuietFill() {
        if (redrawn) ignoring([&] { g.setRedraw(true); });
    }
    QuietFill(const QuietFill&) = delete;
    QuietFill& operator=(const QuietFill&) = delete;
};

using Formatter = std::string (*)(const Variant&, int32_t, int32_t, int32_t, int32_t, double, const std::string&);

void fillColumn(grid::FlexGrid& g, const std::vector<double>& values, bool boldMax, int32_t numDigits,
                int32_t leading, int32_t parens, int32_t group, Formatter format) {
    if (values.empty()) return;
    QuietFill quiet(g);
    const int row = quiet.row, col = quiet.col;
    double largest = -1e308;
    int largestRow = -1;
    // Formatting is nearly all the cost of a fill, and profiles repeat values
    // (zeros, quantised readings): a value already written in this fill is
    // copied from its cell. Keyed by the exact bit pattern, so the text is the
    // formatter's own.
    struct Written {
        uint64_t bits;
        int row;
    };
    const size_t memoSize = std::min<size_t>(4096, std::bit_ceil(values.size()));
    const int memoShift = 64 - std::countr_zero(memoSize);
    std::vector<Written> memo(memoSize, Written{0, -1});
    for (size_t k = 0; k < values.size(); ++k) {
        double v = values[k];
        int r = row + static_cast<int>(k);
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        Written& w = memo[memoSize == 1 ? 0 : static_cast<size_t>((bits * 0x9E3779B97F4A7C15ull) >> memoShift)];
        ignoring([&] {
            if (w.row >= 0 && w.bits == bits) {
                g.setTextMatrix(r, col, g.TextView(w.row, col));
            } else {
                g.setTextMatrix(r, col, format(Variant(v), numDigits, leading, parens, group, MissingValue, {}));
                w = {bits, r};
            }
        });
        if (boldMax && v != MissingValue && v > largest) {
            largest = v;
            largestRow = r;
        }
    }
    if (boldMax) {
        ignoring([&] {
            g.setRow(g.FixedRows());
            g.setRowSel(g.Rows() - 1);
            g.setCellFontBold(false);
        });
        if (largestRow >= 0)
            ignoring([&] {
                g.setRow(largestRow);
                g.setCellFontBold(true);
            });
    }
    ignoring([&] {
        g.setRow(row);
        g.setCol(col);
    });
}

}  // namespace

void ClearCells(grid::FlexGrid& g, bool ClearText, bool ClearFormat, int32_t Row, int32_t Col, int32_t& EndRow,
                int32_t& EndCol) {
    bool redrawn = false;
    if (g.Redraw()) {
        g.setRedraw(false);
        redrawn = true;
    }
    int row0 = g.Row(), col0 = g.Col();
    try {
        if (EndRow == 0) EndRow = g.Rows() - 1;
        if (EndCol == 0) EndCol = g.Cols() - 1;
        for (int i = Row; i <= EndRow; ++i)
            for (int j = Col; j <= EndCol; ++j) {
                g.setRow(i);
                g.setCol(j);
                if (ClearText) g.setText("");
                if (ClearFormat) {
                    g.setCellFontBold(false);
                    g.setCellFontItalic(false);
                }
            }
    } catch (...) {
        // The error is the caller's, but the grid must not be left undrawn.
        ignoring([&] {
            g.setRow(row0);
            g.setCol(col0);
        });
        if (redrawn) ignoring([&] { g.setRedraw(true); });
        throw;
    }
    g.setRow(row0);
    g.setCol(col0);
    if (redrawn) g.setRedraw(true);
}

void CopyGridText(grid::FlexGrid& g, bool IncludeFixed) {
    int row1, col1, row2, col2;
    g.GetSelection(row1, col1, row2, col2);
    std::string out;
    auto addLine = [&](int r) {
        bool first = true;
        auto add = [&](int c) {
            if (!first) out += '\t';
            out += g.TextView(r, c);
            first = false;
        };
        if (IncludeFixed)
            for (int c = 0; c < g.FixedCols(); ++c) add(c);
        for (int c = col1; c <= col2; ++c)
            if (!g.ColHidden(c)) add(c);
        out += "\r\n";
    };
    if (IncludeFixed)
        for (int r = 0; r < g.FixedRows(); ++r) addLine(r);
    for (int r = row1; r <= row2; ++r) addLine(r);
    ui::clipboard::Clear();
    ui::clipboard::SetText(out);
}

void CopyGridPicture(grid::FlexGrid& g, bool IncludeFixed) {
    int highlight = g.HighLight();
    bool redraw = g.Redraw();
    int topRow = g.TopRow(), leftCol = g.LeftCol();
    // Rows and columns hidden before the copy are hidden again afterwards: the
    // views hide the columns of invisible profiles, and a copy must not bring
    // them back into view.
    std::vector<char> rowHidden(static_cast<size_t>(g.Rows())), colHidden(static_cast<size_t>(g.Cols()));
    for (int r = 0; r < g.Rows(); ++r) rowHidden[static_cast<size_t>(r)] = g.RowHidden(r);
    for (int c = 0; c < g.Cols(); ++c) colHidden[static_cast<size_t>(c)] = g.ColHidden(c);
    g.setHighLight(grid::highlight::Never);
    g.setRedraw(false);

    // Nothing may stop the grid from being shown as it was.
    auto restore = [&] {
        ignoring([&] {
            for (int r = 0; r < g.Rows() && r < static_cast<int>(rowHidden.size()); ++r)
                g.setRowHidden(r, rowHidden[static_cast<size_t>(r)] != 0);
            for (int c = 0; c < g.Cols() && c < static_cast<int>(colHidden.size()); ++c)
                g.setColHidden(c, colHidden[static_cast<size_t>(c)] != 0);
        });
        ignoring([&] { g.setTopRow(topRow); });
        ignoring([&] { g.setLeftCol(leftCol); });
        ignoring([&] { g.setHighLight(highlight); });
        ignoring([&] { g.setRedraw(redraw); });
    };
    try {
        int row1, col1, row2, col2;
        g.GetSelection(row1, col1, row2, col2);
        for (int r = 0; r < g.Rows(); ++r) {
            bool hide = r < g.FixedRows() ? !IncludeFixed : (r < row1 || r > row2);
            if (hide) g.setRowHidden(r, true);
        }
        for (int c = 0; c < g.Cols(); ++c) {
            bool hide = c < g.FixedCols() ? !IncludeFixed : (c < col1 || c > col2);
            if (hide) g.setColHidden(c, true);
        }
        g.setTopRow(g.FixedRows());
        g.setLeftCol(g.FixedCols());
    } catch (...) {
        restore();
        throw;
    }

    // From here on errors are ignored.
    ignoring([&] { ui::clipboard::Clear(); });
    try {
        g.setPictureType(0);
        ui::clipboard::SetImage(g.Picture());
    } catch (const std::exception&) {
        ignoring([&] {
            g.setPictureType(1);
            ui::clipboard::SetImage(g.Picture());
        });
    }
    restore();
}

void FillColumnNumber(grid::FlexGrid& g, const std::vector<double>& v, bool boldMax, int32_t nd, int32_t ld,
                      int32_t up, int32_t gd) {
    fillColumn(g, v, boldMax, nd, ld, up, gd, &modFormatting::FormatNumberText);
}

void FillColumnCurrency(grid::FlexGrid& g, const std::vector<double>& v, bool boldMax, int32_t nd, int32_t ld,
                        int32_t up, int32_t gd) {
    fillColumn(g, v, boldMax, nd, ld, up, gd, &modFormatting::FormatCurrencyText);
}

void FillColumnPercent(grid::FlexGrid& g, const std::vector<double>& v, bool boldMax, int32_t nd, int32_t ld,
                       int32_t up, int32_t gd) {
    fillColumn(g, v, boldMax, nd, ld, up, gd, &modFormatting::FormatPercentText);
}

void FillColumnDate(grid::FlexGrid& g, const std::vector<double>& Values, const std::string& Format,
                    int32_t FirstDayOfWeek, int32_t FirstWeekOfYear) {
    if (Values.empty()) return;
    QuietFill quiet(g);
    const int row = quiet.row, col = quiet.col;
    bool range = vbstr::UCase(vbstr::Trim(Format)) == "DATERANGE";
    for (size_t k = 0; k < Values.size(); ++k) {
        double v = Values[k];
        int r = row + static_cast<int>(k);
        ignoring([&] {
            if (range)
                g.setTextMatrix(r, col, modDate::DurationText(0, v));
            else
                g.setTextMatrix(r, col,
                                modFormatting::FormatAnyText(Variant::Date(v), Format, FirstDayOfWeek, FirstWeekOfYear,
                                                             Variant::Missing(), {}));
        });
    }
}

}  // namespace modFlexGrid
