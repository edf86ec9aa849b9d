// A table's values: get and set of the work row by column, converted between
// C types and Variants; arrays, long texts and values kept outside the row.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/oleaut/Variant.h"
#include "storage/TableInternal.h"

using namespace sl;

namespace {

VarType ElementType(short c) {
    switch (c) {
    case SQL_C_FLOAT: return vtSingle;
    case SQL_C_DOUBLE: return vtDouble;
    case SQL_C_SLONG: return vtLong;
    case SQL_C_ULONG: return vtUI4;
    case SQL_C_SSHORT: return vtInteger;
    case SQL_C_USHORT: return vtUI2;
    case SQL_C_UTINYINT: return vtByte;
    case SQL_C_STINYINT:
    case SQL_C_TINYINT: return vtI1;
    default: return vtDate;
    }
}

// An array's elements as a Variant array from index 0.
int ArrayToVariant(const Column& c, const char* area, Variant* out) {
    const long w = FixedWidth(c.cType);
    SafeArrayRef a = SafeArray::Create1D(ElementType(c.cType), 0, static_cast<long>(c.elements) - 1);
    for (long k = 0; k < c.elements; ++k) {
        int isNull = 0;
        if (!convert_value(&a->At(k), SL_C_VARIANT, -1, area + k * w, c.cType, w, &isNull)) return 0;
    }
    *out = Variant(std::move(a));
    return 1;
}

// A one-dimensional Variant array of at most the column's elements; the rest
// become zero. Nothing is written when an element does not convert.
int VariantToArray(const Column& c, const Variant& v, char* area) {
    const SafeArrayRef& a = v.RawArray();
    if (!v.IsArray() || !a || a->Dims() != 1 || a->Count() > c.elements) return 0;
    const long w = FixedWidth(c.cType);
    std::vector<char> values(static_cast<size_t>(c.bufLength), 0);
    for (long k = 0; k < a->Count(); ++k) {
        const Variant& e = a->Data()[static_cast<size_t>(k)];
        int isNull = 0;
        if (!e.IsEmpty() && !convert_value(values.data() + k * w, c.cType, w, &e, SL_C_VARIANT, -1, &isNull))
            return 0;
    }
    std::memcpy(area, values.data(), values.size());
    return 1;
}

// The whole text of a value of the given type (-1: the column's own, as raw
// as its buffer), as UTF-8; false when it does not convert.
bool TextOf(const Column& c, short type, const void* value, std::string& text, int& isNull) {
    const bool raw = type == -1;
    if (raw) type = c.cType;
    if (type == SL_C_CHAR) {
        const char* p = static_cast<const char*>(value);
        text.assign(p, raw ? strnlen(p, static_cast<size_t>(c.bufLength)) : std::strlen(p));
        return true;
    }
    if (type == SL_C_VARIANT) {
        const Variant* v = static_cast<const Variant*>(value);
        if (v->Type() == vtByRef) v = v->RawRef();
        if (v && v->IsString()) {
            text = v->RawString();
            return true;
        }
    }
    size_t room = 64;
    long length = -1;
    if (type == SL_C_WCHAR) {
        const size_t most = raw ? static_cast<size_t>(c.bufLength) : SIZE_MAX;
        const size_t n = TextBytes(static_cast<const char*>(value), most, 2);
        room = 3 * n / 2 + 1;
        length = static_cast<long>(n);
    }
    std::vector<char> out(room, 0);
    if (length == 0) {
        text.clear();
        return true;
    }
    if (!convert_value(out.data(), SL_C_CHAR, static_cast<long>(room), value, type, length, &isNull)) return false;
    text.assign(out.data(), strnlen(out.data(), room));
    return true;
}

// A text kept outside the row, in the column's C type, ended with a zero.
void StoreText(const Column& c, const std::string& text, std::vector<char>& v) {
    if (c.cType != SQL_C_WCHAR) {
        v.assign(text.begin(), text.end());
        v.push_back(0);
        return;
    }
    const Variant from(text);
    int isNull = 0;
    v.assign((text.size() + 1) * 2, 0);
    convert_value(v.data(), SL_C_WCHAR, static_cast<long>(v.size()), &from, SL_C_VARIANT, -1, &isNull);
    v.resize(TextBytes(v.data(), v.size(), 2) + 2);
}

// A binary value as a Variant: its bytes in an array from index 0.
Variant BytesToVariant(const char* bytes, size_t n) {
    SafeArrayRef a = SafeArray::Create1D(vtByte, 0, static_cast<long>(n) - 1);
    for (size_t k = 0; k < n; ++k) a->Data()[k] = Variant(static_cast<uint8_t>(bytes[k]));
    return Variant(std::move(a));
}

// The bytes of a Variant for a binary column: a one-dimensional array of
// values that convert to bytes, or Null.
bool VariantToBytes(const void* value, std::vector<char>& bytes, int& isNull) {
    const Variant* v = static_cast<const Variant*>(value);
    if (v->Type() == vtByRef) v = v->RawRef();
    if (!v) return false;
    isNull = v->IsNull() ? 1 : 0;
    bytes.clear();
    if (isNull) return true;
    const SafeArrayRef& a = v->RawArray();
    if (!v->IsArray() || !a || a->Dims() != 1) return false;
    bytes.resize(static_cast<size_t>(a->Count()));
    for (size_t k = 0; k < bytes.size(); ++k) {
        int none = 0;
        const Variant& e = a->Data()[k];
        if (!e.IsEmpty() && !convert_value(&bytes[k], SL_C_UTINYINT, 1, &e, SL_C_VARIANT, -1, &none)) return false;
    }
    return true;
}

}  // namespace

int SL_TABLE::get(unsigned short i, short type, void* buffer) {
    if (!OpenColumn(s_.get(), i)) return 0;
    State& s = *s_;
    const Column& c = s.def->columns[i];
    const bool null = *s.ind(s.work, i) == SQL_NULL_DATA;
    if (c.kind & SL_ARRAY) {
        if (type == -1) {
            std::memcpy(buffer, s.area(s.work, i), static_cast<size_t>(c.bufLength));
        } else if (type == SL_C_VARIANT) {
            if (null) *static_cast<Variant*>(buffer) = Variant::Null();
            else if (!ArrayToVariant(c, s.area(s.work, i), static_cast<Variant*>(buffer))) return 0;
        } else {
            return 0;
        }
        return null ? 0 : 1;
    }
    // A binary longer than its buffer reads whole as a Variant, into a
    // caller's buffer as far as the column's size promises.
    const bool outside = Outside(c, s.longWork, i);
    if (IsBinary(c) && (type == SL_C_VARIANT || (type == -1 && outside))) {
        const char* bytes = outside ? s.longWork[i].data() : s.area(s.work, i);
        const SQLLEN ind = *s.ind(s.work, i);
        const size_t n = outside ? s.longWork[i].size()
                                 : static_cast<size_t>(ind >= 0 ? std::min<SQLLEN>(ind, c.bufLength) : c.bufLength);
        if (type == -1)
            std::memcpy(buffer, bytes, static_cast<size_t>(c.bufLength));
        else
            *static_cast<Variant*>(buffer) = null ? Variant::Null() : BytesToVariant(bytes, n);
        return null ? 0 : 1;
    }
    // A long text reads whole; a text longer than its buffer reads whole as a
    // Variant, into a caller's buffer as far as the column's size promises.
    if (IsLong(c) || (type == SL_C_VARIANT && outside)) {
        static const char none[2] = {0, 0};
        const std::vector<char>& v = s.longWork[i];
        const size_t unit = Unit(c);
        const char* text = v.size() >= unit ? v.data() : none;
        const size_t len = null ? 0 : TextBytes(text, std::max(v.size(), unit), unit);
        int isNull = null ? 1 : 0;
        if (type == -1) {
            CutInto(c, text, len, buffer);
        } else if (!convert_value(buffer, type, -1, text, c.cType, static_cast<long>(len), &isNull)) {
            return 0;
        }
        return null ? 0 : 1;
    }
    if (type == -1) {
        std::memcpy(buffer, s.area(s.work, i), static_cast<size_t>(c.bufLength) * c.repeat);
        return null ? 0 : 1;
    }
    // A number in its own type is its bytes: no conversion to run.
    if (type == c.cType && SameNumber(c)) {
        std::memcpy(buffer, s.area(s.work, i), static_cast<size_t>(c.bufLength));
        return null ? 0 : 1;
    }
    int isNull = null ? 1 : 0;
    // Drivers report how long the text is; it need not be terminated.
    SQLLEN len = *s.ind(s.work, i);
    const long srcLen = c.cType == SQL_C_CHAR && len >= 0 ? std::min<long>(len, c.bufLength) : c.bufLength;
    if (!convert_value(buffer, type, -1, s.area(s.work, i), c.cType, srcLen, &isNull)) return 0;
    return null ? 0 : 1;
}

int SL_TABLE::get(const std::string& name, short type, void* buffer) {
    return get(get_colindex(name.c_str()), type, buffer);
}

int SL_TABLE::get_pointer(unsigned short i, char** pointer) {
    if (!OpenColumn(s_.get(), i)) return 0;
    const Column& c = s_->def->columns[i];
    if (Outside(c, s_->longWork, i)) {
        // Room for at least the buffer length, as a bound value area has.
        std::vector<char>& v = s_->longWork[i];
        if (v.size() < static_cast<size_t>(c.bufLength)) v.resize(static_cast<size_t>(c.bufLength), 0);
        *pointer = v.data();
    } else {
        *pointer = s_->area(s_->work, i);
    }
    return *s_->ind(s_->work, i) == SQL_NULL_DATA ? 0 : 1;
}

int SL_TABLE::get(unsigned short i, short type, char** pointer) {
    if (!OpenColumn(s_.get(), i)) return 0;
    const Resolved& d = *s_->def;
    const Column& c = d.columns[i];
    // Only a text shows the same whatever C type the library chose for it.
    if (c.cType != SQL_C_CHAR && d.columns.size() > d.describedCount && !c.described) {
        *pointer = nullptr;
        sl::ReportMessage(s_->conn()->get_environ(), SL_ERR_NO_CTYPE, "%s",
                          sl::LibraryString(sl::kNoCTypeString).c_str());
        return 0;
    }
    (void)type;  // the type only names the caller's view
    return get_pointer(i, pointer);
}

int SL_TABLE::get(const std::string& name, short type, char** pointer) {
    return get(get_colindex(name.c_str()), type, pointer);
}

namespace {

// A typed view of a value area: the column must hold that very C type.
template <class T>
int TypedPointer(SL_TABLE& t, unsigned short i, short type, T** pointer) {
    char* p = nullptr;
    *pointer = nullptr;
    if (i >= t.get_numcols()) return 0;
    if (normalize_c_type(t.get_coltype(i)) != type) {
        const int r = t.get(i, type, &p);  // reports an undescribed column
        (void)r;
        return 0;
    }
    const int r = t.get(i, type, &p);
    *pointer = reinterpret_cast<T*>(p);
    return r;
}

}  // namespace

int SL_TABLE::get(unsigned short i, uint16_t** p) { return TypedPointer(*this, i, SQL_C_USHORT, p); }
int SL_TABLE::get(unsigned short i, uint32_t** p) { return TypedPointer(*this, i, SQL_C_ULONG, p); }
int SL_TABLE::get(unsigned short i, int16_t** p) { return TypedPointer(*this, i, SQL_C_SSHORT, p); }
int SL_TABLE::get(unsigned short i, int32_t** p) { return TypedPointer(*this, i, SQL_C_SLONG, p); }
int SL_TABLE::get(unsigned short i, float** p) { return TypedPointer(*this, i, SQL_C_FLOAT, p); }
int SL_TABLE::get(unsigned short i, tagDATE_STRUCT** p) { return TypedPointer(*this, i, SQL_C_TYPE_DATE, p); }
int SL_TABLE::get(unsigned short i, tagTIME_STRUCT** p) { return TypedPointer(*this, i, SQL_C_TYPE_TIME, p); }
int SL_TABLE::get(unsigned short i, tagTIMESTAMP_STRUCT** p) {
    return TypedPointer(*this, i, SQL_C_TYPE_TIMESTAMP, p);
}

int SL_TABLE::set(unsigned short i, SL_TABLE* source, unsigned short sourceColumn) {
    if (!source || !source->s_ || sourceColumn >= source->get_numcols() || !source->s_->open ||
        i >= get_numcols() || !s_->open)
        return 0;
    if (source->is_null(sourceColumn)) return set_null(i);
    State& from = *source->s_;
    const Column& sc = from.def->columns[sourceColumn];
    const Column& c = s_->def->columns[i];
    // A plain value in the row goes over in its own C type; anything kept
    // outside the row, an array or a group of another shape through a Variant.
    const bool plain = sc.subCols.empty() && !(sc.kind & SL_ARRAY) && !Outside(sc, from.longWork, sourceColumn) &&
                       sc.cType != SQL_C_BINARY && c.subCols.empty();
    if (plain) return set(i, sc.cType, from.area(from.work, sourceColumn));
    if (!sc.subCols.empty() || !c.subCols.empty()) {
        if (sc.subCols.empty() != c.subCols.empty() || sc.cType != c.cType || sc.bufLength != c.bufLength ||
            sc.repeat != c.repeat)
            return 0;
        return set(i, -1, from.area(from.work, sourceColumn));
    }
    Variant v;
    if (!source->get(sourceColumn, SL_C_VARIANT, &v) && !v.IsNull()) return 0;
    return set(i, SL_C_VARIANT, &v);
}

int SL_TABLE::set_null(const std::string& name) { return set_null(get_colindex(name.c_str())); }

int SL_TABLE::set(unsigned short i, short type, const void* value) {
    if (!OpenColumn(s_.get(), i)) return 0;
    State& s = *s_;
    const Column& c = s.def->columns[i];
    char* a = s.area(s.work, i);
    SQLLEN* ind = s.ind(s.work, i);
    if (c.kind & SL_ARRAY) {
        int isNull = 0;
        if (value && value != a) {
            if (type == -1) {
                std::memcpy(a, value, static_cast<size_t>(c.bufLength));
            } else if (type == SL_C_VARIANT) {
                const Variant* v = static_cast<const Variant*>(value);
                if (v->Type() == vtByRef) v = v->RawRef();
                if (!v) return 0;
                if (v->IsNull()) isNull = 1;
                else if (!VariantToArray(c, *v, a)) return 0;
            } else {
                return 0;
            }
        }
        *ind = isNull ? SQL_NULL_DATA : c.bufLength;
    } else if (IsLong(c)) {
        std::vector<char>& v = s.longWork[i];
        int isNull = 0;
        if (value && value != v.data()) {
            std::string text;
            if (!TextOf(c, type, value, text, isNull)) return 0;
            if (!isNull) StoreText(c, text, v);
        }
        if (v.size() < Unit(c)) v.assign(Unit(c), 0);
        *ind = isNull ? SQL_NULL_DATA : SQL_NTS;
    } else if (c.subCols.size()) {
        if (value && value != a) std::memcpy(a, value, static_cast<size_t>(c.bufLength) * c.repeat);
        for (int k = 0; k < c.repeat; ++k) ind[k] = c.width;
    } else {
        int isNull = 0;
        // A text or binary longer than its buffer, kept whole outside the row.
        std::vector<char>* whole = ReadsWhole(c) && !s.longWork.empty() ? &s.longWork[i] : nullptr;
        const bool text = IsText(c);
        const long room = c.bufLength - static_cast<long>(Terminator(c.cType));
        long length = c.bufLength;  // of a binary
        if (value && value != a && !(whole && !whole->empty() && value == whole->data())) {
            if (whole) whole->clear();
            std::vector<char> bytes;
            if (type == -1) {
                std::memcpy(a, value, static_cast<size_t>(c.bufLength));
            } else if (IsBinary(c) && type == SL_C_VARIANT) {
                if (!VariantToBytes(value, bytes, isNull)) return 0;
                length = std::min(static_cast<long>(bytes.size()), c.bufLength);
                std::memset(a, 0, static_cast<size_t>(c.bufLength));
                if (length) std::memcpy(a, bytes.data(), static_cast<size_t>(length));
                // Only a width the caller gave cuts a binary.
                if (whole && bytes.size() > static_cast<size_t>(c.bufLength)) *whole = std::move(bytes);
            } else if (type == c.cType && SameNumber(c)) {
                std::memcpy(a, value, static_cast<size_t>(c.bufLength));
            } else if (!convert_value(a, c.cType, room, value, type, -1, &isNull)) {
                return 0;
            }
            if (text && !isNull) std::memset(a + room, 0, Unit(c));
            // Only a width the caller gave cuts a text; the driver's may be
            // no more than a default.
            if (whole && text && !isNull && type != -1 && DriverWidth(c) &&
                TextBytes(a, static_cast<size_t>(c.bufLength), Unit(c)) >= static_cast<size_t>(room)) {
                std::string all;
                int none = 0;
                std::vector<char> v;
                if (TextOf(c, type, value, all, none) && !none) StoreText(c, all, v);
                if (v.size() > static_cast<size_t>(c.bufLength)) *whole = std::move(v);
            }
        }
        if (isNull) {
            *ind = SQL_NULL_DATA;
            if (whole) whole->clear();
        } else if (text) {
            *ind = SQL_NTS;
        } else {
            *ind = whole && !whole->empty() ? static_cast<SQLLEN>(whole->size()) : length;
        }
    }
    s.changed[i] = true;
    return 1;
}

int SL_TABLE::set(const std::string& name, short type, const void* value) {
    return set(get_colindex(name.c_str()), type, value);
}

int SL_TABLE::set_null(unsigned short i) {
    if (!OpenColumn(s_.get(), i)) return 0;
    if (!s_->longWork.empty() && !IsLong(s_->def->columns[i])) s_->longWork[i].clear();
    for (int k = 0; k < s_->def->columns[i].repeat; ++k) *s_->ind(s_->work, i, k) = SQL_NULL_DATA;
    // Writes send the changed columns only: a NULL set is one.
    s_->changed[i] = true;
    return 1;
}

int SL_TABLE::is_null(unsigned short i) {
    if (!OpenColumn(s_.get(), i)) return 0;
    return *s_->ind(s_->work, i) == SQL_NULL_DATA ? 1 : 0;
}

int SL_TABLE::copy_row(SL_TABLE* source) {
    if (!s_ || !source || source == this || !source->s_ || source->s_->def != s_->def || !s_->open ||
        !source->s_->open || !Ready(*s_) || !Ready(*source->s_))
        return 0;
    s_->work = source->s_->work;
    s_->longWork = source->s_->longWork;
    return 1;
}
