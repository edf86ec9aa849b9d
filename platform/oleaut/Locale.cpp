/*
 * Turns ICU's data for a named locale into separators, names and Windows-style date patterns, then
 * formats and parses numbers, money, dates and times with them. One process-wide instance is built
 * from the environment on first use or replaced by name, both under a mutex. Number, currency and
 * percent output all pass through one decimal rounding routine. Date parsing first tries the exact
 * forms that the formatter writes and only then falls back to a looser reading by tokens, so text
 * written in the regional form reads back whatever its separators are.
 */
#include "platform/oleaut/Locale.h"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/smpdtfmt.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/Strings.h"
#include "platform/oleaut/TextCase.h"

namespace {

std::string Utf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

// The first variable that is set and not empty decides, in the order listed. The encoding and
// modifier are cut off, so "de_DE.UTF-8" gives "de_DE", and "C.UTF-8" is first cut to "C" and then
// becomes "en_US".
std::string EnvLocaleName() {
    for (const char* var : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) {
            std::string s = v;
            auto dot = s.find('.');
            if (dot != std::string::npos) s.resize(dot);
            auto at = s.find('@');
            if (at != std::string::npos) s.resize(at);
            if (s == "C" || s == "POSIX") return "en_US";
            return s;
        }
    }
    return "en_US";
}

// ICU pattern -> Windows pattern letters.
std::string WindowsPattern(const std::string& icu, bool forceFourDigitYear) {
    // Works on runs of one repeated letter, because the run length selects the form: "EEEE, d MMMM
    // y" becomes "dddd, d MMMM yyyy". Quoted text is handled before the runs, so letters inside a
    // literal are not taken for fields.
    std::string out;
    for (size_t i = 0; i < icu.size();) {
        char c = icu[i];
        if (c == '\'') {
            // Quoted literal.
            size_t j = icu.find('\'', i + 1);
            if (j == std::string::npos) j = icu.size();
            std::string lit = icu.substr(i + 1, j - i - 1);
            if (lit.empty()) out += "'";
            else out += "'" + lit + "'";
            i = j + 1;
            continue;
        }
        size_t j = i;
        while (j < icu.size() && icu[j] == c) ++j;
        size_t n = j - i;
        switch (c) {
        case 'y':
            // Anything but exactly two letters means the full year, so ICU's single "y" becomes
            // "yyyy". With forceFourDigitYear "yy" is widened as well, which turns "M/d/yy" into
            // "M/d/yyyy".
            out += (n == 2 && !forceFourDigitYear) ? "yy" : "yyyy";
            break;
        case 'E':
        case 'c':
            out += n >= 4 ? "dddd" : "ddd";
            break;
        case 'a':
        case 'b':
        case 'B':
            out += "tt";
            break;
        case 'L':
            // ICU writes a month name that stands alone with L; the Windows letters have just M
            // for both.
            out += std::string(n, 'M');
            break;
        case 'M': case 'd': case 'h': case 'H': case 'm': case 's':
            out += icu.substr(i, n);
            break;
        case 'k': out += std::string(n, 'H'); break;
        case 'K': out += std::string(n, 'h'); break;
        case 'z': case 'Z': case 'v': case 'V': case 'O': case 'X': case 'x': case 'G':
            // Zones and eras are not part of the regional patterns here.
            break;
        default:
            // Other field letters have no counterpart here and are dropped, while punctuation and
            // blanks are copied as they are.
            if (std::isalpha(static_cast<unsigned char>(c))) break;
            out += icu.substr(i, n);
        }
        i = j;
    }
    // ICU writes a narrow no-break space before AM/PM; the regional patterns
    // the program's files carry use a plain blank.
    std::string plain;
    for (size_t i = 0; i < out.size(); ++i) {
        // The narrow no-break space is three bytes in UTF-8, so two more are skipped besides the
        // loop's own step.
        if (out.compare(i, 3, "\xE2\x80\xAF") == 0) {
            plain += ' ';
            i += 2;
        } else {
            plain += out[i];
        }
    }
    out.swap(plain);
    // Drop blanks left at the ends by removed fields.
    while (!out.empty() && out.back() == ' ') out.pop_back();
    while (!out.empty() && out.front() == ' ') out.erase(out.begin());
    return out;
}

// A separator taken from a pattern, without the quotes of a literal ("18 h 00",
// not "18 'h' 00").
std::string Unquoted(std::string s) {
    // A single quote is dropped and a doubled one yields one quote character, the usual rule for
    // quotes inside a pattern.
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\'') out += s[i];
        else if (i + 1 < s.size() && s[i + 1] == '\'') out += s[i++];
    }
    return out;
}

// Only a SimpleDateFormat can give its pattern; for another kind of formatter the result is an
// empty string.
std::string IcuPattern(icu::DateFormat* f) {
    icu::UnicodeString p;
    if (auto* sdf = dynamic_cast<icu::SimpleDateFormat*>(f)) sdf->toPattern(p);
    return Utf8(p);
}

// Fills a new Locale step by step from ICU. Each step that depends on a status code resets it
// first and writes its fields only on success, so a failed step leaves those fields as the Locale
// was constructed. The separators and date order are derived from the converted patterns, so the
// patterns have to be set before them.
std::unique_ptr<Locale> Build(const std::string& name) {
    auto L = std::make_unique<Locale>();
    icu::Locale loc(name.c_str());
    L->name = name;
    UErrorCode st = U_ZERO_ERROR;
    icu::DecimalFormatSymbols sym(loc, st);
    if (U_SUCCESS(st)) {
        L->decimalSep = Utf8(sym.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol));
        L->groupSep = Utf8(sym.getSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol));
        L->minusSign = Utf8(sym.getSymbol(icu::DecimalFormatSymbols::kMinusSignSymbol));
        // Some locales use a Unicode minus; negative numbers are written with the ASCII hyphen in
        // all of them.
        if (L->minusSign != "-" ) L->minusSign = "-";
        // A narrow no-break space has no 8-bit form; group with the no-break space.
        if (L->groupSep == "\xE2\x80\xAF") L->groupSep = "\xC2\xA0";
    }
    st = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> cf(icu::NumberFormat::createCurrencyInstance(loc, st));
    if (U_SUCCESS(st) && cf) {
        if (auto* df = dynamic_cast<icu::DecimalFormat*>(cf.get())) {
            icu::UnicodeString pat;
            df->toPattern(pat);
            std::string p = Utf8(pat);
            auto semi = p.find(';');
            // A currency pattern may hold a second, negative part after the semicolon. Only the
            // positive part is examined, since the sign is added separately when formatting.
            if (semi != std::string::npos) p.resize(semi);
            size_t cur = p.find("\xC2\xA4");  // ¤
            size_t num = p.find_first_of("#0");
            // The symbol leads when it stands before the first digit placeholder: true for
            // "¤#,##0.00", false for "#,##0.00 ¤".
            L->currencyPrefix = cur != std::string::npos && cur < num;
            if (cur != std::string::npos) {
                // Takes what lies between symbol and digits; anything there counts as a space. The
                // currency sign is two bytes in UTF-8, hence the offset of 2.
                std::string between = L->currencyPrefix ? p.substr(cur + 2, num - cur - 2)
                                                        : p.substr(p.find_last_of("#0") + 1, cur - p.find_last_of("#0") - 1);
                L->currencySpace = !between.empty();
            }
            L->currencyDigits = df->getMaximumFractionDigits();
        }
        L->currencySymbol = Utf8(sym.getSymbol(icu::DecimalFormatSymbols::kCurrencySymbol));
    }
    std::unique_ptr<icu::DateFormat> sd(icu::DateFormat::createDateInstance(icu::DateFormat::kShort, loc));
    std::unique_ptr<icu::DateFormat> ld(icu::DateFormat::createDateInstance(icu::DateFormat::kFull, loc));
    std::unique_ptr<icu::DateFormat> lt(icu::DateFormat::createTimeInstance(icu::DateFormat::kMedium, loc));
    std::unique_ptr<icu::DateFormat> stf(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, loc));
    // All four patterns are forced to four-digit years, so a written date keeps its century and
    // can be read back without guessing.
    if (sd) L->shortDatePattern = WindowsPattern(IcuPattern(sd.get()), true);
    if (ld) L->longDatePattern = WindowsPattern(IcuPattern(ld.get()), true);
    if (lt) L->longTimePattern = WindowsPattern(IcuPattern(lt.get()), true);
    if (stf) L->shortTimePattern = WindowsPattern(IcuPattern(stf.get()), true);
    // Separators and order from the short date pattern.
    {
        const std::string& p = L->shortDatePattern;
        std::string order;
        for (size_t i = 0; i < p.size(); ++i) {
            char c = p[i];
            // Records each field letter once per run: "dd/MM/yyyy" gives "dMy" and "yyyy-MM-dd"
            // gives "yMd". An order that starts with neither "yM" nor "dM" is taken as month
            // first.
            if ((c == 'd' || c == 'M' || c == 'y') && (order.empty() || order.back() != c)) order += c;
        }
        if (order.rfind("yM", 0) == 0) L->dateOrder = Locale::DateOrder::YMD;
        else if (order.rfind("dM", 0) == 0) L->dateOrder = Locale::DateOrder::DMY;
        else L->dateOrder = Locale::DateOrder::MDY;
        size_t i = p.find_first_of("dMy");
        if (i != std::string::npos) {
            size_t j = i;
            while (j < p.size() && p[j] == p[i]) ++j;
            size_t k = j;
            while (k < p.size() && !std::isalpha(static_cast<unsigned char>(p[k]))) ++k;
            // The separator is whatever stands between the first field and the next letter: in
            // "dd.MM.yyyy" the first field ends at index 2 and the month starts at 3, which leaves
            // ".".
            if (k > j) L->dateSep = Unquoted(p.substr(j, k - j));
        }
    }
    {
        const std::string& p = L->longTimePattern;
        size_t i = p.find_first_of("hH");
        if (i != std::string::npos) {
            size_t j = i;
            while (j < p.size() && (p[j] == 'h' || p[j] == 'H')) ++j;
            size_t k = j;
            while (k < p.size() && p[k] != 'm') ++k;
            // Here everything from the hour to the minute letter is taken, letters included, so
            // "HH 'h' mm" gives the separator " h ".
            if (k > j) L->timeSep = Unquoted(p.substr(j, k - j));
        }
    }
    st = U_ZERO_ERROR;
    icu::DateFormatSymbols dfs(loc, st);
    if (U_SUCCESS(st)) {
        int32_t n = 0;
        const icu::UnicodeString* months = dfs.getMonths(n);
        L->monthNames.clear();
        for (int i = 0; i < n && i < 12; ++i) L->monthNames.push_back(Utf8(months[i]));
        const icu::UnicodeString* sm = dfs.getShortMonths(n);
        L->monthAbbrevs.clear();
        for (int i = 0; i < n && i < 12; ++i) {
            std::string s = Utf8(sm[i]);
            // Abbreviations are stored without a closing dot, so "Jan." and "Jan" give the same
            // name.
            if (!s.empty() && s.back() == '.') s.pop_back();
            L->monthAbbrevs.push_back(s);
        }
        const icu::UnicodeString* wd = dfs.getWeekdays(n);  // index 1..7, Sunday first
        L->dayNames.clear();
        // ICU leaves index 0 unused, so the list starts at 1 and Sunday lands at index 0.
        // FormatDatePattern relies on this when it subtracts 1 from the weekday.
        for (int i = 1; i < n && i <= 7; ++i) L->dayNames.push_back(Utf8(wd[i]));
        const icu::UnicodeString* swd = dfs.getShortWeekdays(n);
        L->dayAbbrevs.clear();
        for (int i = 1; i < n && i <= 7; ++i) {
            std::string s = Utf8(swd[i]);
            if (!s.empty() && s.back() == '.') s.pop_back();
            L->dayAbbrevs.push_back(s);
        }
        const icu::UnicodeString* ampm = dfs.getAmPmStrings(n);
        if (n >= 2) {
            L->am = Utf8(ampm[0]);
            L->pm = Utf8(ampm[1]);
        }
    }
    st = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> cal(icu::Calendar::createInstance(loc, st));
    if (U_SUCCESS(st) && cal) {
        L->firstDayOfWeek = static_cast<int>(cal->getFirstDayOfWeek(st));
        int minDays = cal->getMinimalDaysInFirstWeek();
        // Translates ICU's minimum of days in the first week into the three classic settings: 7 or
        // more means the first full week (3), 4 to 6 the first four-day week (2), less the week of
        // 1 January (1).
        L->firstWeekOfYear = minDays >= 7 ? 3 : minDays >= 4 ? 2 : 1;
    }
    // Formatting and parsing index these lists by month and weekday without a bounds check, so an
    // incomplete set of full names is replaced as a whole by the English one, abbreviations
    // included.
    if (L->monthNames.size() != 12 || L->dayNames.size() != 7) {
        L->monthNames = {"January", "February", "March", "April", "May", "June", "July",
                         "August", "September", "October", "November", "December"};
        L->monthAbbrevs = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        L->dayNames = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
        L->dayAbbrevs = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    }
    return L;
}

// Guards g_current, both its first construction and its replacement.
std::mutex g_mutex;
std::unique_ptr<Locale> g_current;

std::string Pad2(int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

// Groups from the right by working out the length of the leftmost group first. "1234567" with size
// 3 has a lead of 1 and gives "1", "234", "567" joined by the separator.
std::string Group(const std::string& digits, const std::string& sep, int size) {
    if (size <= 0 || static_cast<int>(digits.size()) <= size) return digits;
    std::string out;
    int lead = static_cast<int>(digits.size()) % size;
    // Without this "123456" would get an empty first group and begin with a separator.
    if (lead == 0) lead = size;
    out = digits.substr(0, static_cast<size_t>(lead));
    for (size_t i = static_cast<size_t>(lead); i < digits.size(); i += static_cast<size_t>(size))
        out += sep + digits.substr(i, static_cast<size_t>(size));
    return out;
}

}  // namespace

// Built on the first call rather than at program start; the lock keeps two threads from building
// it at the same time. The object stays owned by g_current, and the caller gets a reference to it.
const Locale& Locale::Current() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_current) g_current = Build(EnvLocaleName());
    return *g_current;
}

// Builds a separate copy for the caller; the current locale is neither read nor changed, so no
// lock is needed.
Locale Locale::ForName(const std::string& name) { return *Build(name); }

void Locale::SetCurrent(const std::string& name) {
    // An encoding suffix is cut off as it is for the environment name. An empty name, or one that
    // is nothing but a suffix, goes back to the environment's locale.
    std::string n = name;
    auto dot = n.find('.');
    if (dot != std::string::npos) n.resize(dot);
    std::lock_guard<std::mutex> lock(g_mutex);
    g_current = Build(n.empty() ? EnvLocaleName() : n);
}

// Splits the magnitude of value into digit strings around the decimal point, rounded to the given
// number of places. The sign is dropped, so callers add it. intPart has no leading zeros and is
// empty below 1; fracPart has exactly the requested number of digits, held to 0..20. Infinity and
// NaN give a word in intPart and no fraction.
void Locale::RoundedDigits(double value, int digits, std::string& intPart, std::string& fracPart) {
    if (digits < 0) digits = 0;
    if (digits > 20) digits = 20;
    double a = std::fabs(value);
    if (!std::isfinite(a)) {
        intPart = std::isnan(a) ? "NAN" : "INF";
        fracPart.clear();
        return;
    }
    // The decimal form with 15 significant digits, then rounded half away from zero.
    char buf[64];
    // Rounding works on decimal text so that binary noise does not decide it. 2.675 is stored
    // slightly below that value, but 15 digits give 2.67500000000000, so two places yield 2.68.
    std::snprintf(buf, sizeof buf, "%.14e", a);
    std::string s(buf);
    auto e = s.find('e');
    int exp = std::atoi(s.c_str() + e + 1);
    std::string mant;
    for (size_t i = 0; i < e; ++i)
        if (std::isdigit(static_cast<unsigned char>(s[i]))) mant += s[i];
    // mant has 15 digits d0.d1..d14 * 10^exp
    std::string ip, fp;
    int pointPos = exp + 1;  // digits before the point
    std::string all;
    if (pointPos <= 0) {
        // For values below 1 the zeros after the point are written out: 0.05 has exponent -2 and
        // pointPos -1, so one "0" goes in front of the mantissa and the point moves to the very
        // start.
        all = std::string(static_cast<size_t>(-pointPos), '0') + mant;
        pointPos = 0;
    } else {
        all = mant;
        // Large values have more places before the point than the 15 digits held, and the rest is
        // filled with zeros.
        if (static_cast<int>(all.size()) < pointPos) all += std::string(static_cast<size_t>(pointPos) - all.size(), '0');
    }
    // all: digits with point after pointPos
    int keep = pointPos + digits;
    if (static_cast<int>(all.size()) > keep) {
        // The first dropped digit alone decides, and "5" rounds up. Since the sign is already
        // gone, this rounds away from zero for negative values too.
        bool up = all[static_cast<size_t>(keep)] >= '5';
        all.resize(static_cast<size_t>(keep));
        if (up) {
            int i = keep - 1;
            // Carries through trailing nines: 1.996 at two places keeps "199", turns both nines to
            // zero and raises the 1, which gives "200", so 2.00.
            while (i >= 0) {
                if (all[static_cast<size_t>(i)] == '9') {
                    all[static_cast<size_t>(i)] = '0';
                    --i;
                } else {
                    ++all[static_cast<size_t>(i)];
                    break;
                }
            }
            // Every kept digit was a nine, or none was kept, so the number grows by a place: 999.5
            // at no places becomes "1000", and 0.5 becomes "1". The point has to move along with
            // the inserted digit.
            if (i < 0) {
                all.insert(all.begin(), '1');
                ++pointPos;
            }
        }
    } else {
        all += std::string(static_cast<size_t>(keep) - all.size(), '0');
    }
    ip = all.substr(0, static_cast<size_t>(pointPos));
    fp = all.substr(static_cast<size_t>(pointPos));
    size_t nz = ip.find_first_not_of('0');
    ip = nz == std::string::npos ? "" : ip.substr(nz);
    intPart = ip;
    fracPart = fp;
}

// A negative digits asks for the locale's default. For includeLeadingDigit -2 means the regional
// setting, and any other value but 0 means yes. Parentheses are used for -1 alone, so every other
// value gives a minus sign.
std::string Locale::FormatNumber(double value, int digits, int includeLeadingDigit, int useParens,
                                 int groupDigits) const {
    if (digits < 0) digits = defaultDigits;
    std::string ip, fp;
    RoundedDigits(value, digits, ip, fp);
    bool lead = includeLeadingDigit == -2 ? leadingZero : includeLeadingDigit != 0;
    bool group = groupDigits != 0;  // regional grouping is on
    // Tested on the rounded digits, not on value, so that -0.004 at two places prints "0.00"
    // without a sign.
    bool zero = ip.empty() && fp.find_first_not_of('0') == std::string::npos;
    // With no fraction a "0" is written even if leading zeros are off, as the text would otherwise
    // be empty. With a fraction and no leading zero, 0.5 becomes ".50".
    std::string body = ip.empty() ? (lead || fp.empty() ? "0" : "") : (group ? Group(ip, groupSep, groupSize) : ip);
    if (!fp.empty()) body += decimalSep + fp;
    if (value < 0 && !zero) {
        if (useParens == -1) return "(" + body + ")";
        return minusSign + body;
    }
    return body;
}

std::string Locale::FormatCurrency(double value, int digits, int includeLeadingDigit, int useParens,
                                   int groupDigits) const {
    // Settled before both uses below, because FormatNumber would turn a negative count into the
    // general default instead of the currency's own.
    if (digits < 0) digits = currencyDigits;
    // The magnitude is formatted without a sign, so that the minus or the parentheses can enclose
    // the symbol too: "-$5.00" or "($5.00)".
    std::string num = FormatNumber(std::fabs(value), digits, includeLeadingDigit, 0, groupDigits);
    std::string sp = currencySpace ? "\xC2\xA0" : "";
    std::string body = currencyPrefix ? currencySymbol + sp + num : num + sp + currencySymbol;
    std::string ip, fp;
    // Rounds again with the same digits just to learn whether anything but zeros is shown; -0.001
    // at two places gets no sign.
    RoundedDigits(value, digits, ip, fp);
    bool zero = ip.empty() && fp.find_first_not_of('0') == std::string::npos;
    if (value < 0 && !zero) {
        if (useParens == -1) return "(" + body + ")";
        return minusSign + body;
    }
    return body;
}

std::string Locale::FormatPercent(double value, int digits, int includeLeadingDigit, int useParens,
                                  int groupDigits) const {
    // The scaling comes before the rounding, so digits counts places of the percentage: 0.12345 at
    // two places gives "12.35%".
    return FormatNumber(value * 100.0, digits, includeLeadingDigit, useParens, groupDigits) + "%";
}

// Reads the pattern in runs of one letter, as the pattern conversion above does, with upper and
// lower case apart: M is the month and m the minute, H the 24-hour and h the 12-hour clock. Quoted
// text is copied without its quotes, and an unclosed quote runs to the end.
std::string Locale::FormatDatePattern(double oleDate, const std::string& pattern) const {
    oledate::Parts p = oledate::Split(oleDate);
    int wd = oledate::Weekday(oleDate);  // 1 = Sunday
    std::string out;
    for (size_t i = 0; i < pattern.size();) {
        char c = pattern[i];
        if (c == '\'') {
            size_t j = pattern.find('\'', i + 1);
            if (j == std::string::npos) j = pattern.size();
            out += pattern.substr(i + 1, j - i - 1);
            i = j + 1;
            continue;
        }
        size_t j = i;
        while (j < pattern.size() && pattern[j] == c) ++j;
        size_t n = j - i;
        switch (c) {
        case 'd':
            if (n == 1) out += std::to_string(p.day);
            else if (n == 2) out += Pad2(p.day);
            else if (n == 3) out += dayAbbrevs[static_cast<size_t>(wd - 1)];
            else out += dayNames[static_cast<size_t>(wd - 1)];
            break;
        case 'M':
            if (n == 1) out += std::to_string(p.month);
            else if (n == 2) out += Pad2(p.month);
            else if (n == 3) out += monthAbbrevs[static_cast<size_t>(p.month - 1)];
            else out += monthNames[static_cast<size_t>(p.month - 1)];
            break;
        case 'y':
            if (n <= 2) out += Pad2(p.year % 100);
            else {
                char b[8];
                std::snprintf(b, sizeof b, "%04d", p.year);
                out += b;
            }
            break;
        case 'h': {
            int h = p.hour % 12;
            // On the 12-hour clock midnight and noon are both 12; the remainder would show them as
            // 0.
            if (h == 0) h = 12;
            out += n >= 2 ? Pad2(h) : std::to_string(h);
            break;
        }
        case 'H':
            out += n >= 2 ? Pad2(p.hour) : std::to_string(p.hour);
            break;
        case 'm':
            out += n >= 2 ? Pad2(p.minute) : std::to_string(p.minute);
            break;
        case 's':
            out += n >= 2 ? Pad2(p.second) : std::to_string(p.second);
            break;
        case 't': {
            const std::string& s = p.hour < 12 ? am : pm;
            out += n >= 2 ? s : s.substr(0, 1);
            break;
        }
        default:
            // Separators and unknown letters are written as they stand, with their full repeat
            // count.
            out += pattern.substr(i, n);
        }
        i = j;
    }
    return out;
}

namespace {

// Fields read from a text by one of the regional patterns.
struct PatternFields {
    // -1 marks a date field or hour that the pattern did not supply. Minute and second start at 0,
    // so a pattern without seconds still gives a complete time.
    int year = -1, month = -1, day = -1;
    int hour = -1, minute = 0, second = 0;
    int ampm = 0;  // 1 am, 2 pm
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Reads 1..maxDigits digits at pos.
bool TakeNumber(const std::string& t, size_t& pos, size_t maxDigits, int& value, size_t& digits) {
    // Leaves pos unchanged when there is no digit. The limit lets fields follow each other
    // directly: with at most two digits each, "3112" reads as 31 and then 12.
    size_t start = pos;
    while (pos < t.size() && pos - start < maxDigits && std::isdigit(static_cast<unsigned char>(t[pos]))) ++pos;
    digits = pos - start;
    if (digits == 0) return false;
    value = std::atoi(t.substr(start, digits).c_str());
    return true;
}

// The longest of the names that the text continues with at pos (compared
// without regard to case); its index, or -1.
int TakeName(const std::string& t, size_t& pos, const std::vector<std::string>& a,
             const std::vector<std::string>& b = {}) {
    int found = -1;
    size_t best = 0;
    for (const auto* names : {&a, &b})
        for (size_t k = 0; k < names->size(); ++k) {
            const std::string& n = (*names)[k];
            // Only a longer name can replace an earlier hit. Stopping at a short one such as "Mar"
            // would leave the "ch" of "March" unread and make the whole match fail. Both lists
            // share one index, so a full name and its abbreviation give the same month or day.
            if (n.empty() || n.size() <= best || pos + n.size() > t.size()) continue;
            if (textcase::EqualsNoCase(t.substr(pos, n.size()), n)) {
                found = static_cast<int>(k);
                best = n.size();
            }
        }
    pos += best;
    return found;
}

// Reads the whole text by a Windows-style pattern, the inverse of
// Locale::FormatDatePattern; a blank in the pattern stands for any run of blanks.
// With exactYear a year has as many digits as the program writes (yyyy four).
bool MatchPattern(const Locale& L, const std::string& t, const std::string& pattern, PatternFields& f,
                  bool exactYear) {
    // Moves through pattern and text side by side and returns false at the first mismatch. Success
    // needs the whole text to be used up apart from blanks at the ends. Fields are stored as read;
    // ReadByPattern checks their ranges.
    size_t pos = 0;
    while (pos < t.size() && IsBlank(t[pos])) ++pos;
    for (size_t i = 0; i < pattern.size();) {
        char c = pattern[i];
        if (c == '\'') {
            size_t j = pattern.find('\'', i + 1);
            if (j == std::string::npos) j = pattern.size();
            std::string lit = pattern.substr(i + 1, j - i - 1);
            if (t.compare(pos, lit.size(), lit) != 0) return false;
            pos += lit.size();
            i = j + 1;
            continue;
        }
        if (IsBlank(c)) {
            if (pos >= t.size() || !IsBlank(t[pos])) return false;
            while (pos < t.size() && IsBlank(t[pos])) ++pos;
            ++i;
            continue;
        }
        size_t j = i;
        while (j < pattern.size() && pattern[j] == c) ++j;
        size_t n = j - i;
        int v = 0;
        size_t digits = 0;
        switch (c) {
        case 'd':
            if (n <= 2) {
                if (!TakeNumber(t, pos, 2, f.day, digits)) return false;
            } else if (TakeName(t, pos, L.dayNames, L.dayAbbrevs) < 0) {
                return false;
            }
            break;
        case 'M':
            if (n <= 2) {
                if (!TakeNumber(t, pos, 2, f.month, digits)) return false;
            } else {
                int k = TakeName(t, pos, L.monthNames, L.monthAbbrevs);
                if (k < 0) return false;
                f.month = k + 1;
            }
            break;
        case 'y':
            if (!TakeNumber(t, pos, n <= 2 ? 2 : 4, v, digits)) return false;
            if (exactYear && digits != (n <= 2 ? 2u : 4u)) return false;
            // Years of one or two digits fall in 1930 to 2029: 29 gives 2029 and 30 gives 1930.
            // Longer ones are taken literally.
            f.year = digits <= 2 ? (v < 30 ? 2000 + v : 1900 + v) : v;
            break;
        case 'h':
        case 'H':
            if (!TakeNumber(t, pos, 2, f.hour, digits)) return false;
            break;
        case 'm':
            if (!TakeNumber(t, pos, 2, f.minute, digits)) return false;
            break;
        case 's':
            if (!TakeNumber(t, pos, 2, f.second, digits)) return false;
            break;
        case 't': {
            std::vector<std::string> marks = {L.am, L.pm};
            if (n == 1)
                for (auto& m : marks) m = m.substr(0, 1);
            int k = TakeName(t, pos, marks);
            if (k < 0) return false;
            f.ampm = k + 1;
            break;
        }
        default:
            if (t.compare(pos, n, pattern, i, n) != 0) return false;
            pos += n;
        }
        i = j;
    }
    while (pos < t.size() && IsBlank(t[pos])) ++pos;
    return pos == t.size();
}

// The date-time of a text read by one pattern; false when it does not fit.
bool ReadByPattern(const Locale& L, const std::string& text, const std::string& pattern, bool exactYear,
                   double& oleDate) {
    PatternFields f;
    if (!MatchPattern(L, text, pattern, f, exactYear)) return false;
    bool hasDate = f.day >= 0 || f.month >= 0 || f.year >= 0;
    // Once one date field is present all three are required. The month is checked before
    // DaysInMonth is called with it.
    if (hasDate && (f.day < 1 || f.month < 1 || f.month > 12 || f.year < 100 || f.year > 9999 ||
                    f.day > oledate::DaysInMonth(f.year, f.month)))
        return false;
    double time = 0;
    if (f.hour >= 0) {
        int h = f.hour;
        if (f.ampm) {
            if (h < 1 || h > 12) return false;
            // 12 AM is hour 0 and 12 PM stays 12; other afternoon hours get 12 added, so 3 PM
            // becomes 15.
            if (f.ampm == 1 && h == 12) h = 0;
            if (f.ampm == 2 && h != 12) h += 12;
        }
        if (h > 23 || f.minute > 59 || f.second > 59) return false;
        time = oledate::TimeSerial(h, f.minute, f.second);
    }
    double day = hasDate ? oledate::DateSerial(f.year, f.month, f.day) : 0;
    // In an OLE date the fraction counts away from zero: 6:00 on 29 December 1899, day -1, is
    // -1.25 and not -0.75.
    oleDate = day < 0 ? day - time : day + time;
    return true;
}

// A text in exactly the form the regional settings write dates and times (the
// form CStr and the named date formats give them), so every such text reads back
// whatever the separators and AM/PM designators are ("31.1.2005 18.00.00",
// "6:00:00 p.m."). Where the date and time separators are the same, "21.07.00"
// fits both a time and a date with a short year: the program writes years with
// all their digits, so the forms with exact years are tried first.
bool ParseRegionalForm(const Locale& L, const std::string& text, double& oleDate) {
    // Quoted so that a separator with letters, such as " h ", is matched literally and not read as
    // an hour field.
    const std::string timeSep = "'" + L.timeSep + "'";
    const std::string patterns[] = {
        L.shortDatePattern + " " + L.longTimePattern, L.shortDatePattern + " " + L.shortTimePattern,
        L.shortDatePattern, L.longTimePattern, L.shortTimePattern,
        // "Long Date", "Medium Date", "Medium Time" and "Short Time".
        L.longDatePattern, "dd-MMM-yy", "hh" + timeSep + "mm tt", "HH" + timeSep + "mm",
    };
    for (bool exactYear : {true, false})
        for (const std::string& p : patterns)
            if (ReadByPattern(L, text, p, exactYear, oleDate)) return true;
    return false;
}

}  // namespace

bool Locale::ParseDateTime(const std::string& textIn, double& oleDate) const {
    // The exact forms go first because the token reading below cannot always tell a date from a
    // time: where "." separates both, it would count "21.07.2005" as a time. oleDate is written
    // only when a reading succeeds.
    if (ParseRegionalForm(*this, textIn, oleDate)) return true;
    // Tokens: numbers (with their digit count), words, and the separators between.
    struct Tok {
        bool num;
        int value;
        int digits;
        std::string word;
    };
    std::string text = textIn;
    std::vector<Tok> toks;
    std::vector<char> seps;  // separator that follows each token (first char), ' ' default
    int timeStart = -1;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (std::isdigit(c)) {
            size_t j = i;
            while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
            // Nine digits always fit an int, so the conversion below cannot overflow.
            if (j - i > 9) return false;
            toks.push_back({true, std::atoi(text.substr(i, j - i).c_str()), static_cast<int>(j - i), {}});
            seps.push_back(0);
            i = j;
        } else if (std::isalpha(c) || c >= 0x80) {
            size_t j = i;
            // Bytes from 0x80 up belong to the word, which keeps UTF-8 letters whole. Inner dots
            // stay as well, and closing ones are removed afterwards.
            while (j < text.size() && (std::isalpha(static_cast<unsigned char>(text[j])) ||
                                       static_cast<unsigned char>(text[j]) >= 0x80 || text[j] == '.'))
                ++j;
            std::string w = text.substr(i, j - i);
            while (!w.empty() && w.back() == '.') w.pop_back();
            toks.push_back({false, 0, 0, vbstr::LCase(w)});
            seps.push_back(0);
            i = j;
        } else {
            // Keeps the first non-blank character after a token. Blanks leave the entry at 0, so
            // "10 : 30" still records the colon.
            if (!toks.empty() && seps.back() == 0 && c != ' ' && c != ',') seps.back() = static_cast<char>(c);
            else if (!toks.empty() && seps.back() == 0 && c == ',') seps.back() = ',';
            ++i;
        }
    }
    if (toks.empty()) return false;
    // Time part: numbers joined by the time separator (or ':'), then an optional AM/PM word.
    char ts = timeSep.empty() ? ':' : timeSep[0];
    std::vector<int> timeNums;
    int ampm = 0;  // 1 am, 2 pm
    std::vector<Tok> dateToks;
    for (size_t i = 0; i < toks.size(); ++i) {
        const Tok& t = toks[i];
        // A number belongs to the time when a time separator follows it or links it to the number
        // before. In "5 Mar 2004 3:30 PM" this picks 3 and 30 and leaves 5, mar and 2004 for the
        // date.
        if (t.num && ((seps[i] == ts || seps[i] == ':') || (i > 0 && toks[i - 1].num && (seps[i - 1] == ts || seps[i - 1] == ':')))) {
            if (timeStart < 0) timeStart = static_cast<int>(i);
            timeNums.push_back(t.value);
            continue;
        }
        if (!t.num) {
            std::string la = vbstr::LCase(am), lp = vbstr::LCase(pm);
            if (t.word == la || t.word == "am" || t.word == "a") {
                ampm = 1;
                continue;
            }
            if (t.word == lp || t.word == "pm" || t.word == "p") {
                ampm = 2;
                continue;
            }
        }
        dateToks.push_back(t);
    }
    if (ampm && timeNums.empty()) {
        // "3 PM": a lone number before the marker is an hour.
        if (!dateToks.empty() && dateToks.back().num && dateToks.size() != 3) {
            timeNums.push_back(dateToks.back().value);
            dateToks.pop_back();
        } else {
            return false;
        }
    }
    double timePart = 0;
    if (!timeNums.empty()) {
        if (timeNums.size() > 3) return false;
        int h = timeNums[0], m = timeNums.size() > 1 ? timeNums[1] : 0, s = timeNums.size() > 2 ? timeNums[2] : 0;
        if (ampm) {
            if (h < 1 || h > 12) return false;
            if (ampm == 1 && h == 12) h = 0;
            if (ampm == 2 && h != 12) h += 12;
        }
        if (h > 23 || m > 59 || s > 59) return false;
        timePart = oledate::TimeSerial(h, m, s);
    }
    // Date part.
    int y = -1, mo = -1, d = -1;
    std::vector<Tok> nums;
    for (const Tok& t : dateToks) {
        if (t.num) {
            nums.push_back(t);
            continue;
        }
        int found = -1;
        for (int k = 0; k < 12; ++k) {
            // Besides the full name and the abbreviation, a beginning of at least three letters is
            // accepted, such as "sept". The first month that fits wins.
            if (t.word == vbstr::LCase(monthNames[static_cast<size_t>(k)]) || t.word == vbstr::LCase(monthAbbrevs[static_cast<size_t>(k)]) ||
                (t.word.size() >= 3 && vbstr::LCase(monthNames[static_cast<size_t>(k)]).rfind(t.word, 0) == 0)) {
                found = k + 1;
                break;
            }
        }
        if (found > 0) {
            if (mo > 0) return false;
            mo = found;
            continue;
        }
        bool isDay = false;
        for (int k = 0; k < 7; ++k)
            if (t.word == vbstr::LCase(dayNames[static_cast<size_t>(k)]) || t.word == vbstr::LCase(dayAbbrevs[static_cast<size_t>(k)])) isDay = true;
        // A weekday name is accepted and ignored; any other unknown word rejects the text.
        if (!isDay) return false;
    }
    if (nums.empty() && mo < 0) {
        if (timeNums.empty()) return false;
        // A time alone is a fraction of day 0, so "18:00" gives 0.75. A weekday name alone has
        // neither date nor time and fails just above.
        oleDate = timePart;
        return true;
    }
    if (mo > 0) {
        // Month by name: day and optional year.
        if (nums.size() == 1) {
            d = nums[0].value;
            // With no year in the text the current one is used, so the result depends on when the
            // text is read.
            y = oledate::Year(oledate::Now());
        } else if (nums.size() == 2) {
            // Three or more digits in front mark the year: "2004 March 5". Otherwise the day
            // leads, and a short year gets its century by the same split at 30 as in MatchPattern.
            if (nums[0].digits >= 3) { y = nums[0].value; d = nums[1].value; }
            else { d = nums[0].value; y = nums[1].value; if (nums[1].digits <= 2) y = y < 30 ? 2000 + y : 1900 + y; }
        } else {
            return false;
        }
    } else if (nums.size() == 3) {
        const Tok &a = nums[0], &b = nums[1], &c = nums[2];
        // A long first number is the year whatever the regional order is, so "2005-01-31" reads
        // the same in every locale.
        if (a.digits >= 3) { y = a.value; mo = b.value; d = c.value; }
        else if (dateOrder == DateOrder::YMD) { y = a.value; mo = b.value; d = c.value; }
        else if (dateOrder == DateOrder::DMY) { d = a.value; mo = b.value; y = c.value; }
        else { mo = a.value; d = b.value; y = c.value; }
        // The count of digits decides, not the value: "05" becomes 2005, while "0005" stays 5 and
        // is refused by the range check below.
        const Tok& yt = a.digits >= 3 || dateOrder == DateOrder::YMD ? a : c;
        if (yt.digits <= 2) y = y < 30 ? 2000 + y : 1900 + y;
        // A month that cannot be one but a day that can: swap, as the classic reader does.
        if (mo > 12 && d <= 12) std::swap(mo, d);
    } else if (nums.size() == 2) {
        y = oledate::Year(oledate::Now());
        // Without a year both other orders, month first and year first, put the month before the
        // day.
        if (dateOrder == DateOrder::DMY) { d = nums[0].value; mo = nums[1].value; }
        else { mo = nums[0].value; d = nums[1].value; }
        if (mo > 12 && d <= 12) std::swap(mo, d);
    } else {
        return false;
    }
    // The one range check for all the branches above. It must come before DaysInMonth, which gives
    // the upper limit for the day, leap years included.
    if (mo < 1 || mo > 12 || d < 1 || y < 100 || y > 9999) return false;
    if (d > oledate::DaysInMonth(y, mo)) return false;
    double day = oledate::DateSerial(y, mo, d);
    oleDate = day < 0 ? day - timePart : day + timePart;
    return true;
}
