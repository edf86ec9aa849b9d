// Values converted between the C types the library binds and the ODBC types a column holds.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/oleaut/Strings.h"
#include "platform/oleaut/Variant.h"
#include "storage/Internal.h"
#include "toolkit/runtime/tk.h"

// Converts one value from a source C type to a destination C type, either of which may be a
// Variant. convert_value folds type codes to one spelling, switches on the source, and hands over
// to FromDouble, FromDateTime or the Store helpers for the destination. A Variant source goes
// through FromVariant, which unwraps the value and calls convert_value again with a plain type.
// The result is 1 when the pair of types is supported and the value converts, otherwise 0.
static_assert(sizeof(TK_TIMESTAMP_STRUCT) == sizeof(SQL_TIMESTAMP_STRUCT), "same layouts");
// These checks compare sizes only, so a change in the order of fields would not be caught here.
static_assert(sizeof(TK_DATE_STRUCT) == sizeof(SQL_DATE_STRUCT), "same layouts");
static_assert(sizeof(TK_TIME_STRUCT) == sizeof(SQL_TIME_STRUCT), "same layouts");

// 9, 10 and 11 become 91, 92 and 93, and other codes pass through, so applying it twice changes
// nothing.
short normalize_c_type(short type) {
    switch (type) {
    case 9: return 91;
    case 10: return 92;
    case 11: return 93;
    default: return type;
    }
}
short normalize_sql_type(short type) { return normalize_c_type(type); }

namespace {

// Folds the codes that leave the sign unstated into the signed ones, so the switches below need
// one case for each. Both source and destination must pass through here before they are compared.
short Canonical(short t) {
    switch (t) {
    case SL_C_LONG: return SL_C_SLONG;
    case SL_C_SHORT: return SL_C_SSHORT;
    case SL_C_TINYINT: return SL_C_STINYINT;
    default: return normalize_c_type(t);
    }
}

bool IsInteger(short t) {
    return t == SL_C_SLONG || t == SL_C_ULONG || t == SL_C_SSHORT || t == SL_C_USHORT || t == SL_C_STINYINT ||
           t == SL_C_UTINYINT;
}

// Stores an integer in the destination's width (low bits kept).
bool StoreInt(void* dest, short t, int64_t v) {
    switch (t) {
    case SL_C_SLONG:
    case SL_C_ULONG: {
        const uint32_t x = static_cast<uint32_t>(v);
        std::memcpy(dest, &x, 4);
        return true;
    }
    case SL_C_SSHORT:
    case SL_C_USHORT: {
        const uint16_t x = static_cast<uint16_t>(v);
        std::memcpy(dest, &x, 2);
        return true;
    }
    case SL_C_STINYINT:
    case SL_C_UTINYINT: {
        const uint8_t x = static_cast<uint8_t>(v);
        std::memcpy(dest, &x, 1);
        return true;
    }
    default: return false;
    }
}

bool StoreReal(void* dest, short t, double v) {
    if (t == SL_C_FLOAT) {
        const float f = static_cast<float>(v);
        std::memcpy(dest, &f, 4);
        return true;
    }
    if (t == SL_C_DOUBLE) {
        std::memcpy(dest, &v, 8);
        return true;
    }
    return false;
}

// The caller passes the same number in both forms, and the destination type picks the one to
// store. A type that is neither integer nor real gives false.
bool StoreNumber(void* dest, short t, int64_t i, double d) {
    return IsInteger(t) ? StoreInt(dest, t, i) : StoreReal(dest, t, d);
}

// UTF-8 text cut to at most n bytes on a character boundary.
size_t CutUtf8(const char* s, size_t len, size_t n) {
    if (len <= n) return len;
    // s[k] is the first byte left out. While it is a continuation byte the cut would split a
    // character, so it moves back: for the bytes 61 C3 A9 and n = 2, s[2] is A9, k drops to 1, and
    // only the first character stays.
    size_t k = n;
    while (k > 0 && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) --k;
    return k;
}

// maxChars counts 16-bit units, and the bound is tested before the read, so the text needs no
// terminator when a real limit is given.
size_t WLen(const char16_t* w, size_t maxChars) {
    size_t n = 0;
    while (n < maxChars && w[n]) ++n;
    return n;
}

// A timestamp keeps the date's milliseconds, which a date read from one
// carries (to under a microsecond); the toolkit's split goes to the second.
bool DateToTimestamp(double v, TK_TIMESTAMP_STRUCT* out) {
    // Written as a negation so that NaN takes this path along with negative dates.
    if (!(v >= 0)) return tk_date_to_timestamp(v, out) != 0;
    double day = std::floor(v);
    long long ms = std::llround((v - day) * 86400000.0);
    // Rounding can reach a full day, as when the time lies under half a millisecond before
    // midnight. The day must carry then, or the hour below would come out as 24.
    if (ms >= 86400000) day += 1, ms -= 86400000;
    // Only the whole day goes to the toolkit, which fills the date fields; the time fields are
    // overwritten next. For 1.5 the day is 1 and ms is 43200000, so the hour is 12.
    if (!tk_date_to_timestamp(day, out)) return false;
    out->hour = static_cast<uint16_t>(ms / 3600000);
    out->minute = static_cast<uint16_t>(ms / 60000 % 60);
    out->second = static_cast<uint16_t>(ms / 1000 % 60);
    // The fraction field counts billionths of a second, so 250 ms is stored as 250000000.
    out->fraction = static_cast<uint32_t>(ms % 1000) * 1000000u;
    return true;
}

bool FromDouble(void* dest, short t, double v) {
    switch (t) {
    case SL_C_TYPE_DATE: return tk_date_to_odbc_date(v, static_cast<TK_DATE_STRUCT*>(dest)) != 0;
    case SL_C_TYPE_TIME: return tk_date_to_odbc_time(v, static_cast<TK_TIME_STRUCT*>(dest)) != 0;
    case SL_C_TYPE_TIMESTAMP: return DateToTimestamp(v, static_cast<TK_TIMESTAMP_STRUCT*>(dest));
    default:
        // The cast drops the decimals toward zero, so 2.9 is stored as 2; StoreInt then keeps the
        // low bits.
        if (IsInteger(t)) return StoreInt(dest, t, static_cast<int64_t>(v));
        return StoreReal(dest, t, v);
    }
}

// A date, time or timestamp source (st) into the destination type dt or a Variant.
int FromDateTime(void* dest, short dt, Variant* vout, const void* src, short st) {
    auto setVariant = [&](Variant v) {
        *vout = std::move(v);
        return 1;
    };
    switch (st) {
    case SL_C_TYPE_DATE: {
        const auto& d = *static_cast<const TK_DATE_STRUCT*>(src);
        if (dt == SL_C_TYPE_DATE) {
            std::memcpy(dest, &d, sizeof d);
            return 1;
        }
        if (dt == SL_C_TYPE_TIMESTAMP) {
            TK_TIMESTAMP_STRUCT ts{d.year, d.month, d.day, 0, 0, 0, 0};
            std::memcpy(dest, &ts, sizeof ts);
            return 1;
        }
        double v = 0;
        // Past the structure cases just two destinations remain; the test keeps the 8-byte copy
        // below from reaching a smaller one.
        if (dt != SL_C_DOUBLE && !vout) return 0;
        if (!tk_odbc_date_to_date(&d, &v)) return 0;
        if (vout) return setVariant(Variant::Date(v));
        std::memcpy(dest, &v, 8);
        return 1;
    }
    case SL_C_TYPE_TIME: {
        const auto& t = *static_cast<const TK_TIME_STRUCT*>(src);
        if (dt == SL_C_TYPE_TIME) {
            std::memcpy(dest, &t, sizeof t);
            return 1;
        }
        if (dt == SL_C_TYPE_TIMESTAMP) {
            // A time alone has no day, so year, month and day are left at zero.
            TK_TIMESTAMP_STRUCT ts{0, 0, 0, t.hour, t.minute, t.second, 0};
            std::memcpy(dest, &ts, sizeof ts);
            return 1;
        }
        if (dt != SL_C_DOUBLE && !vout) return 0;
        // The time becomes a fraction of a day: 18:00:00 is 64800 seconds, and 64800 / 86400 is
        // 0.75.
        const double v = (t.hour * 3600.0 + t.minute * 60.0 + t.second) / 86400.0;
        if (vout) return setVariant(Variant::Date(v));
        std::memcpy(dest, &v, 8);
        return 1;
    }
    case SL_C_TYPE_TIMESTAMP: {
        const auto& ts = *static_cast<const TK_TIMESTAMP_STRUCT*>(src);
        if (dt == SL_C_TYPE_TIMESTAMP) {
            std::memcpy(dest, &ts, sizeof ts);
            return 1;
        }
        // Going to a date drops the time of day, and going to a time drops the date and the
        // fraction.
        if (dt == SL_C_TYPE_DATE) {
            TK_DATE_STRUCT d{ts.year, ts.month, ts.day};
            std::memcpy(dest, &d, sizeof d);
            return 1;
        }
        if (dt == SL_C_TYPE_TIME) {
            TK_TIME_STRUCT t{ts.hour, ts.minute, ts.second};
            std::memcpy(dest, &t, sizeof t);
            return 1;
        }
        if (dt != SL_C_DOUBLE && !vout) return 0;
        double v = 0;
        if (!tk_timestamp_to_date(&ts, &v)) return 0;
        if (vout) return setVariant(Variant::Date(v));
        std::memcpy(dest, &v, 8);
        return 1;
    }
    default: return 0;
    }
}

// A Variant source: converted as the value it holds; Null sets the null flag.
int FromVariant(void* dest, short destType, long destLength, const void* src, int* isNull) {
    const Variant* pv = static_cast<const Variant*>(src);
    // A reference is followed one step, and its target may be null, so the null test has to come
    // after this line.
    if (pv->Type() == vtByRef) pv = pv->RawRef();
    if (!pv) return 0;
    // Null counts as success: the flag is set and dest stays untouched, so the caller must look at
    // the flag before reading dest.
    if (pv->IsNull()) {
        if (isNull) *isNull = 1;
        return 1;
    }
    if (isNull) *isNull = 0;
    // The nested calls get their own flag, always 0 on entry, so a null mark the caller passed in
    // cannot affect them.
    int nf = 0;
    switch (pv->Type()) {
    case vtInteger: {
        const int16_t v = pv->RawInt16();
        return convert_value(dest, destType, destLength, &v, SL_C_SSHORT, 2, &nf);
    }
    case vtLong: {
        const int32_t v = pv->RawInt32();
        return convert_value(dest, destType, destLength, &v, SL_C_SLONG, 4, &nf);
    }
    case vtSingle: {
        const float v = static_cast<float>(pv->ToDouble());
        return convert_value(dest, destType, destLength, &v, SL_C_FLOAT, 4, &nf);
    }
    case vtDouble:
    // A date travels as its day number in a double, which FromDouble can split into date, time or
    // timestamp fields.
    case vtDate: {
        const double v = pv->RawDouble();
        return convert_value(dest, destType, destLength, &v, SL_C_DOUBLE, 8, &nf);
    }
    case vtString: {
        const std::u16string w = vbstr::ToUtf16(pv->RawString());
        // A length of -1 makes the wide text branch read up to the terminator that c_str()
        // supplies.
        return convert_value(dest, destType, destLength, w.c_str(), SL_C_WCHAR, -1, &nf);
    }
    case vtI1: {
        const int8_t v = static_cast<int8_t>(pv->RawInt64());
        return convert_value(dest, destType, destLength, &v, SL_C_STINYINT, 1, &nf);
    }
    case vtByte: {
        const uint8_t v = pv->ToByte();
        return convert_value(dest, destType, destLength, &v, SL_C_UTINYINT, 1, &nf);
    }
    case vtUI2: {
        const uint16_t v = static_cast<uint16_t>(pv->RawInt64());
        return convert_value(dest, destType, destLength, &v, SL_C_USHORT, 2, &nf);
    }
    case vtUI4: {
        const uint32_t v = static_cast<uint32_t>(pv->RawInt64());
        return convert_value(dest, destType, destLength, &v, SL_C_ULONG, 4, &nf);
    }
    default: return 0;
    }
}

}  // namespace

int convert_value(void* dest, short destType, long destLength, const void* src, short srcType, long srcLength,
                  int* isNull) {
    // The flag is read as well as written. A set flag on entry matters only for a Variant
    // destination, which then becomes Null without src being read.
    int nullFlag = isNull ? *isNull : 0;
    Variant* vout = destType == SL_C_VARIANT ? static_cast<Variant*>(dest) : nullptr;
    if (nullFlag && vout) {
        *vout = Variant::Null();
        return 1;
    }
    const short st = Canonical(srcType);
    const short dt = destType == SL_C_VARIANT ? static_cast<short>(SL_C_VARIANT) : Canonical(destType);
    auto setVariant = [&](Variant v) {
        *vout = std::move(v);
        return 1;
    };
    switch (st) {
    case SL_C_CHAR: {
        const char* s = static_cast<const char*>(src);
        // A positive srcLength is an upper limit, and a zero byte before it still ends the text.
        // With zero or less the source must be terminated.
        size_t len = srcLength > 0 ? strnlen(s, static_cast<size_t>(srcLength)) : std::strlen(s);
        if (dt == SL_C_CHAR) {
            // Without a positive destLength, dest must have room for the whole text and its
            // terminator. With one, text that fills the room gets no terminator: "abcd" in 4 bytes
            // has none, in 5 it has.
            const size_t room = destLength > 0 ? static_cast<size_t>(destLength) : len + 1;
            const size_t n = CutUtf8(s, len, room);
            std::memcpy(dest, s, n);
            if (n < room) static_cast<char*>(dest)[n] = 0;
            return 1;
        }
        if (vout) return setVariant(Variant(std::string(s, len)));
        // The copy supplies the terminator that atol and atof need, since a source bounded by
        // srcLength may lack one.
        const std::string text(s, len);
        // atol reads the leading number, so "12abc" gives 12, and text without a number gives 0
        // and still reports success.
        if (IsInteger(dt)) return StoreInt(dest, dt, std::atol(text.c_str()));
        if (dt == SL_C_FLOAT || dt == SL_C_DOUBLE) return StoreReal(dest, dt, std::atof(text.c_str()));
        return 0;
    }
    case SL_C_WCHAR: {
        const char16_t* w = static_cast<const char16_t*>(src);
        // srcLength is in bytes while WLen counts 16-bit units, so 10 bytes allow 5 units.
        const size_t wl = WLen(w, srcLength > 0 ? static_cast<size_t>(srcLength) / 2 : SIZE_MAX);
        if (dt == SL_C_CHAR) {
            const std::string s = vbstr::FromUtf16(w, wl);
            const size_t room = destLength > 0 ? static_cast<size_t>(destLength) : s.size() + 1;
            const size_t n = CutUtf8(s.c_str(), s.size(), room);
            std::memcpy(dest, s.data(), n);
            if (n < room) static_cast<char*>(dest)[n] = 0;
            return 1;
        }
        if (dt == SL_C_WCHAR) {
            const size_t room = destLength > 0 ? static_cast<size_t>(destLength) / 2 : wl + 1;
            const size_t n = std::min(wl, room);
            std::memcpy(dest, w, n * 2);
            if (n < room) static_cast<char16_t*>(dest)[n] = 0;
            return 1;
        }
        if (vout) return setVariant(Variant(vbstr::FromUtf16(w, wl)));
        return 0;
    }
    case SL_C_SLONG:
    case SL_C_ULONG:
    case SL_C_SSHORT:
    case SL_C_USHORT:
    case SL_C_STINYINT:
    case SL_C_UTINYINT: {
        // 64 bits hold the signed and unsigned 32-bit ranges alike, so widening loses nothing
        // before the value is stored again.
        int64_t v = 0;
        switch (st) {
        case SL_C_SLONG: v = *static_cast<const int32_t*>(src); break;
        case SL_C_ULONG: v = *static_cast<const uint32_t*>(src); break;
        case SL_C_SSHORT: v = *static_cast<const int16_t*>(src); break;
        case SL_C_USHORT: v = *static_cast<const uint16_t*>(src); break;
        case SL_C_STINYINT: v = *static_cast<const int8_t*>(src); break;
        default: v = *static_cast<const uint8_t*>(src); break;
        }
        if (vout) {
            switch (st) {
            case SL_C_SLONG: return setVariant(Variant(static_cast<int32_t>(v)));
            case SL_C_ULONG: return setVariant(Variant::UI4(static_cast<uint32_t>(v)));
            case SL_C_SSHORT: return setVariant(Variant(static_cast<int16_t>(v)));
            case SL_C_USHORT: return setVariant(Variant::UI2(static_cast<uint16_t>(v)));
            case SL_C_STINYINT: return setVariant(Variant::I1(static_cast<int8_t>(v)));
            default: return setVariant(Variant(static_cast<uint8_t>(v)));
            }
        }
        // Only the signed 32-bit source can become text; other integer sources fall through to
        // StoreNumber, which refuses a character destination. The longest result, -2147483648,
        // takes 11 characters and fits the buffer.
        if (dt == SL_C_CHAR && st == SL_C_SLONG) {
            char text[16];
            const int n = std::snprintf(text, sizeof text, "%ld", static_cast<long>(v));
            const size_t room = destLength > 0 ? static_cast<size_t>(destLength) : static_cast<size_t>(n) + 1;
            const size_t k = std::min(static_cast<size_t>(n), room);
            std::memcpy(dest, text, k);
            if (k < room) static_cast<char*>(dest)[k] = 0;
            return 1;
        }
        return StoreNumber(dest, dt, v, static_cast<double>(v)) ? 1 : 0;
    }
    case SL_C_FLOAT:
    case SL_C_DOUBLE: {
        const double v = st == SL_C_FLOAT ? *static_cast<const float*>(src) : *static_cast<const double*>(src);
        if (vout) return setVariant(st == SL_C_FLOAT ? Variant(static_cast<float>(v)) : Variant(v));
        // A float near 45000 moves in steps of 1/256 day, more than five minutes, so a time of day
        // would be lost; date and time destinations accept only a double.
        if (st == SL_C_FLOAT && (dt == SL_C_TYPE_DATE || dt == SL_C_TYPE_TIME || dt == SL_C_TYPE_TIMESTAMP)) return 0;
        return FromDouble(dest, dt, v) ? 1 : 0;
    }
    case SL_C_TYPE_DATE:
    case SL_C_TYPE_TIME:
    case SL_C_TYPE_TIMESTAMP: return FromDateTime(dest, dt, vout, src, st);
    case SL_C_BINARY:
        // Binary converts to binary alone, and destLength is the number of bytes copied, so it
        // must be positive.
        if (dt != SL_C_BINARY || destLength <= 0) return 0;
        std::memcpy(dest, src, static_cast<size_t>(destLength));
        return 1;
    // destType goes on unfolded because the nested call folds it again. That call always has a
    // plain source type, so the recursion ends after one level.
    case SL_C_VARIANT: return FromVariant(dest, destType, destLength, src, isNull);
    default: return 0;
    }
}
