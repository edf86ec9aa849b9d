/*
 * Moves cells between a worksheet and the grid's non-fixed part. Loading reads the whole sheet,
 * reshapes the grid and writes each cell's text; saving builds a sheet from the grid's texts and
 * hands it to the writer. Both directions shift by the fixed row and column counts, as sheet cells
 * count from 0. Types are not kept in the grid: a loaded date is text from then on and is saved as
 * text unless it parses as a plain number.
 */
#include "platform/grid/GridExcel.h"

#include "platform/grid/FlexGrid.h"
#include "platform/oleaut/Locale.h"
#include "platform/oleaut/Variant.h"
#include "platform/xlsx/Workbook.h"

#include <cmath>
#include <cstdlib>

namespace grid {

// Dates and times take the same path through Variant, and an error cell shows its stored text. An
// empty result makes LoadExcel skip the cell.
std::string CellDisplayText(const xlsx::Sheet& sheet, int row, int col) {
    const xlsx::Cell& c = sheet.at(row, col);
    switch (c.kind) {
    case xlsx::Kind::Empty: return {};
    case xlsx::Kind::Number: return DoubleToText(c.number);
    case xlsx::Kind::Date:
    case xlsx::Kind::Time: return Variant::Date(c.number).ToString();
    case xlsx::Kind::Bool: return c.number != 0 ? "True" : "False";
    case xlsx::Kind::Text:
    case xlsx::Kind::Error: return c.text;
    }
    return {};
}

// Rebuilds the text with '-' and '.' in place of the regional signs and lets strtod convert it.
// With a decimal comma, "1234,5" becomes "1234.5". On failure value is left untouched.
bool ParsePlainNumber(const std::string& text, double& value) {
    const Locale& loc = Locale::Current();
    std::string s;
    size_t i = 0;
    // ASCII signs are accepted under any regional setting; the regional minus sign is tried after
    // them and may be several bytes long.
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) s += text[i++];
    else if (!loc.minusSign.empty() && text.compare(0, loc.minusSign.size(), loc.minusSign) == 0) {
        s += '-';
        i += loc.minusSign.size();
    }
    size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') s += text[i++], ++digits;
    if (!loc.decimalSep.empty() && text.compare(i, loc.decimalSep.size(), loc.decimalSep) == 0) {
        s += '.';
        i += loc.decimalSep.size();
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') s += text[i++], ++digits;
    }
    // Digits on either side of the separator will do: "5." and ".5" pass with a decimal point, a
    // lone sign or separator does not.
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        s += 'e';
        ++i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) s += text[i++];
        size_t exp = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') s += text[i++], ++exp;
        if (exp == 0) return false;
    }
    // Anything left over, such as a space or a grouping sign, makes the whole text no number.
    if (i != text.size()) return false;
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    // An exponent too large, as in "1e999", gives infinity and is refused, so SheetFromGrid keeps
    // such a cell as text.
    if (!std::isfinite(v)) return false;
    value = v;
    return true;
}

void LoadExcel(FlexGrid& grid, const std::string& path, const xlsx::SheetRef& ref) {
    // The sheet is read before the grid is touched, so a failed read leaves the old contents in
    // place.
    xlsx::Sheet sheet = xlsx::ReadSheet(path, ref);
    int fr = grid.FixedRows(), fc = grid.FixedCols();
    bool redraw = grid.Redraw();
    grid.setRedraw(false);
    // Empty the old cells first so nothing of them shows through.
    grid.setRows(fr);
    grid.setCols(fc);
    grid.setRows(fr + sheet.rows);
    grid.setCols(fc + sheet.cols);
    for (int r = 0; r < sheet.rows; ++r)
        for (int c = 0; c < sheet.cols; ++c) {
            std::string t = CellDisplayText(sheet, r, c);
            if (!t.empty()) grid.setTextMatrix(fr + r, fc + c, t);
        }
    // Puts back the caller's setting, so a caller that had drawing off keeps it off.
    grid.setRedraw(redraw);
}

xlsx::Sheet SheetFromGrid(const FlexGrid& grid) {
    xlsx::Sheet sheet;
    int fr = grid.FixedRows(), fc = grid.FixedCols();
    sheet.resize(std::max(0, grid.Rows() - fr), std::max(0, grid.Cols() - fc));
    for (int r = 0; r < sheet.rows; ++r)
        for (int c = 0; c < sheet.cols; ++c) {
            std::string_view t = grid.TextView(fr + r, fc + c);
            // Empty grid cells are left as resize made them.
            if (t.empty()) continue;
            xlsx::Cell& cell = sheet.at(r, c);
            std::string text(t);
            double v;
            if (ParsePlainNumber(text, v)) {
                cell.kind = xlsx::Kind::Number;
                cell.number = v;
            } else {
                cell.kind = xlsx::Kind::Text;
                cell.text = std::move(text);
            }
        }
    return sheet;
}

void SaveExcel(const FlexGrid& grid, const std::string& path) { xlsx::WriteXlsx(path, SheetFromGrid(grid)); }

}  // namespace grid
