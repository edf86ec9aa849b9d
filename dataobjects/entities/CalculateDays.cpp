// The calculation object's departures: its engine, store and time-zone cache,
// and every member of its interface as a thin layer over the engine. Members
// answer their code directly and never store it as the engine's last result.
#include "dataobjects/entities/CalculateDays.gen.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <vector>

#include "dataobjects/core/EngineValues.h"
#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/Exception.h"
#include "dataobjects/core/Session.h"
#include "platform/com/Com.h"

namespace tessor {

namespace {

// Clients may pass an argument by value or by reference; the converters below go through here, so
// both forms are read alike.
const Variant& DerefArg(const Variant& v) {
    return VariantTarget(v);
}

// The caller's Variant an out argument refers to; null when it refers to none.
Variant* OutRefArg(const Variant& v) {
    // Only a real reference can carry a result back; a plain value gives null, and each caller
    // decides whether that is an error or merely an output nobody asked for.
    if (v.Type() != vtByRef || !v.RawRef()) return nullptr;
    // Arguments arrive as const, yet an out argument has to be written, so the const is cast away
    // on the variable referred to, not on the argument itself.
    return const_cast<Variant*>(&VariantTarget(*v.RawRef()));
}

// Automation conversion to a 32-bit integer; nothing when it does not convert.
std::optional<std::int32_t> IntegerArg(const Variant& v) {
    try {
        // A failed conversion throws and is turned into an empty optional, which lets the members
        // choose between refusing the call and using a fallback.
        return DerefArg(v).ChangeType(vtLong).ToInt32();
    } catch (const RuntimeError&) {
        return std::nullopt;
    }
}

// An index that does not convert names nothing: the engine's neutral answer.
std::int32_t IndexArg(const Variant& v) {
    return IntegerArg(v).value_or(-1);
}

// The lenient counterpart of IntegerArg: a value that gives no number becomes the fallback, so the
// members that use it never refuse a call because of this argument.
std::int32_t IntArgOr(const Variant& v, std::int32_t fallback) {
    return VariantToLong(DerefArg(v), fallback);
}

std::optional<bool> BooleanArg(const Variant& v) {
    const Variant& d = DerefArg(v);
    // A true Boolean is taken as it is; other types go through the conversion, and one that fails
    // gives nothing rather than false.
    if (d.Type() == vtBoolean) return d.ToBool();
    try {
        return d.ChangeType(vtBoolean).ToBool();
    } catch (const RuntimeError&) {
        return std::nullopt;
    }
}

// A text argument; any other type gives no text.
std::optional<std::string> TextArg(const Variant& v) {
    const Variant& d = DerefArg(v);
    // No conversion is tried, so a number is not accepted as text. Members that want numbers as
    // text convert the argument themselves.
    if (!d.IsString()) return std::nullopt;
    return d.RawString();
}

const char* OptionalCStr(const std::optional<std::string>& s) {
    // Keeps an absent text (null) apart from an empty one. The pointer belongs to the optional, so
    // callers hold that in a local variable until the engine call has returned.
    return s ? s->c_str() : nullptr;
}

NullableDouble NullableDateArg(const Variant& v) {
    // The conversion works on a copy, so the caller's variable stays as it is.
    Variant copy = DerefArg(v);
    NullableDouble out;
    VariantToNullableDate(copy, out);
    return out;
}

HRESULT PutResult(Variant* out, Variant value) {
    // The check comes after the value has been computed, so a getter called with a null out has
    // already asked the engine by the time it answers E_POINTER.
    if (!out) return com::E_POINTER;
    *out = std::move(value);
    return com::S_OK;
}

// Fixes the result at 32 bits, so that the engine's integer fields and answers reach the client as
// one Variant type.
Variant LongResult(std::int32_t v) {
    return Variant(v);
}

// The caller's one-dimensional array of one of the element types; null when
// there is none, it has another shape or another element type.
SafeArray* SafeArrayArg(const Variant& v, VarType element, VarType alternative = vtEmpty) {
    // The array still belongs to the caller's Variant; the pointer is borrowed and must not be
    // kept beyond the call.
    const Variant& d = DerefArg(v);
    if (!d.IsArray() || !d.RawArray()) return nullptr;
    SafeArray* a = d.RawArray().get();
    if (a->Dims() != 1) return nullptr;
    const VarType t = a->ElementType();
    // An array of Variants is accepted whatever element type is asked for. With vtDouble and
    // vtDate, as the holidays use it, arrays of Double, Date and Variant pass and an array of Long
    // gives null.
    if (t != element && t != vtVariant && (alternative == vtEmpty || t != alternative)) return nullptr;
    return a;
}

int SafeArrayCapacity(const SafeArray& a) {
    // The engine counts in int, so a larger element count is capped instead of wrapping to a
    // negative number.
    return static_cast<int>(std::min<long>(a.Count(), INT_MAX));
}

// The dates into the array's leading elements, as dates in an array of
// dates and as Doubles otherwise.
void WriteDates(SafeArray& a, const std::vector<double>& dates) {
    // The element type decides once for the whole array; an array of Variants counts as
    // "otherwise" and receives Doubles.
    const bool asDates = a.ElementType() == vtDate;
    // Both lengths bound the loop: surplus dates are dropped, and surplus elements keep their
    // contents.
    for (std::size_t i = 0; i < dates.size() && i < a.Data().size(); ++i)
        a.Data()[i] = asDates ? Variant::Date(dates[i]) : Variant(dates[i]);
}

// The store's messages join the engine's.
int StoreLogCallback(void* context, const intervals::LogMessage& message) {
    // The context is the calculation engine that CreateEngine registered together with this
    // callback.
    if (context) static_cast<CalculateDaysEngine*>(context)->add_message(message.level, message.text);
    return 0;
}

// An engine message reaches the clients' log event when the log level admits
// its priority.
void ForwardEngineMessage(void* context, const EngineMessage* message) {
    if (!context || !message) return;
    // The context must be the DataEngine pointer given to the calculation engine's constructor,
    // since the cast from void* checks nothing. A message without text is sent as an empty string.
    static_cast<DataEngine*>(context)->Log().SendLogMessage(message->priority, message->text ? message->text : "");
}

// The run over a range; an engine without its pipeline answers that it has none.
template <class E>
HRESULT FullCalculate(E& engine, intervals::IntervalDataStore* store, double start, double end, int locale,
                      bool validate) {
    // The test is made at compile time. Because the engine type is a template parameter, a type
    // without full_calculate drops this branch instead of failing to compile.
    if constexpr (requires { engine.full_calculate(&store->fetcher, start, end, locale, validate); }) {
        // An internal failure ends here, at the client's call, as a result code.
        try {
            return engine.full_calculate(&store->fetcher, start, end, locale, validate);
        } catch (const ZQ_EXCEPTION& e) {
            // Describing or logging the failure can itself throw; the inner try keeps that from
            // leaving the handler, so the client still receives DBO_E_FAIL.
            try {
                engine.add_message(kPriorityError, DescribeInternalFailure(e));
            } catch (const ZQ_EXCEPTION&) {
                // The log itself failed: the code still tells the client.
            }
            return DBO_E_FAIL;
        }
    } else {
        (void)store, (void)start, (void)end, (void)locale, (void)validate;
        // Reported as an engine message as well as a code, so a client that reads the message list
        // finds the reason there.
        engine.add_message(kPriorityError, "Calculations are not supported by this version of the calculation engine");
        return DBO_E_UNIMP;
    }
}

}  // namespace

// Nearly every member starts with this guard, because calc_ exists only after CreateEngine has run
// with an engine present. The semicolon is left to the place of use.
#define CALC_ENGINE_OR_NOTSET \
    if (!calc_) return DBO_E_NOTSET

// ---- the item: no table, nothing to transfer or open

HRESULT CalculateDay::Transfer(TableCursorBase*, bool) {
    // As an HRESULT this is -1, a negative value and so a failure to anyone testing the code.
    return static_cast<HRESULT>(0xFFFFFFFFu);
}

std::unique_ptr<TableCursorBase> CalculateDay::OpenCursor(int, bool* found) {
    *found = false;
    return nullptr;
}

// ---- the object

CalculateDays::~CalculateDays() {
    // The calculation engine and the store both hold the time-zone pointer, so the cache is closed
    // and deleted after them. Deleting null does nothing, which covers an object whose engine was
    // never created; only the Close call needs a test.
    delete calc_;
    delete store_;
    if (time_zones_) time_zones_->Close();
    delete time_zones_;
}

// Opens nothing and leaves the caller's flag as it was.
std::unique_ptr<TableCursorBase> CalculateDays::OpenCursor(int, bool*) {
    return nullptr;
}

void CalculateDays::CreateEngine(std::int32_t calcType) {
    // The engine is built once: a later call changes nothing, even with another calculation type.
    // Without a data engine nothing is built, and the guarded members go on answering
    // DBO_E_NOTSET.
    if (calc_ || !engine) return;
    SL_CONNECT* connection = session ? session->GetConnection(0) : nullptr;
    ado::Connection* adoMain = nullptr;
    ado::Connection* adoId = nullptr;
    if (session) {
        // A slot whose connection does not open leaves the store without it.
        try {
            adoMain = session->GetAdoConnection(0);
        } catch (const com::Error&) {
        }
        // Each slot has its own try, so a failure of the first connection does not keep the second
        // from being opened.
        try {
            adoId = session->GetAdoConnection(1);
        } catch (const com::Error&) {
        }
    }
    // Read once and shared by the time-zone cache, the engine and the store, so that all three
    // work from the same schema version.
    const std::int32_t version = engine->DatabaseVersion();
    // The cache is made even without a connection, since the engine and the store are handed its
    // pointer either way; it then simply has no zones loaded from the database.
    time_zones_ = new TimeZoneCache();
    if (connection) time_zones_->LoadTimeZones(connection, version);
    // The last two arguments belong together: ForwardEngineMessage casts its context back to the
    // DataEngine passed here.
    calc_ = new CalculateDaysEngine(connection, time_zones_, calcType, version, &ForwardEngineMessage, engine);
    store_ = new intervals::IntervalDataStore();
    if (adoMain) store_->context.mainConnection = com::Ptr<ado::Connection>(adoMain);
    if (adoId) store_->context.intervalConnection = com::Ptr<ado::Connection>(adoId);
    // The same connection the engine was built with, which may be null when there is no session.
    store_->context.storageConnection = connection;
    store_->context.zones = time_zones_;
    // Must follow the creation of calc_, whose pointer becomes the callback's context; a null
    // context would make the callback drop the store's messages.
    store_->context.log().SetCallback(&StoreLogCallback, calc_);
    store_->context.schemaVersion = version;
    store_->settings.storeProfileResults = true;
}

// ---- settings

// A daylight-saving flag: -1 until set; the engine checks the calculation type.
#define CALC_DST_PROPERTY(Name, getter, setter)               \
    HRESULT CalculateDays::get_##Name(Variant* out) {         \
        CALC_ENGINE_OR_NOTSET;                                \
        return PutResult(out, LongResult(calc_->getter()));                 \
    }                                                         \
    HRESULT CalculateDays::put_##Name(const Variant& value) { \
        CALC_ENGINE_OR_NOTSET;                                \
        const std::optional<bool> b = BooleanArg(value);         \
        if (!b) return DBO_E_BADVALUE;                        \
        return calc_->setter(*b ? 1 : 0);                     \
    }

// A put value that does not convert is refused before the engine is reached; otherwise the client
// gets the setter's own code, so a refusal by the engine is passed on. True and false are handed
// over as 1 and 0.
CALC_DST_PROPERTY(DoesDST, get_does_dst, set_does_dst)
CALC_DST_PROPERTY(DefaultDoesDST, get_default_does_dst, set_default_does_dst)

#define CALC_INT_PROPERTY(Name, field, fallback)            \
    HRESULT CalculateDays::get_##Name(Variant* out) {       \
        CALC_ENGINE_OR_NOTSET;                              \
        return PutResult(out, LongResult(calc_->field));                  \
    }                                                       \
    HRESULT CalculateDays::put_##Name(const Variant& value) { \
        CALC_ENGINE_OR_NOTSET;                              \
        calc_->field = IntArgOr(value, fallback);              \
        return com::S_OK;                                   \
    }

CALC_INT_PROPERTY(DefaultAID, default_aid, -1)
CALC_INT_PROPERTY(DefaultRID, default_rid, -1)
CALC_INT_PROPERTY(DefaultCID, default_cid, -1)
CALC_INT_PROPERTY(DefaultIntervalLength, default_interval_length, -1)
CALC_INT_PROPERTY(ForceIntervalLength, force_interval_length, -1)

// A value that does not convert is refused and the setting stays.
#define CALC_STRICT_PROPERTY(Name, field)                   \
    HRESULT CalculateDays::get_##Name(Variant* out) {       \
        CALC_ENGINE_OR_NOTSET;                              \
        return PutResult(out, LongResult(calc_->field));                  \
    }                                                       \
    HRESULT CalculateDays::put_##Name(const Variant& value) { \
        CALC_ENGINE_OR_NOTSET;                              \
        const std::optional<std::int32_t> v = IntegerArg(value); \
        if (!v) return DBO_E_BADVALUE;                      \
        calc_->field = *v;                                  \
        return com::S_OK;                                   \
    }

CALC_STRICT_PROPERTY(HolidaySource, holiday_source)
CALC_STRICT_PROPERTY(HolidayDefinitionID, holiday_definition_id)
CALC_STRICT_PROPERTY(ProfileTypeID, profile_type_id)
CALC_STRICT_PROPERTY(ProfileAID, profile_aid)
CALC_STRICT_PROPERTY(ProfileCycleID, profile_cycle_id)
CALC_STRICT_PROPERTY(CurtailEventID, curtail_event_id)
CALC_STRICT_PROPERTY(CurtailContractID, curtail_contract_id)

HRESULT CalculateDays::put_ProfileDaySetID(const Variant& value) {
    CALC_ENGINE_OR_NOTSET;
    // A value that gives no number is not refused here but sets -1, unlike the strict properties
    // above, which keep the old setting.
    calc_->profile_day_set_id = IntArgOr(value, -1);
    return com::S_OK;
}

HRESULT CalculateDays::put_ChannelSpecifierMode(const Variant& value) {
    CALC_ENGINE_OR_NOTSET;
    calc_->channel_specifier_mode = IntArgOr(value, 0);
    return com::S_OK;
}

HRESULT CalculateDays::put_NotificationTime(const Variant& value) {
    CALC_ENGINE_OR_NOTSET;
    // A null date is a valid value here and is stored as null, so a client can take back a time
    // set earlier.
    calc_->notification_time = NullableDateArg(value);
    return com::S_OK;
}

HRESULT CalculateDays::get_ForceRecursiveOnTheFly(Variant* out) {
    CALC_ENGINE_OR_NOTSET;
    return PutResult(out, Variant(calc_->force_recursive_on_the_fly != 0));
}

HRESULT CalculateDays::put_ForceRecursiveOnTheFly(const Variant& value) {
    CALC_ENGINE_OR_NOTSET;
    // A value that does not convert switches the setting off rather than being refused.
    const bool on = VariantToBoolOrDefault(DerefArg(value), false);
    calc_->force_recursive_on_the_fly = on ? 1 : 0;
    // The flag lives in two places, the engine and the store that fetches its data; both have to
    // change together or they would disagree about the same run.
    if (store_) store_->settings.forceRecursiveOnTheFly = on;
    return com::S_OK;
}

// ---- definition

HRESULT CalculateDays::Clear(const Variant& calctype) {
    CALC_ENGINE_OR_NOTSET;
    // Converted before anything is cleared, so a bad type leaves the existing definition intact.
    const std::optional<std::int32_t> type = IntegerArg(calctype);
    if (!type) return DBO_E_BADVALUE;
    calc_->clear(*type);
    return com::S_OK;
}

HRESULT CalculateDays::SetExpression(const Variant& line, const Variant& name, const Variant& body,
                                     const Variant& ilensec) {
    CALC_ENGINE_OR_NOTSET;
    const std::optional<std::int32_t> l = IntegerArg(line);
    if (!l) return DBO_E_BADVALUE;
    // Only the line number is mandatory. A name or body that is not text reaches the engine as
    // null, and the two locals keep the characters alive through the call.
    const std::optional<std::string> n = TextArg(name), b = TextArg(body);
    return calc_->set_expression(*l, OptionalCStr(n), OptionalCStr(b), IntArgOr(ilensec, -1));
}

HRESULT CalculateDays::put_Aggregate(const Variant& spec) {
    CALC_ENGINE_OR_NOTSET;
    // Text is required as such: a number is refused, not converted, and the earlier aggregate
    // stays.
    const std::optional<std::string> text = TextArg(spec);
    if (!text) return DBO_E_BADVALUE;
    calc_->set_aggregate(text->c_str());
    return com::S_OK;
}

HRESULT CalculateDays::SetProfileInput(const Variant& index, const Variant& inputtype, const Variant& spec,
                                       const Variant& ilensec) {
    CALC_ENGINE_OR_NOTSET;
    // All arguments are converted before the engine is called, so one bad value refuses the whole
    // input and none of it is set.
    const std::optional<std::int32_t> i = IntegerArg(index), t = IntegerArg(inputtype), len = IntegerArg(ilensec);
    std::string text;
    try {
        // Unlike the expression texts, the specification is converted, so the number 5 is accepted
        // and passed on as "5".
        text = DerefArg(spec).ChangeType(vtString).ToString();
    } catch (const RuntimeError&) {
        return DBO_E_BADVALUE;
    }
    if (!i || !t || !len) return DBO_E_BADVALUE;
    return calc_->set_profile_input(*i, *t, text.c_str(), *len);
}

HRESULT CalculateDays::SetComparison(const Variant& comparemode, const Variant& ncomparisons, const Variant& spec,
                                     const Variant& ilensec) {
    CALC_ENGINE_OR_NOTSET;
    // Stays empty when the specification does not convert, and the engine then gets null. This
    // member refuses nothing itself; the numbers fall back to -1 and the answer is the engine's
    // own.
    std::optional<std::string> text;
    try {
        text = DerefArg(spec).ChangeType(vtString).ToString();
    } catch (const RuntimeError&) {
    }
    return calc_->set_comparison(IntArgOr(comparemode, -1), IntArgOr(ncomparisons, -1), OptionalCStr(text), IntArgOr(ilensec, -1));
}

// The caller's count must fit its array; a refused call leaves the list.
HRESULT CalculateDays::SetHolidays(const Variant& count, const Variant& holidays) {
    CALC_ENGINE_OR_NOTSET;
    const std::optional<std::int32_t> n = IntegerArg(count);
    SafeArray* a = SafeArrayArg(holidays, vtDouble, vtDate);
    // The order matters: the array is tested for null before its size is read. A count of 5 with
    // three elements is refused, while 2 with five elements takes the first two.
    if (!n || *n < 0 || !a || *n > SafeArrayCapacity(*a)) return DBO_E_BADVALUE;
    // The dates are collected here first, so an element that does not convert halfway through is
    // met before the engine's list has been touched.
    std::vector<double> dates;
    dates.reserve(static_cast<std::size_t>(*n));
    try {
        for (std::int32_t i = 0; i < *n; ++i) dates.push_back(a->Data()[static_cast<std::size_t>(i)].ToDate());
    } catch (const RuntimeError&) {
        return DBO_E_BADVALUE;
    }
    return calc_->set_holidays(*n, dates.data());
}


// An array too small for the list is refused and left as it was.
HRESULT CalculateDays::GetHolidays(const Variant& holidays) {
    CALC_ENGINE_OR_NOTSET;
    SafeArray* a = SafeArrayArg(holidays, vtDouble, vtDate);
    if (!a || SafeArrayCapacity(*a) < calc_->get_num_holidays()) return DBO_E_BADVALUE;
    // Sized from the engine's own count, then cut to the number it really copied, so no unfilled
    // zero would be written out as a date.
    std::vector<double> dates(static_cast<std::size_t>(calc_->get_num_holidays()));
    dates.resize(static_cast<std::size_t>(calc_->get_holidays(dates.data(), static_cast<int>(dates.size()))));
    WriteDates(*a, dates);
    return com::S_OK;
}

HRESULT CalculateDays::SetProfileTOUTimes(const Variant& toustart, const Variant& touend) {
    CALC_ENGINE_OR_NOTSET;
    // Either edge may be null, and a null edge is handed to the engine as such instead of being
    // refused.
    calc_->set_profile_tou_times(NullableDateArg(toustart), NullableDateArg(touend));
    return com::S_OK;
}

HRESULT CalculateDays::GetProfileTOUTimes(const Variant& toustart, const Variant& touend) {
    CALC_ENGINE_OR_NOTSET;
    // Both targets are resolved before the engine is asked, so a call with only one usable
    // reference writes neither.
    Variant* start = OutRefArg(toustart);
    Variant* end = OutRefArg(touend);
    if (!start || !end) return com::E_POINTER;
    NullableDouble s, e;
    // On a failure the caller's two variables keep what they held, because they are assigned only
    // below.
    if (!calc_->get_profile_tou_times(s, e)) return DBO_E_FAIL;
    *start = s.null ? Variant::Null() : Variant::Date(s.value);
    *end = e.null ? Variant::Null() : Variant::Date(e.value);
    return com::S_OK;
}

HRESULT CalculateDays::ChannelExistsEx(const Variant& spec, const Variant& defaid, const Variant& defrid,
                                       Variant* out) {
    CALC_ENGINE_OR_NOTSET;
    const std::optional<std::string> text = TextArg(spec);
    // Nothing is refused here: a specification that is not text goes in as null, and ids that do
    // not convert go in as -1.
    const bool exists = calc_->channel_exists_ex(OptionalCStr(text), IntegerArg(defaid).value_or(-1), IntegerArg(defrid).value_or(-1));
    return PutResult(out, Variant(exists));
}

HRESULT CalculateDays::ChannelExists(const Variant& spec, const Variant& defaid, Variant* out) {
    // The same question with -1 as the third id; the guard against a missing engine is left to the
    // member called.
    return ChannelExistsEx(spec, defaid, LongResult(-1), out);
}

// ---- runs

HRESULT CalculateDays::Calculate(const Variant& dtstart, const Variant& dtend, const Variant& locale) {
    CALC_ENGINE_OR_NOTSET;
    // Completing the table reads the configuration through the engine, which
    // would store a last result; this member stores none.
    const HRESULT last = engine->LastResult();
    engine->GenerateDaylightSavings();
    // Restored before the arguments are converted, so a call refused for a bad date also leaves
    // the earlier last result in place.
    engine->StoreLastResult(last);
    double start = 0, end = 0;
    std::int32_t zone = 0;
    try {
        // The three conversions share one try: whichever fails, the run is refused before the
        // engine starts.
        start = DerefArg(dtstart).ChangeType(vtDate).ToDate();
        // With dtstart 45000 and dtend 45001 the engine gets the range 45000 to 45002, which is
        // two whole days; equal dates give one day.
        end = DerefArg(dtend).ChangeType(vtDate).ToDate();
        zone = DerefArg(locale).ChangeType(vtLong).ToInt32();
    } catch (const RuntimeError&) {
        return DBO_E_BADVALUE;
    }
    // dtend names the last day; the engine takes the day after it as the end.
    return FullCalculate(*calc_, store_, start, end + 1.0, zone, false);
}

HRESULT CalculateDays::ValidateExpressionsEx(const Variant& locale) {
    CALC_ENGINE_OR_NOTSET;
    // Cutting the fraction off the local time gives midnight today, so the expressions are tried
    // over exactly one day, today.
    const double today = std::floor(tk_now_local());
    // A locale that does not convert becomes 0 here, whereas Calculate refuses it. The final true
    // asks for validation.
    return FullCalculate(*calc_, store_, today, today + 1.0, IntegerArg(locale).value_or(0), true);
}

HRESULT CalculateDays::ValidateExpressions() {
    // Runs the same one-day validation, with -99 handed on as the locale.
    return ValidateExpressionsEx(LongResult(-99));
}

// ---- messages

HRESULT CalculateDays::LogMessages(const Variant& log) {
    CALC_ENGINE_OR_NOTSET;
    // A value that is neither Boolean nor convertible to one is refused, and logging stays as it
    // was.
    const std::optional<bool> b = BooleanArg(log);
    if (!b) return DBO_E_BADVALUE;
    return calc_->log_messages(*b ? 1 : 0);
}

HRESULT CalculateDays::ClearMessages() {
    CALC_ENGINE_OR_NOTSET;
    calc_->clear_messages();
    return com::S_OK;
}

// A count or value of the engine as the result.
#define CALC_GETTER(Name, value)                      \
    HRESULT CalculateDays::get_##Name(Variant* out) { \
        CALC_ENGINE_OR_NOTSET;                        \
        return PutResult(out, value);                       \
    }
// The same for one index, which is passed on unchanged (one that does not
// convert names nothing).
#define CALC_INDEX_GETTER(Name, value)                                   \
    HRESULT CalculateDays::get_##Name(const Variant& index, Variant* out) { \
        CALC_ENGINE_OR_NOTSET;                                           \
        const std::int32_t i = IndexArg(index);                             \
        return PutResult(out, value);                                          \
    }

// The second macro argument is an expression, not a value: it is placed after the guard, so calc_
// is used only once it is known to exist. In the indexed form, i is the local variable the macro
// declares.
CALC_GETTER(NumMessages, LongResult(calc_->get_num_messages()))
CALC_INDEX_GETTER(Message, Variant(calc_->get_message(i)))
CALC_INDEX_GETTER(MessagePriority, LongResult(calc_->get_message_priority(i)))

// ---- lines and days

CALC_GETTER(NumLines, LongResult(calc_->get_num_lines()))
CALC_GETTER(MaxIntervalCount, LongResult(calc_->get_max_interval_count()))
CALC_GETTER(NumDays, LongResult(calc_->get_num_days()))
CALC_GETTER(NumHolidays, LongResult(calc_->get_num_holidays()))
CALC_INDEX_GETTER(IntervalLength, LongResult(calc_->get_interval_length(i)))
CALC_INDEX_GETTER(IntervalCount, LongResult(calc_->get_interval_count(i)))
CALC_INDEX_GETTER(DayDate, Variant(calc_->get_day_date(i)))
CALC_INDEX_GETTER(DSTBoundaryType, LongResult(calc_->get_dst_boundary_type(i)))

HRESULT CalculateDays::get_Accumulate(const Variant& line, Variant* out) {
    CALC_ENGINE_OR_NOTSET;
    const std::optional<std::int32_t> l = IntegerArg(line);
    // A line that does not convert is refused here, while the indexed getters above pass -1 to the
    // engine instead.
    if (!l) return DBO_E_BADVALUE;
    return PutResult(out, LongResult(calc_->get_accumulate(*l)));
}

HRESULT CalculateDays::get_DayStatus(const Variant& day, Variant* out) {
    CALC_ENGINE_OR_NOTSET;
    // A day that gives no number becomes -1, and the engine's answer for that index is what the
    // client receives.
    return PutResult(out, LongResult(calc_->get_day_status(IntArgOr(day, -1))));
}

// ---- interval arrays

namespace {

// Fills the caller's array from its first element with the line-day the
// engine copies (nothing when the array is too small) and writes the number
// copied to the count.
template <class T>
HRESULT FillDay(const CalculateDaysEngine& engine, int (CalculateDaysEngine::*copy)(int, int, T*, int) const,
                const Variant& day, const Variant& line, const Variant& array, const Variant& count, VarType element) {
    // With no alternative type given, only arrays of the exact element type or of Variants pass;
    // dates are not taken for Doubles here.
    SafeArray* a = SafeArrayArg(array, element);
    if (!a) return DBO_E_BADVALUE;
    // The engine writes plain numbers while the caller's array holds Variants, hence the buffer.
    // It has the caller's capacity, which is how the engine learns how much room there is.
    std::vector<T> buffer(static_cast<std::size_t>(SafeArrayCapacity(*a)));
    const int n = (engine.*copy)(IndexArg(day), IndexArg(line), buffer.data(), static_cast<int>(buffer.size()));
    // Only the first n elements are replaced; the rest of the caller's array keeps its contents.
    for (int i = 0; i < n; ++i) a->Data()[static_cast<std::size_t>(i)] = Variant(buffer[static_cast<std::size_t>(i)]);
    // The count is optional: an argument that is not a reference is passed over. It is written
    // even when nothing was copied, so an array of 20 for a day of 24 intervals leaves a count of
    // 0 together with DBO_E_FAIL.
    if (Variant* c = OutRefArg(count)) *c = Variant(static_cast<std::int32_t>(n));
    return n != 0 ? com::S_OK : DBO_E_FAIL;
}

}  // namespace

HRESULT CalculateDays::GetIntervals(const Variant& day, const Variant& line, const Variant& values,
                                    const Variant& count) {
    CALC_ENGINE_OR_NOTSET;
    // The member pointer also fixes the buffer's element type, so it has to agree with the Variant
    // type named last: floating-point values with vtDouble, integer codes with vtLong.
    return FillDay(*calc_, &CalculateDaysEngine::get_intervals, day, line, values, count, vtDouble);
}

HRESULT CalculateDays::GetStatus(const Variant& day, const Variant& line, const Variant& codes, const Variant& count) {
    CALC_ENGINE_OR_NOTSET;
    // Status codes are integers, so the caller's array must hold Long or Variant elements; an
    // array of Double is refused.
    return FillDay(*calc_, &CalculateDaysEngine::get_status, day, line, codes, count, vtLong);
}

HRESULT CalculateDays::GetExtraHourIntervals(const Variant& day, const Variant& line, const Variant& values,
                                             const Variant& count) {
    CALC_ENGINE_OR_NOTSET;
    return FillDay(*calc_, &CalculateDaysEngine::get_extra_hour_intervals, day, line, values, count, vtDouble);
}

HRESULT CalculateDays::GetExtraHourStatus(const Variant& day, const Variant& line, const Variant& codes,
                                          const Variant& count) {
    CALC_ENGINE_OR_NOTSET;
    return FillDay(*calc_, &CalculateDaysEngine::get_extra_hour_status, day, line, codes, count, vtLong);
}

HRESULT CalculateDays::GetInserted(const Variant& day, const Variant& line, const Variant& values,
                                   const Variant& codes, const Variant& count) {
    CALC_ENGINE_OR_NOTSET;
    SafeArray* v = SafeArrayArg(values, vtDouble);
    SafeArray* s = SafeArrayArg(codes, vtLong);
    if (!v || !s) return DBO_E_BADVALUE;
    // Values and codes are parallel lists, so the smaller array limits both: room for 50 values
    // and 24 codes counts as 24. This keeps the copy loop within both arrays.
    const int capacity = std::min(SafeArrayCapacity(*v), SafeArrayCapacity(*s));
    std::vector<double> vb(static_cast<std::size_t>(capacity));
    std::vector<std::int32_t> sb(static_cast<std::size_t>(capacity));
    const int n = calc_->get_inserted(IndexArg(day), IndexArg(line), vb.data(), sb.data(), capacity);
    for (int i = 0; i < n; ++i) {
        v->Data()[static_cast<std::size_t>(i)] = Variant(vb[static_cast<std::size_t>(i)]);
        s->Data()[static_cast<std::size_t>(i)] = Variant(sb[static_cast<std::size_t>(i)]);
    }
    if (Variant* c = OutRefArg(count)) *c = Variant(static_cast<std::int32_t>(n));
    // Nothing copied is reported as a failure, as in FillDay, though the count has been written by
    // then.
    return n != 0 ? com::S_OK : DBO_E_FAIL;
}

// ---- profile and comparison results, as the engine holds them

// A count or number the engine answers for two indexes.
#define CALC_TWO_INDEX_GETTER(Name, operation, first, second)                                      \
    HRESULT CalculateDays::get_##Name(const Variant& first, const Variant& second, Variant* out) { \
        CALC_ENGINE_OR_NOTSET;                                                                     \
        return PutResult(out, LongResult(calc_->operation(IndexArg(first), IndexArg(second))));                        \
    }

// The client's day and line are passed to the engine in that order, and an index that does not
// convert goes in as -1, so these getters leave it to the engine to answer for unknown indexes.
CALC_TWO_INDEX_GETTER(NumIncludedDays, get_num_included_days, day, line)
CALC_TWO_INDEX_GETTER(NumOutlierDays, get_num_outlier_days, day, line)
CALC_TWO_INDEX_GETTER(NumExcludedISCDays, get_num_excluded_isc_days, day, line)
CALC_TWO_INDEX_GETTER(NumDayResults, get_num_day_results, day, line)

// The leading dates of the line-day's list into the caller's array, as far
// as it reaches; the elements after them keep what they held.
#define CALC_DAY_LIST(Name, operation)                                                                         \
    HRESULT CalculateDays::get_##Name(const Variant& day, const Variant& line, const Variant& days, Variant*) { \
        CALC_ENGINE_OR_NOTSET;                                                                                 \
        SafeArray* a = SafeArrayArg(days, vtDate, vtDouble);                                                       \
        if (!a) return DBO_E_BADVALUE;                                                                         \
        const int d = IndexArg(day), l = IndexArg(line);                                                             \
        const int n = std::min(SafeArrayCapacity(*a), calc_->get_num_##operation(d, l));                               \
        std::vector<double> dates(static_cast<std::size_t>(n));                                                \
        if (n > 0 && calc_->get_##operation(d, l, n, dates.data())) WriteDates(*a, dates);                     \
        return com::S_OK;                                                                                      \
    }

CALC_DAY_LIST(IncludedDays, included_days)
CALC_DAY_LIST(OutlierDays, outlier_days)
CALC_DAY_LIST(ExcludedISCDays, excluded_isc_days)

HRESULT CalculateDays::get_NumIncludedChannels(const Variant& line, Variant* out) {
    CALC_ENGINE_OR_NOTSET;
    // The count belongs to a line alone, without a day; the getters below take a channel index
    // within that line.
    return PutResult(out, LongResult(calc_->get_num_included_channels(IndexArg(line))));
}

// Here the line comes first and the channel second, unlike the day getters above, where the day
// leads; swapping them would still compile.
CALC_TWO_INDEX_GETTER(IncludedChannelAID, get_included_channel_aid, line, channel)
CALC_TWO_INDEX_GETTER(IncludedChannelRID, get_included_channel_rid, line, channel)
CALC_TWO_INDEX_GETTER(IncludedChannelNumber, get_included_channel_number, line, channel)

HRESULT CalculateDays::get_NumIncludedChannelMissingIntervals(const Variant& line, const Variant& channel,
                                                              const Variant& day, const Variant& comptime,
                                                              Variant* out) {
    CALC_ENGINE_OR_NOTSET;
    // The four indexes go to the engine in the client's order: line, channel, day, comptime. All
    // are plain integers, so a mix-up would go unnoticed by the compiler.
    return PutResult(out, LongResult(calc_->get_num_included_channel_missing_intervals(IndexArg(line), IndexArg(channel), IndexArg(day),
                                                                        IndexArg(comptime))));
}

namespace {

Variant NullableI4(const NullableLong& v) {
    // Keeps a missing number apart from a real 0 in the client's result.
    return v.null ? Variant::Null() : LongResult(v.value);
}

// -1 is null, else 0 or 1.
Variant NullableFlag(int v) {
    return v < 0 ? Variant::Null() : LongResult(v);
}

}  // namespace

// A field of the line-day's record number `index`; `none` when there is no such record.
#define CALC_DAY_RESULT(Name, none, value)                                                                   \
    HRESULT CalculateDays::get_##Name(const Variant& day, const Variant& line, const Variant& index,         \
                                      Variant* out) {                                                        \
        CALC_ENGINE_OR_NOTSET;                                                                               \
        const DayResult* r = calc_->find_day_result(IndexArg(day), IndexArg(line), IndexArg(index));                  \
        return PutResult(out, r ? (value) : (none));                                                               \
    }

// The value expressions use r, the macro's local pointer, and only the chosen side of the
// condition is evaluated, so a missing record is never dereferenced. Most fields then answer 0,
// which looks like a genuine 0 or false. DayResultInstruct answers Null in three cases: no record,
// a record not instructed, or an instructed one whose number is null.
CALC_DAY_RESULT(DayResultDate, Variant::Date(0), Variant::Date(r->refdaydate))
CALC_DAY_RESULT(DayResultDOW, LongResult(0), LongResult(r->dow))
CALC_DAY_RESULT(DayResultDayType, LongResult(0), LongResult(r->daytype))
CALC_DAY_RESULT(DayResultHoliday, LongResult(0), LongResult(r->holiday ? 1 : 0))
CALC_DAY_RESULT(DayResultCurtailDay, LongResult(0), LongResult(r->curtailday ? 1 : 0))
CALC_DAY_RESULT(DayResultInstruct, Variant::Null(), r->instructed ? NullableI4(r->instruct) : Variant::Null())
CALC_DAY_RESULT(DayResultCounted, LongResult(0), LongResult(r->counted ? 1 : 0))
CALC_DAY_RESULT(DayResultQualifiedDate, LongResult(0), NullableFlag(r->qualifieddate))
CALC_DAY_RESULT(DayResultQualifiedDataStatus, LongResult(0), NullableFlag(r->qualifieddatastatus))
CALC_DAY_RESULT(DayResultPreliminaryBaseline, LongResult(0), LongResult(r->prelimbaseline ? 1 : 0))
CALC_DAY_RESULT(DayResultDecision, LongResult(0), LongResult(r->decision))
CALC_DAY_RESULT(DayResultNumExcludedSeconds, LongResult(0), NullableI4(r->numexcludedseconds))
CALC_DAY_RESULT(DayResultNumExcludedSecondsTOU, LongResult(0), NullableI4(r->numexcludedsecondstou))


// The file joins a unity batch: its macros end with it.
#undef CALC_ENGINE_OR_NOTSET
#undef CALC_DST_PROPERTY
#undef CALC_INT_PROPERTY
#undef CALC_STRICT_PROPERTY
#undef CALC_GETTER
#undef CALC_INDEX_GETTER
#undef CALC_TWO_INDEX_GETTER
#undef CALC_DAY_LIST
#undef CALC_DAY_RESULT

}  // namespace tessor
