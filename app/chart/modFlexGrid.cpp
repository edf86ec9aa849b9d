#include "app/chart/modFlexGrid.h"

#include <QImage>
#include <algorithm>
#include <cctype>
#include <exception>

#include "app/core/modDate.h"
#include "app/core/modFormatting.h"
#include "platform/grid/FlexGrid.h"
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

using Formatter = std::string (*)(const Variant&, int32_t, int32_t, int32_t, int32_t, double, const std::string&);

void fillColumn(grid::FlexGrid& g, const std::vector<double>& values, bool boldMax, int32_t numDigits,
                int32_t leading, int32_t parens, int32_t group, Formatter format) {
    if (values.empty()) return;
    bool redrawn = false;
    ignoring([&] {
        if (g.Redraw()) {
            g.setRedraw(false);
            redrawn = true;
        }
    });
    int row = 0, col = 0;
    ignoring([&] {
        row = g.Row();
        col = g.Col();
    });
    double largest = -1e308;
    int largestRow = -1;
    for (size_t k = 0; k < values.size(); ++k) {
        double v = values[k];
        int r = row + static_cast<int>(k);
        ignoring([&] {
            g.setTextMatrix(r, col, format(Variant(v), numDigits, leading, parens, group, MissingValue, {}));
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
    if (redrawn) ignoring([&] { g.setRedraw(true); });
}

std::string trimUpper(const std::string& s) {
    size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    std::string t = a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
    for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return t;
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
    g.setHighLight(grid::highlight::Never);
    g.setRedraw(false);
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

    // From here on nothing may stop the grid from being shown as it was.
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
    ignoring([&] {
        for (int r = 0; r < g.Rows(); ++r) g.setRowHidden(r, false);
        for (int c = 0; c < g.Cols(); ++c) g.setColHidden(c, false);
    });
    ignoring([&] { g.setTopRow(topRow); });
    ignoring([&] { g.setLeftCol(leftCol); });
    ignoring([&] { g.setHighLight(highlight); });
    ignoring([&] { g.setRedraw(redraw); });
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
    bool redrawn = false;
    ignoring([&] {
        if (g.Redraw()) {
            g.setRedraw(false);
            redrawn = true;
        }
    });
    int row = 0, col = 0;
    ignoring([&] {
        row = g.Row();
        col = g.Col();
    });
    bool range = trimUpper(Format) == "DATERANGE";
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
    if (redrawn) ignoring([&] { g.setRedraw(true); });
}

}  // namespace modFlexGrid
