/*
 * Splits pasted text into lines and converts each with ParseValue, giving back either every number
 * or none of them along with the number of the first bad line.
 */
#include "app/views/frmViewEditPaste.h"

#include <cmath>

#include "platform/oleaut/Strings.h"
#include "platform/oleaut/Variant.h"

namespace editpaste {

// The conversion reports bad text by throwing, which becomes false here; infinities and NaN are
// refused as well. Use value only when the result is true.
bool ParseValue(const std::string& text, double& value) {
    const std::string t = vbstr::Trim(text);
    if (t.empty()) return false;
    try {
        value = CDbl(Variant(t));
    } catch (...) {
        return false;
    }
    return std::isfinite(value);
}

// An empty line counts as a bad one unless it is just what follows the final line end: "1", blank,
// "2" fails with badLine 2, while "1" and "2" each ended by CR LF give two values. Empty text is
// one empty line and fails with badLine 1.
bool ParseLines(const std::string& text, std::vector<double>& values, size_t& badLine) {
    values.clear();
    badLine = 0;
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            // CR LF is taken as one line end; counted as two it would put an empty line after each
            // number.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    // A text that ends with a line end has no line after it.
    if (!line.empty() || lines.empty()) lines.push_back(line);
    values.reserve(lines.size());
    for (size_t k = 0; k < lines.size(); ++k) {
        double x = 0;
        if (!ParseValue(lines[k], x)) {
            values.clear();
            badLine = k + 1;
            return false;
        }
        values.push_back(x);
    }
    return true;
}

}  // namespace editpaste
