/*
 * Changes and folds the case of UTF-8 texts and converts between bytes and code points. Pure ASCII
 * texts take a short path that works byte by byte; others go through ICU, where the result may
 * differ from the input in length. Fold gives the key form, and EqualsNoCase compares two such
 * forms. The code point helpers below do not use ICU.
 */
#include "platform/oleaut/TextCase.h"

#include <unicode/unistr.h>

namespace textcase {
namespace {
// Iterating as unsigned char matters: where char is signed, bytes from 0x80 up would be negative
// and pass as ASCII.
bool IsAscii(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}
}  // namespace

std::string Upper(const std::string& s) {
    if (IsAscii(s)) {
        std::string r = s;
        for (auto& c : r)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        return r;
    }
    std::string out;
    // Without a locale argument ICU uses its default locale. The mapping is a full one, so "ß"
    // becomes "SS".
    icu::UnicodeString::fromUTF8(s).toUpper().toUTF8String(out);
    return out;
}

std::string Lower(const std::string& s) {
    if (IsAscii(s)) {
        std::string r = s;
        for (auto& c : r)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        return r;
    }
    std::string out;
    icu::UnicodeString::fromUTF8(s).toLower().toUTF8String(out);
    return out;
}

std::string Fold(const std::string& s) {
    // For ASCII, lowercasing and folding agree, so keys from both paths can be compared: "STRASSE"
    // and "Straße" both fold to "strasse".
    if (IsAscii(s)) return Lower(s);
    std::string out;
    icu::UnicodeString::fromUTF8(s).foldCase().toUTF8String(out);
    return out;
}

// Equal bytes settle the question without folding either text.
bool EqualsNoCase(const std::string& a, const std::string& b) { return a == b || Fold(a) == Fold(b); }

std::u32string DecodeUtf8(const std::string& s) {
    std::u32string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp;
        size_t n;
        if (c < 0x80) { cp = c; n = 1; }
        else if ((c >> 5) == 6) { cp = c & 0x1F; n = 2; }
        else if ((c >> 4) == 14) { cp = c & 0x0F; n = 3; }
        else if ((c >> 3) == 30) { cp = c & 0x07; n = 4; }
        else { out += U'\uFFFD'; ++i; continue; }
        if (i + n > s.size()) { out += U'\uFFFD'; break; }
        bool ok = true;
        for (size_t k = 1; k < n; ++k) {
            unsigned char b = static_cast<unsigned char>(s[i + k]);
            // The loop runs on after a bad byte; the flag decides below whether cp is used.
            if ((b & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (b & 0x3F);
        }
        // Only the first byte is given up, so the bytes after it are decoded on their own: E2 41
        // 42 gives U+FFFD, "A", "B".
        if (!ok) { out += U'\uFFFD'; ++i; continue; }
        out += cp;
        i += n;
    }
    return out;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) out += static_cast<char>(cp);
    else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Counts the bytes that are not continuation bytes, the same rule the vbstr routines use for
// positions, so lengths and positions agree.
size_t CharLength(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}
}  // namespace textcase
