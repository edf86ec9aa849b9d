/*
 * Carries single values between ADO fields and C++ variables, with the read flag giving the
 * direction. The numeric, boolean and date routines read through helpers that return false when
 * there is no usable value, and the caller then applies its default. Failed conversions are caught
 * here, so one bad value does not stop a row from being read. Writes go through Put, which also
 * swallows refusals, so a caller learns of them only at its Update.
 */
#include "dataobjects/intervals/AdoFields.h"

#include <cmath>

#include "platform/dao/Dao.h"

namespace intervals {

namespace {

bool Missing(const Variant& v) { return v.IsNull() || v.IsEmpty(); }

void Put(ado::Field* f, const Variant& v) {
    try {
        f->put_Value(v);
    } catch (const std::exception&) {
        // The Update that follows reports what the provider refused.
    }
}

// The value as a 32-bit integer, rounding as the classic conversion does.
bool LongOf(ado::Field* f, int32_t& out) {
    const Variant& v = f->Value();
    if (Missing(v)) return false;
    try {
        if (v.IsString()) {
            const std::optional<double> d = f->Double();
            // Written as a negated test so that NaN, for which every comparison is false, is
            // turned away together with values too large in magnitude.
            if (!d || !(std::fabs(*d) < 2147483648.0)) return false;
            // Under the default rounding mode, halves go to the even neighbour: "2.5" gives 2 and
            // "3.5" gives 4.
            out = static_cast<int32_t>(std::nearbyint(*d));
            return true;
        }
        out = v.ToInt32();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool DoubleOf(ado::Field* f, double& out) {
    try {
        const std::optional<double> d = f->Double();
        if (!d) return false;
        out = *d;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool BoolOf(ado::Field* f, bool& out) {
    const Variant& v = f->Value();
    if (Missing(v)) return false;
    try {
        if (v.IsString()) {
            const std::optional<double> d = f->Double();
            if (!d) return false;
            // Text is judged as a number: "0" is false, while "-1" and "0.5" are true.
            out = *d != 0;
            return true;
        }
        out = v.ToBool();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

// Leaves out untouched for NULL and Empty. Dates and doubles both hold a count of days, so 2.5 is
// passed on as 2.5; an integer value is refused.
bool DateOfValue(const Variant& v, double& out) {
    if (Missing(v)) return false;
    if (v.Type() == vtDate || v.Type() == vtDouble) {
        out = v.RawDouble();
        return true;
    }
    // As the driver reads a typed column's text, so that both read alike.
    return v.IsString() && dao::ReadStoredDate(v.RawString(), out);
}

void AdoFieldVariant(ado::Field* f, Variant& target, bool read) {
    if (!f) return;
    // Copied without conversion or default, so a NULL or Empty reaches the target as it is.
    if (read) target = f->Value();
    else Put(f, target);
}

void AdoFieldNullableLong(ado::Field* f, NullableLong& target, bool read, int32_t def) {
    if (!f) return;
    // The null flag is tested first, so a target that was read as null goes back as NULL and not
    // as the default stored with it.
    if (!read) return Put(f, target.null ? Variant::Null() : Variant(target.value));
    int32_t v = 0;
    if (LongOf(f, v)) target.Set(v);
    else target.SetNull(def);
}

void AdoFieldLong(ado::Field* f, int32_t& target, bool read, int32_t def) {
    if (!f) return;
    if (!read) return Put(f, Variant(target));
    // A plain target has no null flag: with a default of -1, a NULL and a stored -1 look the same
    // afterwards.
    if (!LongOf(f, target)) target = def;
}

void AdoFieldNullableDouble(ado::Field* f, NullableDouble& target, bool read, double def) {
    if (!f) return;
    if (!read) return Put(f, target.null ? Variant::Null() : Variant(target.value));
    double v = 0;
    if (DoubleOf(f, v)) target.Set(v);
    else target.SetNull(def);
}

void AdoFieldDouble(ado::Field* f, double& target, bool read, double def) {
    if (!f) return;
    if (!read) return Put(f, Variant(target));
    if (!DoubleOf(f, target)) target = def;
}

void AdoFieldNullableDate(ado::Field* f, NullableDate& target, bool read, double def) {
    if (!f) return;
    // Wrapped as a date variant, since the bare value would go out as an ordinary double.
    if (!read) return Put(f, target.null ? Variant::Null() : Variant::Date(target.value));
    double v = 0;
    if (DateOfValue(f->Value(), v)) target.Set(v);
    else target.SetNull(def);
}

void AdoFieldNullableBool(ado::Field* f, NullableBool& target, bool read, bool def) {
    if (!f) return;
    if (!read) return Put(f, target.null ? Variant::Null() : Variant(target.value));
    bool v = false;
    if (BoolOf(f, v)) target.Set(v);
    else target.SetNull(def);
}

void AdoFieldBool(ado::Field* f, bool& target, bool read, bool def) {
    if (!f) return;
    if (!read) return Put(f, Variant(target));
    if (!BoolOf(f, target)) target = def;
}

void AdoFieldNullableChar(ado::Field* f, NullableChar& target, bool read, char def) {
    if (!f) return;
    if (!read) {
        // For a null character the field is left alone and keeps what it held.
        if (!target.null) Put(f, Variant(std::string(1, target.value)));
        return;
    }
    const Variant& v = f->Value();
    // Stays empty if the value is missing or its conversion throws, which the test below then
    // turns into null.
    std::string text;
    try {
        if (!Missing(v)) text = v.ToString();
    } catch (const std::exception&) {
    }
    // A fixed-width column pads an empty text with blanks.
    while (!text.empty() && text.back() == ' ') text.pop_back();
    // The emptiness check also guards text[0]. Two blanks end up as null, while "AB " gives 'A'.
    if (text.empty()) target.SetNull(def);
    else target.Set(static_cast<char>(text[0] & 0xFF));
}

void AdoFieldString(ado::Field* f, std::string& target, bool read) {
    if (!f) return;
    if (!read) return Put(f, Variant(target));
    const Variant& v = f->Value();
    // Cleared before the attempt, so a NULL or a failed conversion cannot leave the previous row's
    // text in place.
    target.clear();
    try {
        if (!Missing(v)) target = v.ToString();
    } catch (const std::exception&) {
    }
}

}  // namespace intervals
