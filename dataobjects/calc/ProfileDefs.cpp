/*
 * Turns the columns of a profile type row and of an override row into parameter structs. The
 * caller supplies a function that returns a column by name, and small helpers map an empty or null
 * column either to a fixed default or to a null value. The database version decides which newer
 * columns are asked for at all; the others stay at the struct's initial value or null. Type rows
 * mostly get usable defaults, while override rows keep null apart from 0.
 */
#include "dataobjects/calc/ProfileDefs.h"

#include "dataobjects/core/Records.h"
#include "dataobjects/core/Session.h"

namespace tessor {

namespace {

bool IsNullish(const Variant& v) { return v.IsEmpty() || v.IsNull(); }

// Takes separate fallbacks: whenNull for a column without a value, and defaultValue, which is
// passed on to the conversion.
std::int32_t LongOr(const Variant& v, std::int32_t whenNull, std::int32_t defaultValue) {
    return IsNullish(v) ? whenNull : VariantToLong(v, defaultValue);
}

NullableLong NullableLongOf(Variant v) {
    NullableLong out;
    if (!IsNullish(v)) VariantToNullableLong(v, out);
    return out;
}

// Starts as null, so an empty column comes out as null and not as the number 0.
NullableDouble NullableDoubleOf(Variant v) {
    NullableDouble out{0, true};
    if (!IsNullish(v)) VariantToNullableDouble(v, out);
    return out;
}

// An override's day-type mask: `absent` when the column is null, -1 when
// its value does not read.
std::int32_t OverrideMask(Variant v, std::int32_t absent) {
    if (IsNullish(v)) return absent;
    NullableLong n;
    VariantToNullableLong(v, n);
    return n.null ? -1 : n.value;
}

// The profile type's column, read only where the database's version has it
// as the record schema gives it; Empty (null) below that version, whatever
// the table holds.
Variant NewerColumn(const ProfileRowReader& column, unsigned short at, std::int32_t version) {
    // Looked up once and kept for the life of the process. The column's name comes from the same
    // schema entry as its version, so the index alone selects both. Below the version the reader
    // is not called, since the table may lack the column.
    static const RecordClass* const profileType = FindRecordClass("ProfileTypeRecord");
    if (!profileType || !RecordClass::Declares(profileType->columns[at], version)) return Variant();
    return column(profileType->columns[at].name);
}

}  // namespace

// Null columns become 0, except that the two including day-type masks become every day. Together
// with excluding masks of 0, an empty row therefore takes in all days and leaves out none.
ProfileTypeParameters ReadProfileTypeParameters(const ProfileRowReader& column, std::int32_t version) {
    ProfileTypeParameters p;
    p.numinclude = LongOr(column("numinclude"), 0, 0);
    p.numselect = LongOr(column("numselect"), 0, 0);
    p.maxlook = LongOr(column("maxlook"), 0, 0);
    p.seltype = LongOr(column("seltype"), 0, 0);
    p.selmethod = LongOr(column("selmethod"), 0, 0);
    p.selorder = LongOr(column("selorder"), 0, 0);
    p.dtinsel = LongOr(column("dtinsel"), PC_DT_MASK_EVERYDAY, PC_DT_MASK_EVERYDAY);
    p.dtexsel = LongOr(column("dtexsel"), 0, 0);
    p.dtinmaxlook = LongOr(column("dtinmaxlook"), PC_DT_MASK_EVERYDAY, PC_DT_MASK_EVERYDAY);
    p.dtexmaxlook = LongOr(column("dtexmaxlook"), 0, 0);
    p.exdayisc = LongOr(column("exdayisc"), 0, 0);
    p.exintvisc = LongOr(column("exintvisc"), 0, 0);
    p.calctype = LongOr(column("calctype"), 0, 0);
    p.ilensec = LongOr(column("ilensec"), 0, 0);
    p.outtype = LongOr(column("outtype"), 0, 0);
    p.toumode = LongOr(column("toumode"), 0, 0);

    // Assigned only when the column has a value; otherwise the struct keeps its own initial value.
    // The false marks the value as not null.
    if (Variant v = column("outiter"); !IsNullish(v)) p.outiter = {VariantToLong(v, 1), false};
    if (Variant v = column("outsec"); !IsNullish(v)) p.outsec = {VariantToLong(v, 0), false};
    if (Variant v = column("outmin"); !IsNullish(v)) p.outmin = {VariantToDouble(v), false};
    if (Variant v = column("outmax"); !IsNullish(v)) p.outmax = {VariantToDouble(v), false};
    // Stored as seconds but kept as a fraction of a day: 21600 becomes 0.25, which is 06:00.
    if (Variant v = column("fixedtoustart"); !IsNullish(v))
        p.fixedtoustart = {VariantToLongStrict(v) / 86400.0, false};
    if (Variant v = column("fixedtouend"); !IsNullish(v)) p.fixedtouend = {VariantToLongStrict(v) / 86400.0, false};

    // These stay nullable, so that an unset column can be told from a 0.
    p.numskip = NullableLongOf(column("numskip"));
    p.adjustsec = NullableLongOf(column("adjustsec"));
    p.firmoffset = NullableLongOf(column("firmoffset"));
    p.firmsec = NullableLongOf(column("firmsec"));
    using C = ProfileTypeRecordColumns;
    p.adjustoffset = NullableLongOf(NewerColumn(column, C::adjustoffset, version));
    p.outseed = NullableLongOf(NewerColumn(column, C::outseed, version));
    p.adjustmin = NullableDoubleOf(NewerColumn(column, C::adjustmin, version));
    p.adjustmax = NullableDoubleOf(NewerColumn(column, C::adjustmax, version));
    return p;
}

// Reads an override with the columns its schema version has. The version tests stand on their own:
// version 150 reads the output type and the group from 146, and version 183 adds the fail level
// but not yet the two firm columns.
ProfileOverrideRow ReadProfileOverrideRow(const ProfileRowReader& column, int schemaVersion) {
    ProfileOverrideRow r;
    // The struct's own initial mask is passed as the value for a null column, so such a column
    // changes nothing.
    r.dtinover = OverrideMask(column("dtinover"), r.dtinover);
    r.dtexover = OverrideMask(column("dtexover"), r.dtexover);
    r.numinclude = NullableLongOf(column("numinclude"));
    r.numselect = NullableLongOf(column("numselect"));
    r.maxlook = NullableLongOf(column("maxlook"));
    r.dtinsel = NullableLongOf(column("dtinsel"));
    r.dtexsel = NullableLongOf(column("dtexsel"));
    r.dtinmaxlook = NullableLongOf(column("dtinmaxlook"));
    r.dtexmaxlook = NullableLongOf(column("dtexmaxlook"));
    if (schemaVersion >= 120) r.outtype = NullableLongOf(column("outtype"));
    if (schemaVersion >= 146) {
        r.seltype = NullableLongOf(column("seltype"));
        r.selmethod = NullableLongOf(column("selmethod"));
        r.selorder = NullableLongOf(column("selorder"));
        r.calctype = NullableLongOf(column("calctype"));
        r.outiter = NullableLongOf(column("outiter"));
        r.outsec = NullableLongOf(column("outsec"));
        r.numskip = NullableLongOf(column("numskip"));
        r.outseed = NullableLongOf(column("outseed"));
        r.outmin = NullableDoubleOf(column("outmin"));
        r.outmax = NullableDoubleOf(column("outmax"));
    }
    if (schemaVersion >= 184) {
        r.firmoffset = NullableLongOf(column("firmoffset"));
        r.firmsec = NullableLongOf(column("firmsec"));
    }
    if (schemaVersion >= 182) r.faillevel = NullableLongOf(column("faillevel"));
    return r;
}

}  // namespace tessor
