/*
 * Splits delimited text in one pass, character by character, with no trimming of blanks. Each
 * function replaces what the output held before, and the quoted forms carry an inside-quotes state
 * that makes separators ordinary text. An unclosed quote is no error: the rest of the text joins
 * the current piece.
 */
#include "dataobjects/core/TextLists.h"

namespace tessor {

void SplitString(std::string_view text, std::vector<std::string>& out, char separator) {
    out.assign(1, std::string());
    for (char c : text) {
        if (c == separator)
            out.emplace_back();
        else
            out.back() += c;
    }
}

// With a comma and a single quote, O'Neil,'a,b' gives O'Neil and a,b: the first quote is not at a
// piece's start and stays, the later pair is dropped.
void SplitStringQuoted(std::string_view text, std::vector<std::string>& out, char separator, bool quoting,
                       bool dropEscape, char escape, char quote) {
    out.assign(1, std::string());
    bool inside = false;
    bool pieceStart = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!inside && c == separator) {
            out.emplace_back();
            pieceStart = true;
            continue;
        }
        // Tested before the quote, so an escaped quote does not close the quoted part.
        if (inside && c == escape) {
            if (!dropEscape) out.back() += c;
            if (i + 1 < text.size()) out.back() += text[++i];
        } else if (quoting && c == quote && (inside || pieceStart)) {
            inside = !inside;
        } else {
            out.back() += c;
        }
        pieceStart = false;
    }
}

// Unlike SplitStringQuoted, a double quote opens anywhere in a name or value. On false, the pairs
// completed so far remain in the output.
bool ParseKeyValueList(std::string_view text, std::map<std::string, std::string>& out, char separator, char assign,
                       bool quoting, bool dropEscape) {
    out.clear();
    std::string name, value;
    name.reserve(256);
    value.reserve(256);
    bool inValue = false;
    bool inside = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        std::string& buffer = inValue ? value : name;
        if (!inside && c == assign) {
            if (inValue) return false;
            inValue = true;
        } else if (!inside && c == separator) {
            // With ; and =, the text a=1;b=2;a=3 gives a=1 and b=2, since emplace does not
            // overwrite.
            out.emplace(name, value);
            name.clear();
            value.clear();
            inValue = false;
        } else if (inside && c == '\\') {
            if (!dropEscape) buffer += c;
            if (i + 1 < text.size()) buffer += text[++i];
        } else if (quoting && c == '"') {
            inside = !inside;
        } else {
            buffer += c;
        }
    }
    // The last pair has no separator after it; the test keeps a trailing separator from adding an
    // empty name.
    if (!name.empty()) out.emplace(name, value);
    return true;
}

}  // namespace tessor
