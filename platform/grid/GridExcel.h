#pragma once
// The flex grid's Excel load and save. A worksheet loads into the grid's
// non-fixed cells (worksheet row 1 in the first row below the fixed rows,
// column A in the first column right of the fixed columns); numbers and dates
// become their regional texts. A save writes the non-fixed cells as an .xlsx
// workbook; a cell whose text is a plain regional number becomes a number
// cell. Failures throw xlsx::Error (platform/xlsx/Workbook.h).
#include <string>

namespace xlsx {
struct Sheet;
struct SheetRef;
}

namespace grid {

class FlexGrid;

// The file type of the grid's Excel workbook load and save.
constexpr int FileTypeExcel = 6;

// Replaces the non-fixed cells with the worksheet; the fixed rows and
// columns stay and the grid grows or shrinks to fit.
void LoadExcel(FlexGrid& grid, const std::string& path, const xlsx::SheetRef& sheet);
// The grid's non-fixed cells as a worksheet.
xlsx::Sheet SheetFromGrid(const FlexGrid& grid);
void SaveExcel(const FlexGrid& grid, const std::string& path);

// The text of a worksheet cell as the grid shows it.
std::string CellDisplayText(const xlsx::Sheet& sheet, int row, int col);
// A plain number in the regional form (sign, digits, decimal separator,
// exponent; no grouping, no currency); false for any other text.
bool ParsePlainNumber(const std::string& text, double& value);

}  // namespace grid
