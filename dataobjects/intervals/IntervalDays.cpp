/*
 * Serves interval data as read only day records, to typed callers and to callers by dispatch id.
 * The collection holds a range of whole days and a channel table; opening its cursor loads the
 * table if none is set, opens a reader over the range and does the first fetch. The cursor moves
 * that reader, and each day loaded through `Transfer` shares the handle that holds it, so a day
 * answers from the reader and not from a copy of its own. Channel arguments are mostly positions
 * in the channel table, not logical channel numbers. Dispatch calls are checked against a member
 * table and then forwarded to the same typed methods.
 */
#include "dataobjects/intervals/IntervalDays.h"

#include <cmath>
#include <string>

#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/Log.h"
#include "dataobjects/core/UniqueIds.h"

namespace tessor {

using intervals::DayChannel;
using intervals::IntervalDayReader;

namespace {

// The iterator's cursor: the reader, shared with the days it loads. Its end
// (IIterator::End or the iterator's) deletes the reader, so that a day kept
// longer finds none.
class IntervalDayCursor final : public TableCursorBase {
public:
    explicit IntervalDayCursor(std::shared_ptr<IntervalDayReaderHandle> handle) : handle_(std::move(handle)) {}
    // Resets the reader inside the handle instead of only dropping this share: a day that still
    // holds the handle would otherwise keep the reader alive.
    ~IntervalDayCursor() override { handle_->reader.reset(); }
    // Without a reader each move answers 0 and `eof` answers true, so a loop over the cursor stops
    // instead of reaching through a null pointer.
    int first() override { return Reader() && Reader()->First(); }
    int last() override { return Reader() && Reader()->Last(); }
    int next() override { return Reader() && Reader()->Next(); }
    int previous() override { return Reader() && Reader()->Previous(); }
    int eof() override { return !Reader() || Reader()->Eof(); }
    // The write side of the cursor interface does nothing and reports 0, and there is no table
    // behind it to hand out.
    int change() override { return 0; }
    int update() override { return 0; }
    int insert() override { return 0; }
    int del() override { return 0; }
    SL_TABLE* table() override { return nullptr; }
    const std::shared_ptr<IntervalDayReaderHandle>& Handle() const { return handle_; }

private:
    IntervalDayReader* Reader() const { return handle_->reader.get(); }
    std::shared_ptr<IntervalDayReaderHandle> handle_;
};

// The ids run in sequence from `kDispatchFirstMember`, and `Invoke` sends every id below
// `kDispRecID` to the base. A new member belongs at the end: put in the middle, it would renumber
// all that follow and break a caller that has stored an id.
enum : com::DISPID {
    kDispRecID = kDispatchFirstMember,
    kDispLocalDate,
    kDispGMTDate,
    kDispDSTBoundaryType,
    kDispGetIntervals,
    kDispSetIntervals,
    kDispGetPulses,
    kDispSetPulses,
    kDispGetStatus,
    kDispSetStatus,
    kDispGetExtraHourIntervals,
    kDispSetExtraHourIntervals,
    kDispGetExtraHourPulses,
    kDispSetExtraHourPulses,
    kDispGetExtraHourStatus,
    kDispSetExtraHourStatus,
    kDispLogicalChannelNumber,
    kDispGetAdjustedIntervals,
    kDispGetAdjustedExtraHourIntervals,
    kDispAdjustIntervals,
    kDispAdjustExtraHourIntervals,
    kDispDSTBoundaryTypeByChannel,
    kDispGetExtraHourIntervalsAndOffset,
    kDispGetExtraHourPulsesAndOffset,
    kDispGetExtraHourStatusAndOffset,
};

constexpr std::uint16_t kGet = com::DISPATCH_PROPERTYGET;
constexpr std::uint16_t kGetPut = com::DISPATCH_PROPERTYGET | com::DISPATCH_PROPERTYPUT;
constexpr std::uint16_t kCall = com::DISPATCH_METHOD;

// Used both for the member table and for `PublishedMembers`, so that the two cannot disagree on
// which record members a day shows.
constexpr std::uint32_t kDayPublished = kMemberUID | kMemberPutUID | kMemberEdit | kMemberUpdate;

// The last two numbers of an entry are the least and the most arguments. For a property that can
// be put, the most includes the new value: `RecID` takes 1 to read (the channel) and 2 to put (the
// channel and the value). Each entry needs a case in `IntervalDay::Invoke`. The table is built
// once, on first use.
const com::DispatchMembers& DayMembers() {
    static const com::DispatchMembers members = RecordMembers({
        {kDispRecID, "RecID", kGetPut, 1, 2},
        {kDispLocalDate, "LocalDate", kGetPut, 1, 2},
        {kDispGMTDate, "GMTDate", kGetPut, 1, 2},
        {kDispDSTBoundaryType, "DSTBoundaryType", kGetPut, 0, 1},
        {kDispGetIntervals, "GetIntervals", kCall, 2, 2},
        {kDispSetIntervals, "SetIntervals", kCall, 2, 2},
        {kDispGetPulses, "GetPulses", kCall, 2, 2},
        {kDispSetPulses, "SetPulses", kCall, 2, 2},
        {kDispGetStatus, "GetStatus", kCall, 2, 2},
        {kDispSetStatus, "SetStatus", kCall, 2, 2},
        {kDispGetExtraHourIntervals, "GetExtraHourIntervals", kCall, 3, 3},
        {kDispSetExtraHourIntervals, "SetExtraHourIntervals", kCall, 3, 3},
        {kDispGetExtraHourPulses, "GetExtraHourPulses", kCall, 3, 3},
        {kDispSetExtraHourPulses, "SetExtraHourPulses", kCall, 3, 3},
        {kDispGetExtraHourStatus, "GetExtraHourStatus", kCall, 3, 3},
        {kDispSetExtraHourStatus, "SetExtraHourStatus", kCall, 3, 3},
        {kDispLogicalChannelNumber, "LogicalChannelNumber", kGetPut, 1, 2},
        {kDispGetAdjustedIntervals, "GetAdjustedIntervals", kCall, 2, 2},
        {kDispGetAdjustedExtraHourIntervals, "GetAdjustedExtraHourIntervals", kCall, 3, 3},
        {kDispAdjustIntervals, "AdjustIntervals", kCall, 2, 2},
        {kDispAdjustExtraHourIntervals, "AdjustExtraHourIntervals", kCall, 3, 3},
        {kDispDSTBoundaryTypeByChannel, "DSTBoundaryTypeByChannel", kGet, 1, 1},
        {kDispGetExtraHourIntervalsAndOffset, "GetExtraHourIntervalsAndOffset", kCall, 3, 3},
        {kDispGetExtraHourPulsesAndOffset, "GetExtraHourPulsesAndOffset", kCall, 3, 3},
        {kDispGetExtraHourStatusAndOffset, "GetExtraHourStatusAndOffset", kCall, 3, 3},
    }, kDayPublished);
    return members;
}

// A number range apart from the day's, starting at 4. `InvokeOwn` tests ids against the first and
// the last name here, so a member added after the last one must also move that test.
enum : com::DISPID { kDispChannels = 4, kDispIntervalCount, kDispMaxIntervalCount, kDispOffsetOfChannel };

const com::DispatchMembers& DaysMembers() {
    static const com::DispatchMembers members{
        {kDispChannels, "Channels", kGet, 0, 0},
        {kDispIntervalCount, "IntervalCount", kGet, 1, 1},
        {kDispMaxIntervalCount, "MaxIntervalCount", kGet, 0, 0},
        {kDispOffsetOfChannel, "OffsetOfChannel", kGet, 2, 2},
    };
    return members;
}

// Both places that call this sit in a try block that turns a `RuntimeError` into
// `DISP_E_TYPEMISMATCH`; a new use needs the same cover.
std::int32_t IntArg(const com::DispParams& params, size_t i) { return params.Arg(i).ToInt32(); }

}  // namespace

// ---- IntervalDay

IntervalDay::~IntervalDay() { ReleaseSlot(parent_); }

const com::DispatchMembers& IntervalDay::Members() const { return DayMembers(); }

std::uint32_t IntervalDay::PublishedMembers() const { return kDayPublished; }

// Records the result as the last one and passes it back. Despite its name it also takes `S_OK`,
// which is how the getters report success.
HRESULT IntervalDay::Refuse(HRESULT hr) { return SetLastResult(*this, hr); }

// The day holds a reference on its collection, given back when the parent changes or the day ends.
// The new reference is taken before the old one is released, and nothing is counted when the
// parent stays the same. The range and ids are stored in either case, so a repeated call refreshes
// them.
void IntervalDay::SetParent(IntervalDays* collection, std::int32_t accountId, std::int32_t recorderKey,
                            double startDay, double endDay) {
    if (collection != parent_) {
        if (collection) collection->AddRef();
        ReleaseSlot(parent_);
        parent_ = collection;
    }
    accountId_ = accountId;
    recorderKey_ = recorderKey;
    startDay_ = startDay;
    endDay_ = endDay;
}

// A day's key is its offset from the start day, so a date is turned into one: with `startDay_`
// 45000, the date 45002.75 gives 2.75, cut to key 2. Other types go to the base as they are,
// except strings, which are refused. `SetParent` must have run first, since the start day comes
// from there.
bool IntervalDay::SetKey(std::int32_t parentKey, const Variant& key) {
    // Looks through one level of reference, so that the type tests below see the caller's value
    // and not the reference to it.
    const Variant& k = (key.Type() & vtByRef) && key.RawRef() ? *key.RawRef() : key;
    if (k.Type() == vtString) return false;
    if (k.Type() == vtDate) {
        const double date = k.RawDouble();
        // A date before the start would give a negative offset, and a negative start day leaves
        // nothing to count from; both are refused.
        if (startDay_ < 0 || startDay_ > date) return false;
        return DboRecord::SetKey(parentKey, Variant(static_cast<std::int32_t>(date - startDay_)));
    }
    return DboRecord::SetKey(parentKey, k);
}

std::unique_ptr<TableCursorBase> IntervalDay::OpenCursor(int, bool* found) {
    // A day by index is not read from the database: there is no row to stand on.
    if (found) *found = false;
    return nullptr;
}

// Loads the day the reader stands on. Only this file's own cursor is accepted, and only while its
// reader lives. The day takes a share of the handle, which its getters need later.
HRESULT IntervalDay::Transfer(TableCursorBase* cursor, bool save) {
    auto* days = dynamic_cast<IntervalDayCursor*>(cursor);
    if (!days || !days->Handle()->reader) return DBO_E_FAIL;
    handle_ = days->Handle();
    IntervalDayReader& reader = *handle_->reader;
    // The same offset that `SetKey` works out from a date: start day 45000 and current day 45003
    // give 3. It is set before the fetch, so it stands even when the fetch fails.
    SetUid(static_cast<std::int32_t>(reader.CurrentDay() - reader.StartDay()));
    const HRESULT hr = reader.Fetch(save);
    // A transfer with `save` set leaves the loaded mark as it was, even when it succeeds.
    if (com::Succeeded(hr) && !save) SetLoaded(true);
    return hr;
}

HRESULT IntervalDay::Edit(std::int32_t) {
    if (!Linked()) return DBO_E_NOTSET;
    return Refuse(DBO_E_UNIMP);
}

// The common path of the single-value getters. The checks run in a fixed order: linked, out
// pointer, reader, channel index. `value` therefore runs only with a live reader and, when
// `checked` is set, with an index from 0 to `ChannelCount() - 1`. On a refusal `out` is not
// written.
HRESULT IntervalDay::ReaderAnswer(std::int32_t chanindex, bool checked, std::int32_t* out,
                                  const std::function<std::int32_t(IntervalDayReader&)>& value) {
    if (!Linked()) return DBO_E_NOTSET;
    if (!out) return Refuse(com::E_POINTER);
    IntervalDayReader* r = Reader();
    if (!r) return Refuse(DBO_E_FAIL);
    if (checked && (chanindex < 0 || chanindex >= r->ChannelCount())) return Refuse(DBO_E_BADVALUE);
    *out = value(*r);
    return Refuse(com::S_OK);
}

HRESULT IntervalDay::get_RecID(std::int32_t chanindex, std::int32_t* out) {
    return ReaderAnswer(chanindex, true, out, [chanindex](IntervalDayReader& r) { return r.RecorderId(chanindex); });
}

HRESULT IntervalDay::get_LogicalChannelNumber(std::int32_t chanindex, std::int32_t* out) {
    return ReaderAnswer(chanindex, true, out,
                        [chanindex](IntervalDayReader& r) { return r.LogicalChannel(chanindex); });
}

HRESULT IntervalDay::get_LocalDate(std::int32_t, double* out) {
    if (!Linked()) return DBO_E_NOTSET;
    if (!out) return Refuse(com::E_POINTER);
    if (!Reader()) return Refuse(DBO_E_FAIL);
    *out = 0.0;
    return Refuse(com::S_OK);
}

HRESULT IntervalDay::get_GMTDate(std::int32_t chanindex, double* out) { return get_LocalDate(chanindex, out); }

HRESULT IntervalDay::get_DSTBoundaryType(std::int32_t* out) {
    // An account's days have a type for each recorder, none for the day.
    if (Linked() && out && Reader() && accountId_ != -1) return Refuse(DBO_E_UNIMP);
    return ReaderAnswer(-1, false, out, [](IntervalDayReader& r) { return r.DstDayType(-1); });
}

HRESULT IntervalDay::get_DSTBoundaryTypeByChannel(std::int32_t channel, std::int32_t* out) {
    return ReaderAnswer(channel, true, out, [channel](IntervalDayReader& r) { return r.DstDayType(channel); });
}

// The common path of the three array getters; `getter` picks the series. The channel is not
// checked here: the getter's false, a null array and a lost reader all come out as `DBO_E_FAIL`.
// The count is optional and is asked for only after the getter has accepted the channel.
HRESULT IntervalDay::Get(std::int32_t channel, Variant* array, std::int32_t* count,
                         bool (IntervalDayReader::*getter)(std::int32_t, Variant&)) {
    if (!Linked()) return DBO_E_NOTSET;
    IntervalDayReader* r = Reader();
    if (!r || !array || !(r->*getter)(channel, *array)) return Refuse(DBO_E_FAIL);
    if (count) *count = r->IntervalsOfDay(channel);
    return Refuse(com::S_OK);
}

// As `Get`, with `ehtype` passed through to the reader unchecked; a value it does not accept shows
// only as the getter's false.
HRESULT IntervalDay::GetExtraHour(std::int32_t channel, std::int32_t ehtype, Variant* array, std::int32_t* count,
                                  bool (IntervalDayReader::*getter)(std::int32_t, std::int32_t, Variant&)) {
    if (!Linked()) return DBO_E_NOTSET;
    IntervalDayReader* r = Reader();
    if (!r || !array || !(r->*getter)(channel, ehtype, *array)) return Refuse(DBO_E_FAIL);
    // One hour's share of the day: a channel with 96 intervals a day gives 4, one with 24 gives 1.
    // The division drops the remainder, so fewer than 24 intervals a day give 0.
    if (count) *count = r->IntervalsOfDay(channel) / 24;
    return Refuse(com::S_OK);
}

HRESULT IntervalDay::GetIntervals(std::int32_t channel, Variant* values, std::int32_t* count) {
    return Get(channel, values, count, &IntervalDayReader::GetValues);
}
HRESULT IntervalDay::GetPulses(std::int32_t channel, Variant* pulses, std::int32_t* count) {
    return Get(channel, pulses, count, &IntervalDayReader::GetPulses);
}
HRESULT IntervalDay::GetStatus(std::int32_t channel, Variant* status, std::int32_t* count) {
    return Get(channel, status, count, &IntervalDayReader::GetStatus);
}
// This and the next two pass no count. The `AndOffset` forms below fill the array through the same
// reader getters and differ only in handing back the count.
HRESULT IntervalDay::GetExtraHourIntervals(std::int32_t channel, std::int32_t ehtype, Variant* values) {
    return GetExtraHour(channel, ehtype, values, nullptr, &IntervalDayReader::GetExtraHourValues);
}
HRESULT IntervalDay::GetExtraHourPulses(std::int32_t channel, std::int32_t ehtype, Variant* pulses) {
    return GetExtraHour(channel, ehtype, pulses, nullptr, &IntervalDayReader::GetExtraHourPulses);
}
HRESULT IntervalDay::GetExtraHourStatus(std::int32_t channel, std::int32_t ehtype, Variant* status) {
    return GetExtraHour(channel, ehtype, status, nullptr, &IntervalDayReader::GetExtraHourStatus);
}
HRESULT IntervalDay::GetExtraHourIntervalsAndOffset(std::int32_t channel, std::int32_t ehtype, Variant* values,
                                                    std::int32_t* count) {
    return GetExtraHour(channel, ehtype, values, count, &IntervalDayReader::GetExtraHourValues);
}
HRESULT IntervalDay::GetExtraHourPulsesAndOffset(std::int32_t channel, std::int32_t ehtype, Variant* pulses,
                                                 std::int32_t* count) {
    return GetExtraHour(channel, ehtype, pulses, count, &IntervalDayReader::GetExtraHourPulses);
}
HRESULT IntervalDay::GetExtraHourStatusAndOffset(std::int32_t channel, std::int32_t ehtype, Variant* status,
                                                 std::int32_t* count) {
    return GetExtraHour(channel, ehtype, status, count, &IntervalDayReader::GetExtraHourStatus);
}

// A day is read only: the setters change nothing.
#define TESSOR_DAY_REFUSES(signature, hr)      \
    HRESULT IntervalDay::signature {           \
        if (!Linked()) return DBO_E_NOTSET;    \
        return Refuse(hr);                     \
    }
// An unlinked day answers `DBO_E_NOTSET` before either code. The puts and the adjusting calls then
// give `DBO_E_UNIMP`, the array setters `DBO_E_FAIL`. Array and count arguments are left
// untouched.
TESSOR_DAY_REFUSES(put_RecID(std::int32_t, std::int32_t), DBO_E_UNIMP)
TESSOR_DAY_REFUSES(put_LocalDate(std::int32_t, double), DBO_E_UNIMP)
TESSOR_DAY_REFUSES(put_GMTDate(std::int32_t, double), DBO_E_UNIMP)
TESSOR_DAY_REFUSES(put_DSTBoundaryType(std::int32_t), DBO_E_UNIMP)
TESSOR_DAY_REFUSES(put_LogicalChannelNumber(std::int32_t, std::int32_t), DBO_E_UNIMP)
TESSOR_DAY_REFUSES(SetIntervals(std::int32_t, const Variant&), DBO_E_FAIL)
TESSOR_DAY_REFUSES(SetPulses(std::int32_t, const Variant&), DBO_E_FAIL)
TESSOR_DAY_REFUSES(SetStatus(std::int32_t, const Variant&), DBO_E_FAIL)
TESSOR_DAY_REFUSES(SetExtraHourIntervals(std::int32_t, std::int32_t, const Variant&), DBO_E_FAIL)
TESSOR_DAY_REFUSES(SetExtraHourPulses(std::int32_t, std::int32_t, const Variant&), DBO_E_FAIL)
TESSOR_DAY_REFUSES(SetExtraHourStatus(std::int32_t, std::int32_t, const Variant&), DBO_E_FAIL)
TESSOR_DAY_REFUSES(GetAdjustedIntervals(std::int32_t, Variant*, std::int32_t*), DBO_E_UNIMP)
TESSOR_DAY_REFUSES(GetAdjustedExtraHourIntervals(std::int32_t, std::int32_t, Variant*), DBO_E_UNIMP)
TESSOR_DAY_REFUSES(AdjustIntervals(std::int32_t, Variant*), DBO_E_UNIMP)
TESSOR_DAY_REFUSES(AdjustExtraHourIntervals(std::int32_t, std::int32_t, Variant*), DBO_E_UNIMP)
#undef TESSOR_DAY_REFUSES

com::HRESULT IntervalDay::Invoke(com::DISPID id, const com::Guid&, std::uint32_t, std::uint16_t flags,
                                 const com::DispParams& params, Variant* result) {
    // Ids below the day's own first one belong to the members of the base record.
    if (id < kDispRecID) return DispatchInvoke(id, flags, params, result);
    // Checked before any argument is read, because the cases below take arguments by fixed
    // position.
    if (const com::HRESULT hr = DayMembers().Check(id, flags, params); hr != com::S_OK) return hr;
    const bool putting = (flags & com::DISPATCH_PROPERTYPUT) != 0;
    std::int32_t n = 0;
    double d = 0;
    HRESULT hr = com::S_OK;
    Variant out;
    try {
        // An array argument is the caller's: a copy of the Variant shares it.
        Variant array = params.Count() ? params.Arg(params.Count() - 1) : Variant();
        // `array` is the last argument: the second of `GetIntervals`, the third of the extra hour
        // calls. A case that gives a value sets `hr` and `out` and goes on to the common end;
        // puts, setters and calls without a value return at once and leave `result` alone.
        switch (id) {
        case kDispRecID:
            if (putting) return put_RecID(IntArg(params, 0), IntArg(params, 1));
            hr = get_RecID(IntArg(params, 0), &n);
            out = Variant(n);
            break;
        case kDispLocalDate:
            if (putting) return put_LocalDate(IntArg(params, 0), params.Arg(1).ToDate());
            hr = get_LocalDate(IntArg(params, 0), &d);
            out = Variant::Date(d);
            break;
        case kDispGMTDate:
            if (putting) return put_GMTDate(IntArg(params, 0), params.Arg(1).ToDate());
            hr = get_GMTDate(IntArg(params, 0), &d);
            out = Variant::Date(d);
            break;
        case kDispDSTBoundaryType:
            if (putting) return put_DSTBoundaryType(IntArg(params, 0));
            hr = get_DSTBoundaryType(&n);
            out = Variant(n);
            break;
        case kDispLogicalChannelNumber:
            if (putting) return put_LogicalChannelNumber(IntArg(params, 0), IntArg(params, 1));
            hr = get_LogicalChannelNumber(IntArg(params, 0), &n);
            out = Variant(n);
            break;
        case kDispDSTBoundaryTypeByChannel:
            hr = get_DSTBoundaryTypeByChannel(IntArg(params, 0), &n);
            out = Variant(n);
            break;
        case kDispGetIntervals: hr = GetIntervals(IntArg(params, 0), &array, &n); out = Variant(n); break;
        case kDispGetPulses: hr = GetPulses(IntArg(params, 0), &array, &n); out = Variant(n); break;
        case kDispGetStatus: hr = GetStatus(IntArg(params, 0), &array, &n); out = Variant(n); break;
        case kDispSetIntervals: return SetIntervals(IntArg(params, 0), array);
        case kDispSetPulses: return SetPulses(IntArg(params, 0), array);
        case kDispSetStatus: return SetStatus(IntArg(params, 0), array);
        // Only the array is filled here. The `AndOffset` cases further down also give the count as
        // the call's result.
        case kDispGetExtraHourIntervals: return GetExtraHourIntervals(IntArg(params, 0), IntArg(params, 1), &array);
        case kDispGetExtraHourPulses: return GetExtraHourPulses(IntArg(params, 0), IntArg(params, 1), &array);
        case kDispGetExtraHourStatus: return GetExtraHourStatus(IntArg(params, 0), IntArg(params, 1), &array);
        case kDispSetExtraHourIntervals: return SetExtraHourIntervals(IntArg(params, 0), IntArg(params, 1), array);
        case kDispSetExtraHourPulses: return SetExtraHourPulses(IntArg(params, 0), IntArg(params, 1), array);
        case kDispSetExtraHourStatus: return SetExtraHourStatus(IntArg(params, 0), IntArg(params, 1), array);
        case kDispGetAdjustedIntervals: return GetAdjustedIntervals(IntArg(params, 0), &array, &n);
        case kDispGetAdjustedExtraHourIntervals:
            return GetAdjustedExtraHourIntervals(IntArg(params, 0), IntArg(params, 1), &array);
        case kDispAdjustIntervals: return AdjustIntervals(IntArg(params, 0), &array);
        case kDispAdjustExtraHourIntervals: return AdjustExtraHourIntervals(IntArg(params, 0), IntArg(params, 1), &array);
        case kDispGetExtraHourIntervalsAndOffset:
            hr = GetExtraHourIntervalsAndOffset(IntArg(params, 0), IntArg(params, 1), &array, &n);
            out = Variant(n);
            break;
        case kDispGetExtraHourPulsesAndOffset:
            hr = GetExtraHourPulsesAndOffset(IntArg(params, 0), IntArg(params, 1), &array, &n);
            out = Variant(n);
            break;
        case kDispGetExtraHourStatusAndOffset:
            hr = GetExtraHourStatusAndOffset(IntArg(params, 0), IntArg(params, 1), &array, &n);
            out = Variant(n);
            break;
        // The table has already let the id through, so a member listed there without a case here
        // ends up at this line.
        default: return com::DISP_E_MEMBERNOTFOUND;
        }
    } catch (const RuntimeError&) {
        // Covers the whole switch: an argument that does not convert lands here, as does any other
        // `RuntimeError` raised by a called method.
        return com::DISP_E_TYPEMISMATCH;
    }
    // After a failure the caller gets an empty value, so that the initial 0 of `n` or `d` cannot
    // pass for an answer.
    if (result) *result = com::Succeeded(hr) ? out : Variant();
    return hr;
}

// ---- IntervalDays

IntervalDays::IntervalDays() : DboCollectionOf(TN_INTERVALDAY) {}

IntervalDays::~IntervalDays() = default;

// Keeps whole days: a start of 45000.5 becomes 45000 and an end of 45002.25 becomes 45002. The
// fields must be set before `LoadDays`, which builds the channel source from them. The answer is
// that of `LoadDays`, thus false also when a channel table was already in place.
bool IntervalDays::Init(std::int32_t accountId, std::int32_t recorderKey, double start, double end,
                        std::int32_t locale, std::int32_t channelMode) {
    accountId_ = accountId;
    recorderKey_ = recorderKey;
    startDay_ = std::floor(start);
    endDay_ = std::floor(end);
    locale_ = locale;
    channelMode_ = channelMode;
    return LoadDays();
}

// Supplies the table from outside. The count is then no longer -1, so `LoadDays` reads nothing,
// even when the table given is empty.
void IntervalDays::SetChannelTable(std::vector<DayChannel> channels) {
    channels_ = std::move(channels);
    channelCount_ = static_cast<std::int32_t>(channels_.size());
}

// Reads the channel table once; a count of -1 marks it as not loaded. False can mean already
// loaded, failed or incomplete, which is why `OpenCursor` ignores the answer and works with the
// table as it stands.
bool IntervalDays::LoadDays() {
    if (channelCount_ != -1) return false;
    DayChannels* source = nullptr;
    if (SetLastResult(*this, ChannelSource(&source)) != com::S_OK) return false;
    std::vector<DayChannelLayout> layouts;
    bool complete = false;
    // Leaves the count at -1, so a later call tries again.
    if (!source->ReadLayouts(layouts, &complete)) return false;
    channels_.clear();
    channels_.reserve(layouts.size());
    // Copied field by field between two separate types: a field added to both must be added here
    // too, or the reader will not see it.
    for (const DayChannelLayout& l : layouts) {
        DayChannel row;
        row.recorderId = l.recorderId;
        row.logicalChannel = l.logicalChannel;
        row.physicalChannel = l.physicalChannel;
        row.intervalLength = l.intervalLength;
        row.uom = l.uom;
        row.pulseMultiplier = l.pulseMultiplier;
        row.pulseOffset = l.pulseOffset;
        channels_.push_back(row);
    }
    channelCount_ = static_cast<std::int32_t>(channels_.size());
    // An incomplete read still keeps its rows and counts as loaded; only this answer tells the
    // difference.
    return complete;
}

// Makes the source on first use and keeps it. The collection owns it, so callers borrow the
// pointer and must not delete it. It is built from the ids, mode and range held at that moment;
// later changes to those fields do not reach it. When none can be made the slot stays null, and
// the next call tries again.
HRESULT IntervalDays::ChannelSource(DayChannels** out) {
    *out = nullptr;
    if (!Linked()) return DBO_E_NOTSET;
    if (!channelSource_)
        channelSource_ = MakeDayChannels(engine, {accountId_, recorderKey_, channelMode_ == 1, startDay_, endDay_});
    if (!channelSource_) {
        // Only a library built without the channel classes comes here.
        engine->Log().LogErrorMessage("The interval days cannot read channels: no channel classes are registered");
        return DBO_E_NOTAVAILABLE;
    }
    *out = channelSource_.get();
    return com::S_OK;
}

// Every range counts as present; nothing is read.
HRESULT IntervalDays::IntervalDaysExist(double, double, std::int32_t) { return com::S_OK; }

HRESULT IntervalDays::get_Channels(IChannels** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    DayChannels* source = nullptr;
    HRESULT hr = ChannelSource(&source);
    if (hr == com::S_OK) hr = source->Collection(out);
    return SetLastResult(*this, hr);
}

HRESULT IntervalDays::get_IntervalCount(std::int32_t channum, std::int32_t* out) {
    if (!out) return com::E_POINTER;
    if (!Linked()) return DBO_E_NOTSET;
    // While the table is not loaded the count is -1, so every index is refused; this getter does
    // not load it.
    if (channum < 0 || channum >= channelCount_) return SetLastResult(*this, DBO_E_BADVALUE);
    *out = intervals::IntervalsPerDay(channels_[static_cast<size_t>(channum)].intervalLength);
    return SetLastResult(*this, com::S_OK);
}

HRESULT IntervalDays::get_MaxIntervalCount(std::int32_t* out) {
    if (!out) return com::E_POINTER;
    if (!Linked()) return DBO_E_NOTSET;
    // An empty or unloaded table gives 0, with success.
    std::int32_t most = 0;
    for (const DayChannel& c : channels_) most = std::max(most, intervals::IntervalsPerDay(c.intervalLength));
    *out = most;
    return SetLastResult(*this, com::S_OK);
}

// Turns a recorder id and logical channel into the position that the channel arguments elsewhere
// expect. The first match wins. A pair that is not in the table gives -1 with `S_OK`, so callers
// must test the value and not the result.
HRESULT IntervalDays::get_OffsetOfChannel(const Variant& recid, const Variant& logchan, std::int32_t* out) {
    if (!out) return com::E_POINTER;
    if (!Linked()) return DBO_E_NOTSET;
    const std::int32_t rid = VariantToLong(recid, -1), chan = VariantToLong(logchan, -1);
    *out = -1;
    for (size_t i = 0; i < channels_.size(); ++i)
        if (channels_[i].recorderId == rid && channels_[i].logicalChannel == chan) {
            *out = static_cast<std::int32_t>(i);
            break;
        }
    return SetLastResult(*this, com::S_OK);
}

// Makes a day only to judge the index: one that `SetKey` refuses gives `DBO_E_BADVALUE`, an
// accepted one `DBO_E_FAIL`. `out` is null in both cases.
HRESULT IntervalDays::get_Item(const Variant& index, IIntervalDay** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    if (!Linked()) return DBO_E_NOTSET;
    IntervalDay* day = nullptr;
    if (const HRESULT hr = CreateChild<IntervalDay>(engine, &day, nullptr); com::Failed(hr)) {
        ReleaseSlot(day);
        return SetLastResult(*this, hr);
    }
    // Takes over the reference from `CreateChild`, so that each return below releases the day.
    com::Ptr<IntervalDay> hold = com::Ptr<IntervalDay>::Attach(day);
    // Must come before `SetKey`, which measures a date from the start day set here.
    day->SetParent(this, accountId_, recorderKey_, startDay_, endDay_);
    if (!day->SetKey(ParentKey(), index)) return SetLastResult(*this, DBO_E_BADVALUE);
    // A day is served only by an iterator's reader: by index there is no
    // cursor to load it from.
    bool found = false;
    (void)day->OpenCursor(0, &found);
    return SetLastResult(*this, DBO_E_FAIL);
}

// Each failure returns null with `found` false; `found` is written at once and so must not be null
// here.
std::unique_ptr<TableCursorBase> IntervalDays::OpenCursor(int mode, bool* found) {
    *found = false;
    (void)LoadDays();
    std::unique_ptr<IntervalDayReader> reader;
    // An opener set on the collection replaces the standard reader entirely: it gets neither the
    // two settings made below nor the `Open` call, and has to return a reader that is ready to
    // fetch.
    if (opener_) {
        reader = opener_(*this, mode);
    } else if (engine) {
        reader = std::make_unique<IntervalDayReader>();
        // Both settings are made before `Open`, while the reader has not yet started its work.
        if (recorderRowRead_) reader->RecorderRowRead();
        reader->FactorsWithFirstFetch();
        if (!reader->Open(mode, accountId_, recorderKey_, channels_, channelMode_, engine, startDay_, endDay_, locale_))
            reader.reset();
    }
    if (!reader) return nullptr;
    // Applied to either kind of reader, and before `FetchFirst`, so that the first fetch already
    // keeps to them.
    reader->FetchOnlyChannels(fetchOnly_);
    reader->FetchDaysAtATime(daysAtATime_);
    // The iterator's first load fetches at once: done here, a refusal of the
    // channel factors read with the channels still fails the opening.
    if (!reader->FetchFirst()) return nullptr;
    *found = true;
    // The handle is made only once the first fetch has succeeded; until then the reader has a
    // single owner and goes away on an early return.
    auto handle = std::make_shared<IntervalDayReaderHandle>();
    handle->reader = std::move(reader);
    return std::make_unique<IntervalDayCursor>(std::move(handle));
}

// Gives an iterator's item its parent, ids and range, which its date keys and the account test in
// `get_DSTBoundaryType` depend on.
void IntervalDays::OnBegin(DboRecord* item) {
    if (auto* day = dynamic_cast<IntervalDay*>(item)) day->SetParent(this, accountId_, recorderKey_, startDay_, endDay_);
}

HRESULT IntervalDays::OwnIdOfName(const std::string& name, com::DISPID* id) { return DaysMembers().IdOfName(name, id); }

HRESULT IntervalDays::InvokeOwn(com::DISPID id, std::uint16_t flags, const com::DispParams& params, Variant* result) {
    // Only the collection's own ids pass, which lets the switch below treat its default as
    // `kDispOffsetOfChannel`.
    if (id < kDispChannels || id > kDispOffsetOfChannel) return com::DISP_E_MEMBERNOTFOUND;
    if (const com::HRESULT hr = DaysMembers().Check(id, flags, params); hr != com::S_OK) return hr;
    std::int32_t n = 0;
    HRESULT hr = com::S_OK;
    Variant out;
    switch (id) {
    case kDispChannels: {
        // The collection's dispatch side: these days do not see its interface.
        com::IDispatch* d = nullptr;
        DayChannels* source = nullptr;
        hr = ChannelSource(&source);
        // `source` is set only when the result is `S_OK`, so it must not be used otherwise.
        if (hr == com::S_OK) hr = source->Collection(&d);
        SetLastResult(*this, hr);
        out = DispatchVariant(d);
        break;
    }
    case kDispIntervalCount:
        // Only this case converts an argument with `IntArg`; `get_OffsetOfChannel` takes its
        // arguments as variants and converts them itself.
        try {
            hr = get_IntervalCount(IntArg(params, 0), &n);
        } catch (const RuntimeError&) {
            return com::DISP_E_TYPEMISMATCH;
        }
        out = Variant(n);
        break;
    case kDispMaxIntervalCount:
        hr = get_MaxIntervalCount(&n);
        out = Variant(n);
        break;
    default:
        hr = get_OffsetOfChannel(params.Arg(0), params.Arg(1), &n);
        out = Variant(n);
        break;
    }
    if (result) *result = com::Succeeded(hr) ? out : Variant();
    return hr;
}

}  // namespace tessor
