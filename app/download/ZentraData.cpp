/*
 * Reads interval data from a metering database through the data-object engine and fills load
 * profiles with it, day by day. RequestChannels groups the requests by recorder; for each recorder
 * it prepares the channels, walks the days once for all of them, then finishes each. ReadDay lays
 * a stored day out in a DayFiller's arrays and DayFiller::Add appends it to the profile. Failures
 * travel as RuntimeError and end as lines of errorText, so a failing channel does not stop the
 * others. CustomerTree and SelectFromList serve the choice of channels beforehand.
 */
#include "app/download/ZentraData.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <tuple>

#include "app/core/modDate.h"
#include "app/core/clsTimeZone.h"
#include "app/core/modTimeZone.h"
#include "app/download/OdbcConnection.h"
#include "app/download/ProfileBounds.h"
#include "app/model/clsLoadshape.h"
#include "app/model/clsSourceZentra.h"
#include "app/model/modUnit.h"
#include "dataobjects/core/DataEngineInterface.h"
#include "dataobjects/core/TimeZonesInterface.h"
#include "dataobjects/entities/Accounts.itf.gen.h"
#include "dataobjects/entities/Channels.itf.gen.h"
#include "dataobjects/entities/Customers.itf.gen.h"
#include "dataobjects/entities/Recorders.itf.gen.h"
#include "dataobjects/intervals/IntervalDaysInterface.h"
#include "platform/dao/Dao.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/RuntimeError.h"

namespace zentra {

namespace {

using tessor::HRESULT;

// The numbers a RuntimeError carries when a day or channel cannot be used. Fail passes their
// descriptions on unchanged.
constexpr long NoData = 60002, ZeroRate = 60004, ValueCount = 60005, StatusCount = 60006;
// Fail rewords InvalidUseOfNull as "No data available", because a channel without time stamps
// raises it through DatePart.
constexpr long InvalidUseOfNull = 94, ObjectNotSet = 91;
// The store's day types and its extra-hour folds (a fold of 2 gives the first
// pass of the repeated hour, 1 the second).
constexpr std::int32_t DayLosesHour = 1, DayRepeatsHour = 2;
constexpr std::int32_t ExtraHourFirstPass = 2, ExtraHourSecondPass = 1;

std::string Describe(HRESULT hr) {
    switch (hr) {
    case tessor::DBO_E_FAIL: return "The metering database could not be read.";
    case tessor::DBO_E_NORECORD: return "No such row in the metering database.";
    case tessor::DBO_E_BADVALUE: return "A key the metering database cannot use.";
    case tessor::DBO_E_NOTSET: return "No row is loaded.";
    case tessor::DBO_E_UNIMP: return "The metering database does not offer this yet.";
    default: break;
    }
    // The cast to unsigned prints a negative code as its eight hex digits, so -1 would read
    // &HFFFFFFFF.
    char buf[64];
    std::snprintf(buf, sizeof buf, "Metering database error &H%08X", static_cast<unsigned>(hr));
    return buf;
}

// The HRESULT itself becomes the error number, which is how Fail can later tell DBO_E_BADVALUE
// from DBO_E_NORECORD.
void Check(HRESULT hr) {
    if (!com::Succeeded(hr)) throw RuntimeError(hr, Describe(hr));
}

// "No record" comes both as an error and as a success code. Test for it before Check, which would
// throw on the first and let the second pass.
bool IsEmptyRead(HRESULT hr) { return hr == tessor::DBO_E_NORECORD || hr == tessor::DBO_S_NORECORD; }

// All channels of a recorder; one without channel rows has none to count.
std::int32_t ChannelCount(tessor::IRecorder* r) {
    std::int32_t n = 0;
    const HRESULT hr = r->get_NumAllChannels(&n);
    if (hr == tessor::DBO_E_NORECORD) return 0;
    Check(hr);
    return n;
}

template <class I>
com::Ptr<I> AsItf(com::IDispatch* d) {
    // Attach takes over the reference the getter handed out, so the raw pointer must not be
    // released again by the caller.
    return d ? com::Ptr<com::IDispatch>::Attach(d).As<I>() : com::Ptr<I>();
}

// Walks a collection's rows; an empty collection walks nothing.
template <class Item, class Collection, class Each>
void Walk(Collection* c, Each each) {
    // The item lives only for one round of the loop; a callback that wants to keep something must
    // copy it or take a reference of its own.
    com::Ptr<tessor::IIterator> it;
    Check(c->get_NewIterator(it.Put()));
    const HRESULT begun = it->Begin(0);
    if (IsEmptyRead(begun)) return;
    Check(begun);
    // End has to follow a successful Begin on every way out, including an exception thrown by the
    // callback, so a destructor calls it.
    struct Ender {
        tessor::IIterator* it;
        ~Ender() { it->End(); }
    } ender{it.Get()};
    std::int32_t eof = 0;
    Check(it->get_EOF(&eof));
    while (!eof) {
        com::IDispatch* d = nullptr;
        Check(it->get_Item(&d));
        com::Ptr<Item> item = AsItf<Item>(d);
        // A row that does not offer the expected interface counts as a failed read; skipping it
        // would shift the positions and days that callers count.
        if (!item) throw RuntimeError(tessor::DBO_E_FAIL, Describe(tessor::DBO_E_FAIL));
        each(item.Get());
        const HRESULT moved = it->MoveNext();
        // Stepping off the last row may answer "no record". That is no failure here; the EOF flag
        // read next ends the loop.
        if (!IsEmptyRead(moved)) Check(moved);
        Check(it->get_EOF(&eof));
    }
}

// Null and Empty become an empty text, so titles and keys can be put together without testing each
// column.
std::string Text(const Variant& v) { return v.IsNull() || v.IsEmpty() ? std::string() : v.ToString(); }

// Reads one property through its getter and throws when the read fails. A Null value is a good
// answer and is left for the caller to handle.
template <class I>
Variant Get(I* object, HRESULT (I::*getter)(Variant*)) {
    Variant v;
    Check((object->*getter)(&v));
    return v;
}

// Null, Empty and a text that is no number all count as false, so an odd flag column does not stop
// the tree or the selection.
bool Truthy(const Variant& v) {
    if (v.IsNull() || v.IsEmpty()) return false;
    try {
        return v.ToDouble() != 0;
    } catch (const RuntimeError&) {
        return false;
    }
}

// The value's date part; error 94 for Null, as a profile cannot start nowhere.
double DatePart(const Variant& v) {
    if (v.IsNull() || v.IsEmpty()) throw RuntimeError(InvalidUseOfNull, "Invalid use of Null");
    // The time of day is dropped: 45000.75 becomes 45000, midnight of that day.
    return std::floor(v.ToDate());
}

std::string ChannelText(std::int32_t position, tessor::IChannel* c) {
    // A unit that is Null is looked up as code 0, and the zero-based position is shown counting
    // from 1.
    const Variant uom = Get(c, &tessor::IChannel::get_UOM);
    return "Channel #" + std::to_string(position + 1) + ": " + Text(Get(c, &tessor::IChannel::get_Description)) +
           "(" + modUnit::ZentraUnitText(uom.IsNull() ? 0 : uom.ToInt32()) + ")";
}

// The recorder's interval days from the day of start to the day of end, in
// the recorder's local time.
com::Ptr<tessor::IIntervalDays> FetchDays(tessor::IRecorder* recorder, double start, double end) {
    com::Ptr<tessor::IIntervalDays> days;
    Check(recorder->FetchIntervalDays(start, end, -99, days.Put()));
    // A success that delivers no collection is turned into a failure, so callers can use the
    // result untested.
    if (!days) throw RuntimeError(tessor::DBO_E_FAIL, Describe(tessor::DBO_E_FAIL));
    return days;
}


clsSystemTime ClockReading(double local) {
    clsSystemTime t;
    t.wYear = static_cast<int16_t>(oledate::Year(local));
    t.wMonth = static_cast<int16_t>(oledate::Month(local));
    t.wDay = static_cast<int16_t>(oledate::Day(local));
    // Weekday counts from 1, while the system time structure counts from 0 for Sunday.
    t.wDayOfWeek = static_cast<int16_t>(oledate::Weekday(local) - 1);
    t.wHour = static_cast<int16_t>(oledate::Hour(local));
    t.wMinute = static_cast<int16_t>(oledate::Minute(local));
    return t;
}

// Offsets are fractions of a day and rarely exact in binary, so they are rounded, not cut: -5/24
// gives -300.
int32_t Minutes(double days) { return static_cast<int32_t>(std::lround(days * 1440.0)); }

// The recorder's zone as the store keeps it, one rule set a year (each change
// at its own date), so a profile labelled with it finds its clock changes
// where the store's days have them. Null for a zone the store does not know.
clsTimeZoneRef StoreZone(tessor::IStoreTimeZones& zones, std::int32_t zone, int32_t firstYear, int32_t lastYear) {
    // The null result travels on through MachineZoneFor, and Prepare then labels the profile with
    // the computer's current zone.
    if (!zones.HasPeriods(zone)) return nullptr;
    auto z = std::make_shared<clsTimeZone>();
    std::string name;
    zones.GetZoneName(zone, &name);
    z->StandardName = z->DisplayName = z->DaylightName = name;
    bool anyDaylight = false;
    std::shared_ptr<clsTimeZoneInformation> firstRules;
    for (int32_t year = firstYear; year <= lastYear; ++year) {
        auto rules = z->AddDynamicTZI(year);
        if (!firstRules) firstRules = rules;
        const double from = oledate::DateSerial(year, 1, 1), to = oledate::DateSerial(year + 1, 1, 1);
        double standard = 0;
        std::int32_t flag = 0;
        // The standard offset at the start of the year is wanted. Where the store has none, the
        // offset in force at that moment stands in, whatever its daylight flag says.
        if (!zones.FindStandardOffset(from, &standard, zone)) zones.FindOffset(from, &standard, &flag, zone);
        // The bias has the opposite sign of the offset, as in Windows zone data: five hours behind
        // UTC is an offset of -5/24 and a bias of 300.
        rules->Bias = -Minutes(standard);
        // The search starts a day before the year so that a change falling right on January 1 is
        // still found.
        double at = from - 1;
        // Steps from one offset change to the next within the year. The guard of eight rounds and
        // the test that the boundary moves on keep odd zone data from looping without end.
        for (int guard = 0; guard < 8; ++guard) {
            double a = 0, b = 0, boundary = 0;
            std::int32_t flagA = 0, flagB = 0;
            if (!zones.GetOffsetPeriod(at, true, &a, &flagA, &boundary, &b, &flagB, zone) || boundary >= to) break;
            // The flag going from 0 to 1 marks the start of daylight time. The clock reading is
            // taken with the offset before the change: a boundary at 07:00 with a = -5 hours reads
            // 02:00, and b - a of one hour gives a DaylightBias of -60.
            if (boundary >= from && flagA == 0 && flagB == 1) {
                rules->DaylightDate = ClockReading(boundary + a);
                rules->DaylightBias = -Minutes(b - a);
            } else if (boundary >= from && flagA == 1 && flagB == 0) {
                // The way back also reads the clock before the change: 06:00 with a = -4 hours is
                // 02:00 daylight time.
                rules->StandardDate = ClockReading(boundary + a);
            }
            if (boundary <= at) break;
            at = boundary;
        }
        // Half a rule is no rule: a year in which only one of the two changes was found is kept as
        // standard time throughout.
        if (rules->DaylightDate.wMonth == 0 || rules->StandardDate.wMonth == 0) {
            rules->DaylightDate = rules->StandardDate = clsSystemTime();
            rules->DaylightBias = 0;
        } else if (!anyDaylight) {
            anyDaylight = true;
            // The first year with both changes also serves as the zone's general rule, marked by
            // Year 0 as belonging to no single year.
            z->TZI = *rules;
            z->TZI.Year = 0;
        }
    }
    // No year changes its clock, so the first year's rules stand for the zone. This needs
    // firstYear <= lastYear, or the loop would have made none.
    if (!anyDaylight) z->TZI = *firstRules;
    z->TZI.Year = 0;
    z->FirstTZI = firstYear;
    z->LastTZI = lastYear;
    return z;
}

// Whether two zones keep the same clock over the years.
bool SameClock(const clsTimeZone& a, const clsTimeZone& b, int32_t firstYear, int32_t lastYear) {
    // Change dates may differ by up to a minute, which absorbs the rounding of dates held as
    // doubles.
    constexpr double minute = 1.0 / 1440;
    for (int32_t year = firstYear; year <= lastYear; ++year) {
        if (a.Bias(year) != b.Bias(year) || a.ObserveDST(year) != b.ObserveDST(year)) return false;
        // Without daylight time the equal bias settles the year; there are no change dates to
        // compare.
        if (!a.ObserveDST(year)) continue;
        if (a.DaylightBias(year) != b.DaylightBias(year) ||
            std::fabs(modTimeZone::DSTStartDate(year, a) - modTimeZone::DSTStartDate(year, b)) > minute ||
            std::fabs(modTimeZone::DSTEndDate(year, a) - modTimeZone::DSTEndDate(year, b)) > minute)
            return false;
    }
    return true;
}

// The machine's zone that keeps the store zone's clock over the years (the
// computer's own first), so a saved profile finds its zone again when read;
// else the store zone itself.
clsTimeZoneRef MachineZoneFor(const clsTimeZoneRef& store, int32_t firstYear, int32_t lastYear) {
    // An unknown zone stays null here, so that the caller chooses the fallback.
    if (!store) return store;
    const clsTimeZoneRef current = modTimeZone::GetCurrentTimeZone();
    if (current && SameClock(*current, *store, firstYear, lastYear)) return current;
    const CollectionRef names = modTimeZone::GetTimeZoneNames();
    // The collection counts from 1. The first zone that keeps the same clock wins, so several
    // equal zones resolve by their order in the list.
    for (long i = 1; names && i <= names->Count(); ++i) {
        const clsTimeZoneRef zone = modTimeZone::LoadTimeZone(names->Item(i).ToString());
        // The full list is tried only after the computer's own zone failed, since every name in it
        // means loading a zone.
        if (zone && !zone->StandardName.empty() && SameClock(*zone, *store, firstYear, lastYear)) return zone;
    }
    return store;
}
}  // namespace

// ---------------------------------------------------------------- samples

DayFiller::DayFiller(clsLoadshape& profile, double startDate, double windowStart, double windowEnd,
                     int32_t missingDataFlag)
    : profile_(profile),
      perDay_(86400 / profile.SampleRate()),
      room_(perDay_ + std::max(1, perDay_ / 24)),
      first_(std::floor(startDate)),
      day_(first_),
      windowStart_(windowStart),
      windowEnd_(windowEnd),
      flag_(missingDataFlag),
      index_(profile.SampleNum(first_ + profile.SampleRate() / 86400.0, false)),
      values(static_cast<size_t>(room_)),
      status(static_cast<size_t>(room_)) {}

void DayFiller::Add(const DayFill& counts) {
    // A plain day at 900 seconds holds 96 samples; a shift of -4 makes that 92 and a shift of 4
    // makes it 100. The arrays have room for one extra hour, which is the most a day may bring.
    const int32_t expected = perDay_ + counts.shift;
    if (counts.valueCount != expected || expected > room_ || expected < 0)
        throw RuntimeError(ValueCount, "The day of " + oledate::IsoDate(day_) + " holds " +
                                           std::to_string(counts.valueCount) + " values where " +
                                           std::to_string(expected) + " were expected.");
    // Both counts are tested before the first sample is written, so a day that does not fit adds
    // nothing to the profile.
    if (counts.statusCount != expected)
        throw RuntimeError(StatusCount, "The day of " + oledate::IsoDate(day_) + " holds " +
                                            std::to_string(counts.statusCount) + " status words where " +
                                            std::to_string(expected) + " were expected.");
    // The span is checked again with each day, from the first day to the end of this one, before
    // the profile grows.
    dlbounds::CheckSpan(dlbounds::ChannelOf(profile_), profile_, first_, day_ + 1);
    // The window is tested for the whole day, with both of its ends included.
    const bool inWindow = day_ >= windowStart_ && day_ <= windowEnd_;
    for (int32_t i = 0; i < expected; ++i) {
        const size_t k = static_cast<size_t>(i);
        // A sample outside the window or with a flagged status is still written, as MissingValue.
        // Leaving it out would move all later samples to an earlier time.
        const bool missing = !inWindow || (status[k] & flag_) != 0;
        double v = MissingValue;
        if (missing)
            ++result.missing;
        else {
            v = values[k];
            ++result.valid;
        }
        // Counts what the store really held, whatever the window or flags say. A total of 0 is how
        // Finish recognizes a channel without data.
        if (status[k] != NoRowStatus || values[k] != 0) ++result.stored;
        profile_.Data(index_, DemandFlag::Raw, false, v);
        ++index_;
    }
    // The date is counted, not passed in, so Add must be called once for every day in order,
    // without gaps.
    day_ += 1;
}

FillResult FillProfile(clsLoadshape& profile, double startDate, double windowStart, double windowEnd,
                       int32_t missingDataFlag, const DaySource& nextDay) {
    // The counts are made new for every day, so a shift from a clock-change day cannot leak into
    // the next. The source fills the filler's own arrays and ends the loop by returning false.
    DayFiller filler(profile, startDate, windowStart, windowEnd, missingDataFlag);
    DayFill counts;
    while ((counts = DayFill{}, nextDay(filler.values, filler.status, counts))) filler.Add(counts);
    return filler.result;
}

std::string AveragedHourText(double day) {
    return "The repeated hour of " + oledate::IsoDate(day) +
           " is averaged: the profile keeps standard time and cannot hold it twice.";
}

namespace {
std::function<void(const std::string&)>& FetchHook() {
    // One hook for the whole program, empty until it is set; WalkDays calls it just before it
    // fetches a recorder's days.
    static std::function<void(const std::string&)> hook;
    return hook;
}
}  // namespace

void SetFetchHookForTests(std::function<void(const std::string& recorderID)> hook) { FetchHook() = std::move(hook); }

SessionLogin& Session() {
    // Made on the first call and shared by all callers, so a login stored through one reference is
    // seen through the others.
    static SessionLogin login;
    return login;
}

std::string ErrorHead(const clsLoadshape& profile, const clsSourceZentra& source) {
    // A new profile that failed before its titles were set still names its meter.
    const std::string& meter = profile.MeterNumber.empty() ? source.RecorderID : profile.MeterNumber;
    // Channel counts from 0 in the source and from 1 in what the user reads.
    return "Account:" + profile.AccountNumber + " Meter: " + meter +
           " Channel: " + std::to_string(source.Channel + 1) + " -- ";
}

namespace {

// How far the lookups of a channel came. Fail uses it to tell a recorder that does not exist from
// a bad key met later.
enum class Found { Nothing, Recorder, Account };

// What channels look up alike (those of one recorder, or of every recorder
// naming one account), read by the first of them that needs it and taken as
// it came by the others: a lookup and its answer (a failure too) once, not
// once a channel.
template <class I>
struct SharedLookup {
    bool read = false;
    HRESULT hr = com::S_OK;
    com::Ptr<I> item;
    template <class Read>
    HRESULT Get(Read&& read, com::Ptr<I>& out) {
        if (!this->read) {
            // The flag is set after the read returns. A failure code is therefore kept and handed
            // to the others, while an exception leaves the lookup unread for the next channel to
            // try.
            hr = read(item);
            this->read = true;
        }
        out = item;
        return hr;
    }
};

// What the download reads of a channel, each property with its answer (a
// failure too, raised where it is read). An item of a collection's walk is
// read from the walk's row, so its properties are taken while it stands there.
class ChannelFacts {
public:
    using Getter = HRESULT (tessor::IChannel::*)(Variant*);
    // Nothing is checked while copying: a property that cannot be read harms only those who ask
    // for it, through Get.
    explicit ChannelFacts(tessor::IChannel* channel) {
        for (const Getter getter : kRead) {
            Fact& f = facts_.emplace_back();
            f.getter = getter;
            f.hr = (channel->*getter)(&f.value);
        }
    }
    Variant Get(Getter getter) const {
        for (const Fact& f : facts_)
            if (f.getter == getter) {
                Check(f.hr);
                return f.value;
            }
        // A getter that is not in kRead ends up here, although the channel itself may well offer
        // the property.
        throw RuntimeError(tessor::DBO_E_FAIL, Describe(tessor::DBO_E_FAIL));
    }

private:
    // A property needed later from a ChannelFacts must be added to this list first.
    static constexpr Getter kRead[] = {
        &tessor::IChannel::get_LogicalNumber,    &tessor::IChannel::get_UOM,
        &tessor::IChannel::get_FirstTimeStamp,   &tessor::IChannel::get_LastTimeStamp,
        &tessor::IChannel::get_PhysicalNumber,   &tessor::IChannel::get_IntervalLength,
        &tessor::IChannel::get_IsActive};
    struct Fact {
        Getter getter = nullptr;
        HRESULT hr = com::S_OK;
        Variant value;
    };
    std::vector<Fact> facts_;
};

// Lookups by an ID value that meters share: the first meter naming a value
// reads it, the others of the download take its answer. Keyed by the value's
// type too, as a collection takes a number as a position and a text as a key.
template <class I>
class SharedById {
public:
    SharedLookup<I>& operator[](const Variant& id) {
        // The number 5 and the text "5" are two entries. Null and Empty have no text to compare,
        // so their type alone tells them apart.
        return byId_[{id.Type(), id.IsNull() || id.IsEmpty() ? std::string() : id.ToString()}];
    }

private:
    std::map<std::pair<VarType, std::string>, SharedLookup<I>> byId_;
};

// The accounts and customers of one download, for every meter naming them.
struct DownloadLookups {
    SharedById<tessor::IAccount> accounts;
    SharedById<tessor::ICustomer> customers;
};

// Made anew for each recorder by RequestChannels, so the channels of one recorder are never looked
// up in another's list.
struct RecorderLookups {
    SharedLookup<tessor::IRecorder> recorder;
    SharedLookup<tessor::IChannels> channels;
    // The recorder's channels by position, from one walk of its collection
    // (asking the collection by position reads its channel list each time).
    bool walked = false;
    std::vector<std::shared_ptr<const ChannelFacts>> byPosition;

    // The channel at a position: one walked, or else as the collection answers.
    HRESULT ChannelAt(tessor::IChannels* list, std::int32_t position, std::shared_ptr<const ChannelFacts>& out) {
        if (!walked) {
            // Set before the walk, so a walk that throws is not repeated for the next channel;
            // what it had gathered by then still serves.
            walked = true;
            Walk<tessor::IChannel>(list, [&](tessor::IChannel* c) {
                byPosition.push_back(std::make_shared<const ChannelFacts>(c));
            });
        }
        // Positions past the walked ones are put to the collection itself, whose own error code
        // then says what is wrong with them.
        if (position >= 0 && static_cast<size_t>(position) < byPosition.size()) {
            out = byPosition[static_cast<size_t>(position)];
            return com::S_OK;
        }
        com::Ptr<tessor::IChannel> item;
        const HRESULT hr = list->get_Item(Variant(position), item.Put());
        // The facts are copied at once, so nothing later depends on the channel object.
        if (com::Succeeded(hr) && item) out = std::make_shared<const ChannelFacts>(item.Get());
        return hr;
    }
};

// Adds the recorder id unless the list has it: each meter once, in the
// order of its first channel.
void AddRecorderId(std::vector<std::string>& ids, const std::string& id) {
    // The search is linear, which keeps the ids in request order; RequestChannels serves the
    // recorders in that order.
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}

// The download as one call of the engine's: what its meters ask alike of the
// tables (their definitions, the store's settings) is read once within it,
// and nothing of it is kept after.
class EngineCall {
public:
    explicit EngineCall(tessor::IDataEngine* engine, std::vector<std::string> meters = {})
        : calls_(dynamic_cast<tessor::IEngineCalls*>(engine)) {
        // An engine that does not offer this interface is simply used without the shared reads;
        // the destructor makes the same test.
        if (!calls_) return;
        calls_->BeginCall();
        // The meters are announced after BeginCall, inside the call they belong to. An empty list
        // announces nothing, as for a call nested in a scope.
        if (!meters.empty()) calls_->WillAskRecorders(std::move(meters));
    }
    ~EngineCall() {
        if (calls_) calls_->EndCall();
    }
    // A copy would end the same call twice.
    EngineCall(const EngineCall&) = delete;
    EngineCall& operator=(const EngineCall&) = delete;

private:
    tessor::IEngineCalls* calls_;
};

// One channel of a recorder's download while its days are walked.
struct Job {
    // Points into the caller's vector of requests, which must therefore keep its size while the
    // jobs exist.
    ChannelRequest* request = nullptr;
    Found found = Found::Nothing;
    // done means that the days and Finish pass over this job: it was refused, has failed or is
    // finished.
    bool refresh = false, keepsDaylight = false, done = false;
    com::Ptr<tessor::IRecorder> recorder;
    std::shared_ptr<const ChannelFacts> channel;
    // A zoneId of -1 asks for the store's default zone.
    std::int32_t position = 0, zoneId = -1;
    double windowStart = 0, windowEnd = 0;
    // A refresh fills a copy first.
    std::unique_ptr<clsLoadshape> fetched;
    // The filler refers to the profile it writes, which for a refresh is the copy above. The copy
    // is declared first so that it is destroyed last.
    std::unique_ptr<DayFiller> filler;
    // Days whose repeated hour the profile could not hold twice. ReadDay collects them and Finish
    // reports them.
    std::vector<double> averaged;
    // The day getters' arrays, made once.
    Variant values, status, firstPass, secondPass, firstStatus, secondStatus;
};

}  // namespace

// ---------------------------------------------------------------- the engine

// A new engine from the module's class factory for its class id, as any
// client of the data-object layer makes one.
com::Ptr<tessor::IDataEngine> CreateEngine() {
    com::Ptr<com::IClassFactory> factory;
    Check(DllGetClassObject(&tessor::CLSID_DataEngine, &com::IClassFactory::kIid, factory.PutVoid()));
    com::Ptr<tessor::IDataEngine> engine;
    Check(factory->CreateInstance(nullptr, tessor::IDataEngine::kIid, engine.PutVoid()));
    return engine;
}

struct Database::Impl {
    // The engine is made with the object, so a failure of the class factory surfaces from the
    // constructor of Database.
    com::Ptr<tessor::IDataEngine> engine = CreateEngine();
    bool connected = false;
    // The login check's connection until the engine's first interval read takes it.
    std::unique_ptr<dao::KeptConnection> login;
    // Keyed by zone id with first and last year, as a zone that matches over one range of years
    // may not match over another.
    std::map<std::tuple<std::int32_t, std::int32_t, std::int32_t>, clsTimeZoneRef> zones;
    // An open download scope's engine call and shared lookups.
    std::unique_ptr<EngineCall> scopeCall;
    std::unique_ptr<DownloadLookups> scopeLookups;

    template <class I>
    com::Ptr<I> Collection(HRESULT (tessor::IDataEngineCollections::*getter)(com::IDispatch**)) {
        com::IDispatch* d = nullptr;
        // The getter is named by the collections interface and called on the engine, which lets
        // one body serve customers, accounts and recorders.
        Check((engine.Get()->*getter)(&d));
        com::Ptr<I> c = AsItf<I>(d);
        if (!c) throw RuntimeError(tessor::DBO_E_FAIL, Describe(tessor::DBO_E_FAIL));
        return c;
    }
    com::Ptr<tessor::ICustomers> Customers() {
        return Collection<tessor::ICustomers>(&tessor::IDataEngineCollections::get_Customers);
    }
    com::Ptr<tessor::IAccounts> Accounts() {
        return Collection<tessor::IAccounts>(&tessor::IDataEngineCollections::get_Accounts);
    }
    com::Ptr<tessor::IRecorders> Recorders() {
        return Collection<tessor::IRecorders>(&tessor::IDataEngineCollections::get_Recorders);
    }
    tessor::IStoreTimeZones& StoreZones() {
        // The zones sit behind an interface of their own; an engine without it cannot place the
        // clock changes, so that is an error.
        auto* e = dynamic_cast<tessor::IEngineTimeZones*>(engine.Get());
        if (!e) throw RuntimeError(tessor::DBO_E_FAIL, Describe(tessor::DBO_E_FAIL));
        return e->TimeZones();
    }
    // The recorder's zone in the store; a Null zone is the store's default.
    std::int32_t ZoneOf(tessor::IRecorder* recorder) {
        const Variant id = Get(recorder, &tessor::IRecorder::get_TimeID);
        return id.IsNull() || id.IsEmpty() ? -1 : id.ToInt32();
    }
    clsTimeZoneRef RecorderZone(tessor::IRecorder* recorder, double from, double to) {
        const std::int32_t first = oledate::Year(from), last = oledate::Year(std::max(from, to));
        const std::int32_t id = ZoneOf(recorder);
        // Looked up once a download: the channels of a meter share their zone.
        const auto key = std::make_tuple(id, first, last);
        auto found = zones.find(key);
        // The store's rules are built one year wider on each side than the data, while the
        // machine's zones are compared over the data's years alone. A null answer is kept as well,
        // so an unknown zone is searched for once.
        if (found == zones.end())
            found =
                zones.emplace(key, MachineZoneFor(StoreZone(StoreZones(), id, first - 1, last + 1), first, last)).first;
        return found->second;
    }
    // After a failed read: whether the engine's connection still answers.
    bool ConnectionLost() {
        // Reading the database version is the probe. If even that fails, the connection is taken
        // as lost and the user is told so instead of "Not Found".
        if (!connected) return false;
        Variant version;
        return !com::Succeeded(engine->get_DatabaseVersion(&version));
    }

    // ---- the download of one recorder's channels
    void Line(const Job& j, std::string& errorText, const std::string& message) {
        errorText += ErrorHead(*j.request->profile, *j.request->source) + message + "\r\n";
    }

    void Fail(Job& j, const RuntimeError& e, std::string& errorText) {
        // Marked done first, so that the job is passed over for the remaining days and by Finish.
        j.done = true;
        j.request->ok = false;
        const long n = e.Number();
        // The same code means different things by stage: before the recorder is found a bad key
        // reads "Not found", afterwards its description is shown.
        if (n == tessor::DBO_E_BADVALUE)
            Line(j, errorText, j.found == Found::Nothing ? "Not found" : e.Description());
        else if (n == tessor::DBO_E_FAIL || n == tessor::DBO_E_NORECORD)
            Line(j, errorText, ConnectionLost() ? ConnectionLostText : "Not Found");
        else if (n == InvalidUseOfNull)
            Line(j, errorText, "No data available");
        else
            Line(j, errorText, e.Description());
    }

    // The lookups and, for a new profile, its set-up; false (its line
    // written) when the channel is not to be read.
    bool Prepare(Job& j, const DownloadOptions& options, std::string& errorText, RecorderLookups& shared,
                 DownloadLookups& download) {
        clsLoadshape& profile = *j.request->profile;
        clsSourceZentra& source = *j.request->source;
        // References into the request, so dates filled in below also set the range that WalkDays
        // fetches and Finish copies.
        double& startDate = j.request->startDate;
        double& endDate = j.request->endDate;
        auto line = [&](const std::string& message) { Line(j, errorText, message); };
        // A profile that already holds samples is being refreshed. It keeps its titles, rate and
        // start, and only its values change.
        const bool refresh = j.refresh = profile.NumPoints(true, true) > 0;
        com::Ptr<tessor::IRecorder> recorder;
        Check(shared.recorder.Get(
            [&](auto& r) { return Recorders()->get_Item(Variant(source.RecorderID), r.Put()); }, recorder));
        // Set only after the Check, so an unknown recorder id still counts as nothing found.
        j.found = Found::Recorder;
        com::Ptr<tessor::IChannels> channels;
        Check(shared.channels.Get([&](auto& c) { return recorder->get_Channels(c.Put()); }, channels));
        std::shared_ptr<const ChannelFacts> channel;
        // The stored position is the answer only for a source without a logical number; the search
        // below replaces it otherwise.
        std::int32_t position = source.Channel;
        if (source.LogicalChannel >= 0) {
            // The channel is the one of its logical number, wherever it stands now.
            const std::int32_t n = ChannelCount(recorder.Get());
            for (std::int32_t i = 0; i < n && !channel; ++i) {
                std::shared_ptr<const ChannelFacts> c;
                const HRESULT hr = shared.ChannelAt(channels.Get(), i, c);
                // A missing row ends the search. The channel then counts as not found and the job
                // fails below.
                if (hr == tessor::DBO_E_NORECORD) break;
                Check(hr);
                const Variant logical = c->Get(&tessor::IChannel::get_LogicalNumber);
                if (!logical.IsNull() && logical.ToInt32() == source.LogicalChannel) {
                    channel = c;
                    position = i;
                }
            }
            if (!channel) throw RuntimeError(tessor::DBO_E_NORECORD, Describe(tessor::DBO_E_NORECORD));
            const Variant uom = channel->Get(&tessor::IChannel::get_UOM);
            // Values in another unit must not be mixed into a profile, so a changed unit refuses
            // the channel with its own message.
            if (uom.IsNull() || uom.ToInt32() != source.Uom) {
                line(ChannelChangedText);
                return false;
            }
        } else {
            Check(shared.ChannelAt(channels.Get(), position, channel));
        }

        // A missing account or customer is said in the notes; other failures stop the channel.
        auto readItem = [&](auto& byId, const auto& collection, const Variant& id, auto& out, const char* missing) {
            const HRESULT read =
                byId[id].Get([&](auto& item) { return collection()->get_Item(id, item.Put()); }, out);
            // DBO_E_BADVALUE is the answer for an id the collection does not know. It is noted for
            // each channel, though the lookup itself was made once.
            if (read == tessor::DBO_E_BADVALUE)
                line(missing);
            else
                Check(read);
        };
        com::Ptr<tessor::IAccount> account;
        readItem(
            download.accounts, [&] { return Accounts(); }, Get(recorder.Get(), &tessor::IRecorder::get_AccountID),
            account, "Missing account information");
        if (account) j.found = Found::Account;
        // The account leads to the customer and to the clip dates, so the channel cannot go on
        // without it, even after the note.
        if (!account) throw RuntimeError(ObjectNotSet, RuntimeError::StandardDescription(ObjectNotSet));
        com::Ptr<tessor::ICustomer> customer;
        readItem(
            download.customers, [&] { return Customers(); }, Get(account.Get(), &tessor::IAccount::get_CustomerID),
            customer, "Missing customer information");

        // A start of 0 means from the channel's first time stamp.
        if (startDate == 0) startDate = DatePart(channel->Get(&tessor::IChannel::get_FirstTimeStamp));
        // A refreshable download runs to the channel's last time stamp even when an end date was
        // given.
        if (endDate == 0 || options.IsRefreshable)
            endDate = DatePart(channel->Get(&tessor::IChannel::get_LastTimeStamp));
        double windowStart = std::floor(startDate), windowEnd = std::floor(endDate);
        // Clipping narrows the window, not the range that is read. With days 1 to 31 asked for and
        // an account starting on day 10, days 1 to 9 are still walked but come out as missing.
        if (options.ClipDates) {
            const Variant s = Get(account.Get(), &tessor::IAccount::get_DateStart);
            const Variant e = Get(account.Get(), &tessor::IAccount::get_DateEnd);
            if (!s.IsNull() && !s.IsEmpty()) windowStart = s.ToDate();
            if (!e.IsNull() && !e.IsEmpty()) windowEnd = e.ToDate();
        }

        if (!refresh) {
            const std::string recid = Text(Get(recorder.Get(), &tessor::IRecorder::get_RecorderID));
            const Variant uom = channel->Get(&tessor::IChannel::get_UOM);
            const std::int32_t uomCode = uom.IsNull() ? 0 : uom.ToInt32();
            profile.Title1 = recid;
            profile.Title2 = "Ch #" + Text(channel->Get(&tessor::IChannel::get_PhysicalNumber)) + " (" +
                             modUnit::ZentraUnitText(uomCode) + ")";
            profile.Title3 = Text(Get(recorder.Get(), &tessor::IRecorder::get_RecorderType));
            profile.Title4 = Text(Get(recorder.Get(), &tessor::IRecorder::get_eRecID));
            // Only a new profile needs the customer, for its name; a refresh goes on without one.
            if (!customer) throw RuntimeError(ObjectNotSet, RuntimeError::StandardDescription(ObjectNotSet));
            profile.Customer = Text(Get(customer.Get(), &tessor::ICustomer::get_Name)) + " (" +
                               Text(Get(customer.Get(), &tessor::ICustomer::get_ID)) + ")";
            profile.AccountNumber = Text(Get(account.Get(), &tessor::IAccount::get_ID));
            profile.MeterNumber = recid;
            profile.MeasurementType(MeasurementTypeCode::EndOfInterval);
            const Variant length = channel->Get(&tessor::IChannel::get_IntervalLength);
            const std::int32_t rate = length.IsNull() ? 0 : length.ToInt32();
            if (rate <= 0) throw RuntimeError(ZeroRate, "Interval length (sample rate) reported as 0 seconds.");
            profile.SampleRate(rate);
            // Samples are stamped at the end of their interval, so the first one of a 900-second
            // channel stands at 00:15 and not at midnight.
            profile.StartTime(std::floor(startDate) + rate / 86400.0);
            // Labelled with the recorder's zone, so its days are the store's local days.
            clsTimeZoneRef zone = RecorderZone(recorder.Get(), startDate, endDate);
            profile.TimeZone(zone ? zone : modTimeZone::GetCurrentTimeZone());
            // Daylight time is kept only with a known zone that has yearly rules and changes its
            // clock. Otherwise the profile runs on standard time, and ReadDay takes the days as
            // they are stored.
            profile.ObserveDST(zone && zone->DynamicTZI.Count() > 0 && zone->ObserveDST(0));
            source.IsRefreshable = channel->Get(&tessor::IChannel::get_IsActive).ToInt32() == 1 &&
                                   options.IsRefreshable;
            profile.Units(modUnit::ZentraUnit(uomCode));
            // Logical number and unit are remembered so that a refresh finds the same channel at a
            // new position and notices a changed unit.
            source.LogicalChannel = channel->Get(&tessor::IChannel::get_LogicalNumber).ToInt32();
            source.Uom = uomCode;
        }
        // Tested again because a refresh has not been through the test above, and the rate is a
        // divisor from here on.
        if (profile.SampleRate() <= 0)
            throw RuntimeError(ZeroRate, "Interval length (sample rate) reported as 0 seconds.");
        if (refresh && profile.ObserveDST()) {
            // The recorder's zone again, over the years the refresh reaches.
            clsTimeZoneRef zone = RecorderZone(recorder.Get(), profile.StartTime(), endDate);
            // The zone is replaced only by one of the same name: the aim is to reach more years,
            // not to relabel the profile.
            if (zone && zone->StandardName == profile.TimeZone()->StandardName) profile.TimeZone(zone);
        }
        j.recorder = recorder;
        j.channel = channel;
        j.position = position;
        j.windowStart = windowStart;
        j.windowEnd = windowEnd;
        j.keepsDaylight = profile.ObserveDST();
        j.zoneId = ZoneOf(recorder.Get());
        const std::int32_t perDay = 86400 / profile.SampleRate();
        // 900 seconds give 96 intervals a day and 4 an hour; a daily rate gives 1 and, through the
        // lower limit, 1 as well.
        const std::int32_t perHour = std::max(1, perDay / 24);
        j.values = Variant(SafeArray::Create1D(vtDouble, 0, perDay - 1));
        j.status = Variant(SafeArray::Create1D(vtLong, 0, perDay - 1));
        j.firstPass = Variant(SafeArray::Create1D(vtDouble, 0, perHour - 1));
        j.secondPass = Variant(SafeArray::Create1D(vtDouble, 0, perHour - 1));
        j.firstStatus = Variant(SafeArray::Create1D(vtLong, 0, perHour - 1));
        j.secondStatus = Variant(SafeArray::Create1D(vtLong, 0, perHour - 1));
        clsLoadshape* into = &profile;
        if (refresh) {
            // Into a copy on the same time axis; the profile takes its values
            // only once every day has arrived.
            j.fetched = std::make_unique<clsLoadshape>();
            // The copy needs the same rate, start and zone, or its sample numbers would not match
            // those of the profile.
            j.fetched->SampleRate(profile.SampleRate());
            j.fetched->StartTime(profile.StartTime());
            j.fetched->TimeZone(profile.TimeZone());
            j.fetched->ObserveDST(profile.ObserveDST());
            j.fetched->MeasurementType(profile.MeasurementType());
            into = j.fetched.get();
        }
        // The filler starts at the requested start date on the profile's axis, so a refresh may
        // begin in the middle of the profile.
        j.filler = std::make_unique<DayFiller>(*into, startDate, windowStart, windowEnd, options.MissingDataFlag);
        return true;
    }

    // One day of the job's channel into its filler's arrays.
    void ReadDay(Job& j, tessor::IIntervalDay* day, double localDay) {
        DayFill counts;
        const std::int32_t position = j.position;
        // The store is expected to hold a fixed number of intervals for a day, even on days when
        // the clock changes; the profile may want fewer or more.
        const std::int32_t perDay = 86400 / j.request->profile->SampleRate();
        const std::int32_t perHour = std::max(1, perDay / 24);
        Check(day->GetIntervals(position, &j.values, &counts.valueCount));
        Check(day->GetStatus(position, &j.status, &counts.statusCount));
        std::int32_t dayType = 0;
        Check(day->get_DSTBoundaryTypeByChannel(position, &dayType));
        // Where the clock changes within the day's fixed intervals, and by how many.
        std::int32_t at = 0, hour = 0;
        if (dayType == DayLosesHour || dayType == DayRepeatsHour) {
            double transition = 0, change = 0, offset = 0;
            StoreZones().GetDayTransition(localDay, j.zoneId, &transition, &change, &offset);
            // Adding 0.5 before the cut rounds to the nearest interval. With 96 a day, a change of
            // one hour gives hour = 4, and a transition at 02:00 gives at = 8.
            hour = static_cast<std::int32_t>(std::fabs(change) * perDay + 0.5);
            at = static_cast<std::int32_t>((transition - std::floor(transition)) * perDay + 0.5);
            // When an hour repeats, the transition stands at the end of that hour, so it begins
            // one hour earlier: 02:00 gives at = 8 - 4 = 4.
            if (dayType == DayRepeatsHour) at -= hour;
            // The positions index the arrays below, and the extra-hour arrays hold perHour
            // entries, so anything outside is refused here.
            if (at < 0 || hour <= 0 || hour > perHour || at + hour > perDay)
                throw RuntimeError(tessor::DBO_E_FAIL, Describe(tessor::DBO_E_FAIL));
        }
        const auto& v = j.values.RawArray()->Data();
        const auto& st = j.status.RawArray()->Data();
        // The raw reads are the short way for the expected element types; an element of another
        // type is converted.
        auto number = [](const Variant& x) { return x.Type() == vtDouble ? x.RawDouble() : x.ToDouble(); };
        auto word = [](const Variant& x) { return x.Type() == vtLong ? x.RawInt32() : x.ToInt32(); };
        std::vector<double>& values = j.filler->values;
        std::vector<int32_t>& status = j.filler->status;
        size_t out = 0;
        auto put = [&](double value, int32_t flags) {
            // Whatever exceeds the arrays is dropped here. A day with too many values is refused
            // by its count in DayFiller::Add.
            if (out < values.size()) {
                values[out] = value;
                status[out] = flags;
            }
            ++out;
        };
        // Values and status words are used in pairs, so the shorter array sets the length.
        const size_t n = std::min(v.size(), st.size());
        const size_t from = static_cast<size_t>(at), to = static_cast<size_t>(at + hour);
        if (j.keepsDaylight && dayType == DayLosesHour) {
            // The skipped hour holds only the store's fill: the profile has no samples for it.
            for (size_t i = 0; i < n; ++i)
                if (i < from || i >= to) put(number(v[i]), word(st[i]));
            // Four intervals fewer at 900 seconds: 96 stored become 92 in the profile.
            counts.shift = -hour;
        } else if (j.keepsDaylight && dayType == DayRepeatsHour) {
            // Both passes of the repeated hour, in the order the clock ran them.
            Check(day->GetExtraHourIntervals(position, ExtraHourFirstPass, &j.firstPass));
            Check(day->GetExtraHourIntervals(position, ExtraHourSecondPass, &j.secondPass));
            Check(day->GetExtraHourStatus(position, ExtraHourFirstPass, &j.firstStatus));
            Check(day->GetExtraHourStatus(position, ExtraHourSecondPass, &j.secondStatus));
            const auto& a = j.firstPass.RawArray()->Data();
            const auto& b = j.secondPass.RawArray()->Data();
            const auto& sa = j.firstStatus.RawArray()->Data();
            const auto& sb = j.secondStatus.RawArray()->Data();
            // With at = 4 and hour = 4 this puts 4 values before the hour, 4 of each pass and the
            // 88 from position 8 on, 100 in all. The stored day's own entries for the hour are
            // left out, as the two passes replace them.
            for (size_t i = 0; i < from && i < n; ++i) put(number(v[i]), word(st[i]));
            for (size_t k = 0; k < static_cast<size_t>(hour); ++k) put(number(a[k]), word(sa[k]));
            for (size_t k = 0; k < static_cast<size_t>(hour); ++k) put(number(b[k]), word(sb[k]));
            for (size_t i = to; i < n; ++i) put(number(v[i]), word(st[i]));
            counts.shift = hour;
        } else {
            for (size_t i = 0; i < n; ++i) put(number(v[i]), word(st[i]));
            // A profile on standard time takes the stored hour once. The day is noted, so that
            // Finish can tell the user.
            if (dayType == DayRepeatsHour) j.averaged.push_back(localDay);
        }
        // The store counted its fixed day, so both counts get the shift. Add expects the same
        // shift, and a stored day of the wrong length still shows up.
        counts.valueCount += counts.shift;
        counts.statusCount += counts.shift;
        j.filler->Add(counts);
    }

    // The recorder's days over the jobs' ranges, fetched and walked once.
    void WalkDays(std::vector<Job>& jobs, const std::string& recorderID, std::string& errorText) {
        // The first job still open lends its recorder; all jobs here belong to the same one.
        Job* lead = nullptr;
        double from = 0, to = 0;
        for (Job& j : jobs) {
            if (j.done) continue;
            const double start = std::floor(j.request->startDate), end = std::floor(j.request->endDate);
            if (!lead) {
                lead = &j;
                from = start;
                to = end;
            }
            // The fetched range covers every open job: days 1 to 10 and 5 to 20 give 1 to 20, and
            // a job passes over the days outside its own range.
            from = std::min(from, start);
            to = std::max(to, end);
        }
        if (!lead) return;
        try {
            // Called inside the try, so a RuntimeError from the hook is handled like a failed
            // fetch.
            if (FetchHook()) FetchHook()(recorderID);
            com::Ptr<tessor::IIntervalDays> days = FetchDays(lead->recorder.Get(), from, to);
            // Only the jobs' channels are read, so no row of another channel is fetched;
            // the store reads the whole range at once, a select a channel range.
            if (auto* store = dynamic_cast<tessor::IIntervalDaysChannels*>(days.Get())) {
                std::vector<std::int32_t> logical;
                for (const Job& j : jobs)
                    if (!j.done) logical.push_back(j.channel->Get(&tessor::IChannel::get_LogicalNumber).ToInt32());
                store->FetchOnlyChannels(std::move(logical));
            }
            // The date is counted along with the rows, not read from them, so the collection must
            // give one row for each day from the first on.
            double localDay = from;
            Walk<tessor::IIntervalDay>(days.Get(), [&](tessor::IIntervalDay* day) {
                for (Job& j : jobs) {
                    if (j.done || localDay < std::floor(j.request->startDate) ||
                        localDay > std::floor(j.request->endDate))
                        continue;
                    // Caught for each channel, so a bad day ends that channel while the others go
                    // on with the same row.
                    try {
                        ReadDay(j, day, localDay);
                    } catch (const RuntimeError& e) {
                        Fail(j, e, errorText);
                    }
                }
                // Counted for every row, also when no job wanted the day, or the dates would drift
                // from the rows.
                localDay += 1;
            });
        } catch (const RuntimeError& e) {
            // The fetch or the walk itself failed, which hits all jobs still open.
            for (Job& j : jobs)
                if (!j.done) Fail(j, e, errorText);
        }
    }

    void Finish(Job& j, const DownloadOptions& options, std::string& errorText) {
        clsLoadshape& profile = *j.request->profile;
        clsSourceZentra& source = *j.request->source;
        const FillResult filled = j.filler->result;
        // Thrown before anything is copied, so a refresh that found nothing leaves the old values
        // in place.
        if (filled.stored == 0) throw RuntimeError(NoData, NoDataText);
        if (j.refresh) {
            // Samples count from 1; a start date before the profile's own start would give a lower
            // number.
            const std::int32_t from = std::max(
                1, profile.SampleNum(std::floor(j.request->startDate) + profile.SampleRate() / 86400.0, false));
            const std::int32_t to = j.fetched->NumPoints(true, true);
            for (std::int32_t i = from; i <= to; ++i) {
                std::int32_t at = i;
                // Only the samples from the requested start on are replaced; those before it stay
                // as they were.
                profile.Data(at, DemandFlag::Raw, true, j.fetched->Data(i, DemandFlag::Raw, true));
            }
        }
        for (const double day : j.averaged) Line(j, errorText, AveragedHourText(day));
        // A source without a logical number gets one at its first refresh, and later refreshes
        // then search by it.
        if (!j.refresh || source.LogicalChannel < 0) {
            source.LogicalChannel = j.channel->Get(&tessor::IChannel::get_LogicalNumber).ToInt32();
            const Variant uom = j.channel->Get(&tessor::IChannel::get_UOM);
            source.Uom = uom.IsNull() ? 0 : uom.ToInt32();
        }
        // The position where the channel was found this time replaces the old one.
        source.Channel = j.position;
        j.request->ok = true;
        j.done = true;
        // The divisor is not 0 here, because a stored count above 0 means that at least one sample
        // went through Add.
        const double share =
            static_cast<double>(filled.missing) / static_cast<double>(filled.missing + filled.valid);
        // The share must be larger than the limit: at 10 percent, 10 of 100 samples missing gives
        // no line and 11 do. The line is a note; the request stays ok.
        if (share > options.MissingDataPercent / 100.0 && options.MissingDataAlert)
            Line(j, errorText, "Exceeds " + std::to_string(options.MissingDataPercent) + "% missing data");
    }

    // Adds one choice a checked box for each recorder the account holds.
    void AddAccount(tessor::IAccount* account, bool totalOnly, const std::vector<int32_t>& boxes,
                    std::vector<ChannelChoice>& out) {
        // Remembers where this account's choices begin, so they can be withdrawn without touching
        // those of earlier accounts.
        const size_t noted = out.size();
        bool billingTotal = false;
        com::Ptr<tessor::IRecorders> recorders;
        Check(account->get_Recorders(recorders.Put()));
        Walk<tessor::IRecorder>(recorders.Get(), [&](tessor::IRecorder* r) {
            const std::int32_t n = ChannelCount(r);
            if (n <= 0) return;
            const bool total = totalOnly && Text(Get(r, &tessor::IRecorder::get_RecorderType)) == "BILLTOT";
            if (total && !billingTotal) {
                billingTotal = true;
                // A billing total replaces the account's ordinary recorders. For recorders A,
                // BILLTOT and B, A is dropped here and B is skipped below, which leaves the total
                // alone.
                out.resize(noted);
            }
            if (!total && billingTotal) return;
            const std::string id = Text(Get(r, &tessor::IRecorder::get_RecorderID));
            // The boxes are channel positions counted from 0; one the recorder does not have is
            // passed over.
            for (const int32_t box : boxes)
                if (box < n) out.push_back({id, box});
        });
    }
};

Database::Database() : d_(std::make_unique<Impl>()) {}
// Defined here, where Impl is a complete type, as its unique_ptr needs that to delete it.
Database::~Database() = default;

bool Database::Connected() const { return d_->connected; }

ConnectOutcome Database::Connect(const ConnectionSettings& s, const std::string& user, const std::string& password) {
    // A second call returns at once and does not look at its arguments, so it cannot switch to
    // another database.
    if (d_->connected) return {ConnectResult::Connected, {}};
    const std::string main = odbcdl::ConnectString(s.DSN, s.DBMain, user, password);
    // One login of our own first: the engine tries more than one connection
    // with the same password, so a refused one would count several times at a
    // server that locks a user out after a few. Its connection is kept for the
    // engine's interval reads, which would otherwise log in once more: opened
    // as those reads open theirs, streamed.
    std::unique_ptr<dao::KeptConnection> login;
    try {
        login = std::make_unique<dao::KeptConnection>(dao::StreamedReadsConnectString(main));
    } catch (const dao::Error& e) {
        // Only a refusal of the login itself is reported as such; any other failure says that the
        // database cannot be reached.
        if (odbcdl::ClassifyConnectFailure(e.SqlState(), e.Description()) == odbcdl::ConnectFailure::LoginRefused)
            return {ConnectResult::LoginRefused, InvalidLoginText};
        return {ConnectResult::CannotConnect, CannotConnectText};
    } catch (const RuntimeError&) {
        return {ConnectResult::CannotConnect, CannotConnectText};
    }
    HRESULT hr = d_->engine->put_MainConnectString(main);
    // The second connect string is set only when the first was accepted, so hr holds the first
    // failure.
    if (com::Succeeded(hr)) hr = d_->engine->put_IDConnectString(odbcdl::ConnectString(s.DSN, s.DBID, user, password));
    if (com::Succeeded(hr)) {
        d_->connected = true;
        // Kept only once the engine has accepted both strings. On the other paths the connection
        // closes as the function returns.
        d_->login = std::move(login);
        return {ConnectResult::Connected, {}};
    }
    // Our own login has just been accepted, so this answer is not put down to a wrong password.
    if (hr == tessor::DBO_E_AUTHENTICATIONFAILED) return {ConnectResult::CannotConnect, CannotConnectText};
    if (hr != tessor::DBO_E_DATABASEVERSION) return {ConnectResult::Failed, Describe(hr)};
    // The login was taken a moment ago: the engine's answer is an old database.
    return {ConnectResult::TooOld, TooOldText};
}

std::vector<std::pair<std::string, std::string>> Database::Customers() {
    std::vector<std::pair<std::string, std::string>> out;
    com::Ptr<tessor::ICustomers> customers = d_->Customers();
    // The id and name are copied out while the row is current.
    Walk<tessor::ICustomer>(customers.Get(), [&](tessor::ICustomer* c) {
        out.emplace_back(Text(Get(c, &tessor::ICustomer::get_ID)), Text(Get(c, &tessor::ICustomer::get_Name)));
    });
    return out;
}

std::vector<TreeNode> Database::CustomerTree(const std::string& customerID, std::string& failure) {
    std::vector<TreeNode> nodes;
    failure.clear();
    // A missing row is passed over; anything else ends the build.
    auto step = [&](HRESULT hr) {
        if (hr == tessor::DBO_E_NORECORD) return false;
        Check(hr);
        return true;
    };
    try {
        com::Ptr<tessor::ICustomer> customer;
        if (!step(d_->Customers()->get_Item(Variant(customerID), customer.Put()))) return nodes;
        // The prefix keeps keys of different kinds apart when a customer and an account share an
        // id. Each node names its parent by that key, so a parent is added before its children.
        const std::string customerKey = "CUSTOMER" + Text(Get(customer.Get(), &tessor::ICustomer::get_ID));
        nodes.push_back({customerKey, "", "CUSTOMER", Text(Get(customer.Get(), &tessor::ICustomer::get_Name))});
        com::Ptr<tessor::IAccounts> accounts;
        if (!step(customer->get_Accounts(accounts.Put()))) return nodes;
        Walk<tessor::IAccount>(accounts.Get(), [&](tessor::IAccount* a) {
            const std::string id = Text(Get(a, &tessor::IAccount::get_ID));
            const std::string accountKey = "ACCOUNT" + id;
            nodes.push_back({accountKey, customerKey, "ACCOUNT", id});
            com::Ptr<tessor::IRecorders> recorders;
            if (!step(a->get_Recorders(recorders.Put()))) return;
            Walk<tessor::IRecorder>(recorders.Get(), [&](tessor::IRecorder* r) {
                const std::string recid = Text(Get(r, &tessor::IRecorder::get_RecorderID));
                const std::string type = Text(Get(r, &tessor::IRecorder::get_RecorderType));
                // A billing total counts as virtual by its type alone, whatever its flag says.
                const bool virtualRecorder = type == "BILLTOT" || Truthy(Get(r, &tessor::IRecorder::get_IsVirtual));
                const std::string recorderKey = "RECORDER" + recid;
                nodes.push_back({recorderKey, accountKey, virtualRecorder ? "VIRTUALRECORDER" : "RECORDER",
                                 recid + " (" + type + ")"});
                std::int32_t n = 0;
                // A recorder whose channels cannot be counted stays in the tree, just without
                // children.
                if (!step(r->get_NumAllChannels(&n))) n = 0;
                com::Ptr<tessor::IChannels> channels;
                if (n > 0 && !step(r->get_Channels(channels.Put()))) n = 0;
                for (std::int32_t i = 0; i < n; ++i) {
                    // The key holds the recorder id and the zero-based position, while the label
                    // counts from 1.
                    const std::string key = "CHANNEL" + recid + "|" + std::to_string(i);
                    com::Ptr<tessor::IChannel> c;
                    if (!step(channels->get_Item(Variant(i), c.Put()))) {
                        // Counted among all channels, but not an active one.
                        nodes.push_back({key, recorderKey, "CHANNEL",
                                         "Channel #" + std::to_string(i + 1) + ": (inactive)"});
                        continue;
                    }
                    const bool virtualChannel = Truthy(Get(c.Get(), &tessor::IChannel::get_IsVirtual));
                    nodes.push_back(
                        {key, recorderKey, virtualChannel ? "VIRTUALCHANNEL" : "CHANNEL", ChannelText(i, c.Get())});
                }
            });
        });
    } catch (const RuntimeError& e) {
        // The nodes gathered before the failure are still returned, so the caller may get a
        // partial tree together with a text.
        failure = e.Description();
    }
    return nodes;
}

std::vector<ChannelChoice> Database::SelectFromList(const std::vector<std::string>& items, int32_t listType,
                                                    bool totalOnly, const std::vector<int32_t>& boxes,
                                                    std::string& errorText) {
    std::vector<ChannelChoice> out;
    // Turns one entry of the list into choices and throws when it is not found. Choices added
    // before a failure stay in the result.
    auto handle = [&](const std::string& item) {
        switch (listType) {
        case listtype::CustomerIDs: {
            com::Ptr<tessor::ICustomer> customer;
            Check(d_->Customers()->get_Item(Variant(item), customer.Put()));
            com::Ptr<tessor::IAccounts> accounts;
            Check(customer->get_Accounts(accounts.Put()));
            Walk<tessor::IAccount>(accounts.Get(),
                                   [&](tessor::IAccount* a) { d_->AddAccount(a, totalOnly, boxes, out); });
            break;
        }
        case listtype::AccountNumbers: {
            com::Ptr<tessor::IAccount> account;
            Check(d_->Accounts()->get_Item(Variant(item), account.Put()));
            d_->AddAccount(account.Get(), totalOnly, boxes, out);
            break;
        }
        default: {
            com::Ptr<tessor::IRecorder> r;
            Check(d_->Recorders()->get_Item(Variant(item), r.Put()));
            const std::int32_t n = ChannelCount(r.Get());
            // Virtual meters and meters without channels are passed over without a message, as
            // they are valid numbers with nothing to download.
            if (Truthy(Get(r.Get(), &tessor::IRecorder::get_IsVirtual)) || n <= 0) break;
            const std::string id = Text(Get(r.Get(), &tessor::IRecorder::get_RecorderID));
            for (const int32_t box : boxes) out.push_back({id, box});
            break;
        }
        }
    };
    const char* says = listType == listtype::CustomerIDs      ? " -- Invalid Customer ID."
                       : listType == listtype::AccountNumbers ? " -- Invalid Account number."
                                                              : " -- Invalid Meter number.";
    // Taken by value, because the retry below shortens the text.
    for (std::string item : items) {
        try {
            handle(item);
        } catch (const RuntimeError&) {
            bool retried = false;
            // Meter numbers are sometimes given with a leading zero.
            if (listType == listtype::MeterNumbers && item.size() == 10 && item[0] == '0') {
                // "0123456789" is tried once more as "123456789". If that fails too, the message
                // shows the shortened number.
                item.erase(0, 1);
                try {
                    handle(item);
                    retried = true;
                } catch (const RuntimeError&) {
                }
            }
            if (!retried) errorText += item + says + "\r\n";
        }
    }
    return out;
}

// ---------------------------------------------------------------- download

bool Database::RequestData(clsLoadshape& profile, clsSourceZentra& source, double startDate, double endDate,
                           const DownloadOptions& options, std::string& errorText) {
    // The dates are copied into the request, so defaults filled in during the download do not come
    // back to this caller.
    std::vector<ChannelRequest> one{{&profile, &source, startDate, endDate}};
    RequestChannels(one, options, errorText);
    return one.front().ok;
}

void Database::RequestChannels(std::vector<ChannelRequest>& requests, const DownloadOptions& options,
                               std::string& errorText) {
    // The channels of one recorder share one walk over its days.
    std::vector<std::string> recorders;
    for (const ChannelRequest& r : requests) AddRecorderId(recorders, r.source->RecorderID);
    // Within a download scope the call nests in the scope's, which knows the
    // download's meters, and its lookups serve.
    const EngineCall call(d_->engine.Get(), d_->scopeLookups ? std::vector<std::string>() : recorders);
    // Outside a scope the lookups last for this one call.
    DownloadLookups own;
    DownloadLookups& download = d_->scopeLookups ? *d_->scopeLookups : own;
    for (const std::string& id : recorders) {
        std::vector<Job> jobs;
        for (ChannelRequest& r : requests)
            if (r.source->RecorderID == id) {
                // Starts as false and is set only by Finish, so a request that drops out on the
                // way reads as failed.
                r.ok = false;
                jobs.emplace_back();
                // All jobs are made before the first is prepared, so the vector no longer grows
                // while they are in use.
                jobs.back().request = &r;
            }
        RecorderLookups shared;
        for (Job& j : jobs) {
            try {
                // A false answer has already written its line; an exception gets its line from
                // Fail.
                j.done = !d_->Prepare(j, options, errorText, shared, download);
            } catch (const RuntimeError& e) {
                d_->Fail(j, e, errorText);
            }
        }
        // Called even when every channel was refused; it then returns without fetching.
        d_->WalkDays(jobs, id, errorText);
        for (Job& j : jobs) {
            if (j.done) continue;
            try {
                d_->Finish(j, options, errorText);
            } catch (const RuntimeError& e) {
                d_->Fail(j, e, errorText);
            }
        }
    }
}

Database::DownloadScope::DownloadScope(Database& db, const std::vector<std::shared_ptr<clsSourceZentra>>& channels)
    : db_(db) {
    if (db_.d_->scopeLookups) return;  // a scope within a scope is the outer one
    std::vector<std::string> meters;
    // Collected before the first request, so the engine hears of all the download's meters at
    // once.
    for (const auto& source : channels) AddRecorderId(meters, source->RecorderID);
    db_.d_->scopeCall = std::make_unique<EngineCall>(db_.d_->engine.Get(), std::move(meters));
    db_.d_->scopeLookups = std::make_unique<DownloadLookups>();
    // Marks the scope that has to clean up; one opened inside it leaves this false.
    owns_ = true;
}

Database::DownloadScope::~DownloadScope() {
    if (!owns_) return;
    // The lookups hold objects read within the call, so they go before the call is ended.
    db_.d_->scopeLookups.reset();
    db_.d_->scopeCall.reset();
}

}  // namespace zentra
