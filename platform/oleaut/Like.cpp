// The Like operator: a pattern compiled to tokens, then matched with backtracking over "*".
#include "platform/oleaut/Like.h"

#include <vector>

#include "platform/oleaut/RuntimeError.h"
#include "platform/oleaut/TextCase.h"

namespace {

// One step of a compiled pattern. Literal alone uses ch, and Set alone uses negate and ranges; a
// single character in brackets is a range whose two ends are equal.
struct Token {
    enum Kind { Literal, Any, Star, Digit, Set };
    Token(Kind k = Literal) : kind(k) {}
    Kind kind;
    char32_t ch = 0;
    bool negate = false;
    std::vector<std::pair<char32_t, char32_t>> ranges;
};

// Walks the pattern once: "a[0-9]*" becomes Literal a, Set 0..9, Star. It throws when a bracket
// stays open or a range runs backwards, as in "[z-a]".
std::vector<Token> Compile(const std::u32string& p) {
    std::vector<Token> toks;
    for (size_t i = 0; i < p.size(); ++i) {
        char32_t c = p[i];
        if (c == '?') toks.push_back(Token(Token::Any));
        else if (c == '*') {
            if (toks.empty() || toks.back().kind != Token::Star) toks.push_back(Token(Token::Star));
        } else if (c == '#') toks.push_back(Token(Token::Digit));
        else if (c == '[') {
            size_t j = i + 1;
            Token t(Token::Set);
            if (j < p.size() && p[j] == '!') {
                t.negate = true;
                ++j;
            }
            bool closed = false;
            while (j < p.size()) {
                if (p[j] == ']') {
                    closed = true;
                    break;
                }
                char32_t lo = p[j], hi = p[j];
                // A hyphen makes a range only between two members: "[a-c]" gives a..c, while in
                // "[a-]" the hyphen is a member of its own.
                if (j + 2 < p.size() && p[j + 1] == '-' && p[j + 2] != ']') {
                    hi = p[j + 2];
                    j += 2;
                    if (hi < lo) throw RuntimeError(vberr::InvalidPattern, "Invalid pattern string");
                }
                t.ranges.push_back({lo, hi});
                ++j;
            }
            if (!closed) throw RuntimeError(vberr::InvalidPattern, "Invalid pattern string");
            // "[]" matches nothing at all (a zero-length set); keep it as an empty set.
            toks.push_back(t);
            i = j;
        } else {
            Token t(Token::Literal);
            t.ch = c;
            toks.push_back(t);
        }
    }
    return toks;
}

bool MatchOne(const Token& t, char32_t c) {
    switch (t.kind) {
    case Token::Literal: return t.ch == c;
    case Token::Any: return true;
    case Token::Digit: return c >= '0' && c <= '9';
    case Token::Set: {
        // With no ranges to test, "[]" refuses every character and "[!]" accepts every one.
        if (t.ranges.empty()) return !t.negate ? false : true;
        bool in = false;
        for (auto& r : t.ranges)
            if (c >= r.first && c <= r.second) in = true;
        return in != t.negate;
    }
    default: return false;
    }
}

}  // namespace

// With ignoreCase both sides are upper-cased before compiling, so ranges compare in upper case
// too. Matching runs on code points, so "?" takes a whole non-ASCII character, not one byte.
bool Like(const std::string& textIn, const std::string& patternIn, bool ignoreCase) {
    std::u32string text = textcase::DecodeUtf8(ignoreCase ? textcase::Upper(textIn) : textIn);
    std::vector<Token> toks = Compile(textcase::DecodeUtf8(ignoreCase ? textcase::Upper(patternIn) : patternIn));
    // Greedy matching with backtracking to the last star.
    size_t ti = 0, pi = 0, starP = std::string::npos, starT = 0;
    while (ti < text.size()) {
        if (pi < toks.size() && toks[pi].kind == Token::Star) {
            starP = pi++;
            starT = ti;
        } else if (pi < toks.size() && MatchOne(toks[pi], text[ti])) {
            ++pi;
            ++ti;
        } else if (starP != std::string::npos) {
            // The last star takes one more character and matching resumes behind it: "*ab" on
            // "aab" fails at the second a, then succeeds from there.
            pi = starP + 1;
            ti = ++starT;
        } else {
            return false;
        }
    }
    while (pi < toks.size() && toks[pi].kind == Token::Star) ++pi;
    // The text is used up here, so the pattern must be too.
    return pi == toks.size();
}
