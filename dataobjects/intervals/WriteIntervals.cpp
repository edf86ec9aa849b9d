// Edited interval days written back as intervaldata rows.
#include "dataobjects/intervals/WriteIntervals.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <tuple>

#include "dataobjects/intervals/AdoFields.h"
#include "dataobjects/intervals/StoreWriter.h"
#include "dataobjects/intervals/StoreHelpers.h"
#include "platform/ado/Recordset.h"

namespace intervals {

namespace {

constexpr double kTol = kHalfSecond;
constexpr uint32_t kAllSlots = (1u << kRowSlots) - 1;

// Whether slot i holds that value, pulses and status, bit for bit.
bool SameSlot(const RowArrays& a, size_t i, double value, int32_t pulses, int32_t status) {
    return std::memcmp(&a.values[i], &value, sizeof value) == 0 && a.pulses[i] == pulses && a.status[i] == status;
}

// The slots whose value, pulses or status differ, bit for bit, one bit a slot.
uint32_t ChangedSlots(const RowArrays& a, const RowArrays& b) {
    uint32_t changed = 0;
    for (size_t i = 0; i < static_cast<size_t>(kRowSlots); ++i)
        if (!SameSlot(a, i, b.values[i], b.pulses[i], b.status[i])) changed |= 1u << i;
    return changed;
}

// The row's start in local time a merge found, if any.
std::optional<double> LocalOf(const MergeOutcome& outcome) {
    return outcome.localTime.null ? std::nullopt : std::optional<double>(outcome.localTime.value);
}


// A stored slot as the write read it: its value and status as every reader
// of the store takes them (a status that does not read gives value 0 and
// status 64), and its two cells as the table holds them (NULL, a text, a
// status wider than 32 bits), which a row laid anew takes over unchanged
// unless an edit changes the slot. A cell no Variant carries (a blob) is none.
struct StoredSlot {
    double value = 0;
    int32_t pulses = 0;
    int32_t status = kStatusMissing;
    std::optional<Variant> valueCell, statusCell;
    bool blank = false;  // the cells a new row's empty slot gets: 0.0 and 64
};

// A stored row as read before the write changes any.
struct StoredRow {
    int32_t rid = 0, chan = 0;
    double gmt = 0;
    int32_t numint = 0;
    std::optional<double> local;
    std::array<std::optional<StoredSlot>, kRowSlots> slots{};  // the slots that hold something to carry
};

// One planned row of a write, and the stored intervals it takes over from
// rows that leave (slot, interval): slot `slot` of stored row `row`.
struct StoredInterval {
    double at = 0;
    int32_t length = 0;
    size_t row = 0;
    int32_t slot = 0;
};
// The cells a row's slots take over as the table held them.
struct KeptCells {
    std::array<std::optional<Variant>, kRowSlots> value, status;
};
// A carried cell the new slot's column cannot hold: the interval, its new slot and which cell.
struct UnheldCell {
    const StoredInterval* interval = nullptr;
    int32_t slot = -1;
    bool status = false;
};
struct WriteRecord {
    WriteRecord(RequestedChannel* c, StoreWriter::PlannedRow r) : channel(c), row(std::move(r)) {}
    RequestedChannel* channel;
    StoreWriter::PlannedRow row;
    bool matched = false;
    std::vector<std::pair<int32_t, StoredInterval>> carried;
    std::optional<double> local;
    // Lays the carried intervals, as read, into the slots the row does not hold itself.
    bool carry(RowArrays& a, const std::vector<StoredRow>& stored) const {
        bool any = false;
        for (const auto& [slot, iv] : carried) {
            const size_t s = static_cast<size_t>(slot);
            if (!(a.status[s] & kStatusMissing)) continue;
            const StoredSlot& from = *stored[iv.row].slots[static_cast<size_t>(iv.slot)];
            if (from.blank) continue;
            a.values[s] = from.value;
            a.pulses[s] = from.pulses;
            a.status[s] = from.status;
            any = true;
        }
        return any;
    }
    // After the merge: a carried slot that no edit changed takes its cells
    // as the leaving row held them. The slots it puts back, one bit a slot;
    // the slots of `blanked` (a delete's) keep nothing. A cell the new
    // slot's column cannot hold (`holds`(from column, to column, cell)
    // false) is not changed silently: `unheld` names it and nothing is kept.
    template <class Holds>
    uint32_t keep(const RowArrays& a, const std::vector<StoredRow>& stored, Holds&& holds, KeptCells& kept,
                  uint32_t blanked, UnheldCell& unheld) const {
        uint32_t slots = 0;
        for (const auto& [slot, iv] : carried) {
            const size_t s = static_cast<size_t>(slot);
            if (blanked >> slot & 1) continue;
            const StoredSlot& from = *stored[iv.row].slots[static_cast<size_t>(iv.slot)];
            if (from.blank || !SameSlot(a, s, from.value, from.pulses, from.status)) continue;
            const bool value = from.valueCell && holds(ValueColumn(iv.slot), ValueColumn(slot), *from.valueCell);
            if (!value || !from.statusCell || !holds(StatusColumn(iv.slot), StatusColumn(slot), *from.statusCell)) {
                unheld = {&iv, slot, value};
                return 0;
            }
            kept.value[s] = *from.valueCell;
            kept.status[s] = *from.statusCell;
            slots |= 1u << slot;
        }
        return slots;
    }
};

// Whether two stored rows read alike: key, count, local time and every slot.
bool ReadAlike(const StoredRow& a, const StoredRow& b) {
    if (a.rid != b.rid || a.chan != b.chan || a.gmt != b.gmt || a.numint != b.numint || a.local != b.local)
        return false;
    for (size_t i = 0; i < a.slots.size(); ++i) {
        const std::optional<StoredSlot>&x = a.slots[i], &y = b.slots[i];
        if (x.has_value() != y.has_value()) return false;
        if (x && (std::memcmp(&x->value, &y->value, sizeof x->value) != 0 || x->pulses != y->pulses ||
                  x->status != y->status))
            return false;
    }
    return true;
}

// What the write does with a stored row.
struct RowAction {
    enum Kind { Leave, Refresh, Delete, Cut } kind = Leave;
    WriteRecord* record = nullptr;
    int32_t keep = 0;  // Cut: the intervals that stay
};

int32_t StoredLengthAt(const std::map<double, int32_t>& lengths, double t) {
    if (lengths.empty()) return 0;
    auto at = lengths.upper_bound(t + kTol);
    if (at != lengths.begin()) --at;
    return at->second;
}

// The slot of a planned row that holds a stored interval, or -1 when none
// lines up with it.
int32_t SlotOf(const StoreWriter::PlannedRow& row, const StoredInterval& iv) {
    for (auto seg = row.segments.rbegin(); seg != row.segments.rend(); ++seg) {
        if (seg->start > iv.at + kTol) continue;
        if (seg->length != iv.length) return -1;
        const double off = (iv.at - seg->start) * 86400 / seg->length;
        const double whole = std::round(off);
        if (std::fabs(off - whole) * seg->length > 0.5) return -1;
        const int32_t slot = seg->first + static_cast<int32_t>(whole);
        return slot < std::min(row.numint, kRowSlots) ? slot : -1;
    }
    return -1;
}

HRESULT Misaligned(const EngineLog& log, int32_t rid, int32_t chan) {
    std::string text;
    StringAppendPrintf(text,
                       "The stored intervals of recorder %d channel %d do not line up with the rows that replace "
                       "them; nothing was written",
                       rid, chan);
    log.Failure(text);
    return com::E_FAIL;
}

// Decides each stored row's fate. A row of a planned channel whose key is not
// planned leaves (or, when it begins before the channel's planned rows, keeps
// only the intervals before them); the intervals it held from the planned
// rows on go into the planned rows that cover them, and those past the last
// planned row into rows of their own, so that no stored interval is lost.
HRESULT PlanStoredRows(const EngineLog& log, std::vector<WriteRecord*>& records, std::deque<WriteRecord>& extra,
                       const std::vector<StoredRow>& stored, std::vector<RowAction>& actions) {
    using Key = std::pair<int32_t, int32_t>;
    actions.assign(stored.size(), RowAction{});
    std::map<Key, std::vector<WriteRecord*>> byChannel;
    for (WriteRecord* r : records) byChannel[{r->channel->rid, r->channel->logicalchan}].push_back(r);
    std::map<Key, std::map<long long, StoredInterval>> carried;
    std::map<Key, std::pair<double, double>> anchors;  // a replaced row's gmt and localtime
    for (size_t n = 0; n < stored.size(); ++n) {
        const StoredRow& row = stored[n];
        const Key key{row.rid, row.chan};
        const auto ch = byChannel.find(key);
        if (ch == byChannel.end()) continue;
        const std::vector<WriteRecord*>& recs = ch->second;
        const auto at = std::lower_bound(recs.begin(), recs.end(), row.gmt - kTol,
                                         [](const WriteRecord* r, double g) { return r->row.gmt < g; });
        if (at != recs.end() && (*at)->row.gmt <= row.gmt + kTol) {
            actions[n] = {RowAction::Refresh, *at, 0};
            continue;
        }
        const double first = recs.front()->row.gmt, last = recs.back()->row.nextStart;
        const std::map<double, int32_t>& lengths = recs.front()->channel->intervalLengths;
        std::vector<std::pair<double, int32_t>> times;
        double t = row.gmt;
        for (int32_t i = 0; i < row.numint; ++i) {
            const int32_t length = StoredLengthAt(lengths, t);
            if (length <= 0) break;
            times.emplace_back(t, length);
            t += length / 86400.0;
        }
        // Rows that end before the planned rows or begin after them stay as they are.
        if (t <= first + kTol || row.gmt + kTol >= last) continue;
        int32_t keep = 0;
        while (keep < static_cast<int32_t>(times.size()) && times[static_cast<size_t>(keep)].first + kTol < first) ++keep;
        if (keep > 0) {
            const auto& [from, length] = times[static_cast<size_t>(keep - 1)];
            if (from + length / 86400.0 > first + kTol) return Misaligned(log, row.rid, row.chan);
        }
        actions[n] = {keep > 0 ? RowAction::Cut : RowAction::Delete, nullptr, keep};
        std::map<long long, StoredInterval>& mine = carried[key];
        for (size_t i = static_cast<size_t>(keep); i < times.size(); ++i)
            if (row.slots[i])
                mine[std::llround(times[i].first * 86400)] =
                    StoredInterval{times[i].first, times[i].second, n, static_cast<int32_t>(i)};
        if (row.local && !anchors.count(key)) anchors[key] = {row.gmt, *row.local};
    }
    for (auto& [key, mine] : carried) {
        std::vector<WriteRecord*>& recs = byChannel[key];
        WriteRecord* tail = nullptr;
        std::vector<WriteRecord*> taking;
        for (const auto& [second, iv] : mine) {
            const auto after = std::upper_bound(recs.begin(), recs.end(), iv.at + kTol,
                                                [](double g, const WriteRecord* r) { return g < r->row.gmt; });
            if (after != recs.begin() && iv.at + kTol < (*std::prev(after))->row.nextStart) {
                WriteRecord* r = *std::prev(after);
                const int32_t slot = SlotOf(r->row, iv);
                if (slot < 0) return Misaligned(log, key.first, key.second);
                r->carried.emplace_back(slot, iv);
                taking.push_back(r);
                continue;
            }
            if (iv.at + kTol < recs.back()->row.nextStart) return Misaligned(log, key.first, key.second);
            // Past the planned rows: rows of their own, as long as the intervals run on.
            if (!tail || tail->row.numint == kRowSlots || std::fabs(tail->row.nextStart - iv.at) > kTol ||
                tail->row.segments.front().length != iv.length) {
                StoreWriter::PlannedRow row;
                row.gmt = row.blockEnd = row.nextStart = iv.at;
                row.segments.push_back({0, iv.length, iv.at});
                extra.emplace_back(recs.front()->channel, std::move(row));
                tail = &extra.back();
                records.push_back(tail);
                taking.push_back(tail);
            }
            tail->carried.emplace_back(tail->row.numint, iv);
            ++tail->row.numint;
            tail->row.blockEnd = tail->row.nextStart = iv.at + iv.length / 86400.0;
        }
        const auto anchor = anchors.find(key);
        if (anchor != anchors.end())
            for (WriteRecord* r : taking) r->local = anchor->second.second + (r->row.gmt - anchor->second.first);
    }
    return com::S_OK;
}

}  // namespace

com::Ptr<ado::Recordset> StoreWriter::new_rows_recordset(ado::Recordset* rs, ado::Connection* conn) {
    com::Ptr<ado::Recordset> added;
    try {
        if (create_recordset(added, ado::adOpenStatic, ado::adLockBatchOptimistic, ado::adUseClient,
                             settings.cacheSize) != com::S_OK)
            return nullptr;
        added->Open("select * from intervaldata where 1=0", conn, ado::adOpenStatic, ado::adLockBatchOptimistic,
                    ado::adCmdText);
        // The rows' fields go by the positions the stored rows' recordset gives.
        // The stored rows' recordset may carry more after the table's own (statusdamage).
        bool same = added->FieldCount() <= rs->FieldCount();
        for (int i = 0; same && i < added->FieldCount(); ++i) same = added->Fields(i).Name() == rs->Fields(i).Name();
        if (same) return added;
        added->Close();
    } catch (const std::exception&) {
        // The rows then go one by one through the stored rows' recordset.
    }
    return nullptr;
}

double StoreWriter::align_row_end(double start, double blockEnd) {
    for (const int length : {3600, 1800, 900, 300, 60}) {
        const double rowDays = 24.0 * length / 86400;
        const double grid = std::floor((blockEnd + kTol) / rowDays) * rowDays;
        if (grid > start + kTol) return grid;
    }
    // No grid point after the start (24 intervals shorter than 24 minutes):
    // the next row still begins later, or planning would never end.
    return std::max(blockEnd, start + kOneSecond);
}

HRESULT StoreWriter::plan_rows(const std::map<double, int32_t>& lengths, double start, double end,
                                     std::vector<PlannedRow>& rows) {
    double S = start;
    while (S + kTol < end) {
        if (!rows.empty() && rows.back().gmt == S) {
            S = std::floor(S + kTol + 1.0);
            continue;
        }
        if (lengths.empty()) return com::E_FAIL;
        auto at = lengths.upper_bound(S + kTol);
        if (at != lengths.begin()) --at;
        int32_t L = at->second;
        if (L <= 0) return com::E_FAIL;
        PlannedRow row;
        row.gmt = S;
        row.segments.push_back({0, L, S});
        double E = S + 24.0 * L / 86400;
        auto change = std::next(at);
        if (change == lengths.end() || change->first > end + kTol || change->first + kTol >= E) {
            row.numint = 24;
            row.blockEnd = row.nextStart = E;
            rows.push_back(row);
            S = E;
            continue;
        }
        int32_t k = 0;
        double T = S;
        for (; change != lengths.end() && change->first <= end + kTol && change->first + kTol < E; ++change) {
            const double D = change->first;
            const int32_t L2 = change->second;
            if (L2 <= 0) return com::E_FAIL;
            const int32_t count = static_cast<int32_t>(std::floor((D - T + kTol) * 86400 / L));
            const int32_t k2 = std::min(24, k + std::max(0, count));
            const double T2 = T + (k2 - k) * static_cast<double>(L) / 86400;
            row.segments.push_back({k2, L2, T2});
            k = k2;
            T = T2;
            L = L2;
            E = T2 + (24 - k2) * static_cast<double>(L2) / 86400;
        }
        const double S2 = align_row_end(S, E);
        row.numint = 0;
        for (auto seg = row.segments.rbegin(); seg != row.segments.rend(); ++seg)
            if (seg->start < S2 + kTol) {
                row.numint = seg->first + static_cast<int32_t>(std::floor((S2 - seg->start + kTol) * 86400 / seg->length));
                break;
            }
        row.blockEnd = E;
        row.nextStart = S2;
        rows.push_back(row);
        S = S2;
    }
    return com::S_OK;
}

bool StoreWriter::write_range(const RequestedChannel& rc, IntervalDaySet& set, double& start, double& end) {
    bool any = false;
    for (const ResultChannel& r : rc.cutResults) {
        if (r.secondSet) continue;
        const DayEntry* day = set.get_day(r.row, false);
        if (!day || !TakesPart(day->state)) continue;
        for (int32_t index : r.channels) {
            const ChannelEntry* c = set.get_channel(r.row, index, false);
            if (!c || !TakesPart(c->state) || c->intervallength.null || c->intervallength.value <= 0) continue;
            if (c->gmtStart == 0 || c->gmtEnd == 0) continue;
            if (!any || c->gmtStart < start) start = c->gmtStart;
            if (!any || c->gmtEnd > end) end = c->gmtEnd;
            any = true;
        }
    }
    if (!any || !(end > start + kTol)) return false;
    start = std::floor(start + kTol);
    end = std::ceil(end - kTol);
    return true;
}

namespace {

// The intervaldata rows of one write_intervals batch: the rows planned for
// the channels' write ranges, the stored rows read, refreshed, cut or
// deleted as the plan says, and the planned rows no stored row matched
// added. `result` keeps the last failure.
class RowWriter {
public:
    // `blank`: a delete, which writes every slot its data cover.
    RowWriter(StoreWriter& store, ado::Recordset* rs, IntervalDaySet& set, bool blank)
        : store_(store), log_(store.context.log()), conn_(store.context.intervalConnection.Get()), rs_(rs), set_(set),
          sqlite_(IsSqliteConnection(conn_)), blank_(blank) {}

    // E_FAIL when a channel's rows cannot be planned.
    HRESULT plan(RequestedChannelSet::iterator first, RequestedChannelSet::iterator end);
    bool empty() const { return records_.empty(); }
    void update_stored();
    void insert_new();

    HRESULT result = com::S_OK;
    bool fieldsOk = false;

private:
    using Record = WriteRecord;
    MergeRow merge_row(const Record& r) const {
        return MergeRow{r.channel, r.row.gmt, r.row.nextStart, r.row.segments, blank_};
    }
    HRESULT put_numint(ado::Recordset* r, int32_t q) { return PutChecked(log_, r->Fields(keyIndex_[4]), Variant(q)); }
    // The row's values and statuses as they stand, of the slots `slots` names (one bit a slot).
    HRESULT put_row(ado::Recordset* r, const RowArrays& a, const std::optional<double>& local,
                    uint32_t slots = kAllSlots, const KeptCells* kept = nullptr);
    // The statuses the table keeps as no integer (see AppendIntervalRowsSelect), one bit a slot.
    uint32_t damage() const;
    void find_fields();
    // The stored rows as they are, read before any is changed: a row off
    // the planned layout hands its intervals to the rows that replace it.
    void read_stored();
    // SQLite hands a cell that is no number of the column's type over
    // converted: the leaving rows' cells as the table holds them.
    void read_kept_cells();
    // Whether column `to` holds a cell read from column `from`.
    bool holds(const std::string& from, const std::string& to, const Variant& cell);
    // The carried slots no edit changed, put back as the table held them (see
    // WriteRecord::keep); a delete keeps nothing of the slots its data cover
    // (`laid`). False, logged, when a cell cannot be held: nothing is written.
    bool keep(const Record& rec, const RowArrays& a, KeptCells& kept, uint32_t laid, uint32_t& slots);
    void cut_row(const StoredRow& row, int32_t keep);
    void refresh_row(Record& rec);
    void insert_row(ado::Recordset* target, Record& rec);

    StoreWriter& store_;
    EngineLog& log_;
    ado::Connection* conn_;
    ado::Recordset* rs_;
    IntervalDaySet& set_;
    std::map<std::tuple<int32_t, int32_t, double>, Record> planned_;
    std::vector<Record*> records_;
    int keyIndex_[5] = {};
    int damageIndex_ = -1;
    int valueIndex_[kRowSlots] = {}, statusIndex_[kRowSlots] = {};
    std::vector<StoredRow> stored_;
    std::vector<RowAction> actions_;
    std::deque<WriteRecord> extra_;
    bool layoutOk_ = false;
    bool sqlite_ = false;
    bool blank_ = false;
    std::optional<std::map<std::string, std::string>> columnTypes_;  // by column, as the catalog names them
};

HRESULT RowWriter::plan(RequestedChannelSet::iterator first, RequestedChannelSet::iterator end) {
    for (auto it = first; it != end; ++it) {
        double S = 0, H = 0;
        if (!StoreWriter::write_range(it->second, set_, S, H)) continue;
        std::vector<StoreWriter::PlannedRow> rows;
        if (StoreWriter::plan_rows(it->second.intervalLengths, S, H, rows) != com::S_OK) return com::E_FAIL;
        for (StoreWriter::PlannedRow& r : rows)
            planned_.emplace(std::piecewise_construct, std::forward_as_tuple(it->second.rid, it->second.logicalchan, r.gmt),
                             std::forward_as_tuple(&it->second, std::move(r)));
    }
    records_.reserve(planned_.size());
    for (auto& [key, r] : planned_) records_.push_back(&r);
    return com::S_OK;
}

HRESULT RowWriter::put_row(ado::Recordset* r, const RowArrays& a, const std::optional<double>& local,
                           uint32_t slots, const KeptCells* kept) {
    HRESULT hr = com::S_OK;
    if (local) hr = PutChecked(log_, r->Fields(keyIndex_[3]), Variant::Date(*local));
    for (int i = 0; hr == com::S_OK && i < kRowSlots; ++i) {
        const size_t k = static_cast<size_t>(i);
        if (!(slots >> i & 1)) continue;
        const Variant value = store_.settings.integerValues ? Variant(a.pulses[k]) : Variant(a.values[k]);
        hr = PutChecked(log_, r->Fields(valueIndex_[i]), kept && kept->value[k] ? *kept->value[k] : value);
        if (hr == com::S_OK)
            hr = PutChecked(log_, r->Fields(statusIndex_[i]),
                            kept && kept->status[k] ? *kept->status[k] : Variant(a.status[k]));
    }
    return hr;
}

bool RowWriter::keep(const Record& rec, const RowArrays& a, KeptCells& kept, uint32_t laid, uint32_t& slots) {
    UnheldCell unheld;
    slots = rec.keep(
        a, stored_, [this](const std::string& from, const std::string& to, const Variant& cell) {
            return holds(from, to, cell);
        },
        kept, blank_ ? laid : 0, unheld);
    if (!unheld.interval) return true;
    const StoredRow& row = stored_[unheld.interval->row];
    std::string text;
    StringAppendPrintf(text,
                       "Recorder %d channel %d: the stored interval at %s holds a %s that column %s of the row laid "
                       "anew cannot hold; nothing was written",
                       row.rid, row.chan, IsoDateText(unheld.interval->at).c_str(), unheld.status ? "status" : "value",
                       (unheld.status ? StatusColumn(unheld.slot) : ValueColumn(unheld.slot)).c_str());
    log_.Failure(text);
    result = com::E_FAIL;
    return false;
}

void RowWriter::find_fields() {
    const char* keys[] = {"rid", "logicalchan", "gmt", "localtime", "numint"};
    fieldsOk = rs_ != nullptr;
    for (int i = 0; fieldsOk && i < 5; ++i) fieldsOk = (keyIndex_[i] = rs_->FieldIndex(keys[i])) >= 0;
    if (fieldsOk) damageIndex_ = rs_->FieldIndex("statusdamage");
    for (int i = 0; fieldsOk && i < kRowSlots; ++i) {
        valueIndex_[i] = rs_->FieldIndex(ValueColumn(i));
        statusIndex_[i] = rs_->FieldIndex(StatusColumn(i));
        fieldsOk = valueIndex_[i] >= 0 && statusIndex_[i] >= 0;
    }
    if (!fieldsOk) {
        report_ado_error(log_, conn_, "getting interval data field");
        result = ado::adErrItemNotFound;
    }
}

uint32_t RowWriter::damage() const {
    if (damageIndex_ < 0) return 0;
    const std::optional<double> mask = rs_->Fields(damageIndex_).Double();
    return mask ? static_cast<uint32_t>(std::clamp(*mask, 0.0, double(kAllSlots))) : 0;
}

void RowWriter::read_stored() {
    if (result != com::S_OK || rs_->IsEOF()) return;
    try {
        for (; !rs_->IsEOF(); rs_->MoveNext()) {
            StoredRow row;
            row.rid = rs_->Fields(keyIndex_[0]).Value().ToInt32();
            row.chan = static_cast<int16_t>(rs_->Fields(keyIndex_[1]).Value().ToInt32());
            if (!DateOfValue(rs_->Fields(keyIndex_[2]).Value(), row.gmt)) throw std::runtime_error("gmt is no date");
            double local = 0;
            if (DateOfValue(rs_->Fields(keyIndex_[3]).Value(), local)) row.local = local;
            const std::optional<double> n = rs_->Fields(keyIndex_[4]).Double();
            row.numint = n ? static_cast<int32_t>(std::clamp(*n, 0.0, double(kRowSlots))) : 0;
            const uint32_t damaged = damage();
            for (int i = 0; i < row.numint; ++i) {
                const size_t s = static_cast<size_t>(i);
                double v = 0;
                int32_t pulses = 0, st = kStatusMissing;
                const ado::Field status = rs_->Fields(statusIndex_[i]);
                const bool reads = ReadStoredSlot(rs_->Fields(valueIndex_[i]), status, damaged >> i & 1,
                                                  store_.settings.integerValues, v, pulses, st);
                if (store_.settings.integerValues) v = pulses;
                StoredSlot slot{v, static_cast<int32_t>(std::lround(v)), st, std::nullopt, std::nullopt, false};
                if (!sqlite_) {
                    const Variant& cell = rs_->Fields(valueIndex_[i]).Value();
                    slot.valueCell = cell;
                    slot.statusCell = status.Value();
                    slot.blank = reads && st == kStatusMissing && v == 0 && !std::signbit(v) && !cell.IsNull() &&
                                 !cell.IsString();
                    if (slot.blank) continue;  // an empty slot: a new row's own cells are the same
                } else if (reads) {
                    // SQLite hands the cells over converted: the leaving rows' are read as the table
                    // holds them (read_kept_cells); until then every slot is kept, as it reads.
                    slot.valueCell = store_.settings.integerValues ? Variant(pulses) : Variant(v);
                    slot.statusCell = Variant(st);
                    slot.blank = st == kStatusMissing && v == 0 && !std::signbit(v);
                }
                row.slots[s] = slot;
            }
            stored_.push_back(row);
        }
        if (!stored_.empty()) rs_->MoveFirst();
    } catch (const std::exception& e) {
        report_ado_error(log_, conn_, "getting interval data key values");
        result = ResultOf(e);
    }
}

namespace {

// A cell as SQLite's quote() gives it, which keeps every bit of a double;
// none for a blob, which no Variant carries.
std::optional<Variant> QuotedCell(const std::string& q) {
    if (q == "NULL") return Variant::Null();
    if (q.size() >= 2 && q.front() == '\'') {
        std::string text;
        for (size_t i = 1; i + 1 < q.size(); ++i) {
            text += q[i];
            if (q[i] == '\'' && q[i + 1] == '\'') ++i;
        }
        return Variant(text);
    }
    if (q.empty() || q.front() == 'X' || q.front() == 'x') return std::nullopt;
    if (q.find_first_of(".eEnN") != std::string::npos) return Variant(std::strtod(q.c_str(), nullptr));
    return Variant::Whole(std::strtoll(q.c_str(), nullptr, 10));
}

}  // namespace

void RowWriter::read_kept_cells() {
    const auto leaves = [&](size_t n) {
        return actions_[n].kind == RowAction::Delete || actions_[n].kind == RowAction::Cut;
    };
    std::map<std::pair<int32_t, int32_t>, std::pair<double, double>> spans;  // the leaving rows' first and last start
    for (size_t n = 0; n < stored_.size(); ++n) {
        if (!leaves(n)) continue;
        const StoredRow& row = stored_[n];
        const auto [at, added] = spans.try_emplace({row.rid, row.chan}, row.gmt, row.gmt);
        at->second = {std::min(at->second.first, row.gmt), std::max(at->second.second, row.gmt)};
    }
    if (spans.empty()) return;
    std::string columns;
    for (int i = 0; i < kRowSlots; ++i) columns += ", quote(" + ValueColumn(i) + "), quote(" + StatusColumn(i) + ")";
    const std::string sql = "select gmt" + columns +
                            " from intervaldata where rid = ? and logicalchan = ? and gmt >= ? and gmt <= ?";
    try {
        for (const auto& [key, span] : spans) {
            com::Ptr<ado::Recordset> r = ado::Recordset::Create();
            r->OpenForwardOnly(sql, conn_,
                               {Variant(key.first), Variant(key.second), Variant::Date(span.first - kOneSecond),
                                Variant::Date(span.second + kOneSecond)});
            for (; !r->IsEOF(); r->MoveNext()) {
                double gmt = 0;
                if (!DateOfValue(r->Fields(0).Value(), gmt)) continue;
                for (size_t n = 0; n < stored_.size(); ++n) {
                    StoredRow& row = stored_[n];
                    if (row.rid != key.first || row.chan != key.second || std::fabs(row.gmt - gmt) > kTol ||
                        !leaves(n))
                        continue;
                    for (int i = 0; i < row.numint; ++i) {
                        std::optional<StoredSlot>& slot = row.slots[static_cast<size_t>(i)];
                        if (!slot) continue;
                        const std::string value = r->Fields(1 + 2 * i).Value().ToString(),
                                          status = r->Fields(2 + 2 * i).Value().ToString();
                        slot->valueCell = QuotedCell(value);
                        slot->statusCell = QuotedCell(status);
                        // 0.0 as a REAL (an INTEGER in a pulse column), status 64.
                        slot->blank = (value == "0.0" || (store_.settings.integerValues && value == "0")) &&
                                      status == "64";
                    }
                }
            }
        }
    } catch (const std::exception& e) {
        report_ado_error(log_, conn_, "reading the stored cells of interval data records");
        result = ResultOf(e);
    }
}

bool RowWriter::holds(const std::string& from, const std::string& to, const Variant& cell) {
    if (sqlite_ || from == to || cell.IsNull()) return true;  // SQLite's columns hold any value
    if (!columnTypes_) {
        columnTypes_.emplace();
        try {
            com::Ptr<ado::Recordset> r = ado::Recordset::Create();
            r->OpenForwardOnly("select a.attname, format_type(a.atttypid, a.atttypmod) from pg_attribute a where "
                               "a.attrelid = to_regclass(?) and a.attnum > 0 and not a.attisdropped",
                               conn_, {Variant("intervaldata")});
            for (; !r->IsEOF(); r->MoveNext())
                (*columnTypes_)[r->Fields(0).Value().ToString()] = r->Fields(1).Value().ToString();
        } catch (const std::exception&) {
            columnTypes_->clear();  // no catalog to ask: no column holds another's cell
        }
    }
    const auto a = columnTypes_->find(from), b = columnTypes_->find(to);
    if (a == columnTypes_->end() || b == columnTypes_->end()) return false;
    if (a->second == b->second) return true;
    // Another type holds a number it can take exactly.
    if (cell.IsString()) return false;
    double d = 0;
    try {
        d = cell.ToDouble();
    } catch (const std::exception&) {
        return false;
    }
    const std::string& type = b->second;
    const bool whole = d == std::floor(d);
    if (type == "smallint") return whole && std::fabs(d) <= INT16_MAX;
    if (type == "integer") return whole && d >= INT32_MIN && d <= INT32_MAX;
    if (type == "bigint") return whole && std::fabs(d) < 9.2e18;
    return type == "double precision" && (cell.Type() != vtLongLong || std::llabs(cell.ToInt64()) <= (1LL << 53));
}

void RowWriter::update_stored() {
    find_fields();
    read_stored();
    if (result == com::S_OK) result = PlanStoredRows(log_, records_, extra_, stored_, actions_);
    if (result == com::S_OK && sqlite_) read_kept_cells();
    // Rows that would not line up with the stored ones: nothing is written.
    layoutOk_ = result == com::S_OK;
    for (size_t n = 0; layoutOk_ && n < stored_.size() && !rs_->IsEOF(); ++n) {
        const RowAction& act = actions_[n];
        if (act.kind == RowAction::Delete) {
            const HRESULT hr = AdoStep(log_, conn_, "deleting interval data record",
                                       [&] { rs_->Delete(ado::adAffectCurrent); });
            if (hr != com::S_OK) result = hr;
        } else if (act.kind == RowAction::Cut) {
            cut_row(stored_[n], act.keep);
        } else if (act.kind == RowAction::Refresh) {
            // A row a table without a key holds twice: the first one's update spoke for both.
            if (n == 0 || actions_[n - 1].record != act.record || !ReadAlike(stored_[n - 1], stored_[n]))
                refresh_row(*act.record);
        }
        const HRESULT hr = AdoStep(log_, conn_, "moving to next interval data record", [&] { rs_->MoveNext(); });
        if (hr != com::S_OK) {
            result = hr;
            break;
        }
    }
}

// Only the intervals before the rewritten rows stay in it.
void RowWriter::cut_row(const StoredRow& row, int32_t keep) {
    // The slots kept are not written: they stay exactly as stored, and so
    // do those past the row's count, which hold no interval.
    RowArrays arrays;
    arrays.status.fill(kStatusMissing);
    uint32_t leaving = 0;
    for (int i = std::max(keep, 0); i < std::min(row.numint, kRowSlots); ++i) leaving |= 1u << i;
    HRESULT hr = put_row(rs_, arrays, std::nullopt, leaving);
    if (hr == com::S_OK) hr = put_numint(rs_, keep);
    if (hr == com::S_OK) hr = AdoStep(log_, conn_, "updating interval data record", [&] { rs_->Update(); });
    if (hr != com::S_OK) {
        result = hr;
        AdoStep(log_, conn_, "canceling update of interval data record", [&] { rs_->CancelUpdate(); });
    }
}

void RowWriter::refresh_row(Record& rec) {
    const int32_t q = std::min(rec.row.numint, kRowSlots);
    RowArrays arrays;
    arrays.status.fill(kStatusMissing);
    uint32_t unread = 0;  // the slots whose stored status does not read
    try {
        const uint32_t damaged = damage();
        for (int i = 0; i < q; ++i) {
            const size_t s = static_cast<size_t>(i);
            if (!ReadStoredSlot(rs_->Fields(valueIndex_[i]), rs_->Fields(statusIndex_[i]), damaged >> i & 1,
                                store_.settings.integerValues, arrays.values[s], arrays.pulses[s], arrays.status[s]))
                unread |= 1u << i;
        }
    } catch (const std::exception& e) {
        report_ado_error(log_, conn_, "getting interval data value");
        result = ResultOf(e);
    }
    // Read as the fetch reads the row: a slot no edit changed compares equal
    // and is not written, so its stored value and status stay whatever they are.
    const RowArrays stored = arrays;
    rec.carry(arrays, stored_);
    MergeOutcome outcome;
    HRESULT hr = store_.merge_interval_row(merge_row(rec), set_, arrays, outcome);
    KeptCells kept;
    // A damaged slot reads as the blank a delete lays: the delete writes it all the same.
    const uint32_t blanked = blank_ ? outcome.laid & unread : 0;
    uint32_t changed = 0;
    if (hr == com::S_OK && keep(rec, arrays, kept, outcome.laid, changed))
        changed |= ChangedSlots(stored, arrays) | blanked;
    else
        changed = 0;
    if (hr == com::S_OK && changed) {
        hr = put_row(rs_, arrays, LocalOf(outcome), changed, &kept);
        if (hr == com::S_OK) hr = put_numint(rs_, q);
        if (hr == com::S_OK) hr = AdoStep(log_, conn_, "updating interval data record", [&] { rs_->Update(); });
        if (hr != com::S_OK) {
            result = hr;
            AdoStep(log_, conn_, "canceling update of interval data record", [&] { rs_->CancelUpdate(); });
        }
    } else if (hr != com::S_OK) {
        report_ado_error(log_, conn_, "filling interval data record");
        result = hr;
    }
    rec.matched = true;
}

void RowWriter::insert_new() {
    if (!fieldsOk || !layoutOk_) return;
    // Outside batch mode the new rows still go out together, a statement
    // for many rows: a failing row fails the write, whose transaction
    // takes back the rest, either way.
    com::Ptr<ado::Recordset> added;
    if (!store_.settings.batchMode &&
        std::any_of(records_.begin(), records_.end(), [](const Record* r) { return !r->matched; }))
        added = store_.new_rows_recordset(rs_, conn_);
    ado::Recordset* target = added ? added.Get() : rs_;
    for (Record* rec : records_)
        if (!rec->matched) insert_row(target, *rec);
    if (added) {
        if (result == com::S_OK) {
            const HRESULT hr = AdoStep(log_, conn_, "inserting interval data records",
                                       [&] { added->UpdateBatch(ado::adAffectAll); });
            if (hr != com::S_OK) result = hr;
        }
        AdoStep(log_, conn_, "closing the new interval data records", [&] { added->Close(); });
    }
}

void RowWriter::insert_row(ado::Recordset* target, Record& rec) {
    HRESULT hr = AdoStep(log_, conn_, "preparing to add interval data record", [&] { target->AddNew(); });
    if (hr != com::S_OK) {
        result = hr;
        return;
    }
    // Every key value is checked: a row must not go in without its key.
    hr = PutChecked(log_, target->Fields(keyIndex_[0]), Variant(rec.channel->rid));
    if (hr == com::S_OK) hr = PutChecked(log_, target->Fields(keyIndex_[1]), Variant(rec.channel->logicalchan));
    if (hr == com::S_OK) hr = PutChecked(log_, target->Fields(keyIndex_[2]), Variant::Date(rec.row.gmt));
    if (hr == com::S_OK) hr = put_numint(target, rec.row.numint);
    RowArrays arrays;
    arrays.status.fill(kStatusMissing);
    const bool carried = rec.carry(arrays, stored_);
    MergeOutcome outcome;
    if (hr == com::S_OK) hr = store_.merge_interval_row(merge_row(rec), set_, arrays, outcome);
    KeptCells kept;
    uint32_t keptSlots = 0;
    if (hr == com::S_OK && !keep(rec, arrays, kept, outcome.laid, keptSlots)) hr = com::E_FAIL;
    // Only a row that holds something goes in: one the edited data would
    // leave all missing is not made. Intervals carried over from a replaced
    // row go in even where no edit reaches.
    const bool touched = hr == com::S_OK && (outcome.touched || carried);
    if (touched) {
        hr = put_row(target, arrays, outcome.touched ? LocalOf(outcome) : rec.local, kAllSlots, &kept);
    }
    if (hr == com::S_OK && touched) {
        hr = AdoStep(log_, conn_, "inserting interval data record", [&] { target->Update(); });
    } else {
        const HRESULT cancel =
            AdoStep(log_, conn_, "canceling insert of interval data record", [&] { target->CancelUpdate(); });
        if (cancel != com::S_OK) hr = cancel;
    }
    if (hr != com::S_OK) result = hr;
}

}  // namespace

void StoreWriter::log_refused_runs(RequestedChannelSet::iterator first, RequestedChannelSet::iterator end) {
    for (auto it = first; it != end; ++it) {
        RequestedChannel& rc = it->second;
        std::vector<LengthRun> runs = std::move(rc.refusedRuns);
        rc.refusedRuns.clear();
        std::sort(runs.begin(), runs.end(), [](const LengthRun& a, const LengthRun& b) { return a.from < b.from; });
        for (const LengthRun& run : runs) {
            std::string text;
            StringAppendPrintf(text,
                               "Recorder %s, channel %d: intervals between %s and %s were edited, where the channel "
                               "history gives them %d seconds; nothing is stored",
                               rc.recorderText.c_str(), rc.logicalchan, IsoDateText(run.from).c_str(),
                               IsoDateText(run.to).c_str(), run.stored);
            context.log().log_message(kLogFailure, text, rc.recorderText.c_str(), rc.logicalchan, nullptr, 0, -1,
                                      -1, -1);
        }
    }
}

HRESULT StoreWriter::write_intervals(ado::Recordset* rs, IntervalDaySet& set, RequestedChannelSet::iterator first,
                                           RequestedChannelSet::iterator end, int32_t activity) {
    return WithLocation(10005, [&]() -> HRESULT {
        context.log().Trace("write_intervals 1");
        ado::Connection* conn = context.intervalConnection.Get();
        CommandTimeoutScope timeout(conn, settings.commandTimeout);
        context.log().Trace(TraceClock("Begin building list of interval data records %02d:%02d:%02d"));
        RowWriter rows(*this, rs, set, activity == kActivityDelete);
        const int32_t count = count_version_channels(first, end, &set);
        if (settings.writeVersionLog && count > 0) rows.result = allocate_version_ids(first, end, &set, count);
        if (rows.plan(first, end) != com::S_OK) return com::E_FAIL;
        context.log().Trace(TraceClock("End building list of interval data records %02d:%02d:%02d"));
        if (rows.result != com::S_OK || rows.empty()) return rows.result;

        context.log().Trace("write_intervals 2");
        context.log().Trace(TraceClock("Begin updating interval data records %02d:%02d:%02d"));
        rows.update_stored();
        context.log().Trace(TraceClock("End updating interval data records %02d:%02d:%02d"));
        context.log().Trace(TraceClock("Begin inserting interval data records %02d:%02d:%02d"));
        context.log().Trace("write_intervals 3");
        rows.insert_new();
        context.log().Trace(TraceClock("End inserting interval data records %02d:%02d:%02d"));
        log_refused_runs(first, end);

        HRESULT result = rows.result;
        if (!deferStatusSteps) {
            const HRESULT hr = write_status_steps(set, first, end, activity, StatusBeforeBatch);
            if (hr != com::S_OK) result = hr;
        }
        context.log().Trace(TraceClock("Begin releasing fields %02d:%02d:%02d"));
        context.log().Trace("write_intervals 4");
        context.log().Trace(TraceClock("End releasing fields %02d:%02d:%02d"));
        context.log().Trace("write_intervals 5");
        if (settings.batchMode && result == com::S_OK && rows.fieldsOk) {
            context.log().Trace(TraceClock("Begin batch update %02d:%02d:%02d"));
            const HRESULT hr = AdoStep(context.log(), conn, "performing batch update of interval data",
                                       [&] { rs->UpdateBatch(ado::adAffectAll); });
            context.log().Trace(TraceClock("End batch update %02d:%02d:%02d"));
            if (hr != com::S_OK) result = hr;
        }
        if (!deferStatusSteps) {
            const HRESULT hr = write_status_steps(set, first, end, activity, StatusAfterBatch);
            if (hr != com::S_OK) result = hr;
        }
        context.log().Trace("write_intervals end");
        return result;
    });
}

HRESULT StoreWriter::write_status_steps(IntervalDaySet& set, RequestedChannelSet::iterator first,
                                              RequestedChannelSet::iterator end, int32_t activity, int steps) {
    HRESULT result = com::S_OK;
    auto step = [&](bool on, const char* table, auto run) {
        if (!on) return;
        const HRESULT hr = run();
        if (hr == com::S_OK) return;
        result = hr;
        if (deferStatusSteps) {
            // The interval rows are stored already: say which table fell behind them.
            std::string text;
            StringAppendPrintf(text, "The interval data are stored, but table %s was not brought up to date (error %lx)",
                               table, static_cast<int32_t>(hr));
            context.log().Failure(text);
        }
    };
    if (steps & StatusBeforeBatch) {
        step(settings.writeIntervalExistence, "intervalexistence",
             [&] { return update_intervalexistence_data(&set, activity, first, end); });
        step(settings.writeValidationStatus, "validationstatus",
             [&] { return update_validationstatus_data(&set, activity, first, end); });
    }
    if (steps & StatusAfterBatch) {
        if (settings.writeVersionLog) context.log().Trace("write_intervals 6");
        step(settings.writeVersionLog, "intervalversionlog",
             [&] { return write_version_log(set, first, end, activity); });
        if (settings.writeExportStatus) context.log().Trace("write_intervals 7");
        step(settings.writeExportStatus, "EntityExportStatus",
             [&] { return update_entityexportstatus(&set, first, end); });
        step(settings.writeCalculationStatus, "channelcalcstatus",
             [&] { return update_calculationstatus_data(&set, first, end); });
    }
    return result;
}

HRESULT StoreWriter::update_calculationstatus_data(IntervalDaySet* set, RequestedChannelSet::iterator first,
                                                         RequestedChannelSet::iterator end) {
    return WithLocation(10060, [&]() -> HRESULT {
        context.log().Trace("update_calculationstatus_data 1");
        if (!set) return com::S_OK;
        std::vector<RangeEntry> ranges;
        auto add = [&](int32_t rid, int32_t chan, double start, double stop, int32_t status) {
            RangeEntry e;
            e.key[0].Set(rid);
            e.key[1].Set(chan);
            e.start.Set(start);
            e.end.Set(stop);
            e.value.Set(status);
            ranges.push_back(e);
        };
        for (auto it = first; it != end; ++it) {
            for (ResultChannel& r : it->second.cutResults) {
                if (r.secondSet) continue;
                DayEntry* day = set->get_day(r.row, false);
                if (!day || !TakesPart(day->state)) continue;
                if (day->rid.null) {
                    day->state.Set(-1);
                    continue;
                }
                for (size_t k = 0; k < r.channels.size(); ++k) {
                    ChannelEntry* c = set->get_channel(r.row, r.channels[k], false);
                    if (!c || !TakesPart(c->state)) continue;
                    if (c->logicalchan.null || c->gmtStart == 0 || c->gmtEnd == 0 || c->intervallength.null ||
                        c->intervallength.value <= 0) {
                        c->state.Set(-1);
                        continue;
                    }
                    const int32_t rid = day->rid.value, chan = c->logicalchan.value;
                    if (k < r.items.size())
                        for (const NullableDateRange& m : r.items[k].missing)
                            if (!m.start.null && !m.end.null && m.end.value > m.start.value + kHalfSecond)
                                add(rid, chan, m.start.value, m.end.value, 3);
                    LoadedChannel loaded(*set, r.row, r.channels[k], false);
                    if (!loaded.ok()) continue;
                    // Runs of status 4 (estimated) and 5 (measured); a start of 0 is no run.
                    const double step = c->intervallength.value / 86400.0;
                    double runStart = 0;
                    int32_t runStatus = 0;
                    auto close = [&](double at) {
                        if (runStart > kHalfSecond) add(rid, chan, runStart, at, runStatus);
                        runStart = 0;
                    };
                    for (size_t i = 0; i < c->status.size(); ++i) {
                        const double from = c->gmtStart + static_cast<double>(i) * step;
                        const int32_t status = c->status[i];
                        const int32_t kind = (status & kStatusMissing) ? 0 : ((status & 0x08000000) ? 4 : 5);
                        if (kind != runStatus || kind == 0) close(from);
                        if (kind != 0 && runStart <= kHalfSecond) {
                            runStart = from;
                            runStatus = kind;
                        }
                        if (kind == 0) runStatus = 0;
                    }
                    close(c->gmtStart + static_cast<double>(c->status.size()) * step);
                }
            }
        }
        const HRESULT hr = write_calculation_status(ranges);
        context.log().Trace("update_chancalculationstatus_data end");
        return hr;
    });
}

HRESULT StoreWriter::write_version_log(IntervalDaySet& set, RequestedChannelSet::iterator first,
                                             RequestedChannelSet::iterator end, int32_t activity) {
    ado::Connection* conn = context.mainConnection.Get();
    const auto [lock, location, options] = context.write_cursor(true);
    com::Ptr<ado::Recordset> rs;
    HRESULT hr = create_recordset(rs, settings.cursorType, lock, location, settings.cacheSize);
    if (hr != com::S_OK) return hr;
    hr = AdoStep(context.log(), conn, "fetching intervalversionlog  records", [&] {
        rs->Open("select * from intervalversionlog where 1=0", conn, settings.cursorType, lock, options);
    });
    if (hr != com::S_OK) return hr;
    hr = insert_intervalversionlogdata(rs.Get(), set, first, end, activity);
    rs->Close();
    return hr;
}

}  // namespace intervals
