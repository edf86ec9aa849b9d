#pragma once
// Filling, clearing and copying the result grids of the views.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace grid {
class FlexGrid;
class ValueTexts;
}

namespace modFlexGrid {

// Empties the texts and/or removes bold and italic in the block Row..EndRow,
// Col..EndCol; an EndRow or EndCol of 0 means the last row or column, and the
// caller's variable receives it. Errors go to the caller.
void ClearCells(grid::FlexGrid& Grid, bool ClearText, bool ClearFormat, int32_t Row, int32_t Col,
                int32_t& EndRow, int32_t& EndCol);
inline void ClearCells(grid::FlexGrid& Grid, bool ClearText, bool ClearFormat, int32_t Row, int32_t Col,
                       int32_t&& EndRow = 0, int32_t&& EndCol = 0) {
    ClearCells(Grid, ClearText, ClearFormat, Row, Col, EndRow, EndCol);
}

// The selected block as tab-separated lines, each ended by CR LF, on the
// clipboard; hidden columns are left out, hidden rows are not.
void CopyGridText(grid::FlexGrid& Grid, bool IncludeFixed);
// A picture of the selected block on the clipboard; the grid is shown as it was afterwards.
void CopyGridPicture(grid::FlexGrid& Grid, bool IncludeFixed);

// The texts of the values the fillers write, made when a cell is first read:
// numbers, currency amounts or percentages (1e308 gives an empty cell), and
// dates by Format, or lengths of time from the zero date for "DATERANGE" (the
// zero date gives an empty cell).
enum class NumberStyle { Number, Currency, Percent };
std::shared_ptr<const grid::ValueTexts> NumberTexts(NumberStyle Style, int32_t NumDigits = -1,
                                                    int32_t IncludeLeadingDigit = -2, int32_t UseParens = -2,
                                                    int32_t GroupDigits = -2);
std::shared_ptr<const grid::ValueTexts> DateTexts(const std::string& Format, int32_t FirstDayOfWeek = 1,
                                                  int32_t FirstWeekOfYear = 1);

// Write the values down the current column from the current row (rows past the
// last are dropped); the current cell stays where it was and the selection is that one
// cell. With BoldMax only the first cell holding the largest value is bold.
// Errors are ignored. An empty Values stands for an array that was never
// dimensioned and changes nothing.
void FillColumnValues(grid::FlexGrid& Grid, const std::vector<double>& Values,
                      std::shared_ptr<const grid::ValueTexts> Texts, bool BoldMax);
void FillColumnNumber(grid::FlexGrid& Grid, const std::vector<double>& Values, bool BoldMax,
                      int32_t NumDigits = -1, int32_t IncludeLeadingDigit = -2, int32_t UseParens = -2,
                      int32_t GroupDigits = -2);
void FillColumnCurrency(grid::FlexGrid& Grid, const std::vector<double>& Values, bool BoldMax,
                        int32_t NumDigits = -1, int32_t IncludeLeadingDigit = -2, int32_t UseParens = -2,
                        int32_t GroupDigits = -2);
void FillColumnPercent(grid::FlexGrid& Grid, const std::vector<double>& Values, bool BoldMax,
                       int32_t NumDigits = -1, int32_t IncludeLeadingDigit = -2, int32_t UseParens = -2,
                       int32_t GroupDigits = -2);
void FillColumnDate(grid::FlexGrid& Grid, const std::vector<double>& Values, const std::string& Format,
                    int32_t FirstDayOfWeek = 1, int32_t FirstWeekOfYear = 1);

}  // namespace modFlexGrid
