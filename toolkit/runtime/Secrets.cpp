#include "toolkit/runtime/Secrets.h"

#include <cctype>

namespace tk {
namespace {

constexpr const char* kMask = "*****";

bool WordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

bool IsPasswordKey(std::string_view word) {
    auto is = [&](std::string_view key) {
        if (word.size() != key.size()) return false;
        for (size_t i = 0; i < key.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(word[i])) != key[i]) return false;
        return true;
    };
    return is("pwd") || is("passwd") || is("password") || is("sslpassword");
}

// End of the value starting at i (one past its last character).
size_t ValueEnd(std::string_view s, size_t i) {
    if (i >= s.size()) return i;
    if (s[i] == '{') {
        for (size_t j = i + 1; j < s.size(); ++j) {
            if (s[j] != '}') continue;
            if (j + 1 < s.size() && s[j + 1] == '}') {
                ++j;
                continue;
            }
            return j + 1;
        }
        return s.size();
    }
    if (s[i] == '\'' || s[i] == '"') {
        // A doubled quote or one after a backslash is part of the value.
        const char q = s[i];
        for (size_t j = i + 1; j < s.size(); ++j) {
            if (s[j] == '\\') {
                ++j;
            } else if (s[j] == q) {
                if (j + 1 < s.size() && s[j + 1] == q) {
                    ++j;
                    continue;
                }
                return j + 1;
            }
        }
        return s.size();
    }
    const size_t end = s.find_first_of(";\r\n", i);
    return end == std::string_view::npos ? s.size() : end;
}

}  // namespace

std::string MaskSecrets(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        // "scheme://user:password@host"
        if (s.compare(i, 3, "://") == 0) {
            out += "://";
            i += 3;
            const size_t hostEnd = std::min(s.find_first_of("/?# \t\r\n;", i), s.size());
            const size_t at = s.rfind('@', hostEnd == 0 ? 0 : hostEnd - 1);
            if (at != std::string_view::npos && at >= i && at < hostEnd) {
                const size_t colon = s.find(':', i);
                if (colon < at) {
                    out.append(s.substr(i, colon + 1 - i));
                    out += kMask;
                    out.append(s.substr(at, hostEnd - at));
                    i = hostEnd;
                }
            }
            continue;
        }
        if (!WordChar(s[i]) || (i > 0 && WordChar(s[i - 1]))) {
            out += s[i++];
            continue;
        }
        size_t w = i;
        while (w < s.size() && WordChar(s[w])) ++w;
        out.append(s.substr(i, w - i));
        // After an encoded separator ("%3BPWD") the key follows its two hex digits.
        size_t k = i;
        if (i > 0 && s[i - 1] == '%' && w - i > 2 && std::isxdigit(static_cast<unsigned char>(s[i])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 1])))
            k += 2;
        const bool key = IsPasswordKey(s.substr(k, w - k));
        i = w;
        if (!key) continue;
        // The key may close a quote ("password":"x"); then "=", ":" or an encoded "=".
        size_t eq = i;
        if (eq < s.size() && (s[eq] == '"' || s[eq] == '\'')) ++eq;
        while (eq < s.size() && (s[eq] == ' ' || s[eq] == '\t')) ++eq;
        size_t sep = 0;
        if (eq < s.size() && (s[eq] == '=' || s[eq] == ':'))
            sep = 1;
        else if (s.size() - eq >= 3 && s[eq] == '%' && s[eq + 1] == '3' && (s[eq + 2] == 'D' || s[eq + 2] == 'd'))
            sep = 3;
        if (sep == 0) continue;
        size_t v = eq + sep;
        while (v < s.size() && (s[v] == ' ' || s[v] == '\t')) ++v;
        const size_t end = ValueEnd(s, v);
        out.append(s.substr(i, v - i));
        if (end > v) out += kMask;
        i = end;
    }
    return out;
}

}  // namespace tk
