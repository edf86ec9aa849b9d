#pragma once
// The data editor's reading of pasted text: one number a line, lines ended
// by LF, CR LF or CR, one empty line at the end allowed; each number read as
// the user types it and as the editor copies it (the regional decimal and
// grouping rules).
#include <cstddef>
#include <string>
#include <vector>

namespace editpaste {

// The values of the lines; false with badLine (from 1) at the first line
// that is no number.
bool ParseLines(const std::string& text, std::vector<double>& values, size_t& badLine);

// One number as the value box and the prompts read it; false for anything else.
bool ParseValue(const std::string& text, double& value);

}  // namespace editpaste
