/*
 * Turns a Variant into text according to a format string. Format tries an empty format and the
 * named formats first, then splits the string into sections and lets Classify decide whether the
 * chosen one is a number, date, text or literal picture. RenderNumber, RenderDate and RenderText
 * each walk their section from left to right and append to the result, taking separators and names
 * from the current Locale. All scanners share TakeQuoted, so quoted and escaped characters never
 * act as format marks.
 */
#include "platform/oleaut/Format.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/oleaut/Locale.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/TextCase.h"
#include "platform/oleaut/Variant.h"

namespace {

// What a section formats, decided by its first token that only one kind has.
enum class Kind { Literal, Number, Date, Text };

// Folds ASCII letters only, so the bytes of multi-byte UTF-8 characters pass through unchanged.
char Lc(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Length of a UTF-8 character judged by its lead byte. A stray byte counts as 1, so scanning loops
// move forward on malformed text too. The result can reach past the end of a cut-off string;
// callers rely on substr and append to clip it.
size_t Utf8Len(char lead) {
    unsigned char c = static_cast<unsigned char>(lead);
    if (c < 0x80) return 1;
    if ((c >> 5) == 6) return 2;
    if ((c >> 4) == 14) return 3;
    if ((c >> 3) == 30) return 4;
    return 1;
}

// Only s is folded, so p must be given in lower case. A match that would run past the end of s
// fails.
bool StartsNoCase(const std::string& s, size_t pos, const char* p) {
    for (size_t k = 0; p[k]; ++k)
        if (pos + k >= s.size() || Lc(s[pos + k]) != p[k]) return false;
    return true;
}

bool EqualsNoCase(const std::string& a, const char* b) {
    size_t n = std::char_traits<char>::length(b);
    if (a.size() != n) return false;
    return StartsNoCase(a, 0, b);
}

// A quoted text or a backslash escape starting at i: appends its characters to
// `lit`, moves i past it and answers true.
bool TakeQuoted(const std::string& s, size_t& i, std::string* lit) {
    if (s[i] == '"') {
        // Without a closing quote the rest of the string is literal text.
        size_t j = s.find('"', i + 1);
        size_t end = j == std::string::npos ? s.size() : j;
        if (lit) lit->append(s, i + 1, end - i - 1);
        i = j == std::string::npos ? s.size() : j + 1;
        return true;
    }
    if (s[i] == '\\') {
        // A lone backslash at the end is consumed and adds nothing.
        if (i + 1 >= s.size()) {
            i = s.size();
            return true;
        }
        size_t n = Utf8Len(s[i + 1]);
        if (lit) lit->append(s, i + 1, n);
        i += 1 + n;
        return true;
    }
    return false;
}

// Up to four sections, split at ';' outside quotes and escapes.
std::vector<std::string> SplitSections(const std::string& f) {
    std::vector<std::string> out(1);
    for (size_t i = 0; i < f.size();) {
        size_t start = i;
        if (TakeQuoted(f, i, nullptr)) {
            // Quotes and backslashes are copied as written, because the section is scanned again
            // by Classify and the renderers, which must still see what was quoted.
            out.back().append(f, start, i - start);
            continue;
        }
        if (f[i] == ';') {
            // A fourth separator ends the scan: "a;b;c;d;e" gives a, b, c and d, and the rest is
            // dropped. The result has at least one section, even for an empty string.
            if (out.size() == 4) break;
            out.emplace_back();
        } else {
            out.back() += f[i];
        }
        ++i;
    }
    return out;
}

// Length of the marker at i, or 0. The three lengths differ, so RenderDate also uses them to tell
// which form was written.
size_t AmPmLength(const std::string& s, size_t i) {
    if (StartsNoCase(s, i, "am/pm")) return 5;
    if (StartsNoCase(s, i, "ampm")) return 4;
    if (StartsNoCase(s, i, "a/p")) return 3;
    return 0;
}

// 't' is missing on purpose of the callers' logic: it counts only as the run "ttttt", which they
// test separately, and a single t is plain text.
bool IsDateLetter(char c) {
    switch (Lc(c)) {
    case 'd': case 'm': case 'y': case 'h': case 'n': case 's': case 'w': case 'q':
        return true;
    default:
        return false;
    }
}

// The first decisive mark settles the kind. Point, comma and percent also occur in date and text
// pictures, so they are only remembered and count if nothing stronger follows: "dd.mm.yyyy" is a
// date, "%" alone a number.
Kind Classify(const std::string& s) {
    bool numberMarks = false;
    for (size_t i = 0; i < s.size();) {
        if (TakeQuoted(s, i, nullptr)) continue;
        char c = s[i];
        if (c == '0' || c == '#') return Kind::Number;
        if (c == '@' || c == '&' || c == '<' || c == '>' || c == '!') return Kind::Text;
        if (IsDateLetter(c) || AmPmLength(s, i) > 0 || StartsNoCase(s, i, "ttttt")) return Kind::Date;
        if (c == '.' || c == ',' || c == '%') numberMarks = true;
        ++i;
    }
    return numberMarks ? Kind::Number : Kind::Literal;
}

std::string Literals(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        if (TakeQuoted(s, i, &out)) continue;
        out += s[i++];
    }
    return out;
}

// Zero-pads to a minimum width: Pad(7, 2) gives "07", and a longer number is not cut.
std::string Pad(long long v, int width) {
    char b[32];
    std::snprintf(b, sizeof b, "%0*lld", width, v);
    return b;
}

// ---- numbers ------------------------------------------------------------

struct NumTok {
    enum Type { Lit, Digit, Point, Percent, Exp } type;
    std::string text;  // literal text, or the exponent letter
    char ph = 0;       // '0' or '#'
    int zone = 0;      // 0 integer, 1 fraction, 2 exponent
    bool plus = false;
};

// A parsed number section. toks keeps the output order, while intPh and fracPh hold the
// placeholders of each side in sequence, so their lengths give the digit counts and their
// characters tell where zeros are forced. The counters belong to the whole section, since scaling
// must be done before any digit is written.
struct NumPicture {
    std::vector<NumTok> toks;
    std::string intPh, fracPh;
    int expDigits = 0, expZeros = 0;
    bool hasPoint = false, sci = false, group = false;
    int scale = 0, percents = 0;
};

NumPicture ParsePicture(const std::string& s) {
    NumPicture p;
    int zone = 0;
    std::vector<size_t> commas;  // integer placeholders seen before each comma
    // Joins neighbouring literal pieces into one token.
    auto lit = [&](const std::string& t) {
        if (!p.toks.empty() && p.toks.back().type == NumTok::Lit) p.toks.back().text += t;
        else p.toks.push_back({NumTok::Lit, t});
    };
    for (size_t i = 0; i < s.size();) {
        std::string q;
        if (TakeQuoted(s, i, &q)) {
            lit(q);
            continue;
        }
        char c = s[i];
        if (c == '0' || c == '#') {
            NumTok t{NumTok::Digit, {}};
            t.ph = c;
            t.zone = zone;
            p.toks.push_back(t);
            if (zone == 0) p.intPh += c;
            else if (zone == 1) p.fracPh += c;
            else {
                ++p.expDigits;
                if (c == '0') ++p.expZeros;
            }
            ++i;
        } else if (c == '.' && zone == 0 && !p.hasPoint) {
            // Only the first point in the integer zone is the decimal point. A later one falls
            // through to the last branch and is printed as a literal.
            p.toks.push_back({NumTok::Point, {}});
            p.hasPoint = true;
            zone = 1;
            ++i;
        } else if (c == ',') {
            // Whether this comma groups or scales depends on placeholders still to come, so its
            // position is stored and judged after the loop. Commas in the fraction or exponent are
            // dropped.
            if (zone == 0) commas.push_back(p.intPh.size());
            ++i;
        } else if (c == '%') {
            p.toks.push_back({NumTok::Percent, "%"});
            ++p.percents;
            ++i;
        } else if ((c == 'E' || c == 'e') && zone != 2 && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')) {
            // An E starts an exponent only when a sign follows directly; otherwise it is literal
            // text.
            NumTok t{NumTok::Exp, std::string(1, c)};
            t.plus = s[i + 1] == '+';
            p.toks.push_back(t);
            p.sci = true;
            zone = 2;
            i += 2;
        } else {
            size_t n = Utf8Len(c);
            lit(s.substr(i, n));
            i += n;
        }
    }
    // A comma with integer placeholders after it groups thousands; one at the
    // end of the integer part divides by a thousand.
    for (size_t before : commas) {
        // "#,##0" has four placeholders and a comma after the first, and 1 < 4 means grouping. In
        // "0,," both commas stand after the only placeholder, so scale becomes 2 and the value is
        // divided by a million.
        if (before < p.intPh.size()) p.group = true;
        else ++p.scale;
    }
    return p;
}

bool AllZero(const std::string& s) { return s.find_first_not_of('0') == std::string::npos; }

std::string RenderNumber(double value, const std::string& section, bool minusAllowed) {
    // No digits to place for infinities and NaN (the digit rounding needs finite values).
    if (!std::isfinite(value)) return DoubleToText(value);
    NumPicture p = ParsePicture(section);
    const Locale& L = Locale::Current();
    const int nInt = static_cast<int>(p.intPh.size());
    const int nFrac = static_cast<int>(p.fracPh.size());
    // Works on the magnitude; the sign is put back at the very end, once it is known whether any
    // nonzero digit is shown.
    double x = std::fabs(value);
    for (int k = 0; k < p.percents; ++k) x *= 100.0;
    for (int k = 0; k < p.scale; ++k) x /= 1000.0;
    // Multiplying by 100 for a percent sign can overflow to infinity, which the digit code below
    // cannot take.
    if (!std::isfinite(x)) return DoubleToText(value < 0 ? -x : x);

    int exponent = 0;
    std::string ip, fp;
    // Zero is left out because log10 has no finite value for it; its exponent stays 0.
    if (p.sci && x != 0) {
        int e10 = static_cast<int>(std::floor(std::log10(x)));
        // Chooses the exponent so that the mantissa fills the integer placeholders. For 12345, one
        // placeholder gives exponent 4 and 1.2345, three give 2 and 123.45, and none gives 5 and
        // 0.12345.
        exponent = e10 - (nInt > 0 ? nInt - 1 : -1);
        for (int attempt = 0; attempt < 3; ++attempt) {
            long double m = static_cast<long double>(x) / std::pow(10.0L, exponent);
            Locale::RoundedDigits(static_cast<double>(m), nFrac, ip, fp);
            int limit = nInt > 0 ? nInt : 0;
            // With "0.00E+00", 9.999 rounds to 10.00, which has one integer digit too many, so the
            // exponent goes from 0 to 1 and the next pass gives 1.00. The downward correction is
            // allowed on the first pass only, so the two cannot alternate.
            if (static_cast<int>(ip.size()) > limit) ++exponent;       // rounded up to the next power
            else if (nInt > 0 && ip.empty() && attempt == 0) --exponent;  // log10 fell just short
            else break;
        }
    } else {
        Locale::RoundedDigits(x, nFrac, ip, fp);
    }
    // From here on fp has at least nFrac digits, which the indexing by keep and fracSeen relies
    // on.
    if (fp.size() < static_cast<size_t>(nFrac)) fp.append(static_cast<size_t>(nFrac) - fp.size(), '0');

    // Integer digits: '0' placeholders pad with zeros from their position on.
    size_t firstZero = p.intPh.find('0');
    // "#,##0" has its first zero at the last of four placeholders, so one digit is forced. "#.00"
    // has none, and no zero is added before the point.
    size_t zeroWidth = firstZero == std::string::npos ? 0 : p.intPh.size() - firstZero;
    std::string digits = ip;
    if (digits.size() < zeroWidth) digits.insert(0, zeroWidth - digits.size(), '0');

    // Fraction digits: trailing zeros under '#' are dropped.
    int keep = nFrac;
    while (keep > 0 && p.fracPh[static_cast<size_t>(keep - 1)] == '#' && fp[static_cast<size_t>(keep - 1)] == '0') --keep;

    std::string out;
    const int nd = static_cast<int>(digits.size());
    // Writes one integer digit and, if needed, the separator after it. Counting from the right,
    // 1234567 in groups of three gets one where 6 and 3 digits remain: 1,234,567. The groupSize
    // test also prevents a remainder by zero.
    auto emitDigit = [&](int idx) {
        out += digits[static_cast<size_t>(idx)];
        int fromRight = nd - 1 - idx;
        if (p.group && fromRight > 0 && L.groupSize > 0 && fromRight % L.groupSize == 0) out += L.groupSep;
    };
    // Writes the leading digits that have no placeholder, so a large number is not truncated by a
    // short picture.
    auto emitSurplus = [&](int count) {
        for (int k = 0; k < count; ++k) emitDigit(k);
    };
    int intSeen = 0, fracSeen = 0;
    bool expDone = false;
    for (const NumTok& t : p.toks) {
        switch (t.type) {
        case NumTok::Lit:
        case NumTok::Percent:
            out += t.text;
            break;
        case NumTok::Point:
            // A picture such as ".00" has no integer placeholder to carry the digits, so they are
            // written before the point: 12.5 gives 12.50.
            if (nInt == 0) emitSurplus(nd);
            out += L.decimalSep;
            break;
        case NumTok::Digit:
            if (t.zone == 0) {
                // Surplus digits go out before the first placeholder, and the rest line up from
                // the right. 12345 in "00-00" has one extra digit and becomes 123-45.
                if (intSeen == 0 && nd > nInt) emitSurplus(nd - nInt);
                int fromRight = nInt - 1 - intSeen;
                // Placeholders to the left of the number's first digit print nothing; 12 in "###0"
                // skips two and fills the last two.
                if (fromRight < nd) emitDigit(nd - 1 - fromRight);
                ++intSeen;
            } else if (t.zone == 1) {
                if (fracSeen < keep) out += fp[static_cast<size_t>(fracSeen)];
                ++fracSeen;
            } else if (!expDone) {
                // The first exponent placeholder writes the whole exponent, and expDone silences
                // the others. The count of zeros sets the minimum width, so 4 under "00" becomes
                // 04; under '#' alone an exponent of 0 leaves no digit.
                std::string e = std::to_string(exponent < 0 ? -exponent : exponent);
                if (static_cast<int>(e.size()) < p.expZeros) e.insert(0, static_cast<size_t>(p.expZeros) - e.size(), '0');
                if (e == "0" && p.expZeros == 0) e.clear();
                out += e;
                expDone = true;
            }
            break;
        case NumTok::Exp:
            if (nInt == 0 && !p.hasPoint) emitSurplus(nd);
            out += t.text;
            // "E-" shows a sign for negative exponents only, "E+" for both.
            if (exponent < 0) out += '-';
            else if (t.plus) out += '+';
            break;
        }
    }
    // Judged by the digits after rounding, so -0.001 in "0.00" prints 0.00 without a minus. The
    // sign goes in front of the whole text, leading literals included.
    bool zero = AllZero(ip) && AllZero(fp.substr(0, static_cast<size_t>(keep)));
    if (minusAllowed && value < 0 && !zero) out.insert(0, L.minusSign);
    return out;
}

// ---- dates --------------------------------------------------------------

int WeekOfYear(double date, int fdw, int fwy) {
    // Week number of a date, where fdw is the first day of the week and fwy the rule for week 1: 2
    // wants at least four of its days in the year, 3 a full week, and other values take the week
    // holding 1 January.
    oledate::Parts p = oledate::Split(date);
    double day = oledate::DateSerial(p.year, p.month, p.day);
    double jan1 = oledate::DateSerial(p.year, 1, 1);
    int wdJan1 = oledate::Weekday(jan1, fdw);
    // If 1 January is the seventh day of its week, it gives (0 + 6) / 7 + 1 = 1 and the next day 7
    // / 7 + 1 = 2.
    if (fwy != 2 && fwy != 3) return static_cast<int>(day - jan1 + wdJan1 - 1) / 7 + 1;
    // Start of the week that holds 1 January. If that day is the sixth of its week, only three
    // days fall in the year, so under rules 2 and 3 week 1 starts seven days later, on 3 January.
    double week1 = jan1 - (wdJan1 - 1);
    int daysInYear = 8 - wdJan1;
    if ((fwy == 2 && daysInYear < 4) || (fwy == 3 && daysInYear < 7)) week1 += 7;
    // Days before week 1 belong to the last week of the previous year, so they take the number of
    // its 31 December. The year check stops this from going below year 100.
    if (day < week1) {
        if (p.year <= 100) return 1;
        return WeekOfYear(oledate::DateSerial(p.year - 1, 12, 31), fdw, fwy);
    }
    return static_cast<int>((day - week1) / 7) + 1;
}

std::string RenderDate(double date, const std::string& s, int fdw, int fwy) {
    const Locale& L = Locale::Current();
    // Values out of range, such as 0, select the locale's setting.
    if (fdw < 1 || fdw > 7) fdw = L.firstDayOfWeek;
    if (fwy < 1 || fwy > 3) fwy = L.firstWeekOfYear;
    oledate::Parts p = oledate::Split(date);
    // The marker usually stands after the hour, as in "hh:mm AMPM", so the section is searched for
    // it before any hour is written.
    bool twelve = false;
    for (size_t i = 0; i < s.size();) {
        if (TakeQuoted(s, i, nullptr)) continue;
        if (AmPmLength(s, i)) {
            twelve = true;
            break;
        }
        ++i;
    }
    int wd = -1;  // weekday, Sunday 1, computed on demand
    auto weekdaySun = [&] {
        if (wd < 0) wd = oledate::Weekday(date, 1);
        return wd;
    };
    std::string out;
    // Separators and literals leave this unchanged, which is how the m in "hh:mm" is still known
    // to follow an hour.
    char lastToken = 0;  // the letter of the previous date token
    for (size_t i = 0; i < s.size();) {
        if (TakeQuoted(s, i, &out)) continue;
        char c = s[i];
        char lc = Lc(c);
        // Must come before the date letters, or the m of "am/pm" would be read as a month.
        if (size_t n = AmPmLength(s, i)) {
            bool am = p.hour < 12;
            // "ampm" prints the locale's texts. The slashed forms copy their own letters, so
            // "AM/PM" and "am/pm" keep the case they were written in.
            if (n == 4) out += am ? L.am : L.pm;
            else if (n == 5) out += am ? s.substr(i, 2) : s.substr(i + 3, 2);
            else out += am ? s.substr(i, 1) : s.substr(i + 2, 1);
            i += n;
            continue;
        }
        if (c == '/') {
            out += L.dateSep;
            ++i;
            continue;
        }
        if (c == ':') {
            out += L.timeSep;
            ++i;
            continue;
        }
        if (lc == 't' && StartsNoCase(s, i, "ttttt")) {
            out += L.LongTime(date);
            i += 5;
            lastToken = 't';
            continue;
        }
        if (!IsDateLetter(c)) {
            size_t n = Utf8Len(c);
            out.append(s, i, n);
            i += n;
            continue;
        }
        size_t run = 1;
        while (i + run < s.size() && Lc(s[i + run]) == lc) ++run;
        // Each case lowers take to the longest run it understands, and the remaining letters start
        // a new token. "yyy" is therefore a two-digit year followed by the day of the year.
        size_t take = run;
        switch (lc) {
        case 'd':
            if (take > 6) take = 6;
            if (take == 1) out += std::to_string(p.day);
            else if (take == 2) out += Pad(p.day, 2);
            else if (take == 3) out += L.dayAbbrevs[static_cast<size_t>(weekdaySun() - 1)];
            else if (take == 4) out += L.dayNames[static_cast<size_t>(weekdaySun() - 1)];
            else if (take == 5) out += L.ShortDate(date);
            else out += L.LongDate(date);
            break;
        case 'm':
            if (take > 4) take = 4;
            // One or two m directly after an hour token mean minutes; "mmm" and "mmmm" remain
            // month names.
            if (take <= 2 && (lastToken == 'h')) {
                out += take == 1 ? std::to_string(p.minute) : Pad(p.minute, 2);
            } else if (take == 1) {
                out += std::to_string(p.month);
            } else if (take == 2) {
                out += Pad(p.month, 2);
            } else if (take == 3) {
                out += L.monthAbbrevs[static_cast<size_t>(p.month - 1)];
            } else {
                out += L.monthNames[static_cast<size_t>(p.month - 1)];
            }
            break;
        case 'y':
            if (take >= 4) {
                take = 4;
                out += std::to_string(p.year);
            } else if (take >= 2) {
                take = 2;
                out += Pad(p.year % 100, 2);
            } else {
                // A single y is the day of the year, counted from 1: 1 February gives 31 + 1 = 32.
                double jan1 = oledate::DateSerial(p.year, 1, 1);
                out += std::to_string(static_cast<long long>(oledate::DateSerial(p.year, p.month, p.day) - jan1) + 1);
            }
            break;
        case 'h': {
            if (take > 2) take = 2;
            int h = p.hour;
            if (twelve) {
                // Hours 0 and 12 both show as 12, and 13 shows as 1.
                h %= 12;
                if (h == 0) h = 12;
            }
            out += take == 1 ? std::to_string(h) : Pad(h, 2);
            break;
        }
        case 'n':
            if (take > 2) take = 2;
            out += take == 1 ? std::to_string(p.minute) : Pad(p.minute, 2);
            break;
        case 's':
            if (take > 2) take = 2;
            out += take == 1 ? std::to_string(p.second) : Pad(p.second, 2);
            break;
        case 'w':
            if (take > 2) take = 2;
            if (take == 1) out += std::to_string(oledate::Weekday(date, fdw));
            else out += std::to_string(WeekOfYear(date, fdw, fwy));
            break;
        case 'q':
            take = 1;
            // May gives (5 - 1) / 3 + 1 = 2.
            out += std::to_string((p.month - 1) / 3 + 1);
            break;
        }
        lastToken = lc;
        i += take;
    }
    return out;
}

// ---- texts --------------------------------------------------------------

std::vector<std::string> Chars(const std::string& s) {
    // Splits into UTF-8 characters, so that a placeholder stands for a character and not a byte.
    std::vector<std::string> out;
    for (size_t i = 0; i < s.size();) {
        size_t n = Utf8Len(s[i]);
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

// Fills '@' and '&' with the characters of text, from the right unless '!' is present. With
// "@@-@@", 12345 becomes 123-45, and with "!@@-@@" it becomes 12-345. The section is read
// completely first, since the fill direction, case and placeholder count affect the first
// character already.
std::string RenderText(std::string text, const std::string& s) {
    struct Tok {
        bool placeholder;
        char ph;
        std::string lit;
    };
    std::vector<Tok> toks;
    bool leftToRight = false;
    int caseMode = 0;  // 1 lower, 2 upper
    int count = 0;
    for (size_t i = 0; i < s.size();) {
        std::string q;
        if (TakeQuoted(s, i, &q)) {
            toks.push_back({false, 0, q});
            continue;
        }
        char c = s[i];
        if (c == '@' || c == '&') {
            toks.push_back({true, c, {}});
            ++count;
            ++i;
        } else if (c == '<') {
            caseMode = 1;
            ++i;
        } else if (c == '>') {
            caseMode = 2;
            ++i;
        } else if (c == '!') {
            leftToRight = true;
            ++i;
        } else {
            size_t n = Utf8Len(c);
            toks.push_back({false, 0, s.substr(i, n)});
            i += n;
        }
    }
    // Changes the value only; literals in the section keep their case.
    if (caseMode == 1) text = textcase::Lower(text);
    else if (caseMode == 2) text = textcase::Upper(text);
    std::vector<std::string> chars = Chars(text);
    const int len = static_cast<int>(chars.size());
    std::string out;
    int k = 0;  // placeholder index from the left
    for (const Tok& t : toks) {
        if (!t.placeholder) {
            out += t.lit;
            continue;
        }
        int idx;
        if (leftToRight) {
            idx = k;
        } else {
            // Negative when the text is shorter than the picture: "ab" in "@@@@" gives -2, so the
            // first two placeholders find no character. '@' then prints a space and '&' nothing.
            int offset = len - count;  // characters beyond the placeholders stand before the first one
            if (k == 0)
                for (int j = 0; j < offset; ++j) out += chars[static_cast<size_t>(j)];
            idx = k + offset;
        }
        if (idx >= 0 && idx < len) out += chars[static_cast<size_t>(idx)];
        else if (t.ph == '@') out += ' ';
        ++k;
        if (leftToRight && k == count)
            for (int j = count; j < len; ++j) out += chars[static_cast<size_t>(j)];
    }
    // A section without placeholders, such as ">", still shows the value, after any literals.
    if (count == 0) out += text;
    return out;
}

// ---- values -------------------------------------------------------------

// The value as a number for number and date formats; false for a text that is
// neither a number nor a date (the caller shows the text itself).
bool NumberOf(const Variant& v, double& x) {
    switch (v.Type()) {
    case vtEmpty:
        x = 0;
        return true;
    case vtBoolean:
        // True counts as -1, so it takes the negative section of a format.
        x = v.ToBool() ? -1.0 : 0.0;
        return true;
    case vtString:
        // Number before date: a text that could be read as both is a number.
        if (ParseNumber(v.RawString(), x)) return true;
        return Locale::Current().ParseDateTime(v.RawString(), x);
    default:
        x = v.ToDouble();
        return true;
    }
}

std::string GeneralText(const Variant& v) {
    if (v.IsNull() || v.IsEmpty()) return {};
    return v.ToString();
}

// Handles formats given by name. handled turns false only for an unknown name; an empty result
// with handled true is a real answer, as for Null.
std::string NamedFormat(const Variant& value, const std::string& f, bool& handled) {
    handled = true;
    enum { None, GeneralNumber, Currency, Fixed, Standard, Percent, Scientific, YesNo, TrueFalse, OnOff,
           GeneralDate, LongDate, MediumDate, ShortDate, LongTime, MediumTime, ShortTime } which = None;
    // "Vuvizavore" is the name the program passes for the scientific format.
    static const struct {
        // Names must be in lower case, because EqualsNoCase folds only the format string.
        const char* name;
        int id;
    } names[] = {
        {"general number", GeneralNumber}, {"currency", Currency}, {"fixed", Fixed}, {"standard", Standard},
        {"percent", Percent}, {"scientific", Scientific}, {"vuvizavore", Scientific}, {"yes/no", YesNo},
        {"true/false", TrueFalse}, {"on/off", OnOff}, {"general date", GeneralDate}, {"long date", LongDate},
        {"medium date", MediumDate}, {"short date", ShortDate}, {"long time", LongTime},
        {"medium time", MediumTime}, {"short time", ShortTime},
    };
    for (const auto& n : names)
        if (EqualsNoCase(f, n.name)) which = static_cast<decltype(which)>(n.id);
    if (which == None) {
        handled = false;
        return {};
    }
    if (value.IsNull()) return {};
    double x;
    if (!NumberOf(value, x)) return value.RawString();
    const Locale& L = Locale::Current();
    switch (which) {
    case GeneralNumber:
        // Dates, texts and booleans show the number they were converted to, so True gives -1;
        // other types keep their own text.
        return value.Type() == vtDate || value.Type() == vtString || value.Type() == vtBoolean ? DoubleToText(x)
                                                                                               : value.ToString();
    case Currency: return L.FormatCurrency(x);
    case Fixed: return RenderNumber(x, "0.00", true);
    case Standard: return RenderNumber(x, "#,##0.00", true);
    case Percent: return RenderNumber(x, "0.00%", true);
    case Scientific: return RenderNumber(x, "0.00E+00", true);
    case YesNo: return x != 0 ? "Yes" : "No";
    case TrueFalse: return x != 0 ? "True" : "False";
    case OnOff: return x != 0 ? "On" : "Off";
    case GeneralDate: return Variant::Date(Variant(x).ToDate()).ToString();
    case LongDate: return L.LongDate(Variant(x).ToDate());
    // The week arguments have no effect here, since these pictures contain no w.
    case MediumDate: return RenderDate(Variant(x).ToDate(), "dd-mmm-yy", 1, 1);
    case ShortDate: return L.ShortDate(Variant(x).ToDate());
    case LongTime: return L.LongTime(Variant(x).ToDate());
    case MediumTime: return RenderDate(Variant(x).ToDate(), "hh:mm AMPM", 1, 1);
    case ShortTime: return RenderDate(Variant(x).ToDate(), "hh:mm", 1, 1);
    case None: break;
    }
    return {};
}

}  // namespace

std::string Format(const Variant& value, const std::string& format, int firstDayOfWeek, int firstWeekOfYear) {
    if (format.empty()) return GeneralText(value);
    bool named = false;
    // Names are tried before the string is read as a picture, because their letters are also
    // marks: the d in "Fixed" would make it a date.
    std::string r = NamedFormat(value, format, named);
    if (named) return r;

    std::vector<std::string> sections = SplitSections(format);
    // A text picture is recognised by the first section and handled before the conversion to a
    // number, so the value's text is used as it is. An empty text, Null included, takes the second
    // section if there is one.
    if (Classify(sections[0]) == Kind::Text) {
        std::string text = GeneralText(value);
        const std::string& sec = (text.empty() && sections.size() >= 2) ? sections[1] : sections[0];
        return RenderText(text, sec);
    }
    // Null shows the fourth section as plain text, whatever marks it contains.
    if (value.IsNull()) return sections.size() >= 4 ? Literals(sections[3]) : std::string();
    double x;
    if (!NumberOf(value, x)) return value.RawString();

    size_t idx = 0;
    // An empty section falls back to the first, so "0;;" still prints -5 as -5. The choice uses
    // the value before rounding.
    if (x < 0 && sections.size() >= 2 && !sections[1].empty()) idx = 1;
    else if (x == 0 && sections.size() >= 3 && !sections[2].empty()) idx = 2;
    const std::string& sec = sections[idx];
    // Classified again, since sections may differ in kind, such as a number first and plain text
    // for zero.
    switch (Classify(sec)) {
    case Kind::Number:
        // The negative section supplies its own sign: -5 in "0;(0)" gives (5), without an added
        // minus.
        return RenderNumber(idx == 1 ? std::fabs(x) : x, sec, idx != 1);
    case Kind::Date:
        return RenderDate(Variant(x).ToDate(), sec, firstDayOfWeek, firstWeekOfYear);
    case Kind::Text:
        return RenderText(GeneralText(value), sec);
    case Kind::Literal:
        break;
    }
    return Literals(sec);
}
