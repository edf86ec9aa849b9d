#pragma once
// What the workbook's reader and writer both use: a text's length in
// characters, Excel's cell names and its _xHHHH_ escapes.

#include <cstddef>
#include <string>

namespace xlsx {

// An Excel cell holds at most this many characters.
constexpr size_t MaxCellChars = 32767;

// Length of the valid UTF-8 sequence at p (n bytes left); 0 when none starts
// there (a stray byte, a cut or overlong sequence, an encoded surrogate).
size_t utf8Sequence(const unsigned char* p, size_t n);
// Characters in a text as it is written: each valid UTF-8 sequence one, and
// each other byte one (the windows-1252 character it is written as).
size_t utf8Length(const std::string& s);

// "B3" for row 2, column 1 (from 0), as the user finds the cell in Excel.
void appendColumn(std::string& out, int col);
std::string cellName(int row, int col);

// The character of an _xHHHH_ escape at `i`, or -1.
int escapeAt(const std::string& s, size_t i);

}  // namespace xlsx
