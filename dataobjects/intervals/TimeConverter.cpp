/*
 * Answers COM callers who ask for the current time, for conversions between GMT and the local time
 * of a time-change id, and for an id's daylight-saving columns. Invoke checks a call against the
 * member table and hands its arguments to the matching getter, which reduces them to nullable
 * values. The converting getters pass the shared table record to the DstTable functions, while the
 * column getters read the row that RowOf stands it on. That record stays open between calls and
 * keeps its position, and zone names use a second record. The engine must be linked before a
 * getter can answer, and the session before the table can first open.
 */
#include "dataobjects/intervals/TimeConverter.h"

#include "dataobjects/core/EngineValues.h"
#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/DstTable.h"
#include "dataobjects/core/Query.h"
#include "dataobjects/core/Records.h"

namespace tessor {

namespace {

// Values run on from 1 to 8 in the order of the interface's getters, so a new member belongs at
// the end: inserting one earlier would renumber the ids that callers may already hold.
enum : com::DISPID {
    kNowGMT = 1,
    kNowServerLocal,
    kNowTimeID,
    kLocalToGMT,
    kGMTToLocal,
    kDoesDST,
    kLocalOffset,
    kTimeZoneName,
};

// The last two numbers of each entry are the fewest and the most arguments. GMTToLocal takes 2 or
// 3 because its daylight state is optional, and DoesDST and LocalOffset take 1 or 2 because the
// year is.
const com::DispatchMembers& Members() {
    static const com::DispatchMembers members{
        {kNowGMT, "NowGMT", com::DISPATCH_PROPERTYGET, 0, 0},
        {kNowServerLocal, "NowServerLocal", com::DISPATCH_PROPERTYGET, 0, 0},
        {kNowTimeID, "NowTimeID", com::DISPATCH_PROPERTYGET, 1, 1},
        {kLocalToGMT, "LocalToGMT", com::DISPATCH_PROPERTYGET, 3, 3},
        {kGMTToLocal, "GMTToLocal", com::DISPATCH_PROPERTYGET, 2, 3},
        {kDoesDST, "DoesDST", com::DISPATCH_PROPERTYGET, 1, 2},
        {kLocalOffset, "LocalOffset", com::DISPATCH_PROPERTYGET, 1, 2},
        {kTimeZoneName, "TimeZoneName", com::DISPATCH_PROPERTYGET, 1, 1},
    };
    return members;
}

// The caller's Variant is left alone: the conversion works on a copy.
NullableLong NullableId(const Variant& v) {
    Variant copy = v;
    NullableLong out;
    VariantToNullableLong(copy, out);
    return out;
}

NullableDouble NullableDateOf(const Variant& v) {
    Variant copy = v;
    NullableDouble out;
    VariantToNullableDate(copy, out);
    return out;
}

// Turns the toolkit's non-zero success into a bool, so that the getters can chain it in one
// condition ahead of the conversion that uses the timestamp.
bool AsTimestamp(double date, TK_TIMESTAMP_STRUCT* ts) { return tk_date_to_timestamp(date, ts) != 0; }

}  // namespace

// Both are defined here because the unique_ptr members need complete record types to destroy them,
// and the header only forward-declares those types.
TimeConverter::TimeConverter() = default;
TimeConverter::~TimeConverter() = default;

void* TimeConverter::InterfaceFor(const com::Guid& iid) {
    // All three ids give the same pointer, so a caller that compares IUnknown pointers sees one
    // object. An unknown id gives null.
    if (iid == com::IUnknown::kIid || iid == com::IDispatch::kIid || iid == ITimeConverter::kIid)
        return static_cast<ITimeConverter*>(this);
    return nullptr;
}

// Records the result on the object as well as returning it. The early E_POINTER and DBO_E_NOTSET
// returns do not pass through here, so they leave the last result as it was.
com::HRESULT TimeConverter::Answer(com::HRESULT hr) { return SetLastResult(*this, hr); }

DaylightSavingsRecord* TimeConverter::Table() {
    // The member is set only after a successful Open, so a failed attempt is repeated by the next
    // call. The engine generates its daylight-saving rows first, so that the record opens on a
    // completed table.
    if (!table_ && engine && session) {
        engine->GenerateDaylightSavings();
        auto table = std::make_unique<DaylightSavingsRecord>(session->GetConnection(0));
        if (table->Open(0)) table_ = std::move(table);
    }
    return table_.get();
}

// The caller must have had a non-null answer from Table, since table_ is dereferenced unchecked.
bool TimeConverter::RowOf(std::int32_t id, std::int32_t year) {
    DaylightSavingsRecord& t = *table_;
    // Saves a search when the record already stands on a fitting row. Standing on id 5 and year
    // 2020, a request for (5, 2020) or (5, 0) is answered at once, while (5, 2021) goes on to the
    // key search.
    if (t.can_get() && t.timechgid && *t.timechgid == id && (year <= 0 || *t.year == year)) return true;
    if (year > 0) return TableFindByKey(t, {id, year}) && t.can_get();
    // Without a positive year only the id in column 0 is matched, so the row found may be of any
    // year.
    return TableFindByColumns(t, {{0, FindValue(id)}}) && t.can_get();
}

com::HRESULT TimeConverter::get_NowGMT(Variant* out) {
    if (!out) return com::E_POINTER;
    if (!engine) return DBO_E_NOTSET;
    *out = Variant::Date(tk_now_utc());
    return com::S_OK;
}

com::HRESULT TimeConverter::get_NowServerLocal(Variant* out) {
    if (!out) return com::E_POINTER;
    if (!engine) return DBO_E_NOTSET;
    *out = Variant::Date(tk_now_local());
    return com::S_OK;
}

com::HRESULT TimeConverter::get_NowTimeID(const Variant& timeId, Variant* out) {
    if (!out) return com::E_POINTER;
    if (!engine) return DBO_E_NOTSET;
    *out = Variant();
    DaylightSavingsRecord* t = Table();
    const NullableLong id = NullableId(timeId);
    TK_TIMESTAMP_STRUCT now{};
    double local = 0.0;
    // The order of the tests matters: the table must be known to exist before it is dereferenced,
    // and the timestamp must be filled before it is converted.
    if (!t || id.null || !tk_now_utc_timestamp(&now) || !DstTableGmtToLocal(now, &local, nullptr, *t, id.value))
        return Answer(DBO_E_FAIL);
    *out = Variant::Date(local);
    return Answer(com::S_OK);
}

com::HRESULT TimeConverter::get_LocalToGMT(const Variant& local, const Variant& isdst, const Variant& timeId,
                                           Variant* out) {
    if (!out) return com::E_POINTER;
    if (!engine) return DBO_E_NOTSET;
    *out = Variant();
    DaylightSavingsRecord* t = Table();
    const NullableDouble when = NullableDateOf(local);
    const NullableLong id = NullableId(timeId);
    const NullableLong state = NullableId(isdst);
    TK_TIMESTAMP_STRUCT ts{};
    double gmt = 0.0;
    // A null isdst is not a failure, unlike a null time or id: it is passed on as -1, and any
    // other value goes through as given.
    if (!t || when.null || id.null || !AsTimestamp(when.value, &ts) ||
        !DstTableLocalToGmt(ts, &gmt, state.null ? -1 : state.value, *t, id.value))
        return Answer(DBO_E_FAIL);
    *out = Variant::Date(gmt);
    return Answer(com::S_OK);
}

com::HRESULT TimeConverter::get_GMTToLocal(const Variant& gmt, const Variant& timeId, Variant* pisdst, Variant* out) {
    if (!out) return com::E_POINTER;
    if (!engine) return DBO_E_NOTSET;
    *out = Variant();
    DaylightSavingsRecord* t = Table();
    const NullableDouble when = NullableDateOf(gmt);
    const NullableLong id = NullableId(timeId);
    TK_TIMESTAMP_STRUCT ts{};
    double local = 0.0;
    std::int32_t state = 0;
    if (!t || when.null || id.null || !AsTimestamp(when.value, &ts) ||
        !DstTableGmtToLocal(ts, &local, &state, *t, id.value))
        return Answer(DBO_E_FAIL);
    if (pisdst) {
        // A by-reference variant is written through to the caller's own variant, and a plain one
        // is overwritten itself. This is reached only after a successful conversion, so a failure
        // leaves the caller's state alone.
        Variant* target = (pisdst->Type() & vtByRef) && pisdst->RawRef() ? pisdst->RawRef() : pisdst;
        *target = Variant(state);
    }
    *out = Variant::Date(local);
    return Answer(com::S_OK);
}

com::HRESULT TimeConverter::YearColumn(const Variant& timeId, const Variant& year, bool offset, Variant* out) {
    if (!out) return com::E_POINTER;
    if (!engine) return DBO_E_NOTSET;
    *out = Variant();
    const NullableLong id = NullableId(timeId);
    const NullableLong y = NullableId(year);
    // Table runs first because RowOf relies on table_. A null year becomes 0, which RowOf takes as
    // any year of the id.
    if (!Table() || id.null || !RowOf(id.value, y.null ? 0 : y.value)) return Answer(DBO_E_FAIL);
    const std::int32_t* value = offset ? table_->localoffset : table_->doesdst;
    if (!value) return Answer(DBO_E_FAIL);
    *out = Variant(*value);
    return Answer(com::S_OK);
}

com::HRESULT TimeConverter::get_DoesDST(const Variant& timeId, const Variant& year, Variant* out) {
    return YearColumn(timeId, year, false, out);
}

com::HRESULT TimeConverter::get_LocalOffset(const Variant& timeId, const Variant& year, Variant* out) {
    return YearColumn(timeId, year, true, out);
}

com::HRESULT TimeConverter::get_TimeZoneName(const Variant& timeId, Variant* out) {
    if (!out) return com::E_POINTER;
    if (!engine) return DBO_E_NOTSET;
    *out = Variant();
    const NullableLong id = NullableId(timeId);
    // The table is not read here, but opening it first has the engine generate the rows before the
    // names record is opened, and that first open fails without a session.
    if (!Table() || id.null) return Answer(DBO_E_FAIL);
    // The name is a column the conversions never read: a record of its own.
    if (!names_) {
        auto names = std::make_unique<DaylightSavingsZoneRecord>(session->GetConnection(0));
        if (!names->Open(0)) return Answer(DBO_E_FAIL);
        names_ = std::move(names);
    }
    // An id without a row is a failure, whereas a row whose name is null succeeds with a Null
    // variant.
    if (!TableFindByColumns(*names_, {{0, FindValue(id.value)}}) || !names_->can_get()) return Answer(DBO_E_FAIL);
    *out = names_->tzname ? Variant(std::string(names_->tzname)) : Variant::Null();
    return Answer(com::S_OK);
}

com::HRESULT TimeConverter::GetIDsOfNames(const std::string& name, com::DISPID* id) {
    return Members().IdOfName(name, id);
}

com::HRESULT TimeConverter::Invoke(com::DISPID id, const com::Guid&, std::uint32_t, std::uint16_t flags,
                                   const com::DispParams& params, Variant* result) {
    if (const com::HRESULT hr = Members().Check(id, flags, params); hr != com::S_OK) return hr;
    // The getters reject a null out pointer, so they fill this local and a caller may pass no
    // result at all.
    Variant value;
    // An omitted optional argument, such as the year of DoesDST, arrives as Missing instead of
    // being read past the end of the parameters.
    const auto arg = [&](size_t i) { return i < params.Count() ? params.Arg(i) : Variant::Missing(); };
    com::HRESULT hr = com::S_OK;
    switch (id) {
    case kNowGMT: hr = get_NowGMT(&value); break;
    case kNowServerLocal: hr = get_NowServerLocal(&value); break;
    case kNowTimeID: hr = get_NowTimeID(arg(0), &value); break;
    case kLocalToGMT: hr = get_LocalToGMT(arg(0), arg(1), arg(2), &value); break;
    case kGMTToLocal: {
        // The daylight state goes back through the caller's reference.
        Variant state = params.Count() > 2 ? params.Arg(2) : Variant();
        hr = get_GMTToLocal(arg(0), arg(1), params.Count() > 2 ? &state : nullptr, &value);
        break;
    }
    case kDoesDST: hr = get_DoesDST(arg(0), arg(1), &value); break;
    case kLocalOffset: hr = get_LocalOffset(arg(0), arg(1), &value); break;
    case kTimeZoneName: hr = get_TimeZoneName(arg(0), &value); break;
    default: return com::DISP_E_MEMBERNOTFOUND;
    }
    // A failed call hands back an empty variant, never a partly filled value.
    if (result) *result = com::Succeeded(hr) ? value : Variant();
    return hr;
}

}  // namespace tessor
