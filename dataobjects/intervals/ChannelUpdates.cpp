// Channel definitions and channel history kept in step with written data.
#include <cmath>
#include <map>
#include <tuple>

#include "dataobjects/intervals/EngineRows.h"
#include "dataobjects/intervals/ChannelDefinitions.h"
#include "dataobjects/intervals/StoreHelpers.h"
#include "dataobjects/intervals/WriteIntervals.h"
#include "platform/ado/Recordset.h"

namespace intervals {

namespace {

// Brings stored channel definitions and channel history in line with a batch of written channel
// entries. process_chans walks the stored rows beside the sorted batch, checks each entry field by
// field against this table, widens the row's data dates and adds rows for channels that have none.
// process_chanhist reads the stored history into memory, folds each entry's range and settings
// into it, and then writes the result back as updates, deletes and inserts. Both passes visit
// entries through ForEachEntry and heed the day and entry states, through which process_chans
// marks rejections.
constexpr std::array<ChannelFieldRule, kChannelFieldCount> kChannelFields = {{
    {"physicalchan", "physical channel number", 2, 4, 1e-6},
    {"intervallength", "interval length", 0, 0, 1e-6},
    {"uom", "UOM", 0, 0, 1e-6},
    {"description", "description", 1, 5, 1e-6},
    {"pulsemult", "pulse mult.", 2, 4, 1e-6},
    {"pulseoffset", "pulse offset", 2, 4, 1e-6},
    {"metermult", "meter mult.", 2, 4, 1e-6},
    {"billset", "bill set", 2, 4, 1e-6},
    {"meterid", "meter ID", 2, 4, 1e-6},
    {"numdials", "no. dials", 2, 4, 1e-6},
    {"flow", "flow direction", 2, 4, 1e-6},
    {"chantypeid", "channel type", 1, 5, 1e-6},
}};

}  // namespace

const std::array<ChannelFieldRule, kChannelFieldCount>& ChannelFieldTable() {
    return kChannelFields;
}

// Levels 0 to 4 become single bits from 0x1000 to 0x10000. Other levels give 0, which
// check_channel_field takes as a request to log nothing.
int32_t ChannelFieldLogLevel(int32_t messageLevel) {
    return messageLevel >= 0 && messageLevel <= 4 ? 0x1000 << messageLevel : 0;
}


namespace {

// One index selects the rule in kChannelFields, the column here and the value in EntryValue, so
// the three must keep the same order. Position 10, the flow, is also tested by number in Differs
// and check_channel_field.
constexpr RecorderChanFields::Column kFieldColumns[kChannelFieldCount] = {
    RecorderChanFields::kPhysicalchan, RecorderChanFields::kIntervallength, RecorderChanFields::kUom,
    RecorderChanFields::kDescription,  RecorderChanFields::kPulsemult,      RecorderChanFields::kPulseoffset,
    RecorderChanFields::kMetermult,    RecorderChanFields::kBillset,        RecorderChanFields::kMeterid,
    RecorderChanFields::kNumdials,     RecorderChanFields::kFlow,           RecorderChanFields::kChantypeid,
};

// A null entry value becomes a database null, so the number left beside the null flag is never
// stored.
Variant LongValue(const NullableLong& v) { return v.null ? Variant::Null() : Variant(v.value); }
Variant DoubleValue(const NullableDouble& v) { return v.null ? Variant::Null() : Variant(v.value); }

// The entry's value of each guarded field, in table order.
Variant EntryValue(const ChannelEntry& c, int index) {
    switch (index) {
    case 0: return LongValue(c.physicalchan);
    case 1: return LongValue(c.intervallength);
    case 2: return LongValue(c.uom);
    case 3: return Variant(c.description);
    case 4: return DoubleValue(c.pulsemult);
    case 5: return DoubleValue(c.pulseoffset);
    case 6: return DoubleValue(c.metermult);
    case 7: return LongValue(c.billset);
    case 8: return Variant(c.meterid);
    case 9: return LongValue(c.numdials);
    // The flow is a single character carried as I1. That type marks it for the text comparison in
    // Differs and for conversion to text before it is written.
    case 10: return c.flow.null ? Variant::Null() : Variant::I1(static_cast<int8_t>(c.flow.value));
    default: return LongValue(c.chantypeid);
    }
}

// A stored number of any width or kind a driver hands back (SQLite gives
// 64-bit integers and, for some selects, numeric texts).
std::optional<double> StoredNumber(const ado::Field& f) {
    // A value that cannot be read as a number becomes "no number" here, so callers can treat it as
    // different or leave it out without handling exceptions.
    try {
        return f.Double();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool IsText(const Variant& v) { return v.IsString(); }

// Whether the stored value differs from the new one, by the new value's kind.
bool Differs(const Variant& value, const ado::Field& field, int index, double tolerance) {
    const Variant& stored = field.Value();
    // The kind of the new value chooses the comparison. A null or empty new value reaches the
    // default and counts as no difference, so an entry without a setting does not disturb the
    // stored one.
    switch (value.Type()) {
    case vtInteger:
    case vtLong: {
        if (stored.IsEmpty()) return true;
        const std::optional<double> s = StoredNumber(field);
        // A double holds every 32-bit integer exactly, so this comparison needs no tolerance.
        return !s || *s != static_cast<double>(value.ToInt32());
    }
    case vtDouble: {
        if (stored.IsEmpty()) return true;
        const std::optional<double> s = StoredNumber(field);
        if (!s) return true;
        const double n = value.RawDouble();
        // Two zeros are settled first, since the division below would be 0/0.
        if (n == 0 && *s == 0) return false;
        // The difference is relative to the larger magnitude. With a tolerance of 1e-6, 1000 and
        // 1000.0005 are equal (5e-7), while 1 and 1.000002 differ (2e-6). Zero against any other
        // finite number gives 1 and so differs.
        return std::fabs(n - *s) / std::max(std::fabs(n), std::fabs(*s)) >= tolerance;
    }
    case vtString: {
        // An empty new text means the entry has nothing to say about the field, so the stored text
        // stands.
        if (value.RawString().empty()) return false;
        return !IsText(stored) || stored.RawString() != value.RawString();
    }
    case vtI1: {
        const char ch = static_cast<char>(value.RawInt64());
        if (index == 10 && IsText(stored)) {
            std::string s = stored.RawString();
            // A fixed-width column pads with blanks.
            while (s.size() > 1 && s.back() == ' ') s.pop_back();
            return s != std::string(1, ch);
        }
        return !(stored.Type() == vtI1 && static_cast<char>(stored.RawInt64()) == ch);
    }
    default:
        return false;
    }
}

// A stored date column receives a date; the driver then keeps its own form.
HRESULT PutDate(const EngineLog& log, ado::Field f, double date) { return PutChecked(log, f, Variant::Date(date)); }

bool StoredDate(const ado::Field& f, double& out) { return DateOfValue(f.Value(), out); }

std::string ErrorText(HRESULT hr) {
    std::string text;
    StringAppendPrintf(text, "Error %lx while checking for channel attribute changes", static_cast<int32_t>(hr));
    return text;
}

}  // namespace

// True means the entry may go on, whether or not the field was written; false rejects the entry.
// Forced values go straight to the write. Otherwise a null stored value is filled in silently, an
// equal one is left alone, and a different one is handled by the action of its rule.
bool ChannelDefinitions::check_channel_field(ChannelFieldCheck& check) {
    if (check.index < 0 || check.index >= kChannelFieldCount) return false;
    // A table without this column has nothing to check, which is no reason to reject the entry.
    if (!check.field) return true;
    const ChannelFieldRule& rule = ChannelFieldTable()[static_cast<size_t>(check.index)];
    ado::Field& f = *check.field;
    bool write = check.force;
    if (!write) {
        Variant stored;
        try {
            stored = f.Value();
        } catch (const std::exception&) {
            report_ado_error(context.log(), context.intervalConnection.Get(), "getting channel field value");
            return false;
        }
        if (stored.IsNull()) {
            // Filling a null column overwrites nothing, so neither the rule nor its log message
            // applies.
            write = !check.value.IsNull() && !check.value.IsEmpty();
        } else {
            if (!Differs(check.value, f, check.index, rule.tolerance)) return true;
            const char* format = nullptr;
            // Action 0 rejects the entry, 1 keeps the stored value and goes on, and 2 overwrites
            // it. The interval length has action 0: a stored 15 against a written 60 rejects the
            // entry.
            switch (rule.action) {
            case 0: format = "Expected %s of %s, but found %s.  Cannot import recorder %s, log. channel %d."; break;
            case 1:
                format = "Expected %s of %s, but found %s for recorder %s, log. channel %d.  Continuing import "
                         "without updating field.";
                break;
            case 2: format = "Updating %s from %s to %s for recorder %s, log. channel %d"; break;
            default: break;
            }
            const int32_t level = ChannelFieldLogLevel(rule.level);
            // A level of 0 silences only the message; the action below still takes effect.
            if (level != 0) {
                std::string text;
                if (format) {
                    const std::string storedText = format_channel_value(check.index, stored);
                    const std::string newText = format_channel_value(check.index, check.value);
                    StringAppendPrintf(text, format, rule.display, storedText.c_str(), newText.c_str(),
                                       check.recorderText ? check.recorderText : "", check.logicalchan);
                } else {
                    text = "Unimplemented update type";
                }
                context.log().log_message(level, text, check.recorderText, check.logicalchan, nullptr, 0, -1, -1, -1);
            }
            if (rule.action == 0) return false;
            write = rule.action == 2;
        }
    }
    if (!write) return true;
    Variant out = check.value;
    // The flow is written as one-character text, the form Differs expects to find when it next
    // compares the column.
    if (check.index == 10 && out.Type() == vtI1) out = Variant(std::string(1, static_cast<char>(out.RawInt64())));
    // A refused value rejects the entry: the definition must not claim what was not stored.
    if (PutChecked(context.log(), f, out) != com::S_OK) return false;
    // Set only after the column took the value and never cleared here, so one flag can gather the
    // changes of all fields of the row.
    if (check.rowChanged) *check.rowChanged = true;
    return true;
}

bool ChannelDefinitions::check_channel_fields(const ChannelEntry& channel, const RecorderChanFields& fields,
                                             bool force, bool& rowChanged, const char* recorderText) {
    // The first rejected field ends the check, so later fields are neither compared nor logged for
    // this entry.
    for (int i = 0; i < kChannelFieldCount; ++i) {
        ChannelFieldCheck check;
        check.value = EntryValue(channel, i);
        check.field = fields.Field(kFieldColumns[i]);
        check.force = force;
        check.index = i;
        check.rowChanged = &rowChanged;
        check.recorderText = recorderText;
        check.logicalchan = channel.logicalchan.value;
        if (!check_channel_field(check)) return false;
    }
    return true;
}

namespace {

// The entries of a requested channel that a pass visits: each result row
// that takes part, each of its entries; `f` answers false to end the row.
template <class F>
void ForEachEntry(const RequestedChannel& rc, IntervalDaySet& set, F f) {
    for (const ResultChannel& r : rc.cutResults) {
        if (r.secondSet) continue;
        DayEntry* day = set.get_day(r.row, false);
        // The day's state is tested once per result row, before its entries. A callback that
        // rejects the day must therefore return false itself to keep the remaining entries of that
        // row from being visited.
        if (!day || !TakesPart(day->state)) continue;
        for (int32_t index : r.channels) {
            ChannelEntry* c = set.get_channel(r.row, index, false);
            if (!c) continue;
            // Leaves only this result row; the loop goes on with the next one.
            if (!f(*day, *c, r.row, index)) break;
        }
    }
}

}  // namespace

namespace {

// What a pass over one batch of written channels works with.
struct ChannelBatchPass {
    // The pass holds references and iterators, not copies, so the recordset, the day set and the
    // batch must outlive it. The batch is the half-open range from first to end, with keys ordered
    // by recorder id and logical channel.
    ChannelBatchPass(ChannelDefinitions& store, ado::Connection* conn, ado::Recordset& rs, IntervalDaySet& set,
                     RequestedChannelSet::iterator first, RequestedChannelSet::iterator end)
        : store_(store), log_(store.context.log()), conn_(conn), rs_(rs), set_(set), first_(first), end_(end) {}

    ChannelDefinitions& store_;
    EngineLog& log_;
    ado::Connection* conn_;
    ado::Recordset& rs_;
    IntervalDaySet& set_;
    RequestedChannelSet::iterator first_, end_;
};

// One run of process_chans: the stored rows of the batch brought in line
// with the written entries, then a row added for each channel without one.
class ChanRowPass : ChannelBatchPass {
public:
    ChanRowPass(ChannelDefinitions& store, ado::Recordset& rs, IntervalDaySet& set, RequestedChannelSet::iterator first,
                RequestedChannelSet::iterator end, bool channelUpdate)
        : ChannelBatchPass(store, store.context.intervalConnection.Get(), rs, set, first, end),
          channelUpdate_(channelUpdate) {}

    HRESULT run();

private:
    // Checks one entry against the current row; false when it was rejected.
    bool check_entry(DayEntry& day, ChannelEntry& c, const RequestedChannel& rc, bool force, bool& rowChanged);
    void update_rows();
    void update_row(RequestedChannel& rc);
    // An entry's stored multipliers, its check and its type; false ends its row.
    bool update_entry(RequestedChannel& rc, DayEntry& day, ChannelEntry& c, int row, int index, bool& rowChanged,
                      std::optional<double>& dataStart, std::optional<double>& dataEnd);
    // Channels without a row get one.
    void add_missing_rows();
    void add_row(RequestedChannel& rc);

    bool channelUpdate_;
    RecorderChanFields fields_;
    // Keeps the latest failure; later successes do not clear it. A failed row update does not stop
    // update_rows, but it does keep add_missing_rows from adding anything.
    HRESULT result_ = com::S_OK;
    // The batch keys that were met among the stored rows. A key missing here after the walk gets a
    // new row.
    std::map<std::pair<int32_t, int32_t>, bool> present_;
    // Spares batch mode a batch update when no row was touched.
    bool anyChanged_ = false;
};

// The stored rows have to be walked first, because that walk fills present_. If it breaks off,
// nothing is added: a channel whose row was not reached would look as if it had none and get a
// second one.
HRESULT ChanRowPass::run() {
    // The threshold columns are not looked up: a channel entry keeps no
    // thresholds to write, and a table without them must not fail the write.
    result_ = fields_.Bind(rs_);
    if (result_ == com::S_OK) {
        update_rows();
        add_missing_rows();
    }
    fields_.Release();
    if (store_.settings.batchMode && anyChanged_) {
        // In batch mode the single row updates are held back until this call sends them together.
        const HRESULT hr = AdoStep(log_, conn_, "performing batch update of channels",
                                   [&] { rs_.UpdateBatch(ado::adAffectAll); });
        if (hr != com::S_OK) result_ = hr;
    }
    return result_;
}

// Records the verdict in the entry: 0 if it was accepted and had no state yet, -1 if rejected.
// When definitions are being updated a rejection covers the whole day, and the callers then end
// that day's row.
bool ChanRowPass::check_entry(DayEntry& day, ChannelEntry& c, const RequestedChannel& rc, bool force,
                              bool& rowChanged) {
    if (store_.check_channel_fields(c, fields_, force, rowChanged, rc.recorderText.c_str())) {
        if (c.state.null) c.state.Set(0);
        return true;
    }
    c.state.Set(-1);
    if (store_.settings.updateChannelDefinitions) day.state.Set(-1);
    return false;
}

// A merge of two sorted sequences: the stored rows must come in ascending order of recorder id and
// logical channel, as the batch does. With batch keys (5,1), (5,2), (7,1) and stored rows (5,2),
// (7,1), the first row moves past (5,1), which stays absent from present_ and is added later.
void ChanRowPass::update_rows() {
    auto it = first_;
    while (it != end_ && !rs_.IsEOF()) {
        const std::optional<ado::Field> ridField = fields_.Field(RecorderChanFields::kRid);
        const std::optional<ado::Field> chanField = fields_.Field(RecorderChanFields::kLogicalchan);
        int32_t rid = 0, chan = 0;
        try {
            rid = ridField->Value().ToInt32();
            // Narrowed to 16 bits, as the history pass does with eid2, so both passes form their
            // keys alike.
            chan = static_cast<int16_t>(chanField->Value().ToInt32());
        } catch (const std::exception&) {
            report_ado_error(log_, conn_, "getting channel key values");
            result_ = com::E_FAIL;
            return;
        }
        while (it != end_ && it->first < std::make_pair(rid, chan)) ++it;
        // The iterator stays on the match, so a further stored row with the same key would be
        // brought in line as well.
        if (it != end_ && it->first == std::make_pair(rid, chan)) {
            present_[it->first] = true;
            update_row(it->second);
        }
        const HRESULT hr = AdoStep(log_, conn_, "moving to next channel record", [&] { rs_.MoveNext(); });
        if (hr != com::S_OK) {
            result_ = hr;
            return;
        }
    }
}

// The stored data range is the starting point and accepted entries can only widen it. With 100 to
// 200 stored and an entry of 150 to 250, the start is left alone and only the end is written, as
// 250.
void ChanRowPass::update_row(RequestedChannel& rc) {
    bool rowChanged = false;
    std::optional<double> dataStart, dataEnd;
    double stored = 0;
    if (StoredDate(*fields_.Field(RecorderChanFields::kDatastart), stored)) dataStart = stored;
    if (StoredDate(*fields_.Field(RecorderChanFields::kDataend), stored)) dataEnd = stored;
    const std::optional<double> firstStart = dataStart, firstEnd = dataEnd;
    ForEachEntry(rc, set_, [&](DayEntry& day, ChannelEntry& c, int row, int index) {
        return update_entry(rc, day, c, row, index, rowChanged, dataStart, dataEnd);
    });
    // A start that was missing and now has a value also counts as changed. Entries set or lower
    // the start but never clear it, so a difference means there is a value to write.
    if (dataStart != firstStart) {
        if (PutDate(log_, *fields_.Field(RecorderChanFields::kDatastart), *dataStart) != com::S_OK)
            result_ = com::E_FAIL;
        rowChanged = true;
    }
    if (dataEnd != firstEnd) {
        if (PutDate(log_, *fields_.Field(RecorderChanFields::kDataend), *dataEnd) != com::S_OK) result_ = com::E_FAIL;
        rowChanged = true;
    }
    // The edit mode catches writes that do not set rowChanged, such as the channel type that
    // update_entry puts for a channel update.
    if (rowChanged || rs_.EditMode() != ado::adEditNone) {
        const HRESULT hr = AdoStep(log_, conn_, "updating channel record", [&] { rs_.Update(); });
        if (hr != com::S_OK) {
            result_ = hr;
            // The failed edit must be dropped before the cursor moves, since ADO tries to save a
            // pending edit when it leaves the record.
            AdoStep(log_, conn_, "canceling update of channel record", [&] { rs_.CancelUpdate(); });
        }
        anyChanged_ = true;
    }
}

bool ChanRowPass::update_entry(RequestedChannel& rc, DayEntry& day, ChannelEntry& c, int row, int index,
                               bool& rowChanged, std::optional<double>& dataStart, std::optional<double>& dataEnd) {
    bool endsDay = false;
    // An entry that takes no part is normally passed over. When definitions are being updated it
    // rejects its day instead, is still checked against the row, and then ends the day's row
    // through endsDay.
    if (!TakesPart(c.state)) {
        if (!store_.settings.updateChannelDefinitions) return true;
        day.state.Set(-1);
        endsDay = true;
    }
    // Entries that ask for the stored multipliers take them from the row.
    const std::optional<ado::Field> meterMult = fields_.Field(RecorderChanFields::kMetermult);
    // The stored multipliers must be in the entry before check_entry runs. Otherwise the check
    // would compare the entry's own multiplier and could overwrite the stored one that the entry
    // asked for.
    if (c.planFlags[0].value && meterMult) {
        if (auto m = StoredNumber(*meterMult)) c.metermult.Set(*m);
    }
    if (c.planFlags[1].value) {
        if (auto m = StoredNumber(*fields_.Field(RecorderChanFields::kPulsemult))) {
            c.pulsemult.Set(*m);
            // Both conversions come after the entry has received the stored pulse multiplier; the
            // third flag decides which of them runs.
            if (c.planFlags[2].value)
                set_.convert_pulses(row, index, false, c.pulsemult, 0, true, 0, true);
            else
                set_.convert_channel(row, index, true);
        }
    }
    // A rejected entry returns before the dates below, so it does not widen the channel's data
    // range.
    if (!check_entry(day, c, rc, false, rowChanged)) return !store_.settings.updateChannelDefinitions;
    if (!dataStart || *dataStart > c.gmtStart) dataStart = c.gmtStart;
    if (!dataEnd || *dataEnd < c.gmtEnd) dataEnd = c.gmtEnd;
    const std::optional<ado::Field> type = fields_.Field(RecorderChanFields::kChantypeid);
    // On a channel update the type is written for each accepted entry, whatever the rule for that
    // field decided.
    if (channelUpdate_ && type) {
        // A channel entry keeps no thresholds: only the type is written.
        if (PutChecked(log_, *type, LongValue(c.chantypeid)) != com::S_OK) result_ = com::E_FAIL;
        anyChanged_ = true;
    }
    return !endsDay;
}

void ChanRowPass::add_missing_rows() {
    // The first failed insert ends the loop, leaving the remaining channels without a row.
    for (auto it = first_; it != end_ && result_ == com::S_OK; ++it)
        if (!present_.count(it->first)) add_row(it->second);
}

// Builds the new row from the channel's entries and saves it only if no key, flag or date was
// refused. The dates are collected while the entries are visited and put last.
void ChanRowPass::add_row(RequestedChannel& rc) {
    HRESULT hr = AdoStep(log_, conn_, "preparing to add channel record", [&] { rs_.AddNew(); });
    if (hr != com::S_OK) {
        result_ = hr;
        return;
    }
    bool rowChanged = true, forced = false, refused = false;
    // The put stands to the left of the comparison and |= does not short-circuit, so each put is
    // tried even after an earlier refusal.
    refused |= PutChecked(log_, *fields_.Field(RecorderChanFields::kRid), Variant(rc.rid)) != com::S_OK;
    refused |= PutChecked(log_, *fields_.Field(RecorderChanFields::kLogicalchan), Variant(rc.logicalchan)) != com::S_OK;
    if (auto f = fields_.Field(RecorderChanFields::kActive))
        refused |= PutChecked(log_, *f, Variant(int32_t(1))) != com::S_OK;
    if (auto f = fields_.Field(RecorderChanFields::kIsVirtual))
        refused |= PutChecked(log_, *f, Variant(int32_t(0))) != com::S_OK;
    // Zero stands for "no date yet", so entries without a date are left out: starts of 0, 300 and
    // 200 give 200.
    double earliest = 0, latest = 0;
    ForEachEntry(rc, set_, [&](DayEntry& day, ChannelEntry& c, int, int) {
        bool endsDay = false;
        if (!TakesPart(c.state)) {
            if (!store_.settings.updateChannelDefinitions) return true;
            day.state.Set(-1);
            endsDay = true;
        }
        // Only the first entry checked is forced, as the new row has nothing to compare with.
        // Later entries of the same channel are then held against the values that the first one
        // put there, under the usual rules.
        const bool force = !forced;
        forced = true;
        if (!check_entry(day, c, rc, force, rowChanged)) return !store_.settings.updateChannelDefinitions;
        if (c.gmtStart != 0 && (earliest == 0 || c.gmtStart < earliest)) earliest = c.gmtStart;
        if (c.gmtEnd != 0 && (latest == 0 || c.gmtEnd > latest)) latest = c.gmtEnd;
        return !endsDay;
    });
    if (earliest != 0) refused |= PutDate(log_, *fields_.Field(RecorderChanFields::kDatastart), earliest) != com::S_OK;
    if (latest != 0) refused |= PutDate(log_, *fields_.Field(RecorderChanFields::kDataend), latest) != com::S_OK;
    if (refused) {
        result_ = com::E_FAIL;
        // Drops the half-filled record so that no later step can save it.
        AdoStep(log_, conn_, "canceling insert of channel record", [&] { rs_.CancelUpdate(); });
        return;
    }
    hr = AdoStep(log_, conn_, "inserting channel record", [&] { rs_.Update(); });
    if (hr != com::S_OK) {
        result_ = hr;
        AdoStep(log_, conn_, "canceling insert of channel record", [&] { rs_.CancelUpdate(); });
    }
    anyChanged_ = true;
}

}  // namespace

HRESULT ChannelDefinitions::process_chans(ado::Recordset* rs, IntervalDaySet& set, RequestedChannelSet::iterator first,
                                         RequestedChannelSet::iterator end, bool channelUpdate) {
    return WithLocation(10007, [&]() -> HRESULT {
        context.log().Trace("process_chans 1");
        if (!rs) return com::E_POINTER;
        // The pass object lives for this one call, so the keys it has seen and its result do not
        // carry over to the next batch.
        const HRESULT result = ChanRowPass(*this, *rs, set, first, end, channelUpdate).run();
        if (result != com::S_OK) context.log().Failure(ErrorText(result));
        context.log().Trace("process_chans end");
        return result;
    });
}

namespace {

// Sorting by pair and then by dates keeps the rows of one channel together in time order. The
// dates are copies of those in the row, so a row whose range changes has to be erased and inserted
// again. The id is not part of the key and can be set in place.
struct HistoryKey {
    NullableLong eid1, eid2;
    NullableDate datestart, dateend;
};

// Searches start from a key with null dates and expect to land on the pair's first row, so a null
// date has to sort before a real one.
struct HistoryKeyLess {
    bool operator()(const HistoryKey& a, const HistoryKey& b) const {
        int c = CompareNullable(a.eid1, b.eid1);
        if (c == 0) c = CompareNullable(a.eid2, b.eid2);
        if (c == 0) c = CompareNullable(a.datestart, b.datestart);
        if (c == 0) c = CompareNullable(a.dateend, b.dateend);
        return c < 0;
    }
};

using History = std::multimap<HistoryKey, ChannelHistoryRow, HistoryKeyLess>;

HistoryKey KeyOf(const ChannelHistoryRow& r) { return {r.eid1, r.eid2, r.datestart, r.dateend}; }

bool SamePair(const HistoryKey& k, int32_t rid, int32_t chan) {
    // A null in either half matches no channel, whatever number lies beside the null flag.
    return !k.eid1.null && !k.eid2.null && k.eid1.value == rid && k.eid2.value == chan;
}

// One run of process_chanhist: the stored rows read into a history, each
// written entry folded into it, new rows given ids, and the history written
// back over the stored rows.
class ChanHistPass : ChannelBatchPass {
public:
    // The history pass reports its errors on the main connection, while the definitions pass uses
    // the interval connection.
    ChanHistPass(ChannelDefinitions& store, ado::Recordset& rs, IntervalDaySet& set,
                 RequestedChannelSet::iterator first, RequestedChannelSet::iterator end)
        : ChannelBatchPass(store, store.context.mainConnection.Get(), rs, set, first, end) {}

    HRESULT run();

private:
    HRESULT read_history();
    // Cuts the history so that the entry's range has one row of its settings.
    void fold_entry(int32_t R, int32_t C, ChannelEntry& c);
    HRESULT assign_ids();
    // Rows of a pair the pass touched are updated by id or deleted.
    void write_stored_rows();
    void add_new_rows();

    ChannelHistoryFields fields_;
    History history_;
    // Counts each row created without an id. One that a later entry replaces stays counted, so the
    // block of ids may be larger than needed and some ids can go unused.
    int newRows_ = 0;
    // Ids of history rows that already have a stored record, so that add_new_rows does not insert
    // them again.
    std::map<int32_t, bool> written_;
    HRESULT result_ = com::S_OK;
};

HRESULT ChanHistPass::run() {
    result_ = fields_.Bind(rs_);
    if (result_ == com::S_OK) result_ = read_history();
    log_.Trace("process_chanhist 2");
    if (result_ != com::S_OK) {
        fields_.Release();
        log_.Failure(ErrorText(result_));
        return result_;
    }
    // Each entry is folded into the result of those before it, so where two ranges overlap with
    // different settings the later entry's settings stand.
    for (auto it = first_; it != end_; ++it) {
        const int32_t R = it->first.first, C = it->first.second;
        log_.Trace("process_chanhist 3");
        ForEachEntry(it->second, set_, [&](DayEntry&, ChannelEntry& c, int, int) {
            if (!TakesPart(c.state)) return true;
            fold_entry(R, C, c);
            return true;
        });
    }
    log_.Trace("process_chanhist 7");
    // Up to this point only memory has changed. Ids are obtained before the first write, so a
    // failed allocation leaves the stored rows as they were.
    if (const HRESULT hr = assign_ids(); hr != com::S_OK) {
        fields_.Release();
        log_.Failure(ErrorText(hr));
        return hr;
    }
    write_stored_rows();
    add_new_rows();
    fields_.Release();
    if (store_.settings.batchMode) {
        const HRESULT hr = AdoStep(log_, conn_, "performing batch update of channel histoy",
                                   [&] { rs_.UpdateBatch(ado::adAffectAll); });
        if (hr != com::S_OK) result_ = hr;
    }
    if (result_ != com::S_OK) log_.Failure(ErrorText(result_));
    log_.Trace("process_chanhist end");
    return result_;
}

HRESULT ChanHistPass::read_history() {
    while (!rs_.IsEOF()) {
        ChannelHistoryRow row;
        fields_.Transfer(row, true);
        // Narrowed before the key is built, so that the lookups in fold_entry and
        // write_stored_rows find the row.
        row.eid2.value = static_cast<int16_t>(row.eid2.value);
        history_.emplace(KeyOf(row), row);
        const HRESULT hr = AdoStep(log_, conn_, "moving to next channel history record", [&] { rs_.MoveNext(); });
        if (hr != com::S_OK) return hr;
    }
    return com::S_OK;
}

// Example: a stored row covers 0 to 100 and an entry with other settings covers 40 to 60. The row
// becomes 0 to 40 with its old id, 40 to 60 with the entry's settings and 60 to 100 with the old
// settings, the last two needing new ids. Had the settings been the same, the one row would remain
// as it was.
void ChanHistPass::fold_entry(int32_t R, int32_t C, ChannelEntry& c) {
    log_.Trace("process_chanhist 4");
    const double cs = c.gmtStart, ce = c.gmtEnd;
    HistoryKey low{NullableLong(R), NullableLong(C), NullDate(), NullDate()};
    // The run of rows of (R, C) that overlap [cs, ce].
    std::vector<History::iterator> run;
    for (auto h = history_.lower_bound(low); h != history_.end() && SamePair(h->first, R, C); ++h) {
        log_.Trace("process_chanhist 5");
        const ChannelHistoryRow& r = h->second;
        // A null date leaves that side open. The half second of slack makes rows that merely touch
        // the entry part of the run, so equal settings join up: a row of 0 to 40 and an entry of
        // 40 to 60 become 0 to 60.
        const bool overlaps = !((!r.datestart.null && r.datestart.value > ce + kHalfSecond) ||
                                (!r.dateend.null && r.dateend.value < cs - kHalfSecond));
        if (overlaps) run.push_back(h);
        else if (!run.empty()) break;
    }
    auto fromChannel = [&] {
        ChannelHistoryRow r;
        r.FromChannel(&c);
        r.eid1.Set(R);
        // The null id marks the row as new; assign_ids looks for this mark.
        r.chanhistid = NullLong();
        ++newRows_;
        return r;
    };
    if (run.empty()) {
        ChannelHistoryRow r = fromChannel();
        history_.emplace(KeyOf(r), r);
        return;
    }
    // Copies, because the rows they come from are erased below.
    const ChannelHistoryRow firstRow = run.front()->second, lastRow = run.back()->second;
    const bool sameRow = run.size() == 1;
    const bool firstMatches = firstRow.MatchesChannel(&c), lastMatches = lastRow.MatchesChannel(&c);
    // A left piece is kept when the first row has other settings and began before the entry. The
    // right piece follows the same rule with the last row and the entry's end.
    const bool left = !firstMatches && (firstRow.datestart.null || CompareDates(firstRow.datestart.value, cs) < 0);
    const bool right = !lastMatches && (lastRow.dateend.null || CompareDates(lastRow.dateend.value, ce) > 0);
    // The whole run goes, including rows that lie entirely inside the entry's range. Ids that do
    // not come back with one of the new pieces are then missing from the history, which makes
    // write_stored_rows delete their records.
    for (History::iterator h : run) {
        log_.Trace("process_chanhist 6");
        history_.erase(h);
    }
    if (left) {
        ChannelHistoryRow r = firstRow;
        r.dateend.Set(cs);
        history_.emplace(KeyOf(r), r);
    }
    // A neighbour with the same settings is extended rather than replaced, so its id survives. If
    // both ends match, the first row's id is kept and the last row's record is deleted.
    ChannelHistoryRow middle = firstMatches ? firstRow : (lastMatches ? lastRow : fromChannel());
    // With a left piece the middle begins exactly where that piece ends. Without one it reaches
    // back to the earlier of the two starts, and an open start stays open.
    if (left) middle.datestart.Set(cs);
    else if (firstRow.datestart.null) middle.datestart = NullDate();
    else middle.datestart.Set(std::min(firstRow.datestart.value, cs));
    if (right) middle.dateend.Set(ce);
    else if (lastRow.dateend.null) middle.dateend = NullDate();
    else middle.dateend.Set(std::max(lastRow.dateend.value, ce));
    history_.emplace(KeyOf(middle), middle);
    if (right) {
        ChannelHistoryRow r = lastRow;
        r.datestart.Set(ce);
        // Both pieces come from one stored row, and its id can serve only one of them. The left
        // piece keeps it, so the right one is counted as a new row.
        if (left && sameRow) {
            r.chanhistid = NullLong();
            ++newRows_;
        }
        history_.emplace(KeyOf(r), r);
    }
}

HRESULT ChanHistPass::assign_ids() {
    if (newRows_ <= 0) return com::S_OK;
    UniqueIdTable* ids = store_.context.get_uniqueid_table();
    const int32_t next = ids ? ids->allocate(3, newRows_) : -1;
    if (next < 0) {
        // Without ids nothing is written: rows without a key would be lost.
        log_.Failure(ids ? "Failed to allocate channel history ids" : "Failed to open UNIQUEID table");
        return com::E_FAIL;
    }
    // The allocation returns the first id of a consecutive block: with 3 new rows and 50 returned,
    // the rows get 50, 51 and 52.
    int32_t id = next;
    for (auto& [key, row] : history_)
        if (row.chanhistid.null) {
            log_.Trace("process_chanhist 8");
            row.chanhistid.Set(id++);
        }
    return com::S_OK;
}

// Goes over the stored records a second time and compares them with the folded history. A record
// whose id is still there is overwritten with that row, even if its dates changed; one whose id
// has gone is deleted. Records of channels that no entry touched find their own row and are
// written back with the same values.
void ChanHistPass::write_stored_rows() {
    if (rs_.RecordCount() <= 0) return;
    // read_history left the cursor at the end, so it has to be set back before the second walk.
    HRESULT hr = AdoStep(log_, conn_, "moving to first channel history record", [&] { rs_.MoveFirst(); });
    if (hr != com::S_OK) result_ = hr;
    while (hr == com::S_OK && !rs_.IsEOF()) {
        ChannelHistoryRow stored;
        fields_.Transfer(stored, true);
        const int32_t R = stored.eid1.value, C = static_cast<int16_t>(stored.eid2.value);
        HistoryKey low{NullableLong(R), NullableLong(C), NullDate(), NullDate()};
        auto h = history_.lower_bound(low);
        if (h != history_.end() && SamePair(h->first, R, C)) {
            auto match = history_.end();
            // The match is by id and not by date, since folding may have shortened or extended the
            // row's range.
            for (; h != history_.end() && SamePair(h->first, R, C); ++h)
                if (!h->second.chanhistid.null && !stored.chanhistid.null &&
                    h->second.chanhistid.value == stored.chanhistid.value)
                    match = h;
            if (match != history_.end()) {
                // Noted before the write is tried, so a failed update is not followed by an insert
                // under the same id.
                written_[match->second.chanhistid.value] = true;
                hr = WriteRowChecked(log_, fields_, match->second);
                if (hr == com::S_OK) hr = AdoStep(log_, conn_, "updating channel history record", [&] { rs_.Update(); });
                if (hr != com::S_OK) {
                    result_ = hr;
                    AdoStep(log_, conn_, "canceling update of channel history record", [&] { rs_.CancelUpdate(); });
                }
            } else {
                hr = AdoStep(log_, conn_, "deleting channel history record", [&] { rs_.Delete(ado::adAffectCurrent); });
                if (hr != com::S_OK) result_ = hr;
            }
        }
        // This result replaces that of the update or delete, so only a failed move ends the walk.
        // Earlier failures are kept in result_.
        hr = AdoStep(log_, conn_, "moving to next channel history record", [&] { rs_.MoveNext(); });
        if (hr != com::S_OK) result_ = hr;
    }
}

// What is left after the stored records were handled are rows with fresh ids, which need a record
// of their own. A failed insert is noted and the next row is still tried.
void ChanHistPass::add_new_rows() {
    for (auto& [key, row] : history_) {
        if (row.chanhistid.null || written_.count(row.chanhistid.value)) continue;
        bool touched = false;
        // Restricts inserts to channels of this batch.
        for (auto it = first_; it != end_ && !touched; ++it) touched = SamePair(key, it->first.first, it->first.second);
        if (!touched) continue;
        HRESULT hr = AdoStep(log_, conn_, "preparing to add channel history record", [&] { rs_.AddNew(); });
        if (hr != com::S_OK) {
            result_ = hr;
            continue;
        }
        hr = WriteRowChecked(log_, fields_, row);
        if (hr == com::S_OK) hr = AdoStep(log_, conn_, "inserting channel history record", [&] { rs_.Update(); });
        if (hr != com::S_OK) {
            result_ = hr;
            // Clears the unfinished record; otherwise the next AddNew would make ADO try to save
            // it first.
            AdoStep(log_, conn_, "canceling insert of channel history record", [&] { rs_.CancelUpdate(); });
        }
    }
}

}  // namespace

HRESULT ChannelDefinitions::process_chanhist(ado::Recordset* rs, IntervalDaySet& set,
                                            RequestedChannelSet::iterator first, RequestedChannelSet::iterator end) {
    return WithLocation(10008, [&]() -> HRESULT {
        context.log().Trace("process_chanhist 1");
        // A missing recordset is answered before the pass is built, because the pass keeps a
        // reference to it.
        if (!rs) return com::E_POINTER;
        return ChanHistPass(*this, *rs, set, first, end).run();
    });
}

}  // namespace intervals
