/*
 * Converts values between the run-time types, compares them and stores arrays of them. Number
 * texts are first scanned into an invariant form using the current Locale. From there they go
 * either through a double or, for Currency and Decimal, digit by digit in 128-bit integers so that
 * no digit is lost. The Variant conversions switch on the stored type, round half to even and
 * raise numbered errors for a wrong type, a value out of range or Null. ChangeType and the
 * equality operator build on these conversions. Arrays keep their elements in one flat,
 * column-major sequence.
 */
#include "platform/oleaut/Variant.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/oleaut/Locale.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/Strings.h"

namespace {

constexpr long InvalidUseOfNull = 94;

// Number and logical texts may carry tabs and line breaks around them.
constexpr std::string_view kWhite = " \t\r\n";

bool IEquals(const std::string& a, const char* b) {
    size_t n = std::char_traits<char>::length(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// An empty p never matches. Without this test an empty group separator from the locale would match
// in ScanNumber without moving forward, and its loop would not end.
bool StartsWith(const std::string& s, size_t pos, const std::string& p) {
    return !p.empty() && s.compare(pos, p.size(), p) == 0;
}

// std::to_string has no 128-bit form. The do loop runs at least once, so 0 gives "0" and not an
// empty text.
std::string Pow10Text(__int128 v) {
    bool neg = v < 0;
    unsigned __int128 u = neg ? static_cast<unsigned __int128>(-v) : static_cast<unsigned __int128>(v);
    std::string s;
    do {
        s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(u % 10)));
        u /= 10;
    } while (u);
    if (neg) s.insert(s.begin(), '-');
    return s;
}

// The largest mantissa of a Decimal, 2^96 - 1.
const __int128 kDecMax = (static_cast<__int128>(1) << 96) - 1;

}  // namespace

// So 2.5 gives 2 and 3.5 gives 4. The result follows the floating-point rounding mode of the
// thread, so code that changes the mode must restore it.
double RoundHalfEven(double d) { return std::nearbyint(d); }  // default rounding mode: to nearest even

namespace {

// A number text as the classic conversions take it, with the regional separators,
// currency symbol, signs and blanks taken away: `clean` is "1234.5e-3" in
// invariant form, or the value itself for &H and &O texts.
struct NumberText {
    // Applies to clean only; radixValue carries its own sign.
    bool neg = false;
    bool radix = false;  // &H / &O
    double radixValue = 0;
    std::string clean;
};

// Works from the outside in: blanks, then an &H or &O text, then parentheses, then sign and
// currency symbol at both ends, and last the digits. False means the text is no number; the
// callers turn that into their own error.
bool ScanNumber(const std::string& textIn, NumberText& out) {
    std::string t = vbstr::Trim(textIn, kWhite);
    if (t.empty()) return false;
    if (t.size() > 2 && t[0] == '&' && (t[1] == 'H' || t[1] == 'h' || t[1] == 'O' || t[1] == 'o')) {
        int base = (t[1] == 'H' || t[1] == 'h') ? 16 : 8;
        char* end = nullptr;
        unsigned long long v = std::strtoull(t.c_str() + 2, &end, base);
        // strtoull stops at the first character that is no digit of the base, so leftover text
        // such as the Z in "&HFFZ" makes it fail.
        if (!end || *end != 0) return false;
        // &H values of up to 4 digits are 16-bit, up to 8 digits 32-bit, signed.
        size_t nd = t.size() - 2;
        // For &H the count of digits decides, not the value: &HFFFF is -1, but &H0FFFF has five
        // digits and is 65535. &HFFFFFFFF is -1 again through the 32-bit branch, and anything
        // wider is refused.
        if (base == 16 && nd <= 4) out.radixValue = static_cast<int16_t>(v);
        else if (v <= 0xFFFFFFFFull) out.radixValue = static_cast<int32_t>(static_cast<uint32_t>(v));
        else return false;
        out.radix = true;
        return true;
    }
    const Locale& L = Locale::Current();
    bool neg = false;
    // Parentheses mean a negative amount, so "(5)" is -5. One character cannot match both tests,
    // so the text has at least two and size() - 2 does not wrap.
    if (t.front() == '(' && t.back() == ')') {
        neg = true;
        t = vbstr::Trim(t.substr(1, t.size() - 2), kWhite);
    }
    // Around the digits: one sign and one currency symbol, each before or after,
    // in either order, with blanks (also the no-break ones the regional currency
    // format puts between symbol and number): "-$2.50", "$-2.50", "0,13 €".
    bool sign = false, symbol = false;
    size_t first = 0, last = t.size();
    // Returns the byte length of the blank that starts at i or, going back, ends at i, and 0 when
    // there is none. The tests against first and last keep both directions inside the part not yet
    // consumed.
    const auto blank = [&](size_t i, bool back) -> size_t {
        for (std::string_view b : {std::string_view(" "), std::string_view("\t"), std::string_view("\r"),
                                   std::string_view("\n"), std::string_view("\xc2\xa0"),
                                   std::string_view("\xe2\x80\xaf")}) {
            if (back ? i >= first + b.size() && t.compare(i - b.size(), b.size(), b) == 0
                     : i + b.size() <= last && t.compare(i, b.size(), b) == 0)
                return b.size();
        }
        return 0;
    };
    const auto at = [&](size_t i, bool back, const std::string& p) {
        if (p.empty()) return false;
        return back ? i >= first + p.size() && t.compare(i - p.size(), p.size(), p) == 0
                    : i + p.size() <= last && t.compare(i, p.size(), p) == 0;
    };
    // The front is peeled first, then the back. The sign and symbol flags are shared by both
    // passes, so the second minus of "-5-" stays in the text and is refused by the digit loop.
    for (bool back : {false, true}) {
        for (;;) {
            // A reference to the end being peeled, so the steps below move first or last directly.
            size_t& i = back ? last : first;
            if (size_t n = blank(i, back)) {
                back ? i -= n : i += n;
                continue;
            }
            std::string found;
            bool minus = false;
            if (!sign) {
                for (const std::string& s : {std::string("-"), std::string("+"), L.minusSign})
                    if (at(i, back, s)) {
                        found = s;
                        minus = s != "+";
                        break;
                    }
            }
            if (!found.empty()) {
                sign = true;
                // A minus flips the sign found so far; a plus leaves it as it is.
                neg = neg != minus;
            } else if (!symbol && at(i, back, L.currencySymbol)) {
                found = L.currencySymbol;
                symbol = true;
            } else {
                break;
            }
            back ? i -= found.size() : i += found.size();
        }
    }
    // A text of only a sign or symbol, such as "$", leaves nothing here and is refused.
    t = first < last ? t.substr(first, last - first) : std::string();
    if (t.empty()) return false;
    std::string clean;
    bool seenDigit = false, seenPoint = false, seenExp = false;
    for (size_t i = 0; i < t.size();) {
        unsigned char c = static_cast<unsigned char>(t[i]);
        if (std::isdigit(c)) {
            clean += static_cast<char>(c);
            seenDigit = true;
            ++i;
        } else if (!seenExp && !seenPoint && StartsWith(t, i, L.decimalSep)) {
            // The decimal separator is tried before the group separator, and neither is accepted
            // once the point or the exponent has been seen.
            clean += '.';
            seenPoint = true;
            i += L.decimalSep.size();
        } else if (!seenExp && !seenPoint && seenDigit && StartsWith(t, i, L.groupSep)) {
            // Group separators are dropped without a check of their spacing. With "," as group and
            // "." as decimal separator, "1,234.5" becomes "1234.5", and "1,2,3" becomes "123".
            i += L.groupSep.size();
        } else if (!seenExp && seenDigit && (c == 'e' || c == 'E' || c == 'd' || c == 'D')) {
            // The exponent letter d is written as e, since SplitDigits and strtod expect that
            // form.
            clean += 'e';
            seenExp = true;
            ++i;
            if (i < t.size() && (t[i] == '+' || t[i] == '-')) clean += t[i++];
            // Refuses "1e" and "1e+" here, so clean never ends in an exponent without digits.
            if (i >= t.size() || !std::isdigit(static_cast<unsigned char>(t[i]))) return false;
        } else {
            return false;
        }
    }
    // Catches a text such as "." that passed the loop without a digit.
    if (!seenDigit) return false;
    out.neg = neg;
    out.clean = std::move(clean);
    return true;
}

// The value of an invariant number text "ddd.ddde-dd" as digits x 10^exponent,
// the digits without leading zeros (none for zero). The exponent saturates far
// beyond any value that fits, so a long exponent costs nothing.
struct DecimalDigits {
    std::string digits;
    long long exponent = 0;
    size_t lastNonZero = 0;  // index of the last digit that is not 0
};

// For "0012.50e3" the digits are "1250", the exponent is 3 - 2 = 1 and lastNonZero is 2. False
// means the text does not have this form, for instance because it starts with a sign.
bool SplitDigits(const std::string& clean, DecimalDigits& out) {
    constexpr long long kExponentCap = 1000000000000LL;
    size_t i = 0;
    bool point = false, any = false;
    long long fractionDigits = 0;
    out.digits.clear();
    for (; i < clean.size(); ++i) {
        char c = clean[i];
        if (c >= '0' && c <= '9') {
            any = true;
            if (point) ++fractionDigits;
            // Leading zeros are not stored, but those after the point were already counted above:
            // "0.005" gives the digit "5" with exponent -3.
            if (c == '0' && out.digits.empty()) continue;
            if (c != '0') out.lastNonZero = out.digits.size();
            out.digits += c;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!any) return false;
    long long exponent = 0;
    if (i < clean.size()) {
        if (clean[i] != 'e' && clean[i] != 'E') return false;
        ++i;
        bool negExp = false;
        if (i < clean.size() && (clean[i] == '+' || clean[i] == '-')) negExp = clean[i++] == '-';
        if (i >= clean.size()) return false;
        for (; i < clean.size(); ++i) {
            if (clean[i] < '0' || clean[i] > '9') return false;
            // Growth stops once the cap is reached, so the value stays below 10^13 and cannot
            // overflow; the remaining digits are still checked.
            if (exponent < kExponentCap) exponent = exponent * 10 + (clean[i] - '0');
        }
        if (negExp) exponent = -exponent;
    }
    out.exponent = exponent - fractionDigits;
    return true;
}

// digits x 10^(exponent + shift) rounded half to even to a whole number; false
// when it is above `max`.
bool ScaledInteger(const DecimalDigits& d, long long shift, unsigned __int128 max, unsigned __int128& out) {
    // Example with shift 4: 1.23455 has the digits "123455" and exponent -5, so keep is 5 and out
    // becomes 12345. The next digit is an exact half and 12345 is odd, so the result is 12346. For
    // 1.23445 the even 12344 stays.
    out = 0;
    if (d.digits.empty()) return true;
    const long long n = static_cast<long long>(d.digits.size());
    const long long keep = n + d.exponent + shift;  // digits before the decimal point
    // This test also bounds the digit loop below, however large the exponent is.
    if (keep > 38) return false;                      // 10^38 passes every limit
    // No digit stands before the point, so the result is 0 or 1. An exact half goes to the even 0,
    // so "5" with keep 0 gives 0 and "51" gives 1.
    if (keep <= 0) {
        // Below one half unless the first digit is there and rounds up.
        bool up = keep == 0 && (d.digits[0] > '5' || (d.digits[0] == '5' && d.lastNonZero > 0));
        out = up ? 1 : 0;
        return out <= max;
    }
    for (long long k = 0; k < keep; ++k) {
        // Positions past the last digit count as zeros, which is how a positive exponent is
        // applied.
        out = out * 10 + (k < n ? static_cast<unsigned>(d.digits[static_cast<size_t>(k)] - '0') : 0u);
        if (out > max) return false;
    }
    if (keep < n) {
        char next = d.digits[static_cast<size_t>(keep)];
        // Any digit other than 0 after the next one puts the value above the exact half;
        // lastNonZero answers this without another loop.
        bool rest = d.lastNonZero > static_cast<size_t>(keep);
        if (next > '5' || (next == '5' && (rest || (out & 1)))) ++out;
    }
    // Tested once more, since rounding up may have passed max.
    return out <= max;
}

// The magnitude of the smallest int64_t. Negative amounts may reach it, positive ones must stay
// one below.
const unsigned __int128 kInt64Magnitude = static_cast<unsigned __int128>(1) << 63;

// Text to Currency without a detour through double: banker's rounding at the
// fourth decimal, error 6 outside the range.
Currency CurrencyFromText(const NumberText& n) {
    // These are whole numbers of at most 32 bits, so a double holds them and their
    // ten-thousandfold exactly.
    if (n.radix) return Currency::FromDouble(n.radixValue);
    DecimalDigits d;
    if (!SplitDigits(n.clean, d)) throw RuntimeError(vberr::TypeMismatch);
    unsigned __int128 v;
    // The shift of 4 gives the amount in ten-thousandths, the unit a Currency stores.
    if (!ScaledInteger(d, 4, n.neg ? kInt64Magnitude : kInt64Magnitude - 1, v)) throw RuntimeError(vberr::Overflow);
    // The sign is applied in 128 bits, because 2^63 has no positive int64_t form.
    return Currency{static_cast<int64_t>(n.neg ? -static_cast<__int128>(v) : static_cast<__int128>(v))};
}

// Text to Decimal: the scale as written (up to 28), fewer decimals with banker's
// rounding when the digits do not fit in 96 bits, error 6 when the whole part
// does not fit.
Decimal DecimalFromText(bool neg, const std::string& clean) {
    DecimalDigits d;
    if (!SplitDigits(clean, d)) throw RuntimeError(vberr::TypeMismatch);
    // "1.50" has the digits "150" and exponent -2, so it keeps scale 2. A positive exponent means
    // a whole number with scale 0.
    long long scale = d.exponent < 0 ? -d.exponent : 0;
    if (scale > 28) scale = 28;
    // Drops one decimal for each failed try. Each try rounds the digits as written, not the result
    // of the try before, so rounding does not add up.
    for (; scale >= 0; --scale) {
        unsigned __int128 v;
        if (!ScaledInteger(d, scale, static_cast<unsigned __int128>(kDecMax), v)) continue;
        Decimal r;
        r.mantissa = neg ? -static_cast<__int128>(v) : static_cast<__int128>(v);
        r.scale = static_cast<uint8_t>(scale);
        return r;
    }
    throw RuntimeError(vberr::Overflow);
}

}  // namespace

// On false, out is left untouched.
bool ParseNumber(const std::string& text, double& out) {
    NumberText n;
    if (!ScanNumber(text, n)) return false;
    if (n.radix) {
        out = n.radixValue;
        return true;
    }
    char* end = nullptr;
    // strtod and the "." in clean must agree, so this needs a C locale whose decimal point is ".".
    double v = std::strtod(n.clean.c_str(), &end);
    if (!end || *end != 0) return false;
    if (std::isinf(v)) return false;
    out = n.neg ? -v : v;
    return true;
}

namespace {
std::string GTextToVb(const char* buf) {
    // %G gives e.g. "1.5E-07"; the classic form keeps two exponent digits at least.
    std::string s(buf);
    const std::string& dec = Locale::Current().decimalSep;
    // Only the point is replaced; the printed text has no group separators. A whole number has no
    // point and stays as it is.
    auto p = s.find('.');
    if (p != std::string::npos) s.replace(p, 1, dec);
    return s;
}
}  // namespace

std::string DoubleToText(double d) {
    // Handled apart because a negative zero would print as "-0".
    if (d == 0) return "0";
    char buf[64];
    // Fifteen significant digits hide the binary remainder: 0.1 + 0.2 shows as 0.3.
    std::snprintf(buf, sizeof buf, "%.15G", d);
    return GTextToVb(buf);
}

std::string SingleToText(float f) {
    if (f == 0) return "0";
    char buf[64];
    // Seven digits suit a float. With fifteen, 0.1 would show as 0.100000001490116.
    std::snprintf(buf, sizeof buf, "%.7G", static_cast<double>(f));
    return GTextToVb(buf);
}

// ---- Currency / Decimal -------------------------------------------------

Currency Currency::FromDouble(double d) {
    double s = RoundHalfEven(d * 10000.0);
    // Written as a negated comparison so that NaN fails it too. The limit is 2^63 and must stay
    // exclusive, since that value does not fit the cast below.
    if (!(std::fabs(s) < 9.2233720368547758e18)) throw RuntimeError(vberr::Overflow);
    return Currency{static_cast<int64_t>(s)};
}

Decimal Decimal::FromString(const std::string& text) {
    std::string t = vbstr::Trim(text, kWhite);
    bool neg = false;
    size_t i = 0;
    // Only one sign is taken off; a second one makes SplitDigits fail with error 13. The locale is
    // not consulted here, so the decimal point must be ".".
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) neg = t[i++] == '-';
    return DecimalFromText(neg, t.substr(i));
}

Decimal Decimal::FromDouble(double d) {
    if (std::isnan(d) || std::fabs(d) > 7.9228162514264337593543950335e28) throw RuntimeError(vberr::Overflow);
    char buf[64];
    // Going through fifteen digits of text gives the decimal number the double stands for: 0.1
    // becomes mantissa 1 with scale 1, not its long binary expansion.
    std::snprintf(buf, sizeof buf, "%.15g", d);
    return FromString(buf);
}

double Decimal::ToDouble() const {
    double v = static_cast<double>(mantissa);
    return v / std::pow(10.0, scale);
}

std::string Decimal::ToString(char decimalSep) const {
    std::string digits = Pow10Text(mantissa < 0 ? -mantissa : mantissa);
    bool neg = mantissa < 0;
    if (scale > 0) {
        // Pads with zeros until one digit stands before the separator. Mantissa 5 with scale 2
        // becomes "005" and then "0.05".
        if (digits.size() <= scale) digits.insert(0, scale - digits.size() + 1, '0');
        digits.insert(digits.size() - scale, 1, decimalSep);
        // Trailing zeros of the fraction are not shown.
        while (digits.back() == '0') digits.pop_back();
        if (digits.back() == decimalSep) digits.pop_back();
    }
    return neg && digits != "0" ? "-" + digits : digits;
}

bool operator==(const Decimal& a, const Decimal& b) {
    __int128 x = a.mantissa, y = b.mantissa;
    int sa = a.scale, sb = b.scale;
    while (sa < sb) { x *= 10; ++sa; }
    while (sb < sa) { y *= 10; ++sb; }
    return x == y;
}

// ---- Variant --------------------------------------------------------------

Variant::Variant(SafeArrayRef a) : vt_(static_cast<VarType>(vtArray | (a ? a->ElementType() : vtVariant))), arr_(std::move(a)) {}

// Empty counts as numeric, while Null and dates do not. A text counts when ParseNumber takes it,
// so currency symbols and &H forms are accepted.
bool Variant::IsNumeric() const {
    switch (vt_) {
    case vtEmpty: case vtInteger: case vtLong: case vtLongLong: case vtSingle: case vtDouble:
    case vtCurrency: case vtBoolean: case vtByte: case vtDecimal: case vtI1: case vtUI2: case vtUI4:
        return true;
    case vtString: {
        double d;
        return ParseNumber(str_, d);
    }
    default:
        return false;
    }
}

// Only a date or a text that the locale can read as one counts; a plain number does not, although
// ToDate converts it.
bool Variant::IsDate() const {
    if (vt_ == vtDate) return true;
    if (vt_ != vtString) return false;
    double d;
    return Locale::Current().ParseDateTime(str_, d);
}

// The base of most other conversions, and the place where they raise error 94 for Null and error
// 13 for objects, arrays and error values.
double Variant::ToDouble() const {
    switch (vt_) {
    case vtEmpty: return 0;
    case vtNull: throw RuntimeError(InvalidUseOfNull);
    case vtInteger: return u_.i2;
    case vtLong: return u_.i4;
    // These four types share the i8 member.
    case vtLongLong: case vtI1: case vtUI2: case vtUI4: return static_cast<double>(u_.i8);
    case vtSingle: return u_.r4;
    case vtDouble: case vtDate: return u_.r8;
    // Currency is stored as a count of ten-thousandths, so 12500 is 1.25.
    case vtCurrency: return static_cast<double>(u_.i8) / 10000.0;
    // True is -1 here, so every numeric conversion that passes through this method sees it that
    // way.
    case vtBoolean: return u_.b ? -1.0 : 0.0;
    case vtByte: return u_.ui1;
    case vtDecimal: return dec_.ToDouble();
    case vtString: {
        double d;
        if (ParseNumber(str_, d)) return d;
        throw RuntimeError(vberr::TypeMismatch);
    }
    default:
        throw RuntimeError(vberr::TypeMismatch);
    }
}

namespace {
// Rounds half to even before the callers test their range; the two integer types need no rounding.
double Rounded(const Variant& v) {
    switch (v.Type()) {
    case vtInteger: return v.RawInt16();
    case vtLong: return v.RawInt32();
    default: return RoundHalfEven(v.ToDouble());
    }
}
}  // namespace

int16_t Variant::ToInt16() const {
    if (vt_ == vtInteger) return u_.i2;
    double d = Rounded(*this);
    // The range test follows the rounding: 32767.4 is accepted, while 32767.5 becomes 32768 and
    // raises error 6. The negated form also rejects NaN, as in the other integer conversions.
    if (!(d >= -32768.0 && d <= 32767.0)) throw RuntimeError(vberr::Overflow);
    return static_cast<int16_t>(d);
}

int32_t Variant::ToInt32() const {
    if (vt_ == vtLong) return u_.i4;
    double d = Rounded(*this);
    if (!(d >= -2147483648.0 && d <= 2147483647.0)) throw RuntimeError(vberr::Overflow);
    return static_cast<int32_t>(d);
}

int64_t Variant::ToInt64() const {
    // Returned directly because a double does not hold every whole number above 2^53.
    if (vt_ == vtLongLong) return u_.i8;
    double d = Rounded(*this);
    // The lower limit is inclusive because -2^63 fits; 2^63 does not, so the upper one is
    // exclusive.
    if (!(d >= -9.2233720368547758e18 && d < 9.2233720368547758e18)) throw RuntimeError(vberr::Overflow);
    return static_cast<int64_t>(d);
}

uint8_t Variant::ToByte() const {
    double d = Rounded(*this);
    if (!(d >= 0 && d <= 255)) throw RuntimeError(vberr::Overflow);
    return static_cast<uint8_t>(d);
}

float Variant::ToSingle() const {
    if (vt_ == vtSingle) return u_.r4;
    double d = ToDouble();
    // Must come before the cast, which is undefined for a double outside the range of float.
    if (std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) throw RuntimeError(vberr::Overflow);
    return static_cast<float>(d);
}

Currency Variant::ToCurrency() const {
    if (vt_ == vtCurrency) return Currency{u_.i8};
    // Texts skip the double, so "922337203685477.5807", the largest amount, arrives with all its
    // digits.
    if (vt_ == vtString) {
        NumberText n;
        if (!ScanNumber(str_, n)) throw RuntimeError(vberr::TypeMismatch);
        return CurrencyFromText(n);
    }
    return Currency::FromDouble(ToDouble());
}

Decimal Variant::ToDecimal() const {
    switch (vt_) {
    case vtDecimal: return dec_;
    case vtString: {
        // The digits as written, not through a double.
        NumberText n;
        if (!ScanNumber(str_, n)) throw RuntimeError(vberr::TypeMismatch);
        if (n.radix) {
            Decimal r;
            r.mantissa = static_cast<int64_t>(n.radixValue);
            return r;
        }
        return DecimalFromText(n.neg, n.clean);
    }
    case vtCurrency: {
        Decimal r;
        // The stored count of ten-thousandths is the mantissa itself once the scale is 4, so
        // nothing is rounded.
        r.mantissa = u_.i8;
        r.scale = 4;
        return r;
    }
    case vtInteger: case vtLong: case vtLongLong: case vtByte: case vtBoolean: case vtEmpty:
    case vtI1: case vtUI2: case vtUI4: {
        Decimal r;
        r.mantissa = ToInt64();
        return r;
    }
    default:
        return Decimal::FromDouble(ToDouble());
    }
}

// A text goes only to the locale's date parser and is not tried as a number. Other types are taken
// as a day number and must lie in the range of oledate.
double Variant::ToDate() const {
    switch (vt_) {
    case vtDate: return u_.r8;
    case vtString: {
        double d;
        if (Locale::Current().ParseDateTime(str_, d)) return d;
        throw RuntimeError(vberr::TypeMismatch);
    }
    default: {
        double d = ToDouble();
        if (!oledate::InRange(d)) throw RuntimeError(vberr::Overflow);
        return d;
    }
    }
}

bool Variant::ToBool() const {
    switch (vt_) {
    case vtBoolean: return u_.b;
    case vtString: {
        // The words are compared without regard to case and do not depend on the locale. Other
        // texts must be numbers, so "0" is False and "-1" is True.
        std::string t = vbstr::Trim(str_, kWhite);
        if (IEquals(t, "True") || IEquals(t, "#TRUE#")) return true;
        if (IEquals(t, "False") || IEquals(t, "#FALSE#")) return false;
        double d;
        if (ParseNumber(t, d)) return d != 0;
        throw RuntimeError(vberr::TypeMismatch);
    }
    default:
        return ToDouble() != 0;
    }
}

// Numbers with a fraction, Currency amounts and dates follow the current locale; whole numbers and
// the words True and False do not.
std::string Variant::ToString() const {
    switch (vt_) {
    case vtEmpty: return {};
    case vtNull: throw RuntimeError(InvalidUseOfNull);
    case vtString: return str_;
    case vtBoolean: return u_.b ? "True" : "False";
    case vtInteger: return std::to_string(u_.i2);
    case vtLong: return std::to_string(u_.i4);
    case vtLongLong: case vtI1: case vtUI2: case vtUI4: return std::to_string(u_.i8);
    case vtByte: return std::to_string(u_.ui1);
    case vtSingle: return SingleToText(u_.r4);
    case vtDouble: return DoubleToText(u_.r8);
    case vtCurrency:
    case vtDecimal: {
        // The separator may take several bytes (U+066B in Arabic locales).
        const std::string& sep = Locale::Current().decimalSep;
        // For Currency the copied value is overwritten completely. The amount is formatted with
        // "." first because Decimal::ToString takes a single char, and the point is replaced by
        // the full separator afterwards.
        Decimal amount = dec_;
        if (vt_ == vtCurrency) {
            amount.mantissa = u_.i8;
            amount.scale = 4;
        }
        std::string s = amount.ToString('.');
        auto p = s.find('.');
        if (p != std::string::npos) s.replace(p, 1, sep);
        return s;
    }
    case vtDate: {
        const Locale& L = Locale::Current();
        double d = u_.r8;
        double day = std::trunc(d);
        // trunc cuts toward zero and fabs drops the sign, so -1.25 is day -1 with a quarter day,
        // 6:00, after its midnight.
        double frac = std::fabs(d - day);
        // Compares whole seconds. A fraction so close to 1 that it rounds to 86400 seconds counts
        // as no time, thanks to the remainder.
        bool hasTime = std::llround(frac * 86400.0) % 86400 != 0;
        // The zero day shows as a time only, also at midnight ("12:00:00 AM").
        if (day == 0) return L.LongTime(d);
        if (!hasTime) return L.ShortDate(d);
        return L.ShortDate(d) + " " + L.LongTime(d);
    }
    case vtError: return "Error " + std::to_string(u_.i4);
    default:
        throw RuntimeError(vberr::TypeMismatch);
    }
}

// Each target uses the matching conversion with its errors. An object converts only to vtObject or
// vtVariant, and targets without a case, such as vtNull, raise error 13.
Variant Variant::ChangeType(VarType vt) const {
    switch (vt) {
    case vtInteger: return Variant(ToInt16());
    case vtLong: return Variant(ToInt32());
    case vtSingle: return Variant(ToSingle());
    case vtDouble: return Variant(ToDouble());
    case vtCurrency: return Variant(ToCurrency());
    // Uses the named factory because a date is held as a double; the plain constructor is the one
    // the vtDouble case uses.
    case vtDate: return Variant::Date(ToDate());
    case vtString: return Variant(ToString());
    case vtBoolean: return Variant(ToBool());
    case vtDecimal: return Variant(ToDecimal());
    case vtByte: return Variant(ToByte());
    case vtLongLong: return Variant(ToInt64());
    case vtVariant: return *this;
    case vtObject:
        if (vt_ == vtObject) return *this;
        throw RuntimeError(vberr::TypeMismatch);
    default:
        throw RuntimeError(vberr::TypeMismatch);
    }
}

// The order of the tests matters: each one removes types that the numeric comparison at the end
// would refuse with an error.
bool operator==(const Variant& a, const Variant& b) {
    // Null equals nothing, not even another Null.
    if (a.vt_ == vtNull || b.vt_ == vtNull) return false;
    // Objects and, on the next line, arrays are equal only when both sides refer to the same one;
    // contents are not compared.
    if (a.vt_ == vtObject || b.vt_ == vtObject) return a.vt_ == b.vt_ && a.obj_ == b.obj_;
    if (a.IsArray() || b.IsArray()) return a.arr_ == b.arr_ && a.vt_ == b.vt_;
    if (a.vt_ == vtError || b.vt_ == vtError) return a.vt_ == b.vt_ && a.u_.i4 == b.u_.i4;
    bool as = a.vt_ == vtString, bs = b.vt_ == vtString;
    if (as && bs) return a.str_ == b.str_;
    if (as || bs) {
        // Empty equals the empty text; a text never equals a number.
        const Variant& other = as ? b : a;
        const Variant& text = as ? a : b;
        if (other.vt_ == vtEmpty) return text.str_.empty();
        return false;
    }
    // The other side is converted to Decimal, a double by its fifteen digits, so Decimal 0.1
    // equals Double 0.1.
    if (a.vt_ == vtDecimal || b.vt_ == vtDecimal) return a.ToDecimal() == b.ToDecimal();
    if (a.vt_ == vtCurrency && b.vt_ == vtCurrency) return a.u_.i8 == b.u_.i8;
    // A double would lose the last digits of large values, so these 64-bit types are compared as
    // Decimals.
    if ((a.vt_ == vtLongLong || a.vt_ == vtCurrency) && (b.vt_ == vtLongLong || b.vt_ == vtCurrency))
        return a.ToDecimal() == b.ToDecimal();
    // Here Empty equals 0, and True equals -1 but not 1.
    return a.ToDouble() == b.ToDouble();
}

// ---- SafeArray ------------------------------------------------------------

SafeArray::SafeArray(VarType elementType, std::vector<Bound> bounds) : elementType_(elementType), bounds_(std::move(bounds)) {
    // Without bounds the array holds no elements; the empty product 1 would give it one.
    long n = bounds_.empty() ? 0 : 1;
    for (const auto& b : bounds_) {
        if (b.count < 0) throw RuntimeError(vberr::SubscriptRange);
        n *= b.count;
    }
    // The elements start as default Variants, whatever elementType_ is.
    data_.resize(static_cast<size_t>(n));
}

SafeArrayRef SafeArray::Create1D(VarType elementType, long lower, long upper) {
    // An upper bound one below lower gives an empty array; anything lower raises error 9.
    long count = upper - lower + 1;
    if (count < 0) throw RuntimeError(vberr::SubscriptRange);
    return std::make_shared<SafeArray>(elementType, std::vector<Bound>{{lower, count}});
}

long SafeArray::LBound(int dim) const {
    if (dim < 1 || dim > Dims()) throw RuntimeError(vberr::SubscriptRange);
    return bounds_[static_cast<size_t>(dim - 1)].lower;
}

long SafeArray::UBound(int dim) const {
    if (dim < 1 || dim > Dims()) throw RuntimeError(vberr::SubscriptRange);
    const auto& b = bounds_[static_cast<size_t>(dim - 1)];
    // For an empty dimension this is lower - 1, so a loop from LBound to UBound does not run.
    return b.lower + b.count - 1;
}

long SafeArray::offset(const std::vector<long>& idx) const {
    if (idx.size() != bounds_.size()) throw RuntimeError(vberr::SubscriptRange);
    // Column-major, like SAFEARRAY: the first index varies fastest.
    long off = 0, mult = 1;
    // With counts 3 and 4 and lower bounds 0, the index {1, 2} gives 1 + 2 * 3 = 7. Every index is
    // checked against its own dimension, so one that is too large cannot reach into the next
    // column.
    for (size_t d = 0; d < idx.size(); ++d) {
        long i = idx[d] - bounds_[d].lower;
        if (i < 0 || i >= bounds_[d].count) throw RuntimeError(vberr::SubscriptRange);
        off += i * mult;
        mult *= bounds_[d].count;
    }
    return off;
}

// Works for one-dimensional arrays only; offset raises error 9 when the number of indexes differs
// from the number of dimensions.
Variant& SafeArray::At(long i) { return data_[static_cast<size_t>(offset({i}))]; }
const Variant& SafeArray::At(long i) const { return data_[static_cast<size_t>(offset({i}))]; }
Variant& SafeArray::At(const std::vector<long>& idx) { return data_[static_cast<size_t>(offset(idx))]; }

void SafeArray::RedimPreserve(long lower, long upper) {
    // An array without dimensions becomes one-dimensional, so it can grow from nothing.
    if (bounds_.empty()) bounds_.push_back({lower, 0});
    long count = upper - lower + 1;
    if (count < 0) throw RuntimeError(vberr::SubscriptRange);
    long inner = 1;
    // Only the last dimension changes. It varies slowest in column-major order, so whole slices
    // are added or cut at the end and the kept elements stay in place: 3 x 4 to 3 x 5 grows from
    // 12 to 15 elements.
    for (size_t d = 0; d + 1 < bounds_.size(); ++d) inner *= bounds_[d].count;
    // Elements keep their position, not their index. After a change from 0..2 to 1..3, the element
    // that was at 0 is found at 1.
    bounds_.back() = {lower, count};
    // Resizing may move the elements in memory, so references obtained from At must not be kept
    // across this call.
    data_.resize(static_cast<size_t>(inner * count));
}

// ---- RuntimeError -----------------------------------------------------------
