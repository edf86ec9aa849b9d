// Text, path and command-line helpers.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cfloat>
#include <climits>
#include <string>
#include <vector>

#include "toolkit/runtime/Internal.h"

namespace {

// Searches, compares, splits and rewrites C strings, and resolves or tests paths on a POSIX file
// system while accepting drive letters and backslashes. The narrow and wide forms of the switch
// parser and argument splitter share one template each. Parsing switches edits the caller's text
// in place and leaves its result in g_commandSwitches, where tk_get_switches reads the latest
// parse. Tokens are built in the caller's state and a found search path in one static buffer, so a
// later call overwrites the text an earlier one returned.
int32_t g_commandSwitches = 0;
char g_searchResult[4096];

bool AsciiBlank(char c) { return c == 9 || c == 10 || c == 13 || c == 32; }
// Folds ASCII letters only and ignores the locale; callers pass unsigned char values so that bytes
// from 128 up come through unchanged.
int Fold(int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }
int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

}  // namespace

char* tk_strchr(const char* text, int32_t ch) {
    if (!text) return nullptr;
    // The loop ends before the terminator is compared, so searching for 0 gives null, unlike the
    // standard strchr.
    for (; *text; ++text)
        if (*text == static_cast<char>(ch)) return const_cast<char*>(text);
    return nullptr;
}

char* tk_strrchr(const char* text, int32_t ch) {
    if (!text) return nullptr;
    const char* found = nullptr;
    for (; *text; ++text)
        if (*text == static_cast<char>(ch)) found = text;
    return const_cast<char*>(found);
}

char* tk_strchr_case(const char* text, int32_t ch, int32_t ignoreCase) {
    if (!ignoreCase) return tk_strchr(text, ch);
    if (!text) return nullptr;
    int want = Fold(static_cast<unsigned char>(ch));
    for (; *text; ++text)
        if (Fold(static_cast<unsigned char>(*text)) == want) return const_cast<char*>(text);
    return nullptr;
}

char* tk_strstr_case(const char* text, const char* pattern, int32_t ignoreCase) {
    if (!text || !pattern) return nullptr;
    // Each hit on the first pattern character is a candidate start, and the search resumes one
    // character later, so overlapping starts are tried. An empty pattern finds nothing, because
    // tk_strchr_case does not match the terminator.
    for (const char* p = tk_strchr_case(text, pattern[0], ignoreCase); p;
         p = tk_strchr_case(p + 1, pattern[0], ignoreCase)) {
        const char* a = p;
        const char* b = pattern;
        while (*a && *b &&
               (ignoreCase ? Fold(static_cast<unsigned char>(*a)) == Fold(static_cast<unsigned char>(*b)) : *a == *b)) {
            ++a;
            ++b;
        }
        if (!*b) return const_cast<char*>(p);
    }
    return nullptr;
}

char* tk_strncpy(char* dest, const char* src, int32_t n) {
    if (!dest || !src || n < 1) return dest;
    int32_t i = 0;
    for (; i < n && src[i]; ++i) dest[i] = src[i];
    // The terminator is written only when src is shorter than n. Copying "abc" with n = 3 fills
    // three bytes and adds no 0, and the rest of dest is not padded.
    if (i < n) dest[i] = 0;
    return dest;
}

char* tk_strncat(char* dest, const char* src, int32_t n) {
    if (!dest || !src || n < 1) return nullptr;
    tk_strncpy(dest + strlen(dest), src, n);
    return dest;
}

// Shared by both bounded compares. The result is exactly -1, 0 or 1, and a null text or n below 1
// gives -1 rather than "equal".
static int32_t CompareN(const char* a, const char* b, int32_t n, bool fold) {
    if (!a || !b || n < 1) return -1;
    for (int32_t i = 0; i < n; ++i) {
        // Characters compare as signed values, so a byte such as 0xE9 (-23) sorts before every
        // ASCII character.
        int ca = static_cast<signed char>(a[i]);
        int cb = static_cast<signed char>(b[i]);
        if (fold) {
            ca = tolower(static_cast<unsigned char>(a[i]));
            cb = tolower(static_cast<unsigned char>(b[i]));
            // tolower returns 0 to 255, so the value is narrowed again to keep the same signed
            // order as the unfolded compare.
            ca = static_cast<signed char>(ca);
            cb = static_cast<signed char>(cb);
        }
        if (ca != cb) return ca < cb ? -1 : 1;
        if (!ca) return 0;
    }
    return 0;
}

int32_t tk_strncmp(const char* a, const char* b, int32_t n) { return CompareN(a, b, n, false); }
int32_t tk_strnicmp(const char* a, const char* b, int32_t n) { return CompareN(a, b, n, true); }

// Treats the stop character as an end of text in either string: with '=' as stop, "ab=1" and
// "ab=2" are equal, and "a=1" sorts before "ab=1" because it ends first.
int32_t tk_strcmp_until(const char* a, const char* b, int32_t ignoreCase, int32_t stop) {
    if (!a || !b) return -1;
    // The library compares may return any magnitude, so Sign reduces them to the -1, 0, 1 of the
    // loop below.
    if (stop == 0) return Sign(ignoreCase ? strcasecmp(a, b) : strcmp(a, b));
    char s = static_cast<char>(stop);
    for (;; ++a, ++b) {
        bool ea = !*a || *a == s;
        bool eb = !*b || *b == s;
        if (ea && eb) return 0;
        if (ea) return -1;
        if (eb) return 1;
        int ca = static_cast<signed char>(ignoreCase ? static_cast<char>(Fold(static_cast<unsigned char>(*a))) : *a);
        int cb = static_cast<signed char>(ignoreCase ? static_cast<char>(Fold(static_cast<unsigned char>(*b))) : *b);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
}

// Cuts trailing blanks in place but skips leading ones by moving the pointer. The result may
// therefore point inside the buffer, and a caller that owns the memory must keep the original
// pointer for freeing it.
char* tk_trim(char* text) {
    if (!text) return text;
    while (AsciiBlank(*text)) ++text;
    size_t n = strlen(text);
    while (n > 0 && AsciiBlank(text[n - 1])) text[--n] = 0;
    return text;
}

// The first call passes the text and later calls pass null to go on from state->next. The low byte
// of flags is the escape character and the three top bits switch on quoting, blank trimming and
// escapes. The source text is not changed.
char* tk_next_token(uint32_t flags, char* text, TK_TOKEN_STATE* state, const char* separators) {
    char* p;
    if (text) {
        if (!*text) return nullptr;
        p = text;
    } else {
        p = state->next;
        if (!p) return nullptr;
    }
    bool skipBlanks = flags & 0x40000000u;
    bool escapes = flags & 0x20000000u;
    bool quotes = flags & 0x80000000u;
    char esc = static_cast<char>(flags & 0xFF);
    if (skipBlanks)
        while (AsciiBlank(*p)) ++p;
    char* out = state->token;
    int n = 0;
    bool quoted = false;
    bool bySeparator = false;
    while (*p) {
        char c = *p;
        if (escapes && c == esc) {
            ++p;
            if (*p == esc) ++p;  // a second escape escapes the character after it, even a third
            if (!*p) break;
            out[n++] = *p++;
            continue;
        }
        if (quotes && c == '"') {
            // The quote marks are dropped and only toggle the state, so with ',' as separator the
            // text "a,b" in quotes comes out as the single token a,b.
            quoted = !quoted;
            ++p;
            continue;
        }
        if (!quoted && separators && strchr(separators, c) && c) {
            bySeparator = true;
            ++p;
            break;
        }
        out[n++] = c;
        ++p;
    }
    if (skipBlanks)
        while (n > 0 && AsciiBlank(out[n - 1])) --n;
    out[n] = 0;
    // Only a separator leaves something to continue from. "a," therefore yields "a" and then an
    // empty token, while "a" yields one token and the next call returns null.
    state->next = bySeparator ? p : nullptr;
    return out;
}

namespace {

// floor(-log10(|x| * 2^-bits)). Where the product would leave the normal range
// the logarithm is taken apart, so tiny values keep their count; infinite and
// NaN values have no significant decimal place.
int32_t DigitsAt(double x, int bits) {
    // Zero is exact at every decimal place, hence the largest count.
    if (x == 0) return INT_MAX;
    if (!std::isfinite(x)) return INT_MIN;
    const double m = std::fabs(x);
    // Scales the value down to roughly the size of its last mantissa bit. For x = 1 and 52 bits
    // this is about 2.2e-16, whose negative logarithm 15.65 floors to 15 digits; with 23 bits the
    // result is 6.
    const double p = m * std::ldexp(1.0, -bits);
    const double digits = p >= DBL_MIN ? std::floor(-std::log10(p)) : std::floor(bits * std::log10(2.0) - std::log10(m));
    return static_cast<int32_t>(digits);
}

}  // namespace

int32_t tk_double_digits(double x) { return DigitsAt(x, 52); }

int32_t tk_float_digits(float x) { return DigitsAt(static_cast<double>(x), 23); }

// Creates the list on first use, when list is null, and returns it, so the caller must keep the
// returned pointer. An index out of range changes nothing, and a null text is stored as an empty
// string.
char** tk_strlist_set(char** list, int32_t index, int32_t count, const char* text) {
    if (!list) list = static_cast<char**>(tk_check_alloc(calloc(count > 0 ? count : 1, sizeof(char*))));
    if (index < 0 || index >= count) return list;
    size_t need = text ? strlen(text) + 1 : 1;
    char*& e = list[index];
    // The old block is reused when the text now in it is at least as long as the new one. Capacity
    // is judged by that text, not by the allocation, so growing again after a short text
    // reallocates.
    if (!e || strlen(e) + 1 < need) {
        free(e);
        e = static_cast<char*>(tk_check_alloc(malloc(need)));
    }
    memcpy(e, text ? text : "", need);
    return list;
}

// count must be the one the list was created with. Slots that were not set are still null from
// calloc, which free accepts.
void tk_strlist_free(char** list, int32_t count) {
    if (!list) return;
    for (int32_t i = 0; i < count; ++i) free(list[i]);
    free(list);
}

template <typename C>
static std::vector<std::basic_string<C>> Words(const C* text) {
    std::vector<std::basic_string<C>> words;
    std::basic_string<C> w;
    for (const C* p = text; *p; ++p) {
        if (*p < 128 && isspace(static_cast<int>(*p))) {
            if (!w.empty()) words.push_back(w);
            w.clear();
        } else {
            w += *p;
        }
    }
    if (!w.empty()) words.push_back(w);
    return words;
}

template <typename C>
static bool EqualsAscii(const std::basic_string<C>& w, const char* a) {
    size_t n = strlen(a);
    if (w.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (w[i] >= 128 || Fold(static_cast<int>(w[i])) != a[i]) return false;
    return true;
}

template <typename C>
static size_t ParseSwitches(C* text) {
    // Each parse starts from zero, so switches of an earlier text do not linger.
    g_commandSwitches = 0;
    size_t len = 0;
    while (text[len]) ++len;
    std::basic_string<C> rest;
    for (const auto& w : Words(text)) {
        // Recognised switches are taken out of the text and other words are kept in order. "a
        // -forcemono b" sets bit 2 and leaves "a b " with a trailing blank. A word that would push
        // the kept text past 255 characters is dropped.
        if (EqualsAscii(w, "-capturemode")) g_commandSwitches |= 1;
        else if (EqualsAscii(w, "-forcemono")) g_commandSwitches |= 2;
        else if (rest.size() + w.size() + 1 <= 255) {
            rest += w;
            rest += C(' ');
        }
    }
    // The blank added after each word can make the result one longer than the input: "a" becomes
    // "a ". Cutting it to the original length keeps the write within the caller's text.
    if (rest.size() > len) rest.resize(len);
    for (size_t i = 0; i < rest.size(); ++i) text[i] = rest[i];
    text[rest.size()] = 0;
    return len;
}

void tk_parse_switches(char* text) {
    if (text) ParseSwitches(text);
}
int32_t tk_parse_switches_w(char16_t* text) { return text ? static_cast<int32_t>(ParseSwitches(text)) : 0; }
int32_t tk_get_switches(void) { return g_commandSwitches; }

// flags 1 only parses switches and returns 0, flags 2 splits, and other values return -1. The
// pointers in args lead into text, which must outlive them.
template <typename C>
static int32_t SplitArgs(int32_t flags, C* text, C** args, int32_t count) {
    if (flags == 1) {
        ParseSwitches(text);
        return 0;
    }
    if (flags != 2) return -1;
    int32_t n = 0;
    C* p = text;
    auto space = [](C c) { return c < 128 && c && isspace(static_cast<int>(c)); };
    while (*p && n < count) {
        while (space(*p)) ++p;
        if (!*p) break;
        if (*p == C('\'') || *p == C('"')) {
            // The argument starts after the opening quote and ends at the same kind of quote, so
            // "it's" in double quotes stays whole and an empty pair gives an empty argument.
            C q = *p++;
            args[n++] = p;
            while (*p && *p != q) ++p;
        } else {
            args[n++] = p;
            while (*p && !space(*p)) ++p;
        }
        // Overwriting the blank or closing quote ends the argument in place. At the end of the
        // text there is nothing to overwrite, and stepping on would pass the terminator.
        if (!*p) break;
        *p++ = 0;
    }
    return n;
}

int32_t tk_split_args(int32_t flags, char* text, char** args, int32_t count) {
    return SplitArgs(flags, text, args, count);
}
int32_t tk_split_args_w(int32_t flags, char16_t* text, char16_t** args, int32_t count) {
    return SplitArgs(flags, text, args, count);
}

// ---- paths --------------------------------------------------------------------------

int32_t tk_change_dir(const char* path, int32_t report) {
    if (!path) return 0;
    const char* colon = strchr(path, ':');
    // A colon is accepted only as the second character, where it ends a drive letter; the letter
    // is then ignored, so "C:/data/" changes to "/data".
    if (colon && colon != path + 1) return 0;
    std::string rest = colon ? std::string(path + 2) : std::string(path);
    if (!rest.empty() && (rest.back() == '\\' || rest.back() == '/') && rest.size() > 1) rest.pop_back();
    if (rest.empty()) rest.assign(1, '/');
    if (chdir(rest.c_str()) != 0) {
        if (report) tk_error_box(nullptr, "Cannot change to directory '%s'.\nPlease check Configure.", path);
        return 0;
    }
    return 1;
}

int32_t tk_make_dir(const char* path, int32_t) { return path && mkdir(path, 0777) == 0 ? 0 : -1; }

namespace {

bool DriveLetter(const char* p) { return p[0] && p[1] == ':'; }
bool Sep(char c) { return c == '\\' || c == '/'; }

}  // namespace

// Joins path to base and folds "." and ".." in the directory parts. With base "/a/b", "../c.txt"
// gives "/a/c.txt". Returns null for a ".." above the root or, when check is set, for a result
// that cannot be read.
char* tk_resolve_path(const char* base, const char* path, char* dest, int32_t check) {
    if (!base || !path || !dest) return nullptr;
    if (!*path) {
        strcpy(dest, base);
        return dest;
    }
    // A POSIX base keeps '/' as its separator; Windows-style texts use '\'.
    const char sep = base[0] == '/' ? '/' : '\\';
    std::string r = base;
    for (char& c : r)
        if (Sep(c)) c = sep;
    // Length of the part that ".." may not remove: 3 for "C:\", 2 for a bare "C:", the server name
    // with its separator for a double-separator path, otherwise 1.
    auto rootLen = [&](const std::string& s) -> size_t {
        if (s.size() >= 2 && s[1] == ':') return s.size() > 2 && s[2] == sep ? 3 : 2;
        if (s.size() >= 2 && s[0] == sep && s[1] == sep) {
            size_t k = s.find(sep, 2);
            return k == std::string::npos ? s.size() : k + 1;
        }
        return s.empty() ? 0 : 1;
    };
    const char* p = path;
    if (DriveLetter(p)) {
        if (!isalpha(static_cast<unsigned char>(p[0]))) return nullptr;
        bool sameDrive = r.size() >= 2 && r[1] == ':' && Fold(static_cast<unsigned char>(r[0])) ==
                                                               Fold(static_cast<unsigned char>(p[0]));
        if (Sep(p[2])) {
            r = std::string(1, p[0]) + ":" + sep;
            p += 3;
        } else {
            // A drive without a separator is relative: "C:x" continues from a base on drive C,
            // while on another drive it starts at that drive's root.
            if (!sameDrive) r = std::string(1, p[0]) + ":" + sep;
            p += 2;
        }
    } else if (Sep(p[0]) && Sep(p[1])) {
        const char* e = p + 2;
        while (*e && !Sep(*e)) ++e;
        r = std::string(2, sep) + std::string(p + 2, e) + sep;
        p = *e ? e + 1 : e;
    } else if (Sep(p[0])) {
        r = r.substr(0, rootLen(r));
        if (r.empty() || r.back() != sep) r += sep;
        ++p;
    }
    size_t root = rootLen(r);
    while (true) {
        const char* b = strchr(p, '\\');
        if (!b) b = strchr(p, '/');
        if (!b) break;
        std::string comp(p, b);
        p = b + 1;
        if (comp == "." || comp.empty()) continue;
        if (comp == "..") {
            std::string t = r;
            if (!t.empty() && t.back() == sep && t.size() > root) t.pop_back();
            // Nothing is left to remove, so climbing further fails instead of stopping at the
            // root.
            if (t.size() <= root) return nullptr;
            size_t k = t.rfind(sep);
            if (k == std::string::npos || k + 1 < root) return nullptr;
            r = t.substr(0, k + 1 < root ? root : k + 1);
            // The separator is dropped except at the root, since the next append adds one back.
            if (r.size() > root && r.back() == sep) r.pop_back();
            continue;
        }
        if (r.empty() || r.back() != sep) r += sep;
        r += comp;
    }
    if (r.empty() || r.back() != sep) r += sep;
    r += p;
    if (check && access(r.c_str(), R_OK) != 0) return nullptr;
    strcpy(dest, r.c_str());
    return dest;
}

char* tk_full_path(const char* path, char* dest) {
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return nullptr;
    return tk_resolve_path(cwd, path, dest, 1);
}

const char* tk_search_path(const char* dirs, const char* name) {
    if (!dirs || !name) return nullptr;
    std::string list = dirs;
    size_t start = 0;
    while (start <= list.size()) {
        size_t e = list.find(';', start);
        if (e == std::string::npos) e = list.size();
        std::string candidate = list.substr(start, e - start) + "/" + name;
        if (access(candidate.c_str(), F_OK) == 0) {
            snprintf(g_searchResult, sizeof g_searchResult, "%s", candidate.c_str());
            return g_searchResult;
        }
        start = e + 1;
    }
    return nullptr;
}

static bool ValidName(const char* path) {
    if (!path || !*path) return false;
    const char* p = path;
    if (p[1] == ':') {
        if (!isalpha(static_cast<unsigned char>(p[0]))) return false;
        // The drive prefix is skipped first so that its colon does not fail the character test
        // below.
        p += 2;
    } else if (p[0] == '\\' && p[1] == '\\') {
        p += 2;
    }
    for (const char* q = p; *q; ++q)
        if (strchr("<>:\"|", *q)) return false;
    static const char* const kReserved[] = {"aux", "con", "prn", "nul", "lpt1", "lpt2", "com1", "com2"};
    std::string comp;
    for (const char* q = p;; ++q) {
        if (!*q || Sep(*q)) {
            for (const char* r : kReserved)
                if (comp == r) return false;
            comp.clear();
            if (!*q) break;
        } else {
            comp += *q;
        }
    }
    return true;
}

static bool DirectoryOf(const char* path) {
    std::string s = path;
    size_t k = s.find_last_of("\\/");
    // A bare name lies in the current directory, which is taken to exist.
    if (k == std::string::npos) return true;
    std::string dir = k == 0 ? "/" : s.substr(0, k);
    struct stat st {};
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Without bits 1 and 2 only the name is judged: 0 valid, 2 invalid. Bit 2 tests reading and takes
// precedence; bit 1 tests writing, where 5 means the file exists and can be read and written. Bit
// 4 enables result 1.
int32_t tk_check_path(const char* path, int32_t flags) {
    // The name rules are the other system's; a file that is tried for reading
    // or writing here needs only a POSIX name (any but empty).
    bool valid = (flags & 3) ? path && *path : ValidName(path);
    if (!(flags & 3)) return valid ? 0 : 2;
    if (flags & 2) {
        if (!valid) return 2;
        if (access(path, R_OK) == 0) return 0;
        if (errno == EACCES) return 3;
        if ((flags & 4) && errno == ENOENT && DirectoryOf(path)) return 1;
        return 4;
    }
    if (!valid) return 2;
    if (access(path, F_OK) == 0) return access(path, R_OK | W_OK) == 0 ? 5 : 3;
    // Tries a new file by really creating it. O_EXCL makes the open fail if the file has appeared
    // meanwhile, so the unlink removes only a file made here.
    int fd = open(path, O_CREAT | O_EXCL | O_WRONLY, 0666);
    if (fd >= 0) {
        close(fd);
        unlink(path);
        return 0;
    }
    if (errno == EACCES && (flags & 4) && DirectoryOf(path)) return 1;
    return 3;
}

// Returns a pointer to the extension after its dot when one is written: "map.txt" with "dat" or
// ".dat" and force becomes "map.dat" and returns "dat". A null ext cuts the extension off.
char* tk_set_extension(char* name, const char* ext, int32_t force) {
    char* dot = strrchr(name, '.');
    if (!ext) {
        if (dot) *dot = 0;
        return dot ? dot : name + strlen(name);
    }
    if (dot && !force) return dot;
    char* at = dot ? dot : name + strlen(name);
    if (*ext != '.') *at++ = '.';
    strcpy(at, ext);
    return *ext == '.' ? at + 1 : at;
}
