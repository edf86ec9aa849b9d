#include "app/chart/modFlexGrid.h"

#include <QImage>
#include <cmath>
#include <exception>
#include <unordered_set>
#include <vector>

#include "app/chart/modChart.h"
#include "app/core/modDate.h"
#include "app/core/modFormatting.h"
#include "platform/grid/FlexGrid.h"
#include "platform/grid/ValueTexts.h"
#include "platform/oleaut/OleDate.h"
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

class NumberValueTexts : public grid::ValueTexts {
public:
    NumberValueTexts(NumberStyle style, int32_t numDigits, int32_t leading, int32_t parens, int32_t group)
        : style_(style), numDigits_(numDigits), leading_(leading), parens_(parens), group_(group) {}
    // Bounded as the value axes beside the grid are.
    std::string Text(double v) const override {
        return modChart::BoundedValueText(v, style_, numDigits_, leading_, parens_, group_);
    }

private:
    NumberStyle style_;
    int32_t numDigits_, leading_, parens_, group_;
};

class DateValueTexts : public grid::ValueTexts {
public:
    DateValueTexts(std::string format, int32_t firstDayOfWeek, int32_t firstWeekOfYear)
        : format_(std::move(format)), firstDayOfWeek_(firstDayOfWeek), firstWeekOfYear_(firstWeekOfYear) {}
    std::string Text(double v) const override {
        return modFormatting::FormatAnyText(Variant::Date(v), format_, firstDayOfWeek_, firstWeekOfYear_);
    }
    // A date's text differs in width from another's by the names of its day,
    // month and half day and by how many digits its unpadded parts have: one
    // date of each such kind, whatever the format. The week of the year has
    // two digits from the tenth week on, which starts between the 58th and the
    // 71st day; the day of the year and its weekday fix which week a day there
    // (and in the first days, which may belong to the year before) is in.
    void WidthSamples(const std::vector<double>& values, std::vector<double>& samples) const override {
        static constexpr int DaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
        std::unordered_set<uint32_t> seen;
        for (double v : values) {
            if (v == 0) continue;  // empty
            oledate::Parts p;
            int weekday;
            try {
                p = oledate::Split(v);
                weekday = oledate::Weekday(v, 1) - 1;
            } catch (const std::exception&) {
                continue;  // no text
            }
            const int yearDay = DaysBefore[p.month - 1] + p.day + (p.month > 2 && oledate::IsLeap(p.year) ? 1 : 0);
            const uint32_t dayClass = yearDay <= 10 || (yearDay >= 57 && yearDay <= 71) ? static_cast<uint32_t>(yearDay)
                                      : yearDay < 57                                   ? 100u
                                      : yearDay < 100                                  ? 101u
                                                                                       : 102u;
            const int hour12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
            const bool dated = !(p.year == 1899 && p.month == 12 && p.day == 30);
            const bool timed = p.hour != 0 || p.minute != 0 || p.second != 0;
            uint32_t kind = static_cast<uint32_t>(weekday);
            kind = kind << 4 | static_cast<uint32_t>(p.month);
            kind = kind << 7 | dayClass;
            for (bool bit : {p.hour >= 12, p.day >= 10, hour12 >= 10, p.hour >= 10, p.minute >= 10, p.second >= 10,
                             p.year >= 1000, dated, timed})
                kind = kind << 1 | (bit ? 1u : 0u);
            if (seen.insert(kind).second) samples.push_back(v);
        }
    }

private:
    std::string format_;
    int32_t firstDayOfWeek_, firstWeekOfYear_;
};

class DurationValueTexts : public grid::ValueTexts {
public:
    // A negative length is told as its size with a sign in front: day serials
    // below 0 keep their time of day positive, so -1.5 is not 1.5 days before day 0.
    std::string Text(double v) const override {
        if (!(v < 0)) return modDate::DurationText(0, v);
        const std::string size = modDate::DurationText(0, -v);
        return size == modDate::DurationText(0, 0) ? size : "-" + size;
    }
    // The years, months and days a length names follow from its sign and its
    // whole days, and the hours, minutes and seconds are there or not: one
    // length of each such kind.
    void WidthSamples(const std::vector<double>& values, std::vector<double>& samples) const override {
        std::unordered_set<uint64_t> seen;
        bool odd = false;
        for (double v : values) {
            if (!(std::fabs(v) < 1e7)) {
                if (!odd) samples.push_back(v);
                odd = true;
                continue;
            }
            const double whole = std::trunc(v);
            const long long seconds = std::llround(std::fabs(v - whole) * 86400);
            const uint64_t days = static_cast<uint64_t>(std::fabs(whole)) + (seconds >= 86400 ? 1 : 0);
            const uint64_t kind = days << 2 | (v < 0 ? 2u : 0u) | (seconds % 86400 != 0 ? 1u : 0u);
            if (seen.insert(kind).second) samples.push_back(v);
        }
    }
};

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

std::shared_ptr<const grid::ValueTexts> NumberTexts(NumberStyle Style, int32_t NumDigits,
                                                    int32_t IncludeLeadingDigit, int32_t UseParens,
                                                    int32_t GroupDigits) {
    return std::make_shared<NumberValueTexts>(Style, NumDigits, IncludeLeadingDigit, UseParens, GroupDigits);
}

std::shared_ptr<const grid::ValueTexts> DateTexts(const std::string& Format, int32_t FirstDayOfWeek,
                                                  int32_t FirstWeekOfYear) {
    if (vbstr::UCase(vbstr::Trim(Format)) == "DATERANGE") return std::make_shared<DurationValueTexts>();
    return std::make_shared<DateValueTexts>(Format, FirstDayOfWeek, FirstWeekOfYear);
}

void FillColumnValues(grid::FlexGrid& g, const std::vector<double>& values,
                      std::shared_ptr<const grid::ValueTexts> texts, bool boldMax) {
    if (values.empty()) return;
    QuietFill quiet(g);
    const int row = quiet.row, col = quiet.col;
    ignoring([&] { g.setValueColumn(row, col, values, std::move(texts)); });
    if (boldMax) {
        double largest = -1e308;
        int largestRow = -1;
        for (size_t k = 0; k < values.size(); ++k)
            if (values[k] != MissingValue && values[k] > largest) {
                largest = values[k];
                largestRow = row + static_cast<int>(k);
            }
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

void FillColumnNumber(grid::FlexGrid& g, const std::vector<double>& v, bool boldMax, int32_t nd, int32_t ld,
                      int32_t up, int32_t gd) {
    if (v.empty()) return;
    FillColumnValues(g, v, NumberTexts(NumberStyle::Number, nd, ld, up, gd), boldMax);
}

void FillColumnCurrency(grid::FlexGrid& g, const std::vector<double>& v, bool boldMax, int32_t nd, int32_t ld,
                        int32_t up, int32_t gd) {
    if (v.empty()) return;
    FillColumnValues(g, v, NumberTexts(NumberStyle::Currency, nd, ld, up, gd), boldMax);
}

void FillColumnPercent(grid::FlexGrid& g, const std::vector<double>& v, bool boldMax, int32_t nd, int32_t ld,
                       int32_t up, int32_t gd) {
    if (v.empty()) return;
    FillColumnValues(g, v, NumberTexts(NumberStyle::Percent, nd, ld, up, gd), boldMax);
}

void FillColumnDate(grid::FlexGrid& g, const std::vector<double>& Values, const std::string& Format,
                    int32_t FirstDayOfWeek, int32_t FirstWeekOfYear) {
    if (Values.empty()) return;
    FillColumnValues(g, Values, DateTexts(Format, FirstDayOfWeek, FirstWeekOfYear), false);
}

}  // namespace modFlexGrid
