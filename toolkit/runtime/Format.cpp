// The toolkit's printf engine: classic conversions, digit grouping, string
// resources and ODBC date-time literals. Output goes one character at a time to
// a text buffer or a descriptor.
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include <unicode/decimfmt.h>
#include <unicode/dcfmtsym.h>
#include <unicode/locid.h>

#include "platform/ui/Prompts.h"
#include "toolkit/runtime/Internal.h"

namespace {

// ConvertFloat writes this character into its text, and CarryUp, StripZeros and Field look for it
// again to find the point. It must therefore hold still for the length of a conversion.
// tk_set_numeric_locale replaces it for all later calls in the process.
char g_decimal = '.';
char g_group = ',';

// Carries the target and the running length through one Format call. Put leaves count alone: Field
// and the literal-text loop add to it, so count is the full length of the result even when the
// buffer was too small to hold it.
struct Out {
    TK_STREAM* s;
    int32_t count = 0;
    void Put(char c) {
        // Bit 4 selects the descriptor, one write call per character. A carriage return added
        // after a newline does not show up in count.
        if (s->flag & 4) {
            if (write(s->fd, &c, 1) != 1) ui::prompts().MsgBox("_write() failed in tk_putc().", ui::mb::OKOnly, "ERROR!");
            if (c == '\n') {
                char cr = '\r';
                if (write(s->fd, &cr, 1) != 1)
                    ui::prompts().MsgBox("_write() failed in tk_putc().", ui::mb::OKOnly, "ERROR!");
            }
        } else if (--s->cnt >= 0) {
            *s->ptr++ = c;
        }
    }
    // A count of zero or less writes nothing. Field relies on this and passes differences such as
    // width minus length without checking their sign.
    void Repeat(char c, int n) {
        for (int i = 0; i < n; ++i) Put(c);
    }
};

// One conversion's options as parsed so far. A prec of -1 means that no precision was given, which
// differs from 0, and sign holds '+', a blank or 0 for none.
struct Spec {
    bool left = false, alt = false, zero = false, group = false, dollar = false, lng = false, shrt = false,
         under = false;
    char sign = 0;
    int width = 0;
    int prec = -1;
};

// Writes one converted text through the field rules.
void Field(Out& o, const Spec& sp, const char* text, int L, bool integer, char sign, const char* prefix,
           int floatZeros) {
    int groups = 0;
    int before = L;
    // Separators go only into the part before the decimal point. For "1234567.89" before is 7 and
    // groups is (7 - 1) / 3 = 2; an integer has no point, so its whole length counts.
    if ((sp.group || sp.dollar) && L > 3) {
        const char* d = static_cast<const char*>(memchr(text, g_decimal, L));
        before = d ? static_cast<int>(d - text) : L;
        groups = before > 0 ? (before - 1) / 3 : 0;
    }
    int plen = prefix ? static_cast<int>(strlen(prefix)) : 0;
    int T = L + groups + (sp.dollar ? 1 : 0) + (sign ? 1 : 0) + plen + floatZeros;
    // Precision is a minimum digit count for integers alone. With width 8 and precision 5, the
    // text "42" has T = 2, P = 5 and M = 5, so three blanks and three zeros go ahead of it: "
    // 00042".
    int P = integer && sp.prec > 0 ? sp.prec : 0;
    int M = P > T ? P : T;
    if (!sp.left && !sp.zero) o.Repeat(' ', sp.width - M);
    if (sign) o.Put(sign);
    if (sp.dollar) o.Put('$');
    for (int i = 0; i < plen; ++i) o.Put(prefix[i]);
    // Zero padding has to follow the sign, dollar and prefix, so that -42 in width 6 becomes
    // -00042 and not 000-42. Left alignment overrides it.
    if (sp.zero && !sp.left) o.Repeat('0', sp.width - M);
    o.Repeat('0', P - T);
    if (groups) {
        // The first group holds one to three digits. With before at 7 it holds (7 - 1) % 3 + 1 =
        // 1, so separators land ahead of indexes 1 and 4: 1,234,567.89.
        int first = (before - 1) % 3 + 1;
        for (int i = 0; i < L; ++i) {
            if (i < before && i >= first && (i - first) % 3 == 0) o.Put(g_group);
            o.Put(text[i]);
        }
    } else {
        for (int i = 0; i < L; ++i) o.Put(text[i]);
    }
    o.Repeat('0', floatZeros);
    if (sp.left) o.Repeat(' ', sp.width - M);
    o.count += (M > sp.width ? M : sp.width);
}

// Adds one to the last digit of buf[0..len), carrying left over the decimal point.
// Returns true when the carry ran out of the first digit.
bool CarryUp(char* buf, int len) {
    for (int i = len - 1; i >= 0; --i) {
        if (buf[i] == g_decimal) continue;
        if (buf[i] == '9') {
            buf[i] = '0';
        } else {
            ++buf[i];
            return false;
        }
    }
    return true;
}

// Digits of one floating-point value without its sign, which Field writes separately. The text is
// not zero-terminated, so len is its only end mark, and extraZeros are written by Field after the
// text instead of being stored.
struct FloatText {
    char buf[420];
    int len = 0;
    int extraZeros = 0;
    bool negative = false;
};

void Append(FloatText& f, char c) {
    // Characters past the limit are dropped. The last 8 bytes stay free, which leaves room for the
    // shift by one place that ConvertFloat makes when a carry adds a digit.
    if (f.len < static_cast<int>(sizeof f.buf) - 8) f.buf[f.len++] = c;
}

void Exponent(FloatText& f, char letter, int e) {
    Append(f, letter);
    Append(f, e < 0 ? '-' : '+');
    if (e < 0) e = -e;
    char d[8];
    int n = 0;
    do {
        d[n++] = static_cast<char>('0' + e % 10);
        e /= 10;
    } while (e);
    // The exponent has at least two digits, so 5 is written as e+05, and 100 keeps its three.
    if (n < 2) d[n++] = '0';
    while (n) Append(f, d[--n]);
}

// Used to drop the minus sign of a negative value that came out as zero: -0.0001 with two decimals
// is written 0.00.
bool AllZero(const FloatText& f) {
    for (int i = 0; i < f.len; ++i)
        if (f.buf[i] >= '1' && f.buf[i] <= '9') return false;
    return true;
}

// `from` is the index of the decimal point, so zeros of the integer part are out of reach: "100."
// with from at 3 becomes "100", not "1".
void StripZeros(FloatText& f, int from) {
    while (f.len > from && f.buf[f.len - 1] == '0') --f.len;
    if (f.len > from && f.buf[f.len - 1] == g_decimal) --f.len;
}

// Splits the value into integer digits and a fraction that is used up digit by digit, then lays
// them out in plain or exponent form. Rounding looks at the first digit left over, and 5 or more
// rounds away from zero, so 2.5 with %.0f gives 3.
void ConvertFloat(double v, char conv, int prec, bool alt, FloatText& f) {
    if (prec < 0) prec = 6;
    bool g = conv == 'g' || conv == 'G';
    // At most 15 places are computed. With %.20f the text stops at 15 decimals; the # flag adds
    // the other 5 as zeros through extraZeros.
    if (prec > 15) {
        if (alt && !g) f.extraZeros = prec - 15;
        prec = 15;
    }
    // A comparison with zero is false for NaN and for negative zero, so neither gets a minus sign;
    // negative infinity does.
    f.negative = v < 0;
    if (f.negative) v = -v;
    if (!std::isfinite(v)) {
        const char* t = std::isnan(v) ? "nan" : "inf";
        for (const char* p = t; *p; ++p) Append(f, *p);
        f.extraZeros = 0;
        return;
    }
    double I = 0;
    double F = std::modf(v, &I);
    char idig[330];
    int n = 0;
    // Peels digits off from the right: 123 / 10 leaves a fraction of about 0.3, which gives the
    // digit 3. Adding 0.01 keeps a fraction slightly under its true value from being cut to the
    // digit below. A value under 1 gives n = 0.
    while (I != 0 && n < 320) {
        double q = 0;
        double r = std::modf(I / 10, &q);
        idig[n++] = static_cast<char>('0' + static_cast<int>((r + 0.01) * 10));
        I = q;
    }
    // The digits were collected last one first, so they are put into reading order here.
    for (int i = 0; i < n / 2; ++i) std::swap(idig[i], idig[n - 1 - i]);
    // Takes the next decimal out of F: 0.25 returns '2' and leaves 0.5. An F of 0 means that no
    // decimals are left, which the loops below use as their stop.
    auto nextFrac = [&]() {
        double x = F * 10;
        double ip = 0;
        F = std::modf(x, &ip);
        return static_cast<char>('0' + static_cast<int>(ip));
    };
    // Reads the next decimal without using it up, for the rounding decision.
    auto peekFrac = [&]() { return static_cast<int>(F * 10); };
    char D = g_decimal;

    bool eStyle = conv == 'e' || conv == 'E';
    if (g) {
        if (prec == 0) prec = 1;
        // Plain layout is chosen when the integer digits fit the precision and the value is zero
        // or at least 0.0001. 1234567 has 7 digits against the default 6, so it goes on to the
        // exponent form and ends as 1.23457e+06.
        if (n <= prec && (n > 0 || F == 0 || F >= 0.0001)) {
            if (n == 0) Append(f, '0');
            for (int i = 0; i < n; ++i) Append(f, idig[i]);
            int remain = prec - n;
            int pointAt = -1;
            if (remain > 0 || alt) {
                pointAt = f.len;
                Append(f, D);
            }
            bool significant = n > 0 ? false : false;
            // For a value below 1, zeros ahead of the first nonzero decimal do not use up
            // precision: 0.0012345678 takes 0.00123456 and then rounds to 0.00123457.
            while (remain > 0 && F != 0) {
                char d = nextFrac();
                Append(f, d);
                if (d != '0') significant = true;
                if (significant) --remain;
            }
            if (F != 0 && peekFrac() > 4) {
                // When all digits were nines the text needs one more place: 9.9999996 is held as
                // "9.99999", carries to "0.00000" and becomes "10.00000". The point moves right
                // with it, and stripping then leaves "10".
                if (CarryUp(f.buf, f.len)) {
                    memmove(f.buf + 1, f.buf, f.len);
                    f.buf[0] = '1';
                    ++f.len;
                    if (pointAt >= 0) ++pointAt;
                }
            } else if (f.negative && AllZero(f)) {
                f.negative = false;
            }
            if (!alt) {
                if (pointAt >= 0) StripZeros(f, pointAt);
            } else {
                while (remain-- > 0) Append(f, '0');
            }
            return;
        }
        eStyle = true;
        // In the g forms precision counts all digits, in the e forms only those after the point,
        // so the one ahead of the point is taken off.
        --prec;
        conv = conv == 'G' ? 'E' : 'e';
    }
    if (eStyle) {
        int exp = 0;
        int used = 0;  // integer digits consumed
        if (n > 0) {
            exp = n - 1;
            Append(f, idig[0]);
            used = 1;
        } else if (F != 0) {
            int pos = 0;
            char d = '0';
            // Skips leading zeros and counts places: 0.00123 stops at '1' with pos 3, hence
            // exponent -3. The limit of 400 lies beyond the roughly 324 places that the smallest
            // double needs.
            while (d == '0' && F != 0 && pos < 400) {
                d = nextFrac();
                ++pos;
            }
            exp = -pos;
            Append(f, d);
        } else {
            Append(f, '0');
        }
        int pointAt = -1;
        if (prec != 0 || alt) {
            pointAt = f.len;
            Append(f, D);
        }
        int taken = 0;
        // Integer digits not yet used come first, then the fraction. 1234.5 with %.5e takes 2, 3
        // and 4 from idig and 5 from F, and the last place is padded.
        while (taken < prec && used < n) {
            Append(f, idig[used++]);
            ++taken;
        }
        while (taken < prec && F != 0) {
            Append(f, nextFrac());
            ++taken;
        }
        // The rounding digit comes from the first unused integer digit, or from the fraction once
        // those are used up; -1 means that nothing is left to round.
        int next = -1;
        if (used < n)
            next = idig[used] - '0';
        else if (F != 0)
            next = peekFrac();
        if (next > 4) {
            if (CarryUp(f.buf, f.len)) {
                // No shift is needed, unlike in the plain layouts, because the mantissa keeps one
                // digit ahead of the point: 9.996 with two decimals carries to "0.00" and becomes
                // 1.00e+01.
                f.buf[0] = '1';
                ++exp;
            }
        } else if (f.negative && AllZero(f)) {
            f.negative = false;
        }
        if (g && !alt) {
            if (pointAt >= 0) StripZeros(f, pointAt);
        } else {
            while (taken++ < prec) Append(f, '0');
        }
        Exponent(f, conv, exp);
        return;
    }
    // 'f'
    if (n == 0) Append(f, '0');
    for (int i = 0; i < n; ++i) Append(f, idig[i]);
    if (prec != 0 || alt) Append(f, D);
    int taken = 0;
    while (taken < prec && F != 0) {
        Append(f, nextFrac());
        ++taken;
    }
    // Must run before the zero padding, so that the carry starts at the last real digit. 9.97 with
    // one decimal goes from "9.9" over "0.0" to "10.0".
    if (F != 0 && peekFrac() > 4) {
        if (CarryUp(f.buf, f.len)) {
            memmove(f.buf + 1, f.buf, f.len);
            f.buf[0] = '1';
            ++f.len;
        }
    } else if (f.negative && AllZero(f)) {
        f.negative = false;
    }
    while (taken++ < prec) Append(f, '0');
}

// The test of c itself matters because strchr also finds the terminating zero, which would make
// the end of the format count as a date letter.
bool IsDateLetter(char c) { return strchr("YyMmDd", c) && c; }
bool IsHN(char c) { return c && strchr("HhNn", c); }
bool IsHNS(char c) { return c && strchr("HhNnSs", c); }

// Stays all zeros when the source pointer is null or the conversion to a timestamp fails, so the
// literal is then written with zeros, as in 0000-00-00.
struct Fields {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
};

// Minutes use N because M already stands for the month. Letters outside the listed cases give the
// seconds.
int FieldOf(const Fields& f, char letter) {
    switch (letter) {
    case 'Y': case 'y': return f.y;
    case 'M': case 'm': return f.mo;
    case 'D': case 'd': return f.d;
    case 'H': case 'h': return f.h;
    case 'N': case 'n': return f.mi;
    default: return f.s;
    }
}

// Returns the number of characters written, without a terminator. `digits` is a minimum: 7 with 2
// gives "07", and a five-digit year is not cut to 4. A minus sign comes on top of it.
int PutNum(char* out, int value, int digits) {
    char tmp[16];
    int n = 0;
    unsigned v = value < 0 ? static_cast<unsigned>(-value) : static_cast<unsigned>(value);
    do {
        tmp[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    int len = 0;
    if (value < 0) out[len++] = '-';
    for (int i = n; i < digits; ++i) out[len++] = '0';
    while (n) out[len++] = tmp[--n];
    return len;
}

const char kBadDate[] = "(bad format: _T_[S](DT|TM|TS)_(ODT|SDT|STS|STM))";

// Parses and writes a %_T_ literal. `p` points after the 'T'; returns the format position to go on from.
const char* DateLiteral(Out& o, const Spec& sp, const char* p, va_list* args) {
    const char* start = p;
    (void)start;
    if (*p == '_') ++p;
    bool wrap = false;
    // A leading S asks for the ODBC braces, unless the next letter makes it part of a time layout.
    // "SDT" is therefore a wrapped DT.
    if (*p == 'S' && !IsHNS(p[1])) {
        wrap = true;
        ++p;
    }
    if (*p == '_') ++p;
    // shape
    char layout[16];
    int kind = 0;  // 1 DT, 2 TM, 3 TS, 4 letters
    char letters[8] = {0};
    char seps[8] = {0};
    int nLetters = 0;
    auto bad = [&](const char* at) {
        Spec s2 = sp;
        s2.sign = 0;
        Field(o, s2, kBadDate, static_cast<int>(sizeof kBadDate - 1), false, 0, nullptr, 0);
        return at + 1;
    };
    // The named layouts are tested ahead of the letter layouts because D is a date letter too, and
    // "DT" would otherwise be taken for the start of a custom date.
    if (p[0] == 'D' && p[1] == 'T') {
        kind = 1;
        p += 2;
    } else if (p[0] == 'T' && p[1] == 'M') {
        kind = 2;
        p += 2;
    } else if (p[0] == 'T' && p[1] == 'S') {
        kind = 3;
        p += 2;
    } else if (IsDateLetter(*p)) {
        kind = 4;
        letters[nLetters++] = *p++;
        if (IsDateLetter(*p) && IsDateLetter(p[1])) {
            letters[nLetters++] = *p++;
            // An entry in seps belongs ahead of the letter with the same index. "Y-M-D" fills
            // seps[1] and seps[2], while "YMD" leaves them 0 and the fields are written without a
            // gap.
            letters[nLetters++] = *p++;
        } else if (*p && IsDateLetter(p[1]) && p[2] && IsDateLetter(p[3])) {
            seps[1] = *p++;
            letters[nLetters++] = *p++;
            seps[2] = *p++;
            letters[nLetters++] = *p++;
        } else {
            return bad(p);
        }
        if (*p == '_' && IsHN(p[1])) {
            ++p;
            letters[nLetters++] = *p++;
            if (IsHN(*p)) {
                letters[nLetters++] = *p++;
            } else if (*p && IsHN(p[1])) {
                // Also switches on the blank between date and time further down: "Y-M-D_H:N" gives
                // 2024-03-09 14:05, whereas "YMD_HN" gives 202403091405.
                seps[4] = *p++;
                letters[nLetters++] = *p++;
            } else {
                return bad(p);
            }
        }
    } else if (IsHNS(*p)) {
        kind = 4;
        if (IsHNS(p[1]) && IsHNS(p[2])) {
            for (int i = 0; i < 3; ++i) letters[nLetters++] = *p++;
            seps[0] = 'T';
        } else if (IsHN(*p) && IsHN(p[1])) {
            letters[nLetters++] = *p++;
            letters[nLetters++] = *p++;
            seps[0] = 'T';
        } else {
            return bad(p);
        }
    } else {
        return bad(p);
    }
    if (*p == '_') ++p;
    Fields f;
    TK_TIMESTAMP_STRUCT ts{};
    // The source name decides which argument type is read, so it must match what the caller
    // passed: a double for ODT, a 64-bit integer for TT and pointers for the others. The reads go
    // through the caller's list, which leaves it at the next argument.
    if (p[0] == 'O' && p[1] == 'D' && p[2] == 'T') {
        double d = va_arg(*args, double);
        if (tk_date_to_timestamp(d, &ts)) f = {ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second};
        p += 3;
    } else if (p[0] == 'S' && p[1] == 'D' && p[2] == 'T') {
        auto* ds = va_arg(*args, const TK_DATE_STRUCT*);
        if (ds) f = {ds->year, ds->month, ds->day, 0, 0, 0};
        p += 3;
    } else if (p[0] == 'S' && p[1] == 'T' && p[2] == 'M') {
        auto* t = va_arg(*args, const TK_TIME_STRUCT*);
        if (t) f = {0, 0, 0, t->hour, t->minute, t->second};
        p += 3;
    } else if (p[0] == 'S' && p[1] == 'T' && p[2] == 'S') {
        auto* t = va_arg(*args, const TK_TIMESTAMP_STRUCT*);
        if (t) f = {t->year, t->month, t->day, t->hour, t->minute, t->second};
        p += 3;
    } else if (p[0] == 'T' && p[1] == 'T') {
        int64_t t = va_arg(*args, int64_t);
        if (tk_time_t_to_timestamp(t, &ts)) f = {ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second};
        p += 2;
    } else if (p[0] == 'T' && p[1] == 'M') {
        auto* t = va_arg(*args, const struct tm*);
        // struct tm counts years from 1900 and months from 0, so both are shifted to calendar
        // values.
        if (t) f = {t->tm_year + 1900, t->tm_mon + 1, t->tm_mday, t->tm_hour, t->tm_min, t->tm_sec};
        p += 2;
    } else {
        return bad(p);
    }
    char text[64];
    int len = 0;
    auto date = [&]() {
        len += PutNum(text + len, f.y, 4);
        text[len++] = '-';
        len += PutNum(text + len, f.mo, 2);
        text[len++] = '-';
        len += PutNum(text + len, f.d, 2);
    };
    auto time = [&]() {
        len += PutNum(text + len, f.h, 2);
        text[len++] = ':';
        len += PutNum(text + len, f.mi, 2);
        text[len++] = ':';
        len += PutNum(text + len, f.s, 2);
    };
    // Writes the opening and the closing part alike, and nothing without the S. A wrapped TS reads
    // {ts '2024-03-09 14:05:07'}.
    auto open = [&](const char* w) {
        if (wrap)
            for (; *w; ++w) text[len++] = *w;
    };
    if (kind == 1) {
        open("{d '");
        date();
        open("'}");
    } else if (kind == 2) {
        open("{t '");
        time();
        open("'}");
    } else if (kind == 3) {
        open("{ts '");
        date();
        text[len++] = ' ';
        time();
        open("'}");
    } else {
        (void)layout;
        for (int i = 0; i < nLetters; ++i) {
            char c = letters[i];
            if (i == 1 && seps[1]) text[len++] = seps[1];
            if (i == 2 && seps[2]) text[len++] = seps[2];
            if (i == 3 && seps[4]) text[len++] = ' ';
            if (i == 4 && seps[4]) text[len++] = seps[4];
            len += PutNum(text + len, FieldOf(f, c), (c == 'Y' || c == 'y') && !seps[0] ? 4 : 2);
        }
    }
    Spec s2 = sp;
    s2.sign = 0;
    Field(o, s2, text, len, false, 0, nullptr, 0);
    return p;
}

// Walks the format, copies plain text and hands each conversion's finished text to Field. Returns
// the full length, or -1 when the stream is not open for writing, which bit 2 marks. Bit 0x80
// switches such a stream over to writing, and a missing 0x40 sends the output to the descriptor.
int32_t Format(TK_MODULE module, TK_STREAM* s, const char* fmt, va_list args0) {
    if (s->flag & 0x80) {
        s->flag |= 2;
        s->flag &= ~1;
    }
    if (!(s->flag & 2)) return -1;
    if (!(s->flag & 0x40)) s->flag |= 4;
    va_list argsCopy;
    // A local copy is needed because a va_list parameter may have decayed to a pointer. The
    // address of the copy can be passed to DateLiteral, whose reads then move this same list on.
    va_copy(argsCopy, args0);
    va_list* args = &argsCopy;
    Out o{s};
    // Holds converted wide strings too long for `text`. It is kept from one conversion to the
    // next, grows when needed and is freed on return.
    std::unique_ptr<char[]> wide;
    int32_t wideSize = 0;
    const char* p = fmt;
    char text[440];
    while (*p) {
        if (*p != '%') {
            o.Put(*p++);
            ++o.count;
            continue;
        }
        ++p;
        Spec sp;
        // Flags, width and precision are accepted in any order. Each `continue` reads one more
        // item, and the `break` at the bottom leaves the loop after one conversion.
        for (;;) {
            char c = *p;
            // A format that ends inside a conversion stops here. The unfinished part writes
            // nothing, and what came before it stays counted.
            if (!c) {
                va_end(argsCopy);
                return o.count;
            }
            ++p;
            switch (c) {
            case '-': sp.left = true; continue;
            case '+': sp.sign = '+'; continue;
            case ' ': if (!sp.sign) sp.sign = ' '; continue;
            case '#': sp.alt = true; continue;
            case '0': sp.zero = true; continue;
            case ',': sp.group = true; continue;
            case '$': sp.dollar = true; continue;
            // Matters to %s, where it selects UTF-16 text, and to %n. Integers are not widened:
            // %ld still reads a 32-bit argument.
            case 'l': sp.lng = true; continue;
            case 'h': sp.shrt = true; continue;
            case '_': sp.under = true; continue;
            case '*': {
                int w = va_arg(*args, int);
                // A negative width from the argument list means left alignment in the positive
                // width, as in standard C.
                if (w < 0) {
                    sp.left = true;
                    w = -w;
                }
                sp.width = w;
                continue;
            }
            case '.':
                if (*p == '*') {
                    ++p;
                    sp.prec = va_arg(*args, int);
                    // A negative precision argument counts as none given, so the defaults of the
                    // conversion apply.
                    if (sp.prec < 0) sp.prec = -1;
                } else {
                    sp.prec = 0;
                    while (*p >= '0' && *p <= '9') sp.prec = sp.prec * 10 + (*p++ - '0');
                }
                continue;
            default: break;
            }
            // Zeros inside a width such as 10 are read by the inner loop and so do not reach the
            // '0' flag case.
            if (c >= '1' && c <= '9') {
                sp.width = c - '0';
                while (*p >= '0' && *p <= '9') sp.width = sp.width * 10 + (*p++ - '0');
                continue;
            }
            // conversion
            switch (c) {
            case 'D': case 'U': case 'O':
                sp.lng = true;
                c = static_cast<char>(c - 'A' + 'a');
                [[fallthrough]];
            case 'd': case 'i': case 'u': case 'o': case 'x': case 'X': case 'p': {
                uint32_t mag;
                char sign = 0;
                if (c == 'p') {
                    // Written in lower-case hex at the full pointer size, without a 0x prefix.
                    uintptr_t v = reinterpret_cast<uintptr_t>(va_arg(*args, void*));
                    char* e = text + sizeof text;
                    char* q = e;
                    do {
                        *--q = "0123456789abcdef"[v & 15];
                        v >>= 4;
                    } while (v);
                    Field(o, sp, q, static_cast<int>(e - q), true, 0, nullptr, 0);
                    break;
                }
                if (c == 'd' || c == 'i') {
                    int32_t v = va_arg(*args, int32_t);
                    if (sp.shrt) v = static_cast<int16_t>(v);
                    if (v < 0) {
                        sign = '-';
                        // Negating as unsigned avoids the signed overflow of the smallest value:
                        // -2147483648 gives the magnitude 2147483648.
                        mag = 0u - static_cast<uint32_t>(v);
                    } else {
                        sign = sp.sign;
                        mag = static_cast<uint32_t>(v);
                    }
                } else {
                    mag = va_arg(*args, uint32_t);
                    if (sp.shrt) mag = static_cast<uint16_t>(mag);
                }
                unsigned base = (c == 'o') ? 8 : (c == 'x' || c == 'X') ? 16 : 10;
                const char* digits = c == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
                char* e = text + sizeof text;
                char* q = e;
                // Zero with an explicit precision of 0 produces no digits, so q equals e from here
                // on and the prefix tests below have to allow for empty text.
                if (!(mag == 0 && sp.prec == 0)) {
                    do {
                        *--q = digits[mag % base];
                        mag /= base;
                    } while (mag);
                }
                const char* prefix = nullptr;
                char px[3] = {'0', c, 0};
                if (sp.alt && base == 8 && (q == e || *q != '0')) *--q = '0';
                // Zero gets no prefix, whether it shows as "0" or as empty text. px carries the
                // conversion letter, so %#X writes 0X.
                if (sp.alt && base == 16 && !(e - q == 1 && *q == '0') && q != e) prefix = px;
                // As in standard C, an explicit precision switches the zero flag off, and the rest
                // of the width is filled with blanks.
                if (sp.prec >= 0) sp.zero = false;
                Field(o, sp, q, static_cast<int>(e - q), true, sign, prefix, 0);
                break;
            }
            case 'c': {
                char ch = static_cast<char>(va_arg(*args, int));
                Field(o, sp, &ch, 1, false, 0, nullptr, 0);
                break;
            }
            case 's': {
                const char* str;
                int len;
                if (sp.lng) {
                    const char16_t* w = va_arg(*args, const char16_t*);
                    if (!w) {
                        str = "(null)";
                        len = 6;
                    } else {
                        int32_t wl = 0;
                        while (w[wl]) ++wl;
                        // One UTF-16 unit needs at most 3 bytes in UTF-8, since a surrogate pair
                        // takes 4 bytes for its two units. 200 units give 601, which exceeds
                        // `text`, so a block of 1202 bytes is allocated.
                        int32_t need = wl * 3 + 1;
                        char* dest = text;
                        int32_t cap = sizeof text;
                        if (need > cap) {
                            if (need > wideSize) {
                                wideSize = need * 2 > 1024 ? need * 2 : 1024;
                                wide.reset(new char[wideSize]);
                            }
                            dest = wide.get();
                            cap = wideSize;
                        }
                        int32_t written = 0;
                        if (tk::ToUtf8(w, wl, dest, cap, &written)) {
                            str = dest;
                            len = written;
                        } else {
                            str = "(bad)";
                            len = 5;
                        }
                    }
                } else {
                    str = va_arg(*args, const char*);
                    if (!str) str = "(null)";
                    // With a precision the scan stops at that many bytes, so the caller's text
                    // needs no terminator within them.
                    len = sp.prec >= 0 ? static_cast<int>(strnlen(str, sp.prec)) : static_cast<int>(strlen(str));
                }
                // For wide text the limit applies to the converted UTF-8 bytes, not to characters.
                if (sp.prec >= 0 && len > sp.prec) len = sp.prec;
                Field(o, sp, str, len, false, 0, nullptr, 0);
                break;
            }
            case 'n': {
                if (sp.shrt && !sp.lng)
                    *va_arg(*args, int16_t*) = static_cast<int16_t>(o.count);
                else
                    *va_arg(*args, int32_t*) = o.count;
                break;
            }
            case 'e': case 'E': case 'f': case 'g': case 'G': {
                double v = va_arg(*args, double);
                FloatText ft;
                ConvertFloat(v, c, sp.prec, sp.alt, ft);
                // The minus comes from the converted text, not from the value, so a number that
                // rounded to zero falls back to the requested plus or blank.
                char sign = ft.negative ? '-' : sp.sign;
                Spec s2 = sp;
                s2.prec = -1;
                Field(o, s2, ft.buf, ft.len, false, sign, nullptr, ft.extraZeros);
                break;
            }
            case 'r': {
                if (!sp.under) break;
                // The id is taken even without a module, so later arguments stay in place.
                uint32_t id = va_arg(*args, uint32_t);
                if (!module) break;
                const char* str = tk::FindString(module, id);
                // An unknown id still fills the field width with padding, unlike a missing module,
                // which writes nothing.
                if (!str) str = "";
                int len = static_cast<int>(strnlen(str, 323));
                if (sp.prec >= 0 && len > sp.prec) len = sp.prec;
                Field(o, sp, str, len, false, 0, nullptr, 0);
                break;
            }
            case 'T':
                // The literal uses up more of the format than one letter, so reading goes on from
                // the position that DateLiteral returns.
                if (sp.under) p = DateLiteral(o, sp, p, args);
                break;
            default:
                // Covers %%, which writes one percent sign. Other unknown letters are written as
                // they stand and take no argument.
                o.Put(c);
                ++o.count;
                break;
            }
            break;
        }
    }
    va_end(argsCopy);
    return o.count;
}

// Runs Format on a memory stream and adds the terminator. Flag 0xC0 makes Format open the stream
// for writing and keep it off the descriptor, so n cannot be -1 and can serve as an index.
int32_t Buffer(TK_MODULE module, char* buffer, int32_t size, bool terminateAlways, const char* fmt, va_list ap) {
    TK_STREAM s{buffer, size, buffer, 0xC0, -1};
    int32_t n = Format(module, &s, fmt, ap);
    if (terminateAlways) {
        if (n < size) buffer[n] = 0;
        else buffer[size] = 0;
    } else if (size > 0) {
        // sized forms: always terminated within the size (callers rely on it)
        buffer[n < size ? n : size - 1] = 0;
    }
    return n;
}

}  // namespace

namespace tk {
char DecimalPoint() { return g_decimal; }
char GroupChar() { return g_group; }
}  // namespace tk

int32_t tk_format(TK_MODULE module, TK_STREAM* stream, const char* format, va_list args) {
    return Format(module, stream, format, args);
}

// Has no size parameter: the caller must provide room for the whole result and its terminator.
// Output stops at 32767 characters.
int32_t tk_vsprintf(char* buffer, const char* format, va_list args) {
    return Buffer(nullptr, buffer, 32767, true, format, args);
}
int32_t tk_vsprintf_res(TK_MODULE module, char* buffer, const char* format, va_list args) {
    return Buffer(module, buffer, 32767, true, format, args);
}
int32_t tk_sprintf(char* buffer, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    int32_t n = Buffer(nullptr, buffer, 32767, true, format, ap);
    va_end(ap);
    return n;
}
int32_t tk_sprintf_res(TK_MODULE module, char* buffer, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    int32_t n = Buffer(module, buffer, 32767, true, format, ap);
    va_end(ap);
    return n;
}
int32_t tk_vsnprintf(char* buffer, int32_t size, const char* format, va_list args) {
    return Buffer(nullptr, buffer, size, false, format, args);
}
int32_t tk_vsnprintf_res(TK_MODULE module, char* buffer, int32_t size, const char* format, va_list args) {
    return Buffer(module, buffer, size, false, format, args);
}
int32_t tk_snprintf(char* buffer, int32_t size, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    int32_t n = Buffer(nullptr, buffer, size, false, format, ap);
    va_end(ap);
    return n;
}
int32_t tk_snprintf_res(TK_MODULE module, char* buffer, int32_t size, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    int32_t n = Buffer(module, buffer, size, false, format, ap);
    va_end(ap);
    return n;
}

// Works on a copy without buffer pointers, so the caller's own pointers stay as they were. The
// count and flags are copied back, which keeps the mode bits that Format set.
static int32_t Descriptor(TK_MODULE module, TK_STREAM* caller, const char* format, va_list args) {
    TK_STREAM s{nullptr, caller->cnt, nullptr, caller->flag, caller->fd};
    int32_t n = Format(module, &s, format, args);
    caller->cnt = s.cnt;
    caller->flag = s.flag;
    return n;
}
int32_t tk_vfprintf(TK_STREAM* stream, const char* format, va_list args) {
    return Descriptor(nullptr, stream, format, args);
}
int32_t tk_vfprintf_res(TK_MODULE module, TK_STREAM* stream, const char* format, va_list args) {
    return Descriptor(module, stream, format, args);
}
int32_t tk_fprintf(TK_STREAM* stream, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    int32_t n = Descriptor(nullptr, stream, format, ap);
    va_end(ap);
    return n;
}
int32_t tk_fprintf_res(TK_MODULE module, TK_STREAM* stream, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    int32_t n = Descriptor(module, stream, format, ap);
    va_end(ap);
    return n;
}

// Takes both separators from ICU. With a German locale, 1234.5 through %,.2f is written 1.234,50.
int32_t tk_set_numeric_locale(const char* locale) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale loc(locale ? locale : "");
    icu::DecimalFormatSymbols sym(loc, status);
    // Leaves before either separator is assigned, so a failed lookup keeps the previous pair
    // together.
    if (U_FAILURE(status)) return 0;
    // Reduces a symbol to the single byte that the engine can write. An empty symbol gives the
    // fallback, and the typographic apostrophe U+2019 becomes a plain one.
    auto first = [](const icu::UnicodeString& s, char fallback) {
        if (s.length() == 0) return fallback;
        UChar32 c = s.char32At(0);
        if (c < 0x80) return static_cast<char>(c);
        // a non-ASCII separator (narrow no-break space and the like) groups with a blank
        return c == 0x2019 ? '\'' : ' ';
    };
    g_decimal = first(sym.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol), '.');
    g_group = first(sym.getSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol), ',');
    return 0;
}
