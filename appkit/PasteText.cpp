/*
 * Splits pasted text into rows and fields in one pass, cutting long fields as it goes, then takes
 * the block's size from the finished rows; it also quotes single CSV fields.
 */
#include "appkit/PasteText.h"

#include <algorithm>

namespace al {

PasteBlock ParsePaste(const std::string& text) {
    PasteBlock b;
    b.lines.emplace_back();
    // Points into b.lines, so it is taken again after each new row, which may move the earlier
    // ones.
    std::vector<std::string>* line = &b.lines.back();
    line->emplace_back();
    size_t i = 0, n = text.size();
    while (i < n) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            i += (c == '\r' && i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
            if (i >= n) break;  // a final line end adds no row
            b.lines.emplace_back();
            line = &b.lines.back();
            line->emplace_back();
            continue;
        }
        if (c == '\t') {
            line->emplace_back();
        } else {
            std::string& f = line->back();
            if (f.size() < kPasteFieldMax) f.push_back(c);
            else if (f.size() == kPasteFieldMax) {
                // Counted once per field: the marker makes the size 64, so later characters match
                // neither branch.
                ++b.cut;
                f.push_back('\0');  // marks the field as counted; removed below
            }
        }
        ++i;
    }
    b.height = static_cast<int>(b.lines.size());
    // The widest row counts; shorter rows are not padded.
    b.width = 1;
    for (auto& l : b.lines) {
        b.width = std::max(b.width, static_cast<int>(l.size()));
        for (auto& f : l)
            if (f.size() > kPasteFieldMax) f.resize(kPasteFieldMax);
    }
    return b;
}

std::string CsvField(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

}  // namespace al
