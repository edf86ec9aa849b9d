#include "platform/oleaut/TextCase.h"

#include <unicode/unistr.h>

namespace textcase {
namespace {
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
    if (IsAscii(s)) return Lower(s);
    std::string out;
    icu::UnicodeString::fromUTF8(s).foldCase().toUTF8String(out);
    return out;
}

bool EqualsNoCase(const std::string& a, const std::string& b) { return a == b || Fold(a) == Fold(b); }

size_t CharLength(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}
}  // namespace textcase
