/*
 * Serves the interval values, pulses and status of recorder or account channels one calendar day
 * at a time. Open checks the request, attaches a store and checks the channel factors or leaves
 * them for FetchFirst; Fetch then loads the whole range or a window of days around the current day
 * into the day set. First, Last, Next and Previous only move the current day, so Fetch has to
 * follow a move that may leave the loaded window. A getter finds the channel's row, works out the
 * day's GMT bounds, takes or copies its intervals and folds them into the caller's array, which
 * has a fixed number of slots even on days that lose or repeat an hour. The getters share the day
 * bounds, the transition and the copy buffers as members, so one call's results are overwritten by
 * the next.
 */
#include "dataobjects/intervals/IntervalDayReader.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>

#include "dataobjects/core/ChannelFactorText.h"
#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/Dictionary.h"
#include "dataobjects/core/Exception.h"
#include "dataobjects/core/Results.h"
#include "dataobjects/core/Session.h"
#include "dataobjects/core/TimeZoneCache.h"
#include "dataobjects/framework/Dbo.h"
#include "dataobjects/framework/IteratorInterface.h"
#include "dataobjects/intervals/DataQuery.h"
#include "dataobjects/intervals/IntervalDataStore.h"
#include "dataobjects/intervals/IntervalDayReaderFactors.h"
#include "storage/sulkan3.h"

namespace intervals {

namespace {

// The locale value that makes the reader's days local days; with another value a day runs from
// midnight to midnight GMT.
constexpr int32_t kLocalDays = -99;
constexpr int32_t kKindRecorder = 0;
constexpr int32_t kKindAccount = 3;
constexpr int32_t kLogErrorClass = 4096;

// Steps through one by-reference level, so that the getters write into the caller's own array and
// not into the variant that points to it.
Variant* Target(Variant& array) {
    return (array.Type() & vtByRef) && array.RawRef() ? array.RawRef() : &array;
}

// The context is the engine; without one the message is dropped.
int StoreLog(void* context, const LogMessage& m) {
    auto* engine = static_cast<tessor::DataEngine*>(context);
    if (engine) engine->Log().SendLogMessage(m.level, m.text.c_str());
    return 0;
}

// Where the copy reads a day: its data (null: no day data), how many
// intervals it holds, and the values of a missing one.
template <class T>
struct DaySource {
    const T* data;
    int count;
    // Fills the slots of the hour a day skips, while noDataFill stands for intervals the source
    // does not have.
    T lostFill;
    T noDataFill;
    // Set for status words, whose bits are merged with OR where two passes of an hour meet, since
    // a sum or mean of flags has no meaning.
    bool orCombine;

    bool HasData() const { return data != nullptr; }
    // An index outside the day's data reads as no data.
    T At(int i) const { return data && i >= 0 && i < count ? data[i] : noDataFill; }
};

// Here a is the earlier pass of the repeated hour and b the later. kExtraHourFirst returns the
// later and kExtraHourSecond the earlier, which is why FoldDay swaps the two codes for the day
// getters.
template <class T>
T Combine(T a, T b, int32_t fold, bool orCombine) {
    switch (fold) {
    case kExtraHourAverage:
        if constexpr (std::is_integral_v<T>) {
            // The sum is widened to 64 bits so that two large counts do not overflow, and the
            // division truncates: 3 and 4 give 3.
            return orCombine ? (a | b) : static_cast<T>((static_cast<int64_t>(a) + b) / 2);
        } else {
            return (a + b) * 0.5;
        }
    case kExtraHourFirst: return b;
    case kExtraHourSecond: return a;
    case kExtraHourTotal:
        if constexpr (std::is_integral_v<T>) {
            return orCombine ? (a | b) : static_cast<T>(a + b);
        } else {
            return a + b;
        }
    default: return b;
    }
}

// The day's n intervals (or the repeated hour's m) into the array, folding a
// day that loses or repeats an hour. False, nothing written, when the
// transition does not place the hour inside the day or the array is short.
template <class T>
bool FoldDay(const DaySource<T>& src, int n, int32_t dayType, double transition, double change, int32_t mode,
             bool extraHour, int32_t ehtype, SafeArray& out) {
    // index is the first slot of the lost or repeated hour and m its number of slots. With n = 96,
    // a transition at 02:00 and a change of 1/24 day, index is 8 and m is 4. On a repeating day
    // index steps back by m to 4, because the transition marks the end of the first pass.
    int index = 0, m = 0;
    if (dayType == kDayLosesHour || dayType == kDayRepeatsHour) {
        const double fraction = transition - std::floor(transition);
        index = static_cast<int>(fraction * n + 0.5);
        m = static_cast<int>(std::fabs(change) * n + 0.5);
        if (dayType == kDayRepeatsHour) index -= m;
        // The hour must end before the day's last slot; this also keeps the shifted reads below in
        // step with the day.
        if (index >= n || index + m >= n || m < 0 || index < 0) return false;
    }
    std::vector<Variant>& data = out.Data();
    if (extraHour) {
        // Only a day that repeats an hour has an extra hour, and the array needs room for just
        // that hour's m slots.
        if (dayType != kDayRepeatsHour || out.Count() < m) return false;
        for (int k = 0; k < m; ++k) {
            // The two passes lie next to each other in the source: with index 4 and m 4, slot 0
            // combines intervals 4 and 8.
            const T v = src.HasData() ? Combine(src.At(index + k), src.At(index + m + k), ehtype, src.orCombine)
                                      : src.noDataFill;
            data[static_cast<size_t>(k)] = Variant(v);
        }
        return true;
    }
    if (out.Count() < n) return false;
    for (int i = 0; i < n; ++i) {
        T v;
        // A day that loses an hour still fills n slots: the m slots from index on have no source
        // interval and take the lost fill.
        const bool lostHour = dayType == kDayLosesHour && i >= index && i < index + m;
        if (!src.HasData()) {
            v = lostHour ? src.lostFill : src.noDataFill;
        } else if (dayType == kDayNormal || i < index) {
            v = src.At(i);
        } else if (dayType == kDayLosesHour) {
            // The source is m intervals shorter than the array here, so slots after the gap read m
            // back: with index 8 and m 4, slot 12 reads interval 8.
            v = lostHour ? src.lostFill : src.At(i - m);
        } else if (i < index + m) {
            // The day getters take the engine's mode: 1 the first pass, 2 the second.
            const int32_t fold = mode == kExtraHourFirst    ? kExtraHourSecond
                                 : mode == kExtraHourSecond ? kExtraHourFirst
                                 : mode == kExtraHourAverage || mode == kExtraHourTotal ? mode
                                                                                        : kExtraHourSecond;
            // Both passes fall on the same m slots. An engine mode other than first, second,
            // average or total ends up as the first pass.
            v = Combine(src.At(i), src.At(i + m), fold, src.orCombine);
        } else {
            // The source is m intervals longer than the array, so slots after the repeated hour
            // read m ahead: with index 4 and m 4, slot 8 reads interval 12.
            v = src.At(i + m);
        }
        data[static_cast<size_t>(i)] = Variant(v);
    }
    return true;
}

// One counter for the process, shared by the readers of all threads and created on first use.
std::atomic<int64_t>& PeakIntervals() {
    static std::atomic<int64_t> peak{0};
    return peak;
}

}  // namespace

// Counts the entries of the value arrays in both sets, where second may be null, and raises the
// process-wide peak if this total is higher.
void NoteDayIntervalsHeld(const IntervalDaySet& main, const IntervalDaySet* second) {
    int64_t held = 0;
    for (const IntervalDaySet* set : {&main, second})
        for (int row = 0; set && row < set->get_day_count(); ++row)
            for (const ChannelEntry& e : set->find_day(row)->channels) held += static_cast<int64_t>(e.values.size());
    int64_t peak = PeakIntervals().load(std::memory_order_relaxed);
    // A failed exchange reloads peak with the current maximum, so the loop ends as soon as another
    // thread has stored a total at least as high. Relaxed order is enough because the counter
    // guards no other data.
    while (held > peak && !PeakIntervals().compare_exchange_weak(peak, held, std::memory_order_relaxed)) {
    }
}

int64_t PeakDayIntervalsHeld() { return PeakIntervals().load(std::memory_order_relaxed); }

void ResetDayIntervalCounts() { PeakIntervals().store(0, std::memory_order_relaxed); }

// The division drops a remainder: 900 seconds give 96 intervals and 7000 give 12. A length of
// zero, below zero or over a day gives 0, which Prepare refuses.
int32_t IntervalsPerDay(int32_t intervalLength) { return intervalLength > 0 ? 86400 / intervalLength : 0; }

// Hands out pointers into the channel's own vectors without copying, so they hold only while the
// set and those vectors stay as they are. A set that spills is refused for a named row and
// channel; CopyRange handles it by syncing first. An empty vector comes back as a null pointer.
bool GetChannelArrays(IntervalDaySet& set, int row, int chan, double** values, int32_t** pulses, int32_t** status) {
    if (set.Spills() && row != -1 && chan != -1) return false;
    ChannelEntry* e = set.get_channel(row, chan, false);
    if (!e) return false;
    if (values) *values = e->values.empty() ? nullptr : e->values.data();
    if (pulses) *pulses = e->pulses.empty() ? nullptr : e->pulses.data();
    if (status) *status = e->status.empty() ? nullptr : e->status.data();
    return true;
}

// Copies the half-open range [from, to) to the start of the output arrays; null outputs are
// skipped and a to of -1 means the channel's interval count.
bool CopyRange(IntervalDaySet& set, int row, int chan, int from, int to, double* values, int32_t* pulses,
               int32_t* status, bool direct) {
    ChannelEntry* e = set.get_channel(row, chan, false);
    if (!e) return false;
    const bool spilled = set.Spills() && row != -1 && chan != -1;
    // A spilled channel is synced before its vectors are measured or read, and released further
    // down whether or not the range was good.
    if (spilled && !set.sync_channel(row, chan, false)) return false;
    bool ok = true;
    const int count = e->intervalCount;
    if (to == -1) to = count;
    // The range has to fit the interval count and all three vectors, even those the caller does
    // not ask for; otherwise nothing is copied.
    if (from < 0 || to > count || to < from || static_cast<size_t>(to) > e->values.size() ||
        static_cast<size_t>(to) > e->pulses.size() || static_cast<size_t>(to) > e->status.size()) {
        ok = false;
    } else {
        // The channel's adjustment applies only when the caller asks for it and the channel has
        // one; status words are never scaled.
        const bool adjust = direct && !e->adjustment.null;
        for (int i = from; i < to; ++i) {
            const size_t s = static_cast<size_t>(i), d = static_cast<size_t>(i - from);
            if (values) values[d] = adjust ? e->values[s] * e->adjustment.value : e->values[s];
            // Scaled pulses are rounded to the nearest count, halves away from zero: 5 pulses at a
            // factor of 1.5 become 8.
            if (pulses)
                pulses[d] = adjust ? static_cast<int32_t>(std::lround(e->pulses[s] * e->adjustment.value)) : e->pulses[s];
            if (status) status[d] = e->status[s];
        }
    }
    if (spilled) set.release_channel(row, chan);
    return ok;
}

// One day's intervals as GetDayArrays found them. The pointers lead into the set's vectors or the
// reader's buffers, so they do not outlast the next getter or a fetch that replaces the set. Null
// pointers with a positive count mean a channel without day data.
struct IntervalDayReader::DayData {
    const double* values = nullptr;
    const int32_t* pulses = nullptr;
    const int32_t* status = nullptr;
    int count = 0;
};

// The set exists from the start, so code that looks into it before the first fetch meets an empty
// set and not a null pointer.
IntervalDayReader::IntervalDayReader() : set_(std::make_unique<IntervalDaySet>()) {}
IntervalDayReader::~IntervalDayReader() = default;

void IntervalDayReader::Log(const char* format, ...) const {
    if (!engine_) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    // Text beyond 1023 characters is cut off.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    engine_->Log().SendLogMessage(kLogErrorClass, text);
}

// Exactly one of accountId and recorderKey may differ from -1, and that one decides the kind of
// the reader.
bool IntervalDayReader::Prepare(int32_t openMode, int32_t accountId, int32_t recorderKey,
                                const std::vector<DayChannel>& channels, int32_t channelMode,
                                tessor::DataEngine* engine, double startDay, double endDay, int32_t locale) {
    if (accountId == -1 && recorderKey != -1)
        kind_ = kKindRecorder;
    else if (accountId != -1 && recorderKey == -1)
        kind_ = kKindAccount;
    else
        return false;
    fetched_ = false;
    engine_ = engine;
    accountId_ = accountId;
    recorderKey_ = recorderKey;
    // For a recorder this is still the dictionary's key; Open replaces it with the rid before a
    // store query is made.
    rid_ = recorderKey;
    startDay_ = startDay;
    endDay_ = endDay;
    currentDay_ = startDay;
    openMode_ = openMode;
    channelMode_ = channelMode;
    locale_ = locale;
    channels_ = channels;
    // Slots of a normal day for each channel, at the same index as channels_; they size the
    // caller's array on every day, whatever its real length.
    perDay_.assign(channels_.size(), 0);
    for (size_t i = 0; i < channels_.size(); ++i) {
        perDay_[i] = IntervalsPerDay(channels_[i].intervalLength);
        // One channel with an unusable interval length refuses the whole request, because the
        // getters rely on a positive number of slots.
        if (perDay_[i] <= 0) {
            Log("Channel %i has invalid interval length of %i seconds", channels_[i].logicalChannel,
                channels_[i].intervalLength);
            return false;
        }
    }
    return true;
}

bool IntervalDayReader::Open(int32_t openMode, int32_t accountId, int32_t recorderKey,
                             const std::vector<DayChannel>& channels, int32_t channelMode,
                             tessor::DataEngine* engine, double startDay, double endDay, int32_t locale) {
    // These checks come before the dictionary is asked, so a bad request costs no query.
    if (!engine) return false;
    if (!((accountId == -1) != (recorderKey == -1))) return false;
    tessor::DataDictionary* dictionary = engine->GetDataDictionary();
    if (!dictionary || !dictionary->Valid()) return false;
    // When the recorder's row has already been read, its key is wrapped as found and the
    // dictionary query is saved.
    std::unique_ptr<tessor::DictionaryIdList> ids =
        recorderRowRead_ && accountId == -1
            ? tessor::RecorderKeyAsFound(recorderKey)
            : tessor::CollectDictionaryIds(engine->Session().GetConnection(0), *dictionary, accountId, recorderKey);
    if (!ids) return false;
    if (!Prepare(openMode, accountId, recorderKey, channels, channelMode, engine, startDay, endDay, locale))
        return false;
    // The store takes the recorder's rid, never the dictionary's key.
    if (kind_ == kKindRecorder) rid_ = ids->ids.front();
    // The store comes before the factor check, since the choice below depends on its connections.
    if (!AttachStore()) return false;
    ado::Connection* data = store_->context.intervalConnection.Get();
    // The factors ride on the store's connection, so only while the storage
    // connection has no writes waiting for a commit that only it would see.
    SL_CONNECT* storage = store_->context.storageConnection;
    if (factorsWithFetch_ && data && data->Dialect() == sql::Dialect::Postgres && storage &&
        !storage->commits_by_hand()) {
        // Open succeeds with the factors still unchecked; FetchFirst has to run to complete the
        // check, and it can still refuse the reader.
        pendingFactors_ = ids->ids;
        return true;
    }
    return ValidateChannelFactors(ids->ids);
}

// Returns null when the engine lacks its main or its storage connection. Without a separate
// interval-data connection the main one serves both roles.
std::unique_ptr<IntervalDataStore> MakeEngineStore(tessor::DataEngine& engine) {
    tessor::DboSession& session = engine.Session();
    ado::Connection* main = session.GetAdoConnection(0);
    ado::Connection* intervalData = session.GetAdoConnection(1);
    SL_CONNECT* storage = session.GetConnection(0);
    if (!main || !storage) return nullptr;
    auto store = std::make_unique<IntervalDataStore>();
    // The engine answers -1 for a pulse database, and the rows hold the counts
    // as numbers: the store reads them as values, and the pulses follow from them.
    store->init(main, intervalData ? intervalData : main, storage, &engine.TimeZones(), &StoreLog, &engine, false,
                engine.DatabaseVersion());
    return store;
}

// Accepts only a one-dimensional, zero-based array of exactly the wanted element type and returns
// null otherwise, so the fold can index from 0. The array stays the caller's.
SafeArray* CallerArray(const Variant& array, VarType element) {
    const Variant& target = tessor::VariantTarget(array);
    if (!target.IsArray() || !target.RawArray()) return nullptr;
    SafeArray& a = *target.RawArray();
    if (a.Dims() != 1 || a.LBound() != 0 || a.ElementType() != element) return nullptr;
    return &a;
}

bool IntervalDayReader::AttachStore() {
    if (!engine_) return false;
    store_ = MakeEngineStore(*engine_);
    if (!store_) return false;
    // The reader applies each channel's effective period day by day.
    store_->settings.effectivePeriodMode = 1;
    // Takes the place of the engine callback set in MakeEngineStore, with the reader as context,
    // so that messages can be held back during FetchFirst.
    store_->context.log().SetCallback(&HoldingLog, this);
    return true;
}

namespace {

// A property of an attribute object by name: the attributes are the entity
// classes' objects, reached through their dispatch side.
Variant Property(com::IDispatch* target, const char* name, std::vector<Variant> args = {}) {
    Variant out;
    // A failed read becomes an empty variant, so callers cannot tell it from a property without a
    // value.
    if (com::InvokeByName(target, name, com::DISPATCH_PROPERTYGET, std::move(args), &out) != com::S_OK)
        return Variant();
    return out;
}

}  // namespace

// Reads each id's factors through its attribute objects and stops at the first value that does not
// parse. FactorRowsRead does the same check from rows and comes back here for what it cannot
// judge.
bool IntervalDayReader::ValidateChannelFactors(const std::vector<int32_t>& ids) {
    for (const int32_t id : ids) {
        com::IDispatch* d = nullptr;
        if (engine_->get_EntityAttributes(Variant("Channel Factor"), Variant(id), Variant(), Variant(), &d) !=
                com::S_OK ||
            !d)
            return false;
        // Attach takes over the reference the call returned, so it is released once and on every
        // way out.
        const com::Ptr<com::IDispatch> attributes = com::Ptr<com::IDispatch>::Attach(d);
        com::Ptr<tessor::IIterator> it =
            com::Ptr<com::IDispatch>(tessor::VariantDispatch(Property(attributes.Get(), "NewIterator")))
                .As<tessor::IIterator>();
        if (!it) return false;
        const com::HRESULT begun = it->Begin(1);
        if (com::Failed(begun)) return false;
        bool ok = true;
        std::int32_t eof = 0;
        for (; ok && it->get_EOF(&eof) == com::S_OK && !eof; it->MoveNext()) {
            com::IDispatch* item = nullptr;
            if (it->get_Item(&item) != com::S_OK || !item) {
                ok = false;
                break;
            }
            const com::Ptr<com::IDispatch> a = com::Ptr<com::IDispatch>::Attach(item);
            const Variant attr = Property(a.Get(), "AttrID"), group = Property(a.Get(), "GroupNum");
            // An attribute can hold several values, read one by one through the indexed Value
            // property.
            const int32_t n = tessor::VariantArgToLong(Property(a.Get(), "Count"));
            for (int32_t i = 0; ok && i < n; ++i) {
                const Variant v = Property(a.Get(), "Value", {Variant(i)});
                // Slots without a value are not errors.
                if (v.IsNull() || v.IsEmpty()) continue;
                const std::string text = v.ToString();
                ok = FactorValueReads(text, id, tessor::VariantArgToLong(group), tessor::VariantArgToLong(attr));
            }
        }
        // Reached after a failure in the loop as well, so an iteration that began is also ended.
        it->End();
        if (!ok) return false;
    }
    return true;
}

// The log line names the entity, group and attribute, so that the bad value can be found in the
// data.
bool IntervalDayReader::FactorValueReads(const std::string& text, int32_t id, int32_t group, int32_t attr) const {
    if (ChannelFactorValueReads(text)) return true;
    Log("Invalid channel factor value '%s' (eid=%d, groupnum=%d, attrid=%d)", text.c_str(), id, group, attr);
    return false;
}

// Checks the factor rows of one id that were read along with the channels. The rows must arrive
// with those of one group and attribute together, because a new attribute starts whenever either
// differs from the row before.
bool IntervalDayReader::FactorRowsRead(int32_t id, ado::Recordset& rows) {
    struct Attribute {
        int32_t group = 0, attr = 0;
        std::string nameSpace;
        // Indexed by minid. With rows for 0 and 2 the vector has three slots, and the empty slot 1
        // is passed over in the check.
        std::vector<std::optional<std::string>> values;
    };
    std::vector<Attribute> attributes;
    for (; !rows.IsEOF(); rows.MoveNext()) {
        const Variant nameSpace = rows.Fields("namespace").Value(), group = rows.Fields("groupnum").Value();
        const Variant attr = rows.Fields("majid").Value(), minid = rows.Fields("minid").Value();
        const Variant value = rows.Fields("value").Value();
        // Rows the attribute objects read in their own way (a NULL key, a
        // value that is no text) are checked through them, apart.
        if (!nameSpace.IsString() || group.IsNull() || attr.IsNull() || minid.IsNull() ||
            !(value.IsNull() || value.IsString()))
            return ValidateChannelFactors({id});
        const int32_t g = group.ToInt32(), a = attr.ToInt32(), m = minid.ToInt32();
        if (attributes.empty() || attributes.back().group != g || attributes.back().attr != a)
            attributes.push_back({g, a, nameSpace.RawString(), {}});
        // A NULL row leaves the slot as it was; a slot past the values' room is not one.
        if (value.IsNull() || m < 0 || m >= 1000000) continue;
        std::vector<std::optional<std::string>>& values = attributes.back().values;
        if (values.size() <= static_cast<size_t>(m)) values.resize(static_cast<size_t>(m) + 1);
        // A later row with the same minid replaces the earlier value, so only the last one is
        // checked.
        values[static_cast<size_t>(m)] = value.RawString();
    }
    // The definitions are read only for an attribute, as its object does.
    if (attributes.empty()) return true;
    const tessor::AttributeValueText valueText = tessor::RegisteredAttributeValueText();
    // Without a registered converter the stored values cannot be turned into the text to be
    // checked, so the attribute objects are asked.
    if (!valueText) return ValidateChannelFactors({id});
    std::string database;
    engine_->get_MainConnectString(&database);
    for (const Attribute& a : attributes) {
        for (const std::optional<std::string>& v : a.values) {
            if (!v) continue;
            const std::string text =
                valueText(database, engine_->Session().GetConnection(0), a.nameSpace, a.attr, *v);
            if (!FactorValueReads(text, id, a.group, a.attr)) return false;
        }
    }
    return true;
}

// While heldLog_ is set, messages are queued in order with their levels; otherwise they go
// straight to the engine's log.
int IntervalDayReader::HoldingLog(void* reader, const LogMessage& message) {
    auto* r = static_cast<IntervalDayReader*>(reader);
    if (r->heldLog_) {
        r->heldLog_->emplace_back(message.level, message.text);
        return 0;
    }
    return StoreLog(r->engine_, message);
}

// Runs the first fetch with the factor check riding on it, when Open left one pending. False means
// that the factors refuse the reader; a failed fetch still returns true, and its code is given out
// by the next Fetch.
bool IntervalDayReader::FetchFirst() {
    if (pendingFactors_.empty() || !store_) return true;
    // Emptying the list here makes a second call return at once, without another check.
    const std::vector<int32_t> ids = std::exchange(pendingFactors_, {});
    FactorRider rider;
    rider.ids = ids;
    rider.check = [this](int32_t id, ado::Recordset& rows) { return FactorRowsRead(id, rows); };
    heldLog_.emplace();
    store_->context.factorRider = &rider;
    // The rider lives on this stack frame, so the store's pointer to it is cleared even if the
    // fetch throws; the held log ends with it.
    struct Release {
        IntervalDayReader& r;
        ~Release() {
            r.store_->context.factorRider = nullptr;
            r.heldLog_.reset();
        }
    };
    com::HRESULT hr = com::S_OK;
    std::vector<std::pair<int32_t, std::string>> held;
    {
        const Release release{*this};
        hr = Fetch(false);
        // The messages are moved out inside this scope, because Release discards heldLog_ at its
        // end.
        held = std::move(*heldLog_);
    }
    // Refused, the reader is not opened, and nothing of its fetch is told.
    if (rider.refused) return false;
    if (!rider.passed) {
        // The factors were not read with the channels: read them apart.
        if (!ValidateChannelFactors(ids)) return false;
        // The text failed, and which of its selects is not known: the
        // fetch runs again on its own and answers for itself.
        if (rider.sent) {
            // The messages of the failed attempt are dropped, and the repeated fetch logs
            // directly, since nothing is held any more.
            firstFetch_ = Fetch(false);
            return true;
        }
    }
    // The factors are accepted, so the held messages are now passed on in the order they came.
    for (const auto& [level, text] : held) {
        LogMessage m;
        m.level = level;
        m.text = text;
        StoreLog(engine_, m);
    }
    // Kept so that the client's first Fetch answers with this result and does not read the data
    // again.
    firstFetch_ = hr;
    return true;
}

// Half a second of tolerance on both sides absorbs rounding in days kept as floating-point
// numbers.
bool IntervalDayReader::HoldsCurrentDay() const {
    return !FetchesInWindows() ||
           (currentDay_ > windowFirst_ - kHalfSecond && currentDay_ < windowLast_ + kHalfSecond);
}

com::HRESULT IntervalDayReader::Fetch(bool save) {
    // The result of FetchFirst is handed out once. A call with save set drops it and goes on to
    // the checks below.
    if (firstFetch_) {
        const com::HRESULT first = *firstFetch_;
        firstFetch_.reset();
        if (!save) return first;
    }
    // Saving needs at least one of the two lowest bits of the open mode.
    if (save && !(openMode_ & 3)) return tessor::DBO_E_FAIL;
    // Moving within the loaded days costs nothing; only a day outside the window leads to another
    // read.
    if (fetched_ && HoldsCurrentDay()) return com::S_OK;
    if (kind_ != kKindRecorder && kind_ != kKindAccount) return tessor::DBO_E_FAIL;
    if (!store_) return tessor::DBO_E_FAIL;
    double first = startDay_, last = endDay_;
    if (FetchesInWindows()) {
        // The whole range is planned once, whatever the windows.
        if (!plan_) {
            const com::HRESULT planned = PlanRange();
            if (com::Failed(planned)) return planned;
        }
        // Other plans are read whole, so first and last keep the full range and one fetch covers
        // every day.
        if (plan_->windowed || plan_->walksCalculations) {
            // The days ahead of the walk: after the current one, or before it walking back.
            const double span = static_cast<double>(daysAtATime_ - 1);
            // The walk counts as backward only when a window is loaded and the current day lies
            // before it. With seven days at a time, day 10 loads 10 to 16, and stepping back to
            // day 9 loads 3 to 9, both clipped to the reader's range.
            const bool back = fetched_ && currentDay_ < windowFirst_;
            first = back ? std::max(startDay_, currentDay_ - span) : currentDay_;
            last = back ? currentDay_ : std::min(endDay_, currentDay_ + span);
        }
        // The days held before are let go of first: only one window is in memory.
        set_ = std::make_unique<IntervalDaySet>();
        // These entries hold row numbers of the set just replaced, so they must go with it.
        requested_.clear();
        fetched_ = false;
    }
    const com::HRESULT hr = FetchesInWindows() ? FetchWindow(first, last) : FetchFromStore(first, last);
    // The window is recorded only on success, so after a failure the next call reads again.
    if (com::Succeeded(hr)) {
        fetched_ = true;
        windowFirst_ = first;
        windowLast_ = last;
    }
    NoteDayIntervalsHeld(*set_, nullptr);
    return hr;
}

DataQuery IntervalDayReader::Query(double firstDay, double lastDay) const {
    DataQuery query;
    query.start = firstDay;
    // The end is exclusive: days 10 to 12 become the range from 10 up to 13.
    query.end = lastDay + 1.0;
    query.kind = kind_;
    query.id = kind_ == kKindRecorder ? rid_ : accountId_;
    query.logicalchan = -1;
    query.allChannels = channelMode_ == 1 ? 1 : 0;
    query.logicalChannels = fetchOnly_;
    return query;
}

// Only ZQ_EXCEPTION turns into a result code; other exceptions pass on to the caller.
com::HRESULT IntervalDayReader::Guarded(const std::function<com::HRESULT()>& step) const {
    // An internal failure ends here, at the client's call, as a result code.
    try {
        return step();
    } catch (const tessor::ZQ_EXCEPTION& e) {
        Log("%s", tessor::DescribeInternalFailure(e).c_str());
        return tessor::DBO_E_FAIL;
    }
}

com::HRESULT IntervalDayReader::FetchFromStore(double firstDay, double lastDay) {
    const DataQuery query = Query(firstDay, lastDay);
    // Cleared first, so that nothing of an earlier fetch remains in it.
    fetchResult_.Reset();
    return Guarded([&] {
        return store_->fetcher.fetch_data_query(locale_ == kLocalDays, 1, &query, set_.get(), &requested_,
                                                openMode_ == 1, &fetchResult_);
    });
}

com::HRESULT IntervalDayReader::PlanRange() {
    auto plan = std::make_unique<PlannedDataQuery>();
    const DataQuery query = Query(startDay_, endDay_);
    const com::HRESULT hr =
        Guarded([&] { return PlanDataQuery(store_->fetcher, locale_ == kLocalDays, query, *plan); });
    // The plan is kept only when planning succeeded, so a failed attempt is made again by the next
    // Fetch.
    if (com::Succeeded(hr)) plan_ = std::move(plan);
    return hr;
}

com::HRESULT IntervalDayReader::FetchWindow(double firstDay, double lastDay) {
    // A plan whose work spans the range is read once, whole, and serves every day.
    if (!plan_->windowed && !plan_->walksCalculations) {
        const com::HRESULT hr = Guarded([&] { return FetchPlannedWhole(store_->fetcher, *plan_, *set_, requested_); });
        // Its work is used up: a fetch after a failure plans again.
        if (com::Failed(hr)) plan_.reset();
        return hr;
    }
    // A window reads only its own rows.
    if (!carry_) carry_ = std::make_unique<RowCarry>();
    return Guarded([&] {
        return FetchPlannedWindow(store_->fetcher, *plan_, firstDay, lastDay + 1.0, *set_, requested_, carry_.get());
    });
}

// Moves the current day only; the data for it is loaded by the next Fetch.
bool IntervalDayReader::First() {
    currentDay_ = startDay_;
    return true;
}

bool IntervalDayReader::Last() {
    currentDay_ = endDay_;
    return true;
}

bool IntervalDayReader::Next() {
    currentDay_ += 1.0;
    // The current day moves even when this returns false, and Eof is true from then on.
    return !(currentDay_ > endDay_ + kHalfSecond);
}

bool IntervalDayReader::Previous() {
    currentDay_ -= 1.0;
    return !(currentDay_ < startDay_ - kHalfSecond);
}

// Looks at the end of the range only: a step before the first day is reported by Previous alone.
bool IntervalDayReader::Eof() const { return currentDay_ > endDay_ + kHalfSecond; }

int32_t IntervalDayReader::RecorderId(int32_t channel) const {
    return channel >= 0 && channel < ChannelCount() ? channels_[static_cast<size_t>(channel)].recorderId : -1;
}

int32_t IntervalDayReader::LogicalChannel(int32_t channel) const {
    return channel >= 0 && channel < ChannelCount() ? channels_[static_cast<size_t>(channel)].logicalChannel : -1;
}

// The slots of a normal day, which is also the length the day getters fill on days with a
// transition; 0 for an unknown channel.
int32_t IntervalDayReader::IntervalsOfDay(int32_t channel) const {
    return channel >= 0 && channel < ChannelCount() ? perDay_[static_cast<size_t>(channel)] : 0;
}

int32_t IntervalDayReader::ExtraHourMode() const { return engine_ ? engine_->DSTExtraHourMode() : 0; }

// Translates a channel index into the row and channel of the main set. The index must already be
// in range, which PrepareChannel checks.
bool IntervalDayReader::FindStoreChannel(int32_t channel, int* row, int* chan) const {
    const DayChannel& c = channels_[static_cast<size_t>(channel)];
    const auto found = requested_.find({c.recorderId, c.logicalChannel});
    if (found == requested_.end()) return false;
    for (const ResultChannel& r : found->second.cutResults) {
        if (r.secondSet) continue;
        // The first main-set result decides: without a row, or with more than one channel in it,
        // the channel cannot be served as a plain day.
        if (r.row == -1 || r.channels.size() != 1) return false;
        *row = r.row;
        *chan = r.channels.front();
        return true;
    }
    return false;
}

// The common first step of the getters: it checks the channel and the array, finds the channel in
// the set, and leaves the day's GMT bounds and transition in members for GetDayArrays and FoldDay.
bool IntervalDayReader::PrepareChannel(int32_t channel, Variant& array, int32_t multiplier, VarType element,
                                       int* row, int* chan) {
    if (channel < 0 || channel >= ChannelCount()) return false;
    const int32_t n = perDay_[static_cast<size_t>(channel)];
    // With a multiplier of 24, an array for the extra hour of a 96-interval day needs 4 slots.
    SafeArray* a = CallerArray(array, element);
    // Room for the day's intervals, or an hour's for the extra-hour getters.
    if (!a || a->Count() * multiplier < n) return false;
    if (!FindStoreChannel(channel, row, chan)) return false;
    const int32_t zone = set_->get_day_timezone(*row).value;
    if (locale_ == kLocalDays) {
        if (!engine_) return false;
        tessor::TimeZoneCache& zones = engine_->TimeZones();
        // Both midnights are converted separately, so the GMT span of a local day is 23 or 25
        // hours long when an hour is lost or repeated.
        if (!zones.LocalToGmt(currentDay_, &dayStart_, -1, zone) ||
            !zones.LocalToGmt(currentDay_ + 1.0, &nextDayStart_, -1, zone))
            return false;
    } else {
        dayStart_ = currentDay_;
        nextDayStart_ = currentDay_ + 1.0;
    }
    // Called for what it stores, not for its result.
    DstDayType(channel);
    return true;
}

int32_t IntervalDayReader::DstDayType(int32_t channel) {
    if (locale_ != kLocalDays || (kind_ != kKindRecorder && kind_ != kKindAccount)) return kDayNormal;
    // An account has no recorder of its own, so the channel's recorder is used, and the first
    // channel's when -1 is given.
    const int32_t rid = kind_ == kKindRecorder ? rid_ : RecorderId(channel == -1 ? 0 : channel);
    int32_t zone = -1;
    // The map is ordered by recorder and then channel, so this starts at the recorder's lowest
    // channel and stops at the next recorder. The first main-set row found supplies the zone.
    for (auto it = requested_.lower_bound({rid, INT_MIN}); it != requested_.end() && it->first.first == rid; ++it) {
        bool found = false;
        for (const ResultChannel& r : it->second.cutResults) {
            if (r.secondSet) continue;
            zone = set_->get_day_timezone(r.row).value;
            found = true;
            break;
        }
        if (found) break;
    }
    int32_t type = kDayNormal;
    if (engine_) {
        switch (engine_->TimeZones().GetDayTransition(currentDay_, zone, &transition_, &offsetChange_,
                                                      &transitionExtra_)) {
        case 2: type = kDayLosesHour; break;
        case 3: type = kDayRepeatsHour; break;
        default: break;
        }
    }
    // Kept together with transition_ and offsetChange_, which FoldDay needs to place the hour.
    dayType_ = type;
    return type;
}

// Points the result straight at the set's vectors when the channel covers the whole day, and
// otherwise builds the day in the reader's buffers.
bool IntervalDayReader::GetDayArrays(int row, int chan, DayData& out) {
    ChannelEntry* e = set_->get_channel(row, chan, false);
    const double gmtStart = e ? e->gmtStart : 0.0, gmtEnd = e ? e->gmtEnd : 0.0;
    const int32_t length = e && !e->intervallength.null ? e->intervallength.value : -1;
    if (length <= 0) return false;
    // The part of the day the channel can supply, in GMT; the effective period below can only
    // narrow it.
    double low = std::max(dayStart_, gmtStart), high = std::min(nextDayStart_, gmtEnd);
    if (e && engine_ && (!e->effStart.null || !e->effEnd.null)) {
        tessor::TimeZoneCache& zones = engine_->TimeZones();
        const int32_t zone = set_->get_day_timezone(row).value;
        double g = 0;
        if (!e->effStart.null) {
            // Effective dates are local to the row's zone, so they are converted before being
            // compared; one that does not convert fails the day.
            if (!zones.LocalToGmt(e->effStart.value, &g, -1, zone, false)) return false;
            low = std::max(low, g);
        }
        if (!e->effEnd.null) {
            if (!zones.LocalToGmt(e->effEnd.value, &g, -1, zone, true)) return false;
            high = std::min(high, g);
        }
    }
    const double unit = kOneSecond * length;
    // The real number of intervals in the day: at 900 seconds 96 normally, 92 for 23 hours and 100
    // for 25. The half second keeps a rounding error from losing one.
    const int count = static_cast<int>(std::floor((nextDayStart_ - dayStart_ + kHalfSecond) / unit));
    if (count <= 0) return false;
    out.count = count;
    if (dayStart_ + kHalfSecond >= low && nextDayStart_ - kHalfSecond <= high) {
        double* values = nullptr;
        int32_t* pulses = nullptr;
        int32_t* status = nullptr;
        if (!GetChannelArrays(*set_, row, chan, &values, &pulses, &status)) return false;
        // The day's first interval counted from the channel's start: a channel that starts two
        // days earlier with 900-second intervals gives 192.
        const long k = static_cast<long>(std::floor((dayStart_ - gmtStart + kHalfSecond) / unit));
        const size_t end = static_cast<size_t>(k + count);
        if (!values && !pulses && !status) return true;  // a channel without day data
        // Arrays that do not reach over the day are copied as a partial day.
        if (k >= 0 && values && pulses && status && end <= e->values.size() && end <= e->pulses.size() &&
            end <= e->status.size()) {
            out.values = values + k;
            out.pulses = pulses + k;
            out.status = status + k;
            return true;
        }
    }
    // Whatever the copy below does not reach stays zero with a missing status.
    valueBuffer_.assign(static_cast<size_t>(count), 0.0);
    pulseBuffer_.assign(static_cast<size_t>(count), 0);
    statusBuffer_.assign(static_cast<size_t>(count), kStatusMissing);
    // first and last are positions in the channel, offset the place in the day. At 900 seconds, a
    // channel that starts at 06:00 and runs past the day's end gives first 0, last 72 and offset
    // 24, so slots 24 to 95 are filled.
    const int first = static_cast<int>(std::floor((low - gmtStart + kHalfSecond) / unit));
    int last = static_cast<int>(std::floor((high - gmtStart + kHalfSecond) / unit));
    const int offset = static_cast<int>(std::floor((low - dayStart_ + kHalfSecond) / unit));
    // CopyRange refuses a range that is too long as a whole, so the end is cut to the intervals
    // there are.
    if (e) last = std::min(last, e->intervalCount);
    // Keeps the copy inside the buffer: with a count of 96 and an offset of 24, at most 72
    // intervals are taken.
    last = std::min(last, first + count - std::max(offset, 0));
    if (first >= 0 && offset >= 0 && first < last)
        CopyRange(*set_, row, chan, first, last, valueBuffer_.data() + offset, pulseBuffer_.data() + offset,
                  statusBuffer_.data() + offset, true);
    out.values = valueBuffer_.data();
    out.pulses = pulseBuffer_.data();
    out.status = statusBuffer_.data();
    return true;
}

// Runs the getter's steps in order: prepare the channel, collect the day's intervals, fold them
// into the array. Each step uses members that the one before has set.
bool IntervalDayReader::ServeValues(int32_t channel, Variant& array, bool extraHour, int32_t ehtype) {
    int row = -1, chan = -1;
    if (!PrepareChannel(channel, array, extraHour ? 24 : 1, vtDouble, &row, &chan)) return false;
    DayData day;
    if (!GetDayArrays(row, chan, day)) return false;
    const DaySource<double> src{day.values, day.count, 0.0, 0.0, false};
    // perDay_ gives the slots to fill, while day.count is the day's real number of intervals; the
    // two differ on a transition day. The target array was already accepted by PrepareChannel.
    return FoldDay(src, perDay_[static_cast<size_t>(channel)], dayType_, transition_, offsetChange_, ExtraHourMode(),
                   extraHour, ehtype, *Target(array)->RawArray());
}

bool IntervalDayReader::GetValues(int32_t channel, Variant& array) {
    // The fold code plays no part here, since the day getters follow the engine's extra-hour mode.
    return ServeValues(channel, array, false, kExtraHourSecond);
}

bool IntervalDayReader::GetExtraHourValues(int32_t channel, int32_t ehtype, Variant& array) {
    // Fails on a day that does not repeat an hour; ehtype goes to Combine unswapped.
    return ServeValues(channel, array, true, ehtype);
}

bool IntervalDayReader::GetPulses(int32_t channel, Variant& array) {
    return ServeInts(channel, array, false, kExtraHourSecond, false);
}

bool IntervalDayReader::GetExtraHourPulses(int32_t channel, int32_t ehtype, Variant& array) {
    return ServeInts(channel, array, true, ehtype, false);
}

bool IntervalDayReader::GetStatus(int32_t channel, Variant& array) {
    return ServeInts(channel, array, false, kExtraHourSecond, true);
}

bool IntervalDayReader::GetExtraHourStatus(int32_t channel, int32_t ehtype, Variant& array) {
    return ServeInts(channel, array, true, ehtype, true);
}

// The integer counterpart of ServeValues, for pulses and status words alike; the caller's array
// must hold vtLong elements.
bool IntervalDayReader::ServeInts(int32_t channel, Variant& array, bool extraHour, int32_t ehtype, bool status) {
    int row = -1, chan = -1;
    if (!PrepareChannel(channel, array, extraHour ? 24 : 1, vtLong, &row, &chan)) return false;
    DayData day;
    if (!GetDayArrays(row, chan, day)) return false;
    // Status tells a skipped hour from a day without data by two different fills and merges passes
    // with OR; pulses use 0 for both and are averaged or added as numbers.
    const DaySource<int32_t> src = status ? DaySource<int32_t>{day.status, day.count, kStatusMissing, kStatusNoDayData, true}
                                          : DaySource<int32_t>{day.pulses, day.count, 0, 0, false};
    return FoldDay(src, perDay_[static_cast<size_t>(channel)], dayType_, transition_, offsetChange_, ExtraHourMode(),
                   extraHour, ehtype, *Target(array)->RawArray());
}

}  // namespace intervals
