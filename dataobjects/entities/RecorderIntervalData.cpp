// A recorder's interval data: its days through IntervalDays, the sums of its
// channels of one type into a caller's arrays, and the deletion of a channel's
// intervals through the interval-data store.
#include "dataobjects/entities/Recorders.gen.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "dataobjects/core/IntervalSeries.h"
#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/Dictionary.h"
#include "dataobjects/core/Exception.h"
#include "dataobjects/core/Log.h"
#include "dataobjects/entities/Channels.gen.h"
#include "dataobjects/entities/ChannelsRules.h"
#include "dataobjects/entities/IntervalDataSupport.h"
#include "dataobjects/intervals/DataQuery.h"
#include "dataobjects/intervals/IntervalDayReader.h"
#include "dataobjects/intervals/IntervalDataStore.h"
#include "dataobjects/intervals/IntervalDays.h"
#include "dataobjects/intervals/StoreWriter.h"
#include "toolkit/runtime/tk.h"

namespace tessor {

namespace {

constexpr std::int32_t kLocalDays = -99;
constexpr std::int32_t kQueryChannel = 2;

Variant ReadChannelProperty(IChannel* c, HRESULT (IChannel::*get)(Variant*)) {
    Variant v;
    if (com::Failed((c->*get)(&v))) return Variant();
    return VariantTarget(v);
}

// Unit codes of the toolkit's unit table the unit rule names.
enum : std::int32_t {
    kKwh = 1,
    kKw = 2,
    kMwh = 78,
    kMw = 79,
    kDollars = 101,
    kCents = 102,
    kDollarsPerKwh = 106,
    kDollarsPerMw = 107,
    kDollarsPerMwh = 108,
    kCentsPerKwh = 111,
};
enum UnitRule { kUse = 0, kSkip = 1, kConflict = 2 };

UnitRule PriceStep(std::int32_t unit, double* factor) {
    if (unit == kDollarsPerMwh) *factor = 0.001;
    else if (unit == kCentsPerKwh || unit == kCents) *factor = 0.01;
    return kUse;
}

// Whether a channel of the type and unit is summed into the target unit, and
// by which factor. A demand channel becomes its energy per interval; MW is
// taken as kW is (MWh and kWh are not converted into each other either).
UnitRule UomConversionFactor(std::int32_t type, std::int32_t unit, std::int32_t target, std::int32_t length,
                             double* factor) {
    if (type == -1) {
        if (target == kKwh || target == kMwh || target == kKw) {
            type = 1;
        } else if (target == kDollars || target == kCents || target == kDollarsPerKwh || target == kDollarsPerMwh ||
                   target == kCentsPerKwh) {
            return unit == kDollarsPerMw ? kConflict : PriceStep(unit, factor);
        } else {
            return kSkip;
        }
    }
    if (type == 11) return PriceStep(unit, factor);
    if (type != 1 && type != 2 && type != 15) return kSkip;
    if (unit == kKw || unit == kMw) *factor = length / 3600.0;
    return kUse;
}

struct SelectedChannel {
    std::int32_t index;
    std::int32_t length;
    double factor;
};

// Status codes of n intervals onto m: repeated when finer, OR-ed in groups
// when coarser; counts that are no whole multiple leave zeros.
void ResampleChannelStatus(std::vector<std::uint32_t>& target, int m, const std::vector<std::uint32_t>& source, int n) {
    target.assign(static_cast<size_t>(m), 0u);
    if (n <= 0 || m <= 0) return;
    if (n <= m) {
        if (m % n) return;
        for (int t = 0; t < m; ++t) target[static_cast<size_t>(t)] = source[static_cast<size_t>(t / (m / n))];
        return;
    }
    if (n % m) return;
    for (int s = 0; s < n; ++s) target[static_cast<size_t>(s / (n / m))] |= source[static_cast<size_t>(s)];
}

// The extra-hour pass the day's fold keeps for a mode: 0 the average, 1 the
// first pass, 2 the second, 3 the sum (the reader's ehtype numbers the passes
// the other way round); any other mode the first pass.
std::int32_t PassOfMode(std::int32_t ehmode) {
    switch (ehmode) {
    case intervals::kExtraHourAverage: return intervals::kExtraHourAverage;
    case intervals::kExtraHourSecond: return intervals::kExtraHourFirst;
    case intervals::kExtraHourTotal: return intervals::kExtraHourTotal;
    default: return intervals::kExtraHourSecond;
    }
}

// One channel's day read through the day object, in its chronological order:
// the repeated hour either folded by the mode or, for modes 1 and 2, both
// passes one after the other.
struct ChannelDay {
    std::vector<double> values;
    std::vector<std::uint32_t> status;
    int extra = 0;  // intervals the repeated hour adds
};

bool ReadArray(IIntervalDay* day, std::int32_t channel, Variant& values, Variant& status) {
    std::int32_t n = 0;
    return day->GetIntervals(channel, &values, &n) == com::S_OK && day->GetStatus(channel, &status, &n) == com::S_OK;
}

bool ReadExtraHour(IIntervalDay* day, std::int32_t channel, std::int32_t ehtype, Variant& values, Variant& status) {
    return day->GetExtraHourIntervals(channel, ehtype, &values) == com::S_OK &&
           day->GetExtraHourStatus(channel, ehtype, &status) == com::S_OK;
}

}  // namespace

struct Recorder::IntervalStore {
    std::unique_ptr<intervals::IntervalDataStore> store;
};

HRESULT Recorder::NewIntervalDays(double start, double end, std::int32_t locale, std::int32_t channelMode,
                                  IIntervalDays** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    if (!Linked()) return DBO_E_NOTSET;
    if (!Loaded()) return SetLastResult(*this, DBO_E_NOTSET);
    // The days take the dictionary's key; their reader hands the store the rid.
    // A row read within the engine's current call is not looked up again.
    const std::int32_t key = ResolveKey();
    const bool read = loadedInCall_ != 0 && loadedInCall_ == engine->CurrentCall() && key == loadedKey_;
    return SetLastResult(*this, tessor::NewIntervalDays(engine, -1, key, start, end, locale, channelMode, out, read));
}

HRESULT Recorder::FetchIntervalDays(double dtstart, double dtend, std::int32_t locale, IIntervalDays** out) {
    return NewIntervalDays(dtstart, dtend, locale, 0, out);
}

HRESULT Recorder::FetchIntervalDaysObsolete(double* pdtstart, double* pdtend, std::int32_t locale,
                                            IIntervalDays** out) {
    if (!pdtstart || !pdtend) return com::E_POINTER;
    return NewIntervalDays(*pdtstart, *pdtend, locale, 0, out);
}

HRESULT Recorder::FetchIntervalDaysEx(const Variant& dtstart, const Variant& dtend, const Variant& locale,
                                      const Variant& chanmode, IIntervalDays** out) {
    return NewIntervalDays(VariantToDate(dtstart, -1.0), VariantToDate(dtend, -1.0), VariantToLong(locale, -1),
                           VariantToLong(chanmode, 0), out);
}

// The first and last data dates of the recorder's active (chanmode 0) or
// all channels; a recorder without channel rows fails, one whose rows hold
// no dates answers DBO_E_NOTSET with the outputs untouched.
HRESULT Recorder::FetchIntervalRangeEx(double* pdtstart, double* pdtend, std::int32_t locale,
                                       std::int32_t chanmode) {
    if (!pdtstart || !pdtend) return com::E_POINTER;
    if (!Linked()) return DBO_E_NOTSET;
    if (locale != 0) return SetLastResult(*this, DBO_E_UNIMP);
    if (!Loaded()) return SetLastResult(*this, DBO_E_NOTSET);
    const ChannelAccess a = AccessChannels(*this);
    if (!a.Valid()) return SetLastResult(*this, DBO_E_FAIL);
    bool found = false;
    std::unique_ptr<DictionaryTable> rows =
        DictionaryRowsByIds(0, &found, a.id, a.Cache(*this, kRoleChannelTable), a.main, *a.dictionary, -1,
                            VariantArgToLong(Columns()[RecorderColumns::dictkey]), chanmode != 0);
    if (!rows || !found) return SetLastResult(*this, DBO_E_FAIL);
    std::optional<double> start, end;
    for (bool more = rows->can_get() != 0; more; more = rows->next() != 0) {
        const ChannelDataDates dates = ReadChannelDataDates(*rows, a);
        if (dates.failed) return SetLastResult(*this, DBO_E_FAIL);
        if (dates.first && (!start || *dates.first < *start)) start = dates.first;
        if (dates.last && (!end || *dates.last > *end)) end = dates.last;
    }
    if (!start || !end) return SetLastResult(*this, DBO_E_NOTSET);
    *pdtstart = *start;
    *pdtend = *end;
    return SetLastResult(*this, com::S_OK);
}

// Whether the days exist is the collection's answer; it claims none it
// cannot give.
HRESULT Recorder::EnsureDays(double start, double end, std::int32_t locale, std::int32_t channelMode,
                             std::int32_t status) {
    if (!Linked()) return DBO_E_NOTSET;
    if (locale != 0) return SetLastResult(*this, DBO_E_UNIMP);
    com::Ptr<IIntervalDays> days;
    HRESULT hr = NewIntervalDays(start, end, 0, channelMode, days.Put());
    if (com::Failed(hr)) return hr;
    const HRESULT exist = static_cast<IntervalDays*>(days.Get())->IntervalDaysExist(start, end, status);
    if (exist == com::S_FALSE) hr = DBO_E_FAIL;
    else if (com::Failed(exist)) hr = exist;
    return SetLastResult(*this, hr);
}

HRESULT Recorder::EnsureIntervalDaysExist(double dtstart, double dtend, std::int32_t locale) {
    return EnsureDays(dtstart, dtend, locale, 0, 0);
}

HRESULT Recorder::EnsureIntervalDaysExistStatus(double dtstart, double dtend, std::int32_t locale,
                                                std::int32_t Status) {
    return EnsureDays(dtstart, dtend, locale, 1, Status);
}

// Every interval of the channel over the range is stored again as missing;
// when the fetch fails nothing is written.
HRESULT Recorder::DeleteIntervalDataByChannel(std::int32_t logchan, double dtstart, double dtend,
                                              std::int32_t locale) {
    if (!Linked()) return DBO_E_NOTSET;
    if (!Loaded() || !session) return SetLastResult(*this, DBO_E_NOTSET);
    if (!intervalStore_) {
        auto made = std::make_shared<IntervalStore>();
        made->store = intervals::MakeEngineStore(*engine);
        if (!made->store) return SetLastResult(*this, DBO_E_FAIL);
        intervalStore_ = std::move(made);
    }
    intervals::DataQuery query;
    query.start = dtstart;
    query.end = dtend;
    query.kind = kQueryChannel;
    query.id = Uid();
    query.logicalchan = logchan;
    query.allChannels = 1;
    intervals::IntervalDaySet set;
    intervals::RequestedChannelSet requested;
    HRESULT fetched = DBO_E_FAIL;
    try {
        fetched = intervalStore_->store->fetcher.fetch_data_query(locale == kLocalDays, 1, &query, &set, &requested,
                                                                  false, nullptr);
    } catch (const ZQ_EXCEPTION& e) {
        engine->Log().SendLogMessage(kLogError, DescribeInternalFailure(e).c_str());
    }
    if (com::Failed(fetched)) return SetLastResult(*this, fetched);
    for (int row = 0; row < set.get_day_count(); ++row)
        for (int chan = 0; chan < set.get_channel_count(row); ++chan)
            if (intervals::ChannelEntry* e = set.get_channel(row, chan, false)) intervals::BlankIntervals(*e);
    const HRESULT updated = intervalStore_->store->writer.update_intervals(set, true, true, true, intervals::kActivityDelete);
    return SetLastResult(*this, com::Failed(updated) ? updated : fetched);
}

// Adds, position by position of a day resampled to dest_interval_number (-1:
// each channel's own count), the values of the recorder's active stored
// channels of the type in the target unit over the days of the range, and
// ORs their status codes. On the day the clocks go back, modes 1 and 2 give
// the average of the repeated hour's two passes positions of its own (so
// hourly output has 25): mode 1 after the first pass, mode 2 before the
// second; the other modes fold it. The caller's arrays are checked
// before anything is added; too short ones take nothing (DBO_E_BADVALUE).
HRESULT Recorder::FetchIntervalDataByChanTypeID(const Variant& v_sdate, const Variant& v_edate,
                                                const Variant& v_chantypeid, const Variant& ehmode,
                                                const Variant& UOM, const Variant& pvals, const Variant& piscs,
                                                std::int32_t dest_interval_number) {
    if (!Linked()) return DBO_E_NOTSET;
    SafeArray* outValues = intervals::CallerArray(pvals, vtDouble);
    SafeArray* outStatus = intervals::CallerArray(piscs, vtLong);
    if (!outValues || !outStatus) return SetLastResult(*this, DBO_E_BADVALUE);
    const std::int32_t chantypeid = VariantToLong(v_chantypeid, -1);
    const bool anyType = VariantTarget(v_chantypeid).IsNull();
    const std::int32_t mode = VariantToLong(ehmode, -1);
    const std::int32_t target = VariantToLong(UOM, -1);
    const double start = VariantToDate(v_sdate, -1.0), end = VariantToDate(v_edate, -1.0);

    com::Ptr<IIntervalDays> days;
    if (const HRESULT hr = FetchIntervalDays(start, end, kLocalDays, days.Put()); com::Failed(hr)) return hr;
    com::Ptr<IChannels> channels;
    if (const HRESULT hr = get_Channels(channels.Put()); com::Failed(hr) || !channels)
        return SetLastResult(*this, com::Failed(hr) ? hr : DBO_E_FAIL);

    std::vector<SelectedChannel> selected;
    HRESULT last = WalkItems<IChannel>(channels.Get(), [&](IChannel* c) {
        if (VariantToLong(ReadChannelProperty(c, &IChannel::get_IsActive), 0) == 0 ||
            VariantToLong(ReadChannelProperty(c, &IChannel::get_IsVirtual), 0) == 1)
            return com::S_OK;
        const Variant logical = ReadChannelProperty(c, &IChannel::get_LogicalNumber);
        const std::int32_t length = VariantToLong(ReadChannelProperty(c, &IChannel::get_IntervalLength), -1);
        const Variant type = ReadChannelProperty(c, &IChannel::get_ChanTypeID);
        const std::int32_t unit = VariantToLong(ReadChannelProperty(c, &IChannel::get_UOM), -1);
        const std::int32_t channelType = type.IsNull() || anyType ? -1 : VariantToLong(type, -1);
        double factor = 1.0;
        const UnitRule rule = UomConversionFactor(channelType, unit, target, length, &factor);
        if (rule == kConflict) return DBO_E_UNEXPECTED_DATA;
        std::int32_t index = -1;
        // The channel table holds the channel's own recorder id.
        if (rule == kUse && days->get_OffsetOfChannel(ReadChannelProperty(c, &IChannel::get_RecID), logical, &index) == com::S_OK &&
            index != -1 && (anyType || channelType == chantypeid) && length > 0)
            selected.push_back({index, length, factor});
        return com::S_OK;
    });
    if (com::Failed(last)) return SetLastResult(*this, last);

    // Sums over the days, added to the caller's arrays once they are known to fit.
    std::vector<double> sums;
    std::vector<std::uint32_t> codes;
    auto grow = [&](size_t n) {
        if (sums.size() < n) {
            sums.resize(n, 0.0);
            codes.resize(n, 0u);
        }
    };
    const bool sum = !(tk_unit_kind(target) == 2 || tk_unit_kind(target) == 3);
    const std::int32_t zone = VariantToLong(Columns()[RecorderColumns::timeid], -1);
    if (!selected.empty()) {
        std::int32_t most = 0;
        days->get_MaxIntervalCount(&most);
        Variant values(SafeArray::Create1D(vtDouble, 0, std::max(most, 1) - 1));
        Variant status(SafeArray::Create1D(vtLong, 0, std::max(most, 1) - 1));
        Variant extraValues(SafeArray::Create1D(vtDouble, 0, std::max(most, 1) - 1));
        Variant extraStatus(SafeArray::Create1D(vtLong, 0, std::max(most, 1) - 1));
        double date = std::floor(start) - 1.0;
        ChannelDay read;
        std::vector<double> resampled;
        std::vector<std::uint32_t> resampledStatus;
        last = WalkItems<IIntervalDay>(days.Get(), [&](IIntervalDay* day) {
            date += 1.0;
            for (const SelectedChannel& c : selected) {
                const int n = 86400 / c.length;
                const int m = dest_interval_number == -1 ? n : dest_interval_number;
                if (m <= 0 || !ReadArray(day, c.index, values, status)) continue;
                read.values.assign(static_cast<size_t>(n), 0.0);
                read.status.assign(static_cast<size_t>(n), 0u);
                for (int i = 0; i < n; ++i) {
                    read.values[static_cast<size_t>(i)] = values.RawArray()->At(i).ToDouble();
                    read.status[static_cast<size_t>(i)] = static_cast<std::uint32_t>(status.RawArray()->At(i).ToInt32());
                }
                read.extra = 0;
                std::int32_t dayType = 0;
                double transition = 0, change = 0, offset = 0;
                if (day->get_DSTBoundaryTypeByChannel(c.index, &dayType) == com::S_OK &&
                    dayType == intervals::kDayRepeatsHour &&
                    engine->TimeZones().GetDayTransition(date, zone, &transition, &change, &offset) == 3) {
                    const int k = static_cast<int>(std::fabs(change) * n + 0.5);
                    const int at = static_cast<int>((transition - std::floor(transition)) * n + 0.5) - k;
                    if (k > 0 && at >= 0 && at + k <= n) {
                        auto pass = [&](std::int32_t ehtype, int into) {
                            if (!ReadExtraHour(day, c.index, ehtype, extraValues, extraStatus)) return;
                            for (int j = 0; j < k; ++j) {
                                read.values[static_cast<size_t>(into + j)] = extraValues.RawArray()->At(j).ToDouble();
                                read.status[static_cast<size_t>(into + j)] =
                                    static_cast<std::uint32_t>(extraStatus.RawArray()->At(j).ToInt32());
                            }
                        };
                        // Positions of their own need whole hours of output. Mode 1:
                        // the first pass, then the average of both; mode 2: the
                        // average, then the second pass.
                        if ((mode == intervals::kExtraHourFirst || mode == intervals::kExtraHourSecond) &&
                            m % 24 == 0) {
                            read.values.insert(read.values.begin() + at + k, static_cast<size_t>(k), 0.0);
                            read.status.insert(read.status.begin() + at + k, static_cast<size_t>(k), 0u);
                            const bool first = mode == intervals::kExtraHourFirst;
                            pass(first ? PassOfMode(mode) : intervals::kExtraHourAverage, at);
                            pass(first ? intervals::kExtraHourAverage : PassOfMode(mode), at + k);
                            read.extra = k;
                        } else {
                            pass(PassOfMode(mode), at);
                        }
                    }
                }
                const int from = n + read.extra;
                const int to = m + (read.extra ? m / 24 : 0);
                resampled.assign(static_cast<size_t>(to), 0.0);
                ResampleIntervals(resampled.data(), to, read.values.data(), from, sum, true, 1);
                ResampleChannelStatus(resampledStatus, to, read.status, from);
                grow(static_cast<size_t>(to));
                for (int i = 0; i < to; ++i) {
                    sums[static_cast<size_t>(i)] += resampled[static_cast<size_t>(i)] * c.factor;
                    codes[static_cast<size_t>(i)] |= resampledStatus[static_cast<size_t>(i)];
                }
            }
            return com::S_OK;
        });
        if (com::Failed(last)) return SetLastResult(*this, last);
    }
    if (static_cast<size_t>(outValues->Count()) < sums.size() || static_cast<size_t>(outStatus->Count()) < sums.size())
        return SetLastResult(*this, DBO_E_BADVALUE);
    for (size_t i = 0; i < sums.size(); ++i) {
        Variant& v = outValues->At(static_cast<long>(i));
        v = Variant(v.ToDouble() + sums[i]);
        Variant& s = outStatus->At(static_cast<long>(i));
        s = Variant(static_cast<std::int32_t>(static_cast<std::uint32_t>(s.ToInt32()) | codes[i]));
    }
    return SetLastResult(*this, com::S_OK);
}

}  // namespace tessor
