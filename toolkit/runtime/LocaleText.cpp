// Numbers and dates read and written by the rules of a locale. Every reader
// answers, besides the value, the features the text used (or a negative error).
#include <cfloat>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <unicode/uloc.h>

#include "platform/oleaut/Locale.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/oleaut/Strings.h"
#include "toolkit/runtime/Internal.h"

namespace {

using U16 = std::u16string;

// Windows locale ids that name no locale of their own but the user's
// settings: neutral, user default, system default and the custom defaults.
bool StandsForCurrent(TK_LCID id) {
    return id == 0 || id == 0x400 || id == 0x800 || id == 0xC00 || id == 0x1000 || id == 0x1400;
}

// The ICU locale of a Windows locale id; "" for an id Windows would refuse.
// ICU answers the bare language for an unknown sublanguage (0x3039 "hi"),
// so a name must lead back to the id or carry a region to count.
std::string IcuNameOf(TK_LCID id) {
    char name[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode st = U_ZERO_ERROR;
    // ICU returns the name length, so a result that fills the buffer may lack its terminator and
    // is refused along with failures, empty names and "root".
    const int32_t n = uloc_getLocaleForLCID(id, name, sizeof name, &st);
    if (U_FAILURE(st) || n <= 0 || n >= static_cast<int32_t>(sizeof name) || std::strcmp(name, "root") == 0)
        return {};
    char country[ULOC_COUNTRY_CAPACITY] = {};
    st = U_ZERO_ERROR;
    uloc_getCountry(name, country, sizeof country, &st);
    if (uloc_getLCID(name) != id && (U_FAILURE(st) || !country[0])) return {};
    char base[ULOC_FULLNAME_CAPACITY] = {};
    st = U_ZERO_ERROR;
    uloc_getBaseName(name, base, sizeof base, &st);  // a sort order is no text rule
    return U_SUCCESS(st) ? std::string(base) : std::string(name);
}

// The locale of an id, null for an unknown one. Locales are built once and
// kept; unknown ids are not kept, so odd ids cannot grow the table.
const Locale* LocaleOf(TK_LCID id) {
    // These ids go past the table and ask for the current locale at each call, so no entry is
    // built for them.
    if (StandsForCurrent(id)) return &Locale::Current();
    static std::mutex mutex;
    static std::map<TK_LCID, std::unique_ptr<Locale>> built;
    // The lock covers the lookup and the build, so two threads asking for the same new id build it
    // once. Entries are not erased, so the returned pointer stays good after the lock is released.
    std::lock_guard<std::mutex> lock(mutex);
    auto it = built.find(id);
    if (it != built.end()) return it->second.get();
    const std::string name = IcuNameOf(id);
    if (name.empty()) return nullptr;
    return built.emplace(id, std::make_unique<Locale>(Locale::ForName(name))).first->second.get();
}

// What an unknown id parses numbers with before its decimal separator is
// found missing: the plain "." and "," rules.
const Locale& ParsingFallback() {
    static const Locale plain;
    return plain;
}

U16 Wide(const std::string& s) { return vbstr::ToUtf16(s); }

// Strict UTF-8 to UTF-16 for the narrow readers: at most 255 characters.
bool Narrow2Wide(const char* t, char16_t* out, int cap) {
    // Malformed text gives false, while text that is too long is cut at a whole character and
    // still gives true. The output is terminated only on the true paths.
    int n = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(t);
    while (*p) {
        uint32_t cp;
        int len;
        if (*p < 0x80) cp = *p, len = 1;
        else if ((*p & 0xE0) == 0xC0) cp = *p & 0x1F, len = 2;
        else if ((*p & 0xF0) == 0xE0) cp = *p & 0x0F, len = 3;
        else if ((*p & 0xF8) == 0xF0) cp = *p & 0x07, len = 4;
        else return false;
        for (int k = 1; k < len; ++k) {
            // The terminating zero is no continuation byte, so a sequence broken off at the end of
            // the text fails here before anything behind the terminator is read.
            if ((p[k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[k] & 0x3F);
        }
        // Refuses overlong forms, code points past 0x10FFFF and encoded surrogates. C0 80, for
        // example, decodes to 0 with length 2 and fails because 0 is below 0x80.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += len;
        if (cp >= 0x10000) {
            // A pair needs two units plus the terminator, so it is dropped whole rather than
            // split. As an example of the split below, U+1F600 less 0x10000 is 0xF600, which gives
            // 0xD83D and 0xDE00.
            if (n + 2 >= cap) break;
            cp -= 0x10000;
            out[n++] = static_cast<char16_t>(0xD800 + (cp >> 10));
            out[n++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            if (n + 1 >= cap) break;
            out[n++] = static_cast<char16_t>(cp);
        }
    }
    out[n] = 0;
    return true;
}

// The narrow position after `units` UTF-16 units of the converted text.
const char* NarrowPos(const char* t, size_t units) {
    // Lengths are taken from the lead bytes alone, so the text must already have passed
    // Narrow2Wide. The walk repeats that function's unit counts: two for a four-byte sequence, one
    // for the others.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(t);
    while (units > 0 && *p) {
        int len = *p < 0x80 ? 1 : (*p & 0xE0) == 0xC0 ? 2 : (*p & 0xF0) == 0xE0 ? 3 : 4;
        // A position inside a surrogate pair has one unit left here; taking just that one keeps
        // the unsigned count from wrapping below zero.
        units -= len == 4 ? (units >= 2 ? 2 : units) : 1;
        p += len;
    }
    return reinterpret_cast<const char*>(p);
}

// The terminator is not a blank, so the skipping loops stop at the end of the text without a check
// of their own.
bool Blank(char16_t c) { return c == u' ' || c == u'\t' || c == 0xA0 || c == 0x202F; }

bool Match(const char16_t* p, const U16& s) {
    // An empty separator or symbol matches nothing. Otherwise a locale without a currency symbol
    // would set the currency flag on every number.
    if (s.empty()) return false;
    for (size_t i = 0; i < s.size(); ++i)
        if (p[i] != s[i]) return false;
    return true;
}

// Folds ASCII letters and leaves others as they are, so AM and PM texts in other scripts must
// match exactly.
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool MatchNoCase(const char16_t* p, const U16& s) {
    if (s.empty()) return false;
    for (size_t i = 0; i < s.size(); ++i)
        if (!p[i] || Lower(p[i]) != Lower(s[i])) return false;
    return true;
}

// What the number parser found.
struct Parsed {
    // Bits set by ParseNumber: 1 exponent, 2 grouping, 4 currency, 8 decimal separator, 0x10
    // parentheses, 0x20 hex, 0x40 octal, 0x80 trailing minus, 0x100 leading minus, 0x200 trailing
    // plus, 0x400 leading plus, 0x800 trailing blanks, 0x1000 leading blanks. ReadDouble adds
    // 0x2000 for other text left over and 0x4000 for a percent sign. The masks of the check
    // functions use the same bits.
    int32_t flags = 0;
    bool negative = false;
    size_t used = 0;        // units consumed, trailing blanks included
    size_t digitsEnd = 0;   // position after the last character of the number proper
    // Also the success mark: callers take false as "not a number", and an unclosed parenthesis
    // clears it again.
    bool anyDigit = false;
    double value = 0;
    bool overflow = false;
};

// Reads in fixed order: prefixes, base mark, digits with grouping, decimals, exponent, suffixes.
// Decimal digits are collected in a string with a plain "." for strtod, while hex and octal add up
// in an integer. The text must be terminated; whatever follows the number is left for the caller
// to judge by the used count.
Parsed ParseNumber(const char16_t* t, const Locale& L) {
    Parsed r;
    U16 dec = Wide(L.decimalSep), grp = Wide(L.groupSep), cur = Wide(L.currencySymbol);
    // Blanks group like the no-break space some locales use.
    bool grpBlank = grp.size() == 1 && Blank(grp[0]);
    size_t i = 0;
    bool paren = false;
    auto blanks = [&]() {
        size_t s = i;
        while (Blank(t[i])) ++i;
        return i > s;
    };
    if (blanks()) r.flags |= 0x1000;
    // Takes sign, parenthesis and currency symbol in varying order, each at most once. The mask
    // 0x500 joins both leading sign bits, so a second sign is refused, and so is a parenthesis
    // after a sign. Blanks are skipped after the currency symbol but not after a sign: "$ 5" reads
    // where "- 5" does not.
    for (bool more = true; more;) {
        more = false;
        if (t[i] == u'+' && !(r.flags & 0x500)) {
            r.flags |= 0x400;
            ++i;
            more = true;
        } else if (t[i] == u'-' && !(r.flags & 0x500)) {
            r.flags |= 0x100;
            r.negative = true;
            ++i;
            more = true;
        } else if (t[i] == u'(' && !paren && !(r.flags & 0x500)) {
            paren = true;
            r.flags |= 0x10;
            ++i;
            more = true;
        } else if (!(r.flags & 4) && Match(t + i, cur)) {
            r.flags |= 4;
            i += cur.size();
            blanks();
            more = true;
        }
    }
    unsigned base = 10;
    if (t[i] == u'&' && (t[i + 1] == u'H' || t[i + 1] == u'h')) {
        base = 16;
        r.flags |= 0x20;
        i += 2;
    } else if (t[i] == u'&' && (t[i + 1] == u'O' || t[i + 1] == u'o')) {
        base = 8;
        r.flags |= 0x40;
        i += 2;
    }
    std::string ascii;
    uint64_t acc = 0;
    auto digit = [&](char16_t c) -> int {
        if (c >= u'0' && c <= u'9' && c - u'0' < static_cast<int>(base)) return c - u'0';
        if (base == 16 && c >= u'a' && c <= u'f') return c - u'a' + 10;
        if (base == 16 && c >= u'A' && c <= u'F') return c - u'A' + 10;
        return -1;
    };
    while (true) {
        int d = digit(t[i]);
        if (d >= 0) {
            // The string matters for base 10 alone, so the hex letters may go in as 0.
            ascii += static_cast<char>('0' + (d < 10 ? d : 0));
            acc = acc * base + static_cast<unsigned>(d);
            // Beyond 2^53 a double no longer holds every integer, so hex and octal values above it
            // count as overflow. The mark stays set, so a later wrap of the sum cannot hide it.
            // Decimal text ignores the sum and has its overflow found after strtod.
            if (acc > (1ull << 53)) r.overflow = base != 10 ? true : r.overflow;
            r.anyDigit = true;
            ++i;
            continue;
        }
        // A group separator counts only between digits, so the comma in "5, 6" ends the number.
        // Group lengths are not checked: with "," as separator both "1,234" and "12,34" read as
        // 1234. Where the locale groups by some kind of blank, an ordinary space is taken too.
        if (base == 10 && r.anyDigit && (Match(t + i, grp) || (grpBlank && t[i] == u' ')) &&
            digit(t[i + (grpBlank && t[i] == u' ' ? 1 : grp.size())]) >= 0 && !(r.flags & 8)) {
            r.flags |= 2;
            i += grpBlank && t[i] == u' ' ? 1 : grp.size();
            continue;
        }
        break;
    }
    if (base == 10 && Match(t + i, dec)) {
        size_t j = i + dec.size();
        // A digit on one side is enough, so "5." and ".5" are numbers and a lone "." is not.
        if (r.anyDigit || digit(t[j]) >= 0) {
            r.flags |= 8;
            ascii += '.';
            i = j;
            while (digit(t[i]) >= 0) {
                ascii += static_cast<char>(t[i]);
                r.anyDigit = true;
                ++i;
            }
        }
    }
    if (base == 10 && r.anyDigit && (t[i] == u'e' || t[i] == u'E')) {
        size_t j = i + 1;
        std::string e = "e";
        if (t[j] == u'+' || t[j] == u'-') e += static_cast<char>(t[j++]);
        // Without digits behind it the "e" is not consumed: "5em" reads as 5 and leaves "em" as
        // other text.
        if (digit(t[j]) >= 0) {
            while (digit(t[j]) >= 0) {
                e += static_cast<char>(t[j]);
                ++j;
            }
            if (e.size() > 8) r.overflow = true;
            ascii += e;
            r.flags |= 1;
            i = j;
        }
    }
    if (!r.anyDigit) return r;
    r.digitsEnd = i;
    // Suffixes may follow in varying order with blanks between them. Blanks before a suffix raise
    // no flag; 0x800 is set just when nothing recognised comes after them, and that ends the loop.
    // A trailing minus or plus is refused after a leading sign, after a hex prefix or while the
    // parenthesis is open.
    for (bool more = true; more;) {
        more = false;
        size_t save = i;
        bool b = blanks();
        if (!(r.flags & 4) && Match(t + i, cur)) {
            r.flags |= 4;
            i += cur.size();
            r.digitsEnd = i;
            more = true;
        } else if (paren && t[i] == u')') {
            paren = false;
            ++i;
            r.digitsEnd = i;
            more = true;
        } else if (t[i] == u'-' && !(r.flags & 0x5A0) && !paren) {
            r.flags |= 0x80;
            r.negative = true;
            ++i;
            r.digitsEnd = i;
            more = true;
        } else if (t[i] == u'+' && !(r.flags & 0x5A0) && !paren) {
            r.flags |= 0x200;
            ++i;
            r.digitsEnd = i;
            more = true;
        } else if (b) {
            r.flags |= 0x800;
        } else {
            i = save;
        }
    }
    if (paren) {
        r.anyDigit = false;  // an open parenthesis: not a number
        return r;
    }
    // Parentheses set the sign instead of flipping it, so "(5)" and "(-5)" both give -5.
    if (r.flags & 0x10) r.negative = true;
    r.used = i;
    if (base == 10) {
        r.value = strtod(ascii.c_str(), nullptr);
        if (std::isinf(r.value)) r.overflow = true;
    } else {
        r.value = static_cast<double>(acc);
    }
    if (r.negative) r.value = -r.value;
    return r;
}

// Answers the feature bits, or -1 for null or no number, -6 for overflow and -5 when the locale is
// unknown or its decimal separator is unusable. On -1 the value is left as it was; on -6 it holds
// the largest double with the sign of the text; on -5 value and end are already written.
int32_t ReadDouble(const char16_t* t, double* v, const char16_t** end, int32_t* dec, TK_LCID lcid,
                   bool* sawMinus = nullptr) {
    if (end) *end = nullptr;
    if (!t) return -1;
    // The parser sees at most 255 units. Positions in the copy equal positions in the text, so the
    // end pointer can be worked out from the copy.
    char16_t copy[256];
    size_t n = 0;
    while (n < 255 && t[n]) {
        copy[n] = t[n];
        ++n;
    }
    copy[n] = 0;
    const Locale* known = LocaleOf(lcid);
    const Locale& L = known ? *known : ParsingFallback();
    Parsed p = ParseNumber(copy, L);
    if (sawMinus) *sawMinus = p.negative;
    if (!p.anyDigit) return -1;
    if (p.overflow) {
        if (v) *v = p.negative ? -DBL_MAX : DBL_MAX;
        return -6;
    }
    if (v) *v = p.value;
    // The parser counts trailing blanks as used, but the end handed out is right after the last
    // character of the number.
    size_t e = p.used;
    while (e > 0 && Blank(copy[e - 1])) --e;
    if (end) *end = t + e;
    U16 d = Wide(L.decimalSep);
    if (!known || d.empty() || L.decimalSep.size() > 8) return -5;
    // The parser keeps no count of decimals, so the text is scanned again from its first decimal
    // separator: "1.250" gives 3 and "1.5e3" gives 1, the exponent not being counted.
    int decimals = 0;
    for (size_t k = 0; k + d.size() <= e; ++k) {
        if (Match(copy + k, d)) {
            size_t j = k + d.size();
            while (j < e && copy[j] >= u'0' && copy[j] <= u'9') {
                ++decimals;
                ++j;
            }
            break;
        }
    }
    if (dec) *dec = decimals;
    int32_t flags = p.flags;
    size_t after = e;
    // The percent sign must follow the number directly and does not scale it: "50%" gives 50 with
    // 0x4000. In "50 %" the sign is left over and raises 0x2000 instead.
    if (copy[after] == u'%') {
        flags |= 0x4000;
        ++after;
        if (end) *end = t + after;
    }
    // Other text behind the number is no error here, just a feature that a check mask may refuse.
    for (size_t k = after; copy[k]; ++k)
        if (!Blank(copy[k])) {
            flags |= 0x2000;
            break;
        }
    // The parser stopped before the percent sign, so blanks behind it, as in "5% ", are noticed
    // here.
    if (!(flags & 0x2000) && copy[after] && Blank(copy[after])) flags |= 0x800;
    return flags & 0x7FFF;
}

// Integer readers parse a double, round it and then test the range. Overflow stores the nearer
// bound and answers -6; other failures store 0, even where ReadDouble had a value to go with its
// -5.
template <typename T>
int32_t ReadRange(const char16_t* t, T* v, const char16_t** end, int32_t* dec, TK_LCID lcid, double lo, double hi) {
    double d = 0;
    bool minus = false;
    int32_t r = ReadDouble(t, &d, end, dec, lcid, &minus);
    if (r == -6) d = minus ? -DBL_MAX : DBL_MAX;
    else if (r < 0) {
        if (v) *v = 0;
        return r;
    }
    // Halves round upwards: 2.5 gives 3 and -2.5 gives -2. Since the range is tested afterwards,
    // 32767.4 still fits a short, while 32767.5 becomes 32768 and is clamped to 32767 with -6.
    double rounded = std::floor(d + 0.5);
    if (rounded < lo || rounded > hi || r == -6) {
        if (v) *v = static_cast<T>(rounded < lo ? lo : hi);
        return -6;
    }
    if (v) *v = static_cast<T>(rounded);
    return r;
}

// Turns a reader's answer into a verdict; errors pass through. Here r holds the features, d the
// decimals read, limit the decimals allowed and capacity those the value can hold. Mask bit
// 0x2000000 makes lost decimals an error, and 0x1000000 enforces the limit. Numbers with an
// exponent skip both tests.
int32_t Validate(int32_t r, int32_t d, int32_t limit, int32_t capacity, int32_t mask) {
    if (r < 0) return r;
    bool lost = d > 0 && !(r & 1) && d > capacity;
    if ((mask & 0x2000000) && lost) return -110;
    if (d > 0 && !(r & 1) && (mask & 0x1000000) && d > limit) return -111;
    // The lowest feature missing from the mask is reported: grouping and decimals (0x2 and 0x8)
    // against a mask of 0x8 give -201.
    for (int n = 0; n <= 14; ++n)
        if ((r & (1 << n)) && !(mask & (1 << n))) return -200 - n;
    // Decimals lost without being forbidden are still told to the caller, by bit 0x2000000 beside
    // the features.
    return (r & 0xFFFF) | (lost ? 0x2000000 : 0);
}

// Runs a wide reader on a converted copy and maps its end back to the narrow text. Null gives -1
// and malformed UTF-8 gives -5, both before the reader runs, so the caller's value is untouched
// then. A reader that sets no end leaves the caller's end null.
template <typename Fn>
int32_t NarrowNumber(const char* t, const char** end, Fn fn) {
    if (end) *end = nullptr;
    if (!t) return -1;
    char16_t w[256];
    if (!Narrow2Wide(t, w, 256)) return -5;
    const char16_t* wend = nullptr;
    int32_t r = fn(w, &wend);
    if (end && wend) *end = NarrowPos(t, static_cast<size_t>(wend - w));
    return r;
}

// ---- dates ---------------------------------------------------------------------

struct DateRead {
    // Date bits differ from the number bits: 1 and 4 date, 2 time, 8 AM/PM text, 0x10 seconds,
    // 0x20 year not written as 0 to 99, 0x40 time before date, 0x80 AM/PM before the time, 0x100
    // trailing blanks, 0x200 leading blanks, 0x400 other text left over, 0x1000 the time 24:00:00.
    int32_t flags = 0;
    // Starts at 30 December 1899, day zero of the date numbers, so text with a time alone becomes
    // a plain fraction of a day.
    int y = 1899, m = 12, d = 30, hh = 0, mm = 0, ss = 0;
    size_t end = 0;
};

// Skips blanks and takes one sign. The position moves only on success, so callers can try another
// reading from the same place.
bool ReadInt(const char16_t* t, size_t& i, int& out) {
    size_t j = i;
    while (Blank(t[j])) ++j;
    bool neg = false;
    if (t[j] == u'+' || t[j] == u'-') neg = t[j++] == u'-';
    if (!(t[j] >= u'0' && t[j] <= u'9')) return false;
    long v = 0;
    while (t[j] >= u'0' && t[j] <= u'9') {
        // Digits past the ninth are consumed but not added, which keeps the value at 999999999 or
        // below and within an int.
        if (v < 100000000) v = v * 10 + (t[j] - u'0');
        ++j;
    }
    out = static_cast<int>(neg ? -v : v);
    i = j;
    return true;
}

// Needs three numbers with the locale's separator between them, and leaves position and result
// alone when it fails. Month and day are not range-checked here; JoinDate refuses bad ones later.
bool ReadDatePart(const char16_t* t, size_t& i, const Locale& L, DateRead& r) {
    U16 sep = Wide(L.dateSep);
    size_t j = i;
    int a[3];
    for (int k = 0; k < 3; ++k) {
        if (k > 0) {
            if (!Match(t + j, sep)) return false;
            j += sep.size();
        }
        if (!ReadInt(t, j, a[k])) return false;
    }
    int y, m, d;
    // The locale decides what the numbers mean: "3/4/25" is 4 March 2025 under MDY and 3 April
    // 2025 under DMY.
    switch (L.dateOrder) {
    case Locale::DateOrder::MDY: m = a[0], d = a[1], y = a[2]; break;
    case Locale::DateOrder::DMY: d = a[0], m = a[1], y = a[2]; break;
    default: y = a[0], m = a[1], d = a[2]; break;
    }
    // Short years turn at 30: 29 becomes 2029 and 30 becomes 1930. Years from 100 up, and negative
    // ones, are kept and flagged.
    if (y >= 0 && y < 30) y += 2000;
    else if (y >= 30 && y < 100) y += 1900;
    else r.flags |= 0x20;
    r.y = y, r.m = m, r.d = d;
    r.flags |= 0x1 | 0x4;
    i = j;
    return true;
}

// Hours and minutes are required, seconds optional, and AM/PM text may stand before or after.
// Flags gather in a local variable, so a failed attempt leaves no trace in the result and ReadDate
// can go on to another order.
bool ReadTimePart(const char16_t* t, size_t& i, const Locale& L, DateRead& r) {
    U16 sep = Wide(L.timeSep), am = Wide(L.am), pm = Wide(L.pm);
    size_t j = i;
    while (Blank(t[j])) ++j;
    int designator = 0;  // 1 AM, 2 PM
    auto designatorAt = [&](size_t& k) {
        if (MatchNoCase(t + k, am)) {
            k += am.size();
            return 1;
        }
        if (MatchNoCase(t + k, pm)) {
            k += pm.size();
            return 2;
        }
        return 0;
    };
    int32_t flags = 0;
    if ((designator = designatorAt(j)) != 0) flags |= 0x80 | 0x08;
    int v[3] = {0, 0, 0};
    int count = 0;
    size_t k = j;
    for (; count < 3; ++count) {
        size_t save = k;
        if (count > 0) {
            if (!Match(t + k, sep)) break;
            k += sep.size();
        }
        if (!ReadInt(t, k, v[count])) {
            // Steps back over a separator with no number behind it: "10:30:" reads as 10:30 and
            // leaves the last colon as other text.
            k = save;
            break;
        }
    }
    if (count < 2) return false;
    if (count == 3) flags |= 0x10;
    if (!designator) {
        // The blanks are consumed only when AM/PM text follows; otherwise they stay for ReadDate
        // to flag as trailing.
        size_t q = k;
        while (Blank(t[q])) ++q;
        if ((designator = designatorAt(q)) != 0) {
            flags |= 0x08;
            k = q;
        }
    }
    int h = v[0];
    // 3 PM becomes 15 and 12 PM stays 12, while 12 AM becomes 0. Hours of 13 and more are left as
    // written.
    if (designator == 2 && h < 12) h += 12;
    if (designator == 1 && h == 12) h = 0;
    r.hh = h, r.mm = v[1], r.ss = v[2];
    r.flags |= 0x2 | flags;
    i = k;
    return true;
}

// Tries a date with an optional time behind it, then a time with an optional date. Answers the
// features, -1 when neither is found or the locale is unknown, and -3 when the fields form no
// date; on -3 the value is 0 and the end is already set.
int32_t ReadDate(const char16_t* t, double* v, const char16_t** end, double defTime, TK_LCID lcid) {
    if (end) *end = nullptr;
    if (!t) return -1;
    const Locale* known = LocaleOf(lcid);
    if (!known) return -1;  // no separators to read by
    const Locale& L = *known;
    DateRead r;
    size_t i = 0;
    if (Blank(t[0])) r.flags |= 0x200;
    while (Blank(t[i])) ++i;
    bool date = ReadDatePart(t, i, L, r);
    bool time = false;
    if (date) {
        size_t j = i;
        if (ReadTimePart(t, j, L, r)) {
            time = true;
            i = j;
        }
    } else {
        time = ReadTimePart(t, i, L, r);
        if (time) {
            size_t j = i;
            while (Blank(t[j])) ++j;
            if (ReadDatePart(t, j, L, r)) {
                r.flags |= 0x40;
                i = j;
                date = true;
            }
        }
    }
    if (!date && !time) return -1;
    if (t[i] && Blank(t[i])) r.flags |= 0x100;
    for (size_t k = i; t[k]; ++k)
        if (!Blank(t[k])) {
            r.flags |= 0x400;
            break;
        }
    if (end) *end = t + i;
    // The end-of-day time is joined as hour 0, and a whole day is added after the join, so "24:00"
    // alone gives 1.0.
    bool midnight24 = time && r.hh == 24 && r.mm == 0 && r.ss == 0;
    if (midnight24) {
        r.hh = 0;
        r.flags |= 0x1000;
    }
    double out = 0;
    if (!tk::JoinDate(r.y, r.m, r.d, r.hh, r.mm, r.ss, 0, out)) {
        if (v) *v = 0;
        return -3;
    }
    // Before day zero the time of day counts away from zero: day -1 with a default time of 0.25
    // must be -1.25, not -0.75.
    if (!time) out += out < 0 ? -defTime : defTime;
    if (midnight24) out += 1;
    if (v) *v = out;
    return r.flags;
}

// The two high mask bits mean something else than in Validate: 0x1000000 demands a date and
// 0x2000000 a time. Refused features are then reported from the highest bit down: flags 0x25
// against a mask of 0x5 give -205.
int32_t ValidateDate(int32_t r, int32_t mask) {
    if (r < 0) return r;
    if ((mask & 0x1000000) && !(r & 1)) return -100;
    if ((mask & 0x2000000) && !(r & 2)) return -101;
    for (int n = 12; n >= 0; --n)
        if ((r & (1 << n)) && !(mask & (1 << n))) return -200 - n;
    return r;
}

// Takes digit widths and the place of the AM/PM text from the locale's long time pattern. The
// 12-hour form needs flag 0x8 and an "h" in that pattern, and flag 0x1000 rules it out, so an hour
// of 24 does not reach the conversion.
std::string TimeText(const Locale& L, int h, int m, int s, int32_t flags) {
    const std::string& fmt = L.longTimePattern;
    bool locale12 = fmt.find('h') != std::string::npos;
    bool hh = fmt.find("hh") != std::string::npos || fmt.find("HH") != std::string::npos;
    bool singleM = fmt.find("mm") == std::string::npos && fmt.find('m') != std::string::npos;
    bool singleS = fmt.find("ss") == std::string::npos && fmt.find('s') != std::string::npos;
    size_t tpos = fmt.find('t'), hpos = fmt.find_first_of("hH");
    bool designatorFirst = tpos != std::string::npos && (hpos == std::string::npos || tpos < hpos);
    bool use12 = (flags & 0x8) && locale12 && !(flags & 0x1000);
    std::string designator;
    if (use12) {
        designator = h > 11 ? L.pm : L.am;
        // Hour 0 shows as 12 AM, 12 as 12 PM and 13 as 1 PM, so the designator has to be picked
        // before the hour is changed.
        if (h > 12) h -= 12;
        if (h == 0) h = 12;
    }
    // The widths of a 12-hour pattern do not suit a 24-hour text, so two digits are used
    // throughout, as in 09:05.
    bool all2 = !use12 && locale12;
    char buf[64];
    std::string out;
    snprintf(buf, sizeof buf, (hh || all2) ? "%02d" : "%d", h);
    out += buf;
    out += L.timeSep;
    snprintf(buf, sizeof buf, singleM && !all2 ? "%d" : "%02d", m);
    out += buf;
    if (flags & 0x10) {
        out += L.timeSep;
        snprintf(buf, sizeof buf, singleS && !all2 ? "%d" : "%02d", s);
        out += buf;
    }
    if (use12 && !designator.empty()) out = designatorFirst ? designator + " " + out : out + " " + designator;
    return out;
}

// The date text as UTF-8; false when the date does not convert.
bool DateText(double date, int32_t flags, TK_LCID lcid, std::string& out, bool& datePart, bool& timePart) {
    const Locale* known = LocaleOf(lcid);
    if (!known) return false;
    const Locale& L = *known;
    bool hour24 = false;
    // With flag 0x1000 a whole date is shown as the end of the day before: 1.0 becomes day zero at
    // 24:00. Having hour 24, it also escapes the rule that drops midnight.
    if ((flags & 0x1000) && date == std::trunc(date)) {
        date -= 1;
        hour24 = true;
    }
    TK_TIMESTAMP_STRUCT ts{};
    if (!tk::SplitDate(date, ts, nullptr, nullptr)) return false;
    out.clear();
    datePart = timePart = false;
    bool dayZero = ts.year == 1899 && ts.month == 12 && ts.day == 30;
    // Day zero usually means a time without a date, so it is left out unless 0x1000000 asks for
    // it. The short pattern wins when both 4 and 0x800 are set, and also serves when neither is.
    if ((flags & 1) && (!dayZero || (flags & 0x1000000))) {
        const std::string& pattern = (flags & 4) ? L.shortDatePattern : (flags & 0x800) ? L.longDatePattern
                                                                                         : L.shortDatePattern;
        double day = 0;
        tk::JoinDate(ts.year, ts.month, ts.day, 0, 0, 0, 0, day);
        try {
            out = L.FormatDatePattern(day, pattern);
        } catch (const RuntimeError&) {
            return false;
        }
        datePart = true;
    }
    int h = hour24 ? 24 : ts.hour;
    bool zero = h == 0 && ts.minute == 0 && ts.second == 0;
    // Midnight is left out unless 0x2000000 asks for it. With both parts left out the function
    // succeeds with an empty text.
    if ((flags & 2) && (!zero || (flags & 0x2000000))) {
        if (datePart) out += ' ';
        out += TimeText(L, h, ts.minute, ts.second, flags);
        timePart = true;
    }
    return true;
}

}  // namespace

// Makes a wide and a narrow reader for one integer type, the narrow one running the wide one on
// converted text. The limits are doubles because the range test happens before the cast, and
// 32-bit bounds are exact in a double.
#define TK_WREAD(NAME, T, LO, HI)                                                                               \
    int32_t tk_wtext_to_##NAME(const char16_t* t, T* v, const char16_t** end, int32_t* dec, TK_LCID lcid) {   \
        return ReadRange<T>(t, v, end, dec, lcid, LO, HI);                                                       \
    }                                                                                                            \
    int32_t tk_text_to_##NAME(const char* t, T* v, const char** end, int32_t* dec, TK_LCID lcid) {             \
        return NarrowNumber(t, end, [&](const char16_t* w, const char16_t** we) {                                \
            return tk_wtext_to_##NAME(w, v, we, dec, lcid);                                                      \
        });                                                                                                      \
    }

int32_t tk_wtext_to_double(const char16_t* t, double* v, const char16_t** end, int32_t* dec, TK_LCID lcid) {
    return ReadDouble(t, v, end, dec, lcid);
}
int32_t tk_wtext_to_float(const char16_t* t, float* v, const char16_t** end, int32_t* dec, TK_LCID lcid) {
    double d = 0;
    bool minus = false;
    int32_t r = ReadDouble(t, &d, end, dec, lcid, &minus);
    // A finite double may still be too large for a float; "1e39" is therefore clamped to FLT_MAX
    // with -6. Other errors store 0, including -5, where the double reader keeps the parsed value.
    if (r == -6 || (r >= 0 && std::fabs(d) > FLT_MAX)) {
        if (v) *v = minus ? -FLT_MAX : FLT_MAX;
        return -6;
    }
    if (v) *v = r < 0 ? 0.0f : static_cast<float>(d);
    return r;
}
int32_t tk_text_to_double(const char* t, double* v, const char** end, int32_t* dec, TK_LCID lcid) {
    return NarrowNumber(t, end, [&](const char16_t* w, const char16_t** we) { return ReadDouble(w, v, we, dec, lcid); });
}
int32_t tk_text_to_float(const char* t, float* v, const char** end, int32_t* dec, TK_LCID lcid) {
    return NarrowNumber(t, end,
                        [&](const char16_t* w, const char16_t** we) { return tk_wtext_to_float(w, v, we, dec, lcid); });
}
TK_WREAD(int, int32_t, -2147483648.0, 2147483647.0)
TK_WREAD(long, int32_t, -2147483648.0, 2147483647.0)
TK_WREAD(uint, uint32_t, 0.0, 4294967295.0)
TK_WREAD(ulong, uint32_t, 0.0, 4294967295.0)
TK_WREAD(short, int16_t, -32768.0, 32767.0)
TK_WREAD(ushort, uint16_t, 0.0, 65535.0)
#undef TK_WREAD

namespace {

// The value read decides what the caller's variable holds, whether or not it
// passes the check.
template <class T, class Read, class Digits>
int32_t CheckReal(const char16_t* t, T* v, int32_t mask, int32_t limit, int32_t* dec, Read read, Digits digits) {
    // Decimals and value start at 0, so text that fails without a value stores 0 for the caller.
    // The capacity passed on depends on the value read, which is why the read comes first.
    int32_t d = 0;
    T value = 0;
    int32_t r = read(t, &value, &d);
    if (v) *v = value;
    if (dec) *dec = d;
    return Validate(r, d, limit, digits(value), mask);
}

}  // namespace

int32_t tk_wtext_check_double(const char16_t* t, double* v, int32_t mask, int32_t limit, int32_t* dec, TK_LCID lcid) {
    return CheckReal(
        t, v, mask, limit, dec,
        [&](const char16_t* w, double* out, int32_t* d) { return ReadDouble(w, out, nullptr, d, lcid); },
        tk_double_digits);
}
int32_t tk_wtext_check_float(const char16_t* t, float* v, int32_t mask, int32_t limit, int32_t* dec, TK_LCID lcid) {
    return CheckReal(
        t, v, mask, limit, dec,
        [&](const char16_t* w, float* out, int32_t* d) { return tk_wtext_to_float(w, out, nullptr, d, lcid); },
        tk_float_digits);
}
int32_t tk_text_check_double(const char* t, double* v, int32_t mask, int32_t limit, int32_t* dec, TK_LCID lcid) {
    return NarrowNumber(t, nullptr, [&](const char16_t* w, const char16_t**) {
        return tk_wtext_check_double(w, v, mask, limit, dec, lcid);
    });
}
int32_t tk_text_check_float(const char* t, float* v, int32_t mask, int32_t limit, int32_t* dec, TK_LCID lcid) {
    return NarrowNumber(t, nullptr, [&](const char16_t* w, const char16_t**) {
        return tk_wtext_check_float(w, v, mask, limit, dec, lcid);
    });
}

// Integers hold no decimals, so limit and capacity are 0. For "12.5" the value becomes 13 and the
// one decimal counts as lost: -110 if mask bit 0x2000000 is set, otherwise the result carries that
// bit, provided the mask allows a decimal separator.
#define TK_WCHECK(NAME, T)                                                                                  \
    int32_t tk_wtext_check_##NAME(const char16_t* t, T* v, int32_t mask, TK_LCID lcid) {                   \
        int32_t d = 0;                                                                                       \
        int32_t r = tk_wtext_to_##NAME(t, v, nullptr, &d, lcid);                                             \
        return Validate(r, d, 0, 0, mask);                                                                   \
    }                                                                                                        \
    int32_t tk_text_check_##NAME(const char* t, T* v, int32_t mask, TK_LCID lcid) {                        \
        return NarrowNumber(t, nullptr,                                                                      \
                            [&](const char16_t* w, const char16_t**) { return tk_wtext_check_##NAME(w, v, mask, lcid); }); \
    }
TK_WCHECK(int, int32_t)
TK_WCHECK(long, int32_t)
TK_WCHECK(uint, uint32_t)
TK_WCHECK(ulong, uint32_t)
TK_WCHECK(short, int16_t)
TK_WCHECK(ushort, uint16_t)
#undef TK_WCHECK

int32_t tk_wtext_to_date(const char16_t* t, double* v, const char16_t** end, double defTime, TK_LCID lcid) {
    return ReadDate(t, v, end, defTime, lcid);
}
// Does the work of NarrowNumber itself because malformed UTF-8 answers -2 for dates instead of -5.
// Value and end are untouched or null in that case.
int32_t tk_text_to_date(const char* t, double* v, const char** end, double defTime, TK_LCID lcid) {
    if (end) *end = nullptr;
    if (!t) return -1;
    char16_t w[256];
    if (!Narrow2Wide(t, w, 256)) return -2;
    const char16_t* we = nullptr;
    int32_t r = ReadDate(w, v, &we, defTime, lcid);
    if (end && we) *end = NarrowPos(t, static_cast<size_t>(we - w));
    return r;
}
// Value and end are written before the mask is applied, so they hold the date read even when the
// answer is a refusal.
int32_t tk_wtext_check_date(const char16_t* t, double* v, int32_t mask, const char16_t** end, double defTime,
                            TK_LCID lcid) {
    return ValidateDate(ReadDate(t, v, end, defTime, lcid), mask);
}
int32_t tk_text_check_date(const char* t, double* v, int32_t mask, const char** end, double defTime, TK_LCID lcid) {
    return ValidateDate(tk_text_to_date(t, v, end, defTime, lcid), mask);
}

// Answers 0 with an empty buffer when the date does not convert or the text does not fit; it is
// not cut to size. A date without a time answers one more than the text length: 8 characters give
// 9.
int32_t tk_wformat_date(char16_t* buffer, int32_t size, double date, int32_t flags, TK_LCID lcid) {
    if (!buffer || size < 1) return 0;
    buffer[0] = 0;
    std::string text;
    bool datePart = false, timePart = false;
    if (!DateText(date, flags, lcid, text, datePart, timePart)) return 0;
    U16 w = Wide(text);
    if (static_cast<int32_t>(w.size()) + 1 > size) return 0;
    memcpy(buffer, w.data(), w.size() * sizeof(char16_t));
    buffer[w.size()] = 0;
    return static_cast<int32_t>(w.size()) + (datePart && !timePart ? 1 : 0);
}

int32_t tk_format_date(char* buffer, int32_t size, double date, int32_t flags, TK_LCID lcid) {
    if (!buffer || size < 1) return 0;
    buffer[0] = 0;
    std::string text;
    bool datePart = false, timePart = false;
    if (!DateText(date, flags, lcid, text, datePart, timePart)) return 0;
    if (text.size() > 255 * 3) text.resize(255 * 3);
    int32_t len = static_cast<int32_t>(text.size());
    if (len + 1 > size) return 0;
    memcpy(buffer, text.data(), len);
    buffer[len] = 0;
    // The answer is the length without the terminator, except that an exactly filled buffer
    // answers its full size: 8 bytes of text give 8 in a buffer of 10 but 9 in a buffer of 9.
    return len + 1 == size ? size : len;
}

int32_t tk_format_date_ranges(const double* dates, int32_t count, char* buffer, int32_t size) {
    return tk_format_date_ranges_lcid(dates, count, buffer, size, 0);
}

// Writes runs of neighbouring days as "first-last", joined by ", ". The dates must be ascending,
// since a step backwards also counts as continuing the run. Days 10, 11, 12 and 15 come out as the
// dates of 10-12, 15.
int32_t tk_format_date_ranges_lcid(const double* dates, int32_t count, char* buffer, int32_t size, TK_LCID lcid) {
    if (size <= 0 || !buffer) return 0;
    memset(buffer, 0, size);
    if (count <= 0 || !dates) return 0;
    int32_t total = 0;
    // The total is capped at the buffer size, and a total equal to the size means full: later
    // writes then do nothing.
    auto room = [&]() { return size - total > 0 ? size - total : 0; };
    auto writeDate = [&](double d) {
        if (room() <= 0) return;
        char text[256];
        // Short date without a time; 0x1000000 makes day zero appear as well.
        if (!tk_format_date(text, sizeof text, d, 0x1 | 0x4 | 0x1000000, lcid)) return;
        int32_t n = tk_snprintf(buffer + total, room(), "%s", text);
        total += n < room() ? n : room();
    };
    auto writeText = [&](const char* s) {
        if (room() <= 0) return;
        int32_t n = tk_snprintf(buffer + total, room(), "%s", s);
        total += n < room() ? n : room();
    };
    int32_t first = 0;
    for (int32_t i = 1; i <= count; ++i) {
        // The loop runs one step past the last date so that the final run is closed too. The
        // margin of 1.5 lets neighbouring days carry different times: 8:00 to 18:00 on the next
        // day is about 1.42.
        if (i < count && dates[i] - dates[i - 1] <= 1.5) continue;
        if (first > 0) writeText(", ");
        double a = dates[first], b = dates[i - 1];
        writeDate(a);
        // Entries less than half a day apart print as one date, so repeated days make no range.
        if (b - a >= 0.5) {
            writeText("-");
            writeDate(b);
        }
        first = i;
    }
    if (total >= size) buffer[size - 1] = 0;
    return total;
}

int32_t tk_text_is_number(const char* text, int32_t kind) {
    if (!text || (kind != 1 && kind != 2 && kind != 4)) return 0;
    char16_t w[256];
    if (!Narrow2Wide(text, w, 256)) return 0;
    Parsed p = ParseNumber(w, Locale::Current());
    // The whole text must be used up, so other text or a percent sign behind the number refuses
    // it.
    if (!p.anyDigit || w[p.used] != 0) return 0;
    // Kind 2 allows blanks, signs and a decimal separator, kind 4 digits alone, and kind 1 all
    // that the parser takes. With "," for grouping, "1,234" passes kind 1 only, and "-5" passes 1
    // and 2.
    if (kind == 2 && (p.flags & ~(0x1000 | 0x800 | 0x100 | 0x400 | 0x80 | 0x200 | 0x8))) return 0;
    if (kind == 4 && p.flags != 0) return 0;
    return 1;
}
