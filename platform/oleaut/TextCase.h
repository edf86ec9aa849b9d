#pragma once
// Case folding and comparison of UTF-8 texts (ICU), for keys and text compares.
#include <string>

namespace textcase {
std::string Upper(const std::string& s);
std::string Lower(const std::string& s);
// Case-insensitive key form.
std::string Fold(const std::string& s);
bool EqualsNoCase(const std::string& a, const std::string& b);
// Positions count characters (code points), 1-based, as the program's text
// routines do; these convert between them and byte offsets.
size_t CharLength(const std::string& s);
// Code points of a UTF-8 text; a byte that does not decode becomes U+FFFD.
std::u32string DecodeUtf8(const std::string& s);
void AppendUtf8(std::string& out, char32_t cp);
}
