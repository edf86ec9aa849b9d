// Connect strings read and written as key=value pairs, braced values kept whole.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "storage/sulkan3.h"
#include "toolkit/runtime/Secrets.h"

namespace {

// Splits a connect string into ordered key and value pairs, looks values up or replaces them, and
// joins the pairs again. set_string fills the list through Parse, and the lookups and get_string
// read that list, so they find nothing until a parse has succeeded. Braces stay part of a value
// from parse to join, so a value holding semicolons survives the round trip. sl_mask_passwords
// stands apart and works on raw text.
struct Pair {
    std::string key;
    std::string value;  // braced values keep their braces
};

bool KeyEquals(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string Trim(std::string s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// Splits "k=v;k={v;v};" into pairs; false when a part has no key or no value
// or a brace is not closed.
bool Parse(const char* text, std::vector<Pair>& out) {
    out.clear();
    const std::string s(text ? text : "");
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] == ';' || std::isspace(static_cast<unsigned char>(s[i]))) {
            ++i;
            continue;
        }
        const size_t eq = s.find_first_of("=;", i);
        // A part must reach '=' before ';' or the end, so "abc;k=v" is refused at its first part.
        if (eq == std::string::npos || s[eq] != '=') return false;
        Pair p;
        p.key = Trim(s.substr(i, eq - i));
        i = eq + 1;
        while (i < s.size() && s[i] == ' ') ++i;
        if (i < s.size() && s[i] == '{') {
            // "}}" inside braces is a literal brace.
            size_t j = i + 1;
            // In "k={a}}b};" the doubled brace is stepped over and the scan stops at the last one,
            // giving "{a}}b}" with the doubling kept.
            for (;; ++j) {
                if (j >= s.size()) return false;
                if (s[j] == '}') {
                    if (j + 1 < s.size() && s[j + 1] == '}') {
                        ++j;
                        continue;
                    }
                    break;
                }
            }
            p.value = s.substr(i, j + 1 - i);
            i = j + 1;
            while (i < s.size() && s[i] != ';') {
                if (!std::isspace(static_cast<unsigned char>(s[i]))) return false;
                ++i;
            }
        } else {
            const size_t semi = s.find(';', i);
            const size_t end = semi == std::string::npos ? s.size() : semi;
            p.value = Trim(s.substr(i, end - i));
            // A bare value may not contain '=', so "a=b=c" fails.
            if (p.value.find('=') != std::string::npos) return false;
            i = end;
        }
        if (p.key.empty() || p.value.empty()) return false;
        out.push_back(std::move(p));
    }
    return !out.empty();
}

}  // namespace

struct SL_CONSTR::Body {
    std::vector<Pair> pairs;
    std::string joined;
};

SL_CONSTR::SL_CONSTR() : b_(new Body) {}
SL_CONSTR::~SL_CONSTR() { delete b_; }

int SL_CONSTR::set_string(const char* text) {
    if (!Parse(text, b_->pairs)) {
        // Parse may have stored pairs before it failed; dropping them leaves the list empty, not
        // holding half a string.
        b_->pairs.clear();
        return 0;
    }
    return 1;
}

// The first match wins when a key occurs twice. The pointer is into the stored pair, so it lasts
// only until the pairs change.
const char* SL_CONSTR::get_value(const char* key) const {
    for (const Pair& p : b_->pairs)
        if (KeyEquals(p.key, key)) return p.value.c_str();
    return nullptr;
}

// Replaces the first match and never adds a pair; an absent key gives 0. The pair also takes the
// caller's spelling of the key.
int SL_CONSTR::set_value(const char* key, const char* value) {
    for (Pair& p : b_->pairs)
        if (KeyEquals(p.key, key)) {
            p.key = key;
            p.value = value ? value : "";
            return 1;
        }
    return 0;
}

// The result points into joined, which the next call rebuilds.
const char* SL_CONSTR::get_string() {
    b_->joined.clear();
    for (const Pair& p : b_->pairs) {
        if (!b_->joined.empty()) b_->joined += ';';
        b_->joined += p.key + "=" + p.value;
    }
    return b_->joined.c_str();
}

const char* SL_CONSTR::get_short_name() {
    if (const char* v = get_value("dbq")) return v;
    if (const char* v = get_value("dsn")) return v;
    return get_string();
}

int SL_CONSTR::get_count() const { return static_cast<int>(b_->pairs.size()); }

// size counts the terminator, so 8 leaves 7 bytes for text. Masking sees the whole string before
// the cut.
void sl_mask_passwords(const char* connectString, char* out, long size) {
    if (size <= 0) return;
    const std::string masked = tk::MaskSecrets(connectString ? connectString : "");
    const size_t n = std::min(masked.size(), static_cast<size_t>(size - 1));
    std::memcpy(out, masked.data(), n);
    out[n] = 0;
}
