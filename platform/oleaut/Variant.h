#pragma once
// A value of any kind, with the classic VARTYPE codes and conversion rules.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/oleaut/RuntimeError.h"

enum VarType : uint16_t {
    vtEmpty = 0,
    vtNull = 1,
    vtInteger = 2,   // int16
    vtLong = 3,      // int32
    vtSingle = 4,    // float
    vtDouble = 5,
    vtCurrency = 6,  // int64 x 10^-4
    vtDate = 7,      // OLE date
    vtString = 8,
    vtObject = 9,
    vtError = 10,
    vtBoolean = 11,
    vtVariant = 12,
    vtDecimal = 14,
    vtI1 = 16,       // int8; the storage library's small integers
    vtByte = 17,
    vtUI2 = 18,      // uint16
    vtUI4 = 19,      // uint32
    vtLongLong = 20,
    vtArray = 0x2000,
    vtByRef = 0x4000,  // | the referenced Variant's type
};

// Fixed point with four decimal places.
struct Currency {
    int64_t scaled = 0;  // value * 10000
    static Currency FromDouble(double d);  // rounds half to even; error 6 when out of range
    double ToDouble() const { return static_cast<double>(scaled) / 10000.0; }
    friend bool operator==(Currency a, Currency b) { return a.scaled == b.scaled; }
};

// 96-bit integer with a decimal scale 0..28 (kept in a 128-bit integer).
struct Decimal {
    __int128 mantissa = 0;  // signed
    uint8_t scale = 0;
    static Decimal FromDouble(double d);  // error 6 when out of range
    static Decimal FromString(const std::string& text);  // invariant "." decimal point
    double ToDouble() const;
    std::string ToString(char decimalSep = '.') const;
    friend bool operator==(const Decimal& a, const Decimal& b);
};

// Base of everything a Variant can hold by reference (profiles, units, forms ...).
class Object {
public:
    virtual ~Object() = default;
};
using ObjectRef = std::shared_ptr<Object>;

class SafeArray;
using SafeArrayRef = std::shared_ptr<SafeArray>;

class Variant {
public:
    Variant() = default;
    Variant(int16_t v) : vt_(vtInteger) { u_.i2 = v; }
    Variant(int32_t v) : vt_(vtLong) { u_.i4 = v; }
    Variant(int64_t v) : vt_(vtLongLong) { u_.i8 = v; }
    Variant(float v) : vt_(vtSingle) { u_.r4 = v; }
    Variant(double v) : vt_(vtDouble) { u_.r8 = v; }
    Variant(bool v) : vt_(vtBoolean) { u_.b = v; }
    Variant(uint8_t v) : vt_(vtByte) { u_.ui1 = v; }
    Variant(Currency v) : vt_(vtCurrency) { u_.i8 = v.scaled; }
    Variant(const Decimal& v) : vt_(vtDecimal), dec_(v) {}
    Variant(const char* s) : vt_(vtString), str_(s ? s : "") {}
    Variant(std::string s) : vt_(vtString), str_(std::move(s)) {}
    Variant(ObjectRef o) : vt_(vtObject), obj_(std::move(o)) {}
    Variant(SafeArrayRef a);
    template <class T, class = std::enable_if_t<std::is_base_of_v<Object, T>>>
    Variant(std::shared_ptr<T> o) : vt_(vtObject), obj_(std::move(o)) {}

    static Variant Date(double oleDate) {
        Variant v;
        v.vt_ = vtDate;
        v.u_.r8 = oleDate;
        return v;
    }
    // A whole number as databases hand one over: a Long where it fits 32 bits.
    static Variant Whole(int64_t v) {
        return v >= INT32_MIN && v <= INT32_MAX ? Variant(static_cast<int32_t>(v)) : Variant(v);
    }
    static Variant I1(int8_t v) { return Small(vtI1, v); }
    static Variant UI2(uint16_t v) { return Small(vtUI2, v); }
    static Variant UI4(uint32_t v) { return Small(vtUI4, v); }
    // Refers to another Variant, which must outlive this one.
    static Variant ByRef(Variant* target) {
        Variant v;
        v.vt_ = vtByRef;
        v.ref_ = target;
        return v;
    }
    static Variant Null() {
        Variant v;
        v.vt_ = vtNull;
        return v;
    }
    static Variant Error(int32_t scode) {
        Variant v;
        v.vt_ = vtError;
        v.u_.i4 = scode;
        return v;
    }
    // A missing optional argument (vtError DISP_E_PARAMNOTFOUND).
    static Variant Missing() { return Error(static_cast<int32_t>(0x80020004)); }

    VarType Type() const { return vt_; }  // vtArray | element type for arrays; vtByRef for references
    bool IsEmpty() const { return vt_ == vtEmpty; }
    bool IsNull() const { return vt_ == vtNull; }
    bool IsMissing() const { return vt_ == vtError && u_.i4 == static_cast<int32_t>(0x80020004); }
    bool IsObject() const { return vt_ == vtObject; }
    bool IsArray() const { return (vt_ & vtArray) != 0; }
    bool IsString() const { return vt_ == vtString; }
    bool IsNumeric() const;  // numbers, and texts that read as numbers (classic IsNumeric)
    bool IsDate() const;     // dates, and texts that read as dates (classic IsDate)

    // Raw access; callers check Type() first.
    int16_t RawInt16() const { return u_.i2; }
    int32_t RawInt32() const { return u_.i4; }
    double RawDouble() const { return u_.r8; }
    int64_t RawInt64() const { return u_.i8; }  // also vtI1, vtUI2, vtUI4
    Variant* RawRef() const { return ref_; }
    const std::string& RawString() const { return str_; }
    const ObjectRef& RawObject() const { return obj_; }
    const SafeArrayRef& RawArray() const { return arr_; }

    template <class T>
    std::shared_ptr<T> As() const {
        return std::dynamic_pointer_cast<T>(obj_);
    }

    // Conversions following the classic rules (errors 13, 6, 94 for Null).
    int16_t ToInt16() const;
    int32_t ToInt32() const;
    int64_t ToInt64() const;
    float ToSingle() const;
    double ToDouble() const;
    Currency ToCurrency() const;
    double ToDate() const;
    std::string ToString() const;
    bool ToBool() const;
    uint8_t ToByte() const;
    Decimal ToDecimal() const;
    // Converts to the given VARTYPE (2..8, 11, 14, 17; 12 returns itself).
    Variant ChangeType(VarType vt) const;

    // Equality of values as the '=' operator of the classic language compares
    // them: numbers numerically, texts exactly, objects by identity.
    friend bool operator==(const Variant& a, const Variant& b);
    friend bool operator!=(const Variant& a, const Variant& b) { return !(a == b); }

private:
    static Variant Small(VarType vt, int64_t value) {
        Variant v;
        v.vt_ = vt;
        v.u_.i8 = value;
        return v;
    }
    VarType vt_ = vtEmpty;
    union {
        int16_t i2;
        int32_t i4;
        int64_t i8;
        float r4;
        double r8;
        bool b;
        uint8_t ui1;
    } u_{};
    std::string str_;
    ObjectRef obj_;
    SafeArrayRef arr_;
    Decimal dec_;
    Variant* ref_ = nullptr;
};

// Bounded array of Variants (per-dimension lower and upper bounds).
class SafeArray {
public:
    struct Bound {
        long lower = 0;
        long count = 0;
    };
    SafeArray(VarType elementType, std::vector<Bound> bounds);
    // One dimension, lower..upper inclusive.
    static SafeArrayRef Create1D(VarType elementType, long lower, long upper);
    VarType ElementType() const { return elementType_; }
    int Dims() const { return static_cast<int>(bounds_.size()); }
    long LBound(int dim = 1) const;
    long UBound(int dim = 1) const;
    long Count() const { return static_cast<long>(data_.size()); }
    Variant& At(long i);  // 1-D, by index within bounds (error 9 outside)
    const Variant& At(long i) const;
    Variant& At(const std::vector<long>& idx);
    // Re-dimension the last dimension, keeping the data (ReDim Preserve).
    void RedimPreserve(long lower, long upper);
    std::vector<Variant>& Data() { return data_; }
    const std::vector<Variant>& Data() const { return data_; }

private:
    long offset(const std::vector<long>& idx) const;
    VarType elementType_;
    std::vector<Bound> bounds_;
    std::vector<Variant> data_;
};

// Free conversions named as the classic language names them.
inline int16_t CInt(const Variant& v) { return v.ToInt16(); }
inline int32_t CLng(const Variant& v) { return v.ToInt32(); }
inline float CSng(const Variant& v) { return v.ToSingle(); }
inline double CDbl(const Variant& v) { return v.ToDouble(); }
inline Currency CCur(const Variant& v) { return v.ToCurrency(); }
inline double CDate(const Variant& v) { return v.ToDate(); }
inline std::string CStr(const Variant& v) { return v.ToString(); }
inline bool CBool(const Variant& v) { return v.ToBool(); }
inline uint8_t CByte(const Variant& v) { return v.ToByte(); }
inline Decimal CDec(const Variant& v) { return v.ToDecimal(); }

// Round half to even, as the classic integer conversions do.
double RoundHalfEven(double d);
// Text of a double as CStr writes it: up to 15 significant digits, the locale's
// decimal separator, exponent form "1E+308" for very large or small values.
std::string DoubleToText(double d);
std::string SingleToText(float f);
// Reads a number as the classic conversions do (locale separators, grouping,
// leading/trailing blanks, sign, exponent, &H/&O prefixes). False when it does not read.
bool ParseNumber(const std::string& text, double& out);
