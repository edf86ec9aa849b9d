#pragma once
// The grid's clipboard and CSV texts, without Qt: the shape and fields of a
// pasted text, and one CSV field.
#include <string>
#include <vector>

namespace al {

struct PasteBlock {
    int width = 1;   // the most tabs on a line, plus 1
    int height = 1;  // lines; a final line end adds none
    std::vector<std::vector<std::string>> lines;  // fields of each line, at most 63 characters each
    int cut = 0;     // fields that were longer than 63 characters
};

constexpr size_t kPasteFieldMax = 63;

// Lines end at LF, CR LF or CR; fields are split at tabs.
PasteBlock ParsePaste(const std::string& text);

// A quoted RFC 4180 field: embedded double quotes doubled.
std::string CsvField(const std::string& text);

}  // namespace al
