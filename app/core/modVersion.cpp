#include "app/core/modVersion.h"

#include <cmath>

#include "platform/oleaut/RuntimeError.h"
#include "platform/oleaut/Variant.h"

namespace modVersion {
namespace {

constexpr int kNoStage = 128;
constexpr int kAtEnd = 16;

int StageValue(char c) {
    switch (c) {
    case 'd': return 1;
    case 'a': return 2;
    case 'b': return 4;
    case 'f': return 8;
    default: return 0;
    }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A run of digits at pos, as a number; error 13 when there is none.
double ReadWhole(const std::string& s, size_t& pos) {
    if (pos >= s.size() || !IsDigit(s[pos])) throw RuntimeError(vberr::TypeMismatch);
    double n = 0;
    while (pos < s.size() && IsDigit(s[pos])) n = n * 10 + (s[pos++] - '0');
    return n;
}

// The number the text begins with, as Val reads it (blanks, sign, digits, one
// decimal point); 0 when it begins with none.
double LeadingNumber(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    double n = 0;
    while (i < s.size() && IsDigit(s[i])) n = n * 10 + (s[i++] - '0');
    if (i < s.size() && s[i] == '.') {
        double scale = 0.1;
        for (++i; i < s.size() && IsDigit(s[i]); ++i, scale /= 10) n += (s[i] - '0') * scale;
    }
    return negative ? -n : n;
}

struct Parsed {
    double major = 0, minor = 0, revision = 0;
    int stage = kNoStage;
    bool atEnd() const { return stage != kNoStage && stage > kAtEnd; }
};

Parsed Read(const std::string& text) {
    Parsed v;
    if (text.empty()) return v;
    size_t pos = 0;
    v.major = ReadWhole(text, pos);
    // The character after the major number is the separator; the minor number
    // follows it when the text goes on.
    if (pos + 1 < text.size()) {
        ++pos;
        v.minor = ReadWhole(text, pos);
        // The stage letter stands directly after the minor number, the revision
        // one character further on (after the letter or the full stop).
        if (pos < text.size()) {
            if (int s = StageValue(text[pos])) v.stage = s;
            if (pos + 1 < text.size()) v.revision = RoundHalfEven(LeadingNumber(text.substr(pos + 1)));
        }
    }
    if (int s = StageValue(text.back())) v.stage = s + kAtEnd;
    return v;
}

}  // namespace

std::string GetVersionText() {
    std::string text = std::to_string(Major);
    text += '.';
    text += std::to_string(Minor);
    if (Revision != 0) {
        text += '.';
        text += std::to_string(Revision);
    }
    return text;
}

bool IsNewerVersion(const std::string& version, const std::string& current, bool finalOnly) {
    Parsed v = Read(version);
    Parsed c = Read(current);
    if (finalOnly && v.stage != kNoStage) return false;
    if (v.major != c.major) return v.major > c.major;
    if (v.minor != c.minor) return v.minor > c.minor;
    if (v.revision > c.revision) return v.stage >= c.stage || v.atEnd();
    if (v.revision < c.revision) return v.stage > c.stage && !c.atEnd();
    return v.stage > c.stage;
}

}  // namespace modVersion
