/*
 * Ties database columns to the fields of row structures, and carries channel settings between a
 * channel entry and its history row. Each table is a static array handed out as a span, so the
 * span stays valid after the call and the table is built only once. Tables with member pointers
 * let a binding move values straight into a row; those of BindOnly give names alone, and their
 * loaders fetch the values themselves. The position of a column in its table is also its index in
 * the binding, so inserting or moving one shifts what code reading by index gets.
 */
#include "dataobjects/intervals/EngineRows.h"

#include <algorithm>
#include <cmath>

namespace intervals {

namespace {

// Character codes kept as doubles, because the tables give a column's number as a double: in ASCII
// 'D' is 68 and 'E' is 69. No ASCII character has the code -1.
constexpr double kD = 'D', kE = 'E', kNoChar = -1;

}  // namespace

bool ValuesEqual(double a, double b) {
    const double m = std::max(std::fabs(a), std::fabs(b));
    // Only two zeros give a largest magnitude of 0, and dividing by it would yield NaN. Zero
    // against any other number, however small, gives a ratio of 1 and so differs.
    if (m == 0) return a == b;
    return std::fabs(a - b) / m < 1e-6;
}

// ---- channelhistory ----

std::span<const ColumnOf<ChannelHistoryRow>> ChannelHistoryRow::Columns() {
    using R = ChannelHistoryRow;
    // For a row filled from a channel, eid2 is the logical channel and datestart and dateend are
    // its GMT range. Text columns such as meterid carry no number, as in the other tables here.
    static const ColumnOf<R> kColumns[] = {
        {"chanhistid", true, &R::chanhistid, -1},
        {"entitytype", true, &R::entitytype, -1},
        {"eid1", true, &R::eid1, -1},
        {"eid2", true, &R::eid2, -1},
        {"eid3", true, &R::eid3, -1},
        {"datestart", true, &R::datestart, 0},
        {"dateend", true, &R::dateend, 0},
        {"physicalchan", true, &R::physicalchan, -1},
        {"uom", true, &R::uom, -1},
        {"pulsemult", true, &R::pulsemult, 1.0},
        {"pulseoffset", true, &R::pulseoffset, 0.0},
        {"active", true, &R::active, 1},
        {"intervallength", true, &R::intervallength, -1},
        {"metermult", true, &R::metermult, 1.0},
        {"billset", true, &R::billset, 1},
        {"meterid", true, &R::meterid},
        {"numdials", true, &R::numdials, -1},
        {"flow", true, &R::flow, kD},
        {"threshholdmax", true, &R::threshholdmax, 1.0},
        {"threshholdmin", true, &R::threshholdmin, 1.0},
        {"description", true, &R::description},
        {"is_virtual", true, &R::isVirtual, 0},
        {"eff_start", true, &R::effStart, 0},
        {"eff_end", true, &R::effEnd, 0},
        {"commodity", true, &R::commodity, kE},
        {"chantypeid", true, &R::chantypeid, -1},
    };
    return kColumns;
}

// Overwrites the row with the channel's settings but leaves chanhistid and eid1 as they were,
// since neither is taken from the entry; the caller has to supply them. With a null channel it
// returns false and the row is unchanged.
bool ChannelHistoryRow::FromChannel(const ChannelEntry* c) {
    if (!c) return false;
    eid2 = c->logicalchan;
    datestart.Set(c->gmtStart);
    dateend.Set(c->gmtEnd);
    // A channel's history row has entity type 0 and no third id. Clearing eid3 keeps a reused row
    // from carrying over the id of its last use.
    entitytype.Set(0);
    eid3 = NullLong();
    billset = c->billset;
    numdials = c->numdials;
    chantypeid = c->chantypeid;
    physicalchan = c->physicalchan;
    uom = c->uom;
    intervallength = c->intervallength;
    effStart = c->effStart;
    effEnd = c->effEnd;
    pulsemult = c->pulsemult;
    pulseoffset = c->pulseoffset;
    metermult = c->metermult;
    // A channel entry keeps no thresholds: the row's stay null.
    threshholdmax = NullDouble(0);
    threshholdmin = NullDouble(0);
    active = c->active;
    isVirtual = c->isVirtual;
    flow = c->flow;
    commodity = c->commodity;
    meterid = c->meterid;
    description = c->description;
    return true;
}

// Tells whether the row agrees with everything the channel states. The test is one-sided: a null
// or empty field of the channel accepts whatever the row has, while a field the channel does state
// must be present in the row and equal. A null channel states nothing, so it matches every row.
bool ChannelHistoryRow::MatchesChannel(const ChannelEntry* c) const {
    if (!c) return true;
    // A channel with a null uom accepts any row, but a channel with uom 1 rejects a row whose uom
    // is null.
    auto same = [](const auto& channel, const auto& row) {
        return channel.null || (!row.null && channel.value == row.value);
    };
    // Allows for rounding in the multiplier and offset: a pulsemult of 1.0 matches a stored
    // 1.0000001, as the ratio is about 1e-7.
    auto near = [](const NullableDouble& channel, const NullableDouble& row) {
        return channel.null || (!row.null && ValuesEqual(channel.value, row.value));
    };
    auto text = [](const std::string& channel, const std::string& row) { return channel.empty() || channel == row; };
    // The logical channel, the date and effective ranges, active and isVirtual take no part, so a
    // row that differs only in these still matches. The caller must already have picked rows of
    // the right channel and time. Of the multipliers, metermult is compared exactly, not by
    // ValuesEqual.
    return same(c->billset, billset) && same(c->numdials, numdials) && same(c->chantypeid, chantypeid) &&
           same(c->physicalchan, physicalchan) && same(c->uom, uom) && same(c->intervallength, intervallength) &&
           near(c->pulsemult, pulsemult) && near(c->pulseoffset, pulseoffset) && same(c->metermult, metermult) &&
           same(c->flow, flow) && same(c->commodity, commodity) && text(c->meterid, meterid) &&
           text(c->description, description);
}

// ---- the status tables ----

std::span<const ColumnOf<IntervalExistenceRow>> IntervalExistenceRow::Columns() {
    using R = IntervalExistenceRow;
    // Entities are identified by the same four columns as in channelhistory: entitytype and eid1
    // to eid3.
    static const ColumnOf<R> kColumns[] = {
        {"intvexistid", true, &R::intvexistid, -1}, {"entitytype", true, &R::entitytype, -1},
        {"eid1", true, &R::eid1, -1},               {"eid2", true, &R::eid2, -1},
        {"eid3", true, &R::eid3, -1},               {"datestart", true, &R::datestart, 0},
        {"dateend", true, &R::dateend, 0},          {"existcode", true, &R::existcode, -1},
    };
    return kColumns;
}

std::span<const ColumnOf<ValidationWarningRow>> ValidationWarningRow::Columns() {
    using R = ValidationWarningRow;
    // The flag is_superseded carries 1 here, whereas is_virtual in the channel tables carries 0.
    // The measured values cyclemax, real1 and real2 carry -1.0.
    static const ColumnOf<R> kColumns[] = {
        {"vwid", true, &R::vwid, -1},
        {"priority", true, &R::priority, -1},
        {"rid", true, &R::rid, -1},
        {"datecycleend", true, &R::datecycleend, 0},
        {"channel", true, &R::channel, -1},
        {"datestart", true, &R::datestart, 0},
        {"dateend", true, &R::dateend, 0},
        {"wtype", true, &R::wtype, -1},
        {"wmessage", true, &R::wmessage},
        {"status", true, &R::status, -1},
        {"is_superseded", true, &R::isSuperseded, 1},
        {"cyclemax", true, &R::cyclemax, -1.0},
        {"real1", true, &R::real1, -1.0},
        {"real2", true, &R::real2, -1.0},
        {"validationtype", true, &R::validationtype, -1},
    };
    return kColumns;
}

std::span<const ColumnOf<EventLogRow>> EventLogRow::Columns() {
    using R = EventLogRow;
    // The character column severity carries kNoChar, where flow and commodity carry a real letter.
    static const ColumnOf<R> kColumns[] = {
        // The database numbers events: the store never writes the id.
        {"eventid", true, &R::eventid, -1, true},
        {"eventtime", true, &R::eventtime, 0},
        {"severity", true, &R::severity, kNoChar},
        {"source", true, &R::source},
        {"category", true, &R::category},
        {"eventcode", true, &R::eventcode, -1},
        {"uimessage", true, &R::uimessage},
        {"username", true, &R::username},
        {"computer", true, &R::computer},
        {"applogid", true, &R::applogid, -1},
        {"idkey", true, &R::idkey, -1},
        {"idtext", true, &R::idtext},
        {"resolved", true, &R::resolved, -1},
    };
    return kColumns;
}

std::span<const ColumnOf<ValidationStatusRow>> ValidationStatusRow::Columns() {
    using R = ValidationStatusRow;
    // Has an id of its own in valstatusid, unlike the validation log, which otherwise repeats the
    // columns of this table.
    static const ColumnOf<R> kColumns[] = {
        {"valstatusid", true, &R::valstatusid, -1}, {"rid", true, &R::rid, -1},
        {"channel", true, &R::channel, -1},         {"validationtype", true, &R::validationtype, -1},
        {"datestart", true, &R::datestart, 0},      {"dateend", true, &R::dateend, 0},
        {"status", true, &R::status, -1},
    };
    return kColumns;
}

std::span<const ColumnOf<ValidationLogRow>> ValidationLogRow::Columns() {
    using R = ValidationLogRow;
    // There is no id column: a row is told apart by its recorder, channel, validation type, dates
    // and update time.
    static const ColumnOf<R> kColumns[] = {
        {"rid", true, &R::rid, -1},
        {"channel", true, &R::channel, -1},
        {"validationtype", true, &R::validationtype, -1},
        {"datestart", true, &R::datestart, 0},
        {"dateend", true, &R::dateend, 0},
        {"updatetime", true, &R::updatetime, 0},
        {"status", true, &R::status, -1},
        {"cause", true, &R::cause, -1},
        {"hostname", true, &R::hostname},
        {"username", true, &R::username},
    };
    return kColumns;
}

std::span<const ColumnOf<EntityExportStatusRow>> EntityExportStatusRow::Columns() {
    using R = EntityExportStatusRow;
    // One eid stands beside the entity type here, not the three ids of the history and existence
    // tables.
    static const ColumnOf<R> kColumns[] = {
        {"eesid", true, &R::eesid, -1},        {"entitytype", true, &R::entitytype, -1},
        {"eid", true, &R::eid, -1},            {"eqid", true, &R::eqid, -1},
        {"datestart", true, &R::datestart, 0}, {"dateend", true, &R::dateend, 0},
        {"status", true, &R::status, -1},
    };
    return kColumns;
}

std::span<const ColumnOf<IntervalVersionLogRow>> IntervalVersionLogRow::Columns() {
    using R = IntervalVersionLogRow;
    // Two separate ranges are kept, updatestart to updateend and actualstart to actualend, besides
    // the single updatetime. Both change counts carry -1, which no real count can be, so it stays
    // apart from a count of 0.
    static const ColumnOf<R> kColumns[] = {
        {"versionid", true, &R::versionid, -1},
        {"entitytype", true, &R::entitytype, -1},
        {"eid1", true, &R::eid1, -1},
        {"eid2", true, &R::eid2, -1},
        {"eid3", true, &R::eid3, -1},
        {"updatestart", true, &R::updatestart, 0},
        {"updateend", true, &R::updateend, 0},
        {"actualstart", true, &R::actualstart, 0},
        {"actualend", true, &R::actualend, 0},
        {"updatetime", true, &R::updatetime, 0},
        {"eventid", true, &R::eventid, -1},
        {"anychanged", true, &R::anychanged, 0},
        {"numdatachanged", true, &R::numdatachanged, -1},
        {"numiscchanged", true, &R::numiscchanged, -1},
        {"activity", true, &R::activity, -1},
        {"comment", true, &R::comment},
    };
    return kColumns;
}

// ---- recorderchan ----

std::span<const ColumnOf<ChannelEntry>> RecorderChanFields::Columns() {
    using C = ChannelEntry;
    // Columns 1-10 are required, the others came with later schemas.
    static const ColumnOf<C> kColumns[] = {
        {"rid", true},
        {"logicalchan", true, &C::logicalchan, -1},
        {"physicalchan", true, &C::physicalchan, -1},
        {"uom", true, &C::uom, -1},
        {"pulsemult", true, &C::pulsemult, 1.0},
        {"pulseoffset", true, &C::pulseoffset, 0.0},
        {"datastart", true},
        {"dataend", true},
        {"active", true, &C::active, 1},
        {"intervallength", true, &C::intervallength, -1},
        {"metermult", false, &C::metermult, 1.0},
        {"billset", false, &C::billset, 1},
        {"meterid", false, &C::meterid},
        {"numdials", false, &C::numdials, -1},
        {"flow", false, &C::flow, kD},
        {"description", false, &C::description},
        {"is_virtual", false, &C::isVirtual, 0},
        {"eff_start", false, &C::effStart, 0},
        {"eff_end", false, &C::effEnd, 0},
        {"commodity", false, &C::commodity, kE},
        {"chantypeid", false, &C::chantypeid, -1},
        {"onthefly", false},
    };
    return kColumns;
}

// Moves the bound columns of the current row into the channel by walking the table and the binding
// with the same index. The two must therefore keep the same order.
void RecorderChanFields::ReadChannel(ChannelEntry& channel) const {
    const std::span<const ColumnOf<ChannelEntry>> columns = Columns();
    for (size_t i = 0; i < columns.size(); ++i) {
        // The columns rid, datastart, dataend and onthefly name no member of the channel. They are
        // bound all the same, but whoever loads the row has to read them itself.
        if (std::holds_alternative<std::monostate>(columns[i].member)) continue;
        std::optional<ado::Field> f = Field(i);
        // A column without a field, such as an optional one that an older schema lacks, is passed
        // over, and the channel keeps the value it had before. Start from a fresh entry if old
        // values must not show through.
        if (f) RowBinding<ChannelEntry>::MoveColumn(&*f, channel, columns[i], true);
    }
}

// ---- tables read by their loaders ----

std::span<const ColumnOf<BindOnly>> ProfileResultColumns() {
    // Only pdsid is marked as one that may be absent. Note that lastcalc stands before firstcalc,
    // at indexes 13 and 14.
    static const ColumnOf<BindOnly> kColumns[] = {
        {"rid"},          {"chan"},         {"daydate"},        {"ptid"},           {"status"},   {"included"},
        {"outliers"},     {"excludedisc"},  {"curtaileventid"}, {"numincluded"},    {"numoutliers"},
        {"numexcludedisc"}, {"numcalcs"},   {"lastcalc"},       {"firstcalc"},      {"pdsid", false},
    };
    return kColumns;
}

std::span<const ColumnOf<BindOnly>> ProfileResultDayColumns() {
    // Starts with rid, chan and daydate like the profile results, so these three have the same
    // indexes in both tables; from index 3 on they differ.
    static const ColumnOf<BindOnly> kColumns[] = {
        {"rid"},      {"chan"},       {"daydate"},        {"refdaydate"},          {"dow"},
        {"daytype"},  {"holiday"},    {"curtailday"},     {"instruct"},            {"counted"},
        {"qualifieddate"}, {"qualifieddatastatus"}, {"prelimbaseline"}, {"decision"}, {"numexcludedseconds"},
        {"numexcludedsecondstou"},
    };
    return kColumns;
}

std::span<const ColumnOf<BindOnly>> CustomerColumns() {
    static const ColumnOf<BindOnly> kColumns[] = {{"cid"}, {"custid"}, {"compname"}};
    return kColumns;
}

std::span<const ColumnOf<BindOnly>> AddressColumns() {
    static const ColumnOf<BindOnly> kColumns[] = {{"eid"}, {"address1"}, {"address2"}, {"city"}, {"state"}, {"zip"}};
    return kColumns;
}

std::span<const ColumnOf<BindOnly>> EntityCycleColumns() {
    // The cycle's name is not here: cycleid, at index 1, leads to the cycle table, where the same
    // column is at index 0.
    static const ColumnOf<BindOnly> kColumns[] = {{"eid"}, {"cycleid"}, {"datestart"}, {"dateend"}};
    return kColumns;
}

std::span<const ColumnOf<BindOnly>> CycleColumns() {
    static const ColumnOf<BindOnly> kColumns[] = {{"cycleid"}, {"cycname"}};
    return kColumns;
}

std::span<const ColumnOf<BindOnly>> DataCutColumns() {
    // The entry for custhdrfmt spells out the values before its last one only to reach it; its
    // empty member keeps it a column that is bound but not moved.
    static const ColumnOf<BindOnly> kColumns[] = {
        {"rid"},      {"datestart"},  {"dateend"}, {"dcid"}, {"cyccutid"}, {"custhdrtxt"},
        {"custhdrfmt", true, {}, 0, false, 120},
    };
    return kColumns;
}

std::span<const ColumnOf<BindOnly>> ChannelCutColumns() {
    // The order is not that of the data cuts: dateend is at index 4 here and at index 2 there,
    // while dcid is at index 3 in both. An index taken from one table must not be used on the
    // other.
    static const ColumnOf<BindOnly> kColumns[] = {
        {"rid"},        {"channel"},    {"datestart"}, {"dcid"},      {"dateend"},  {"uom"},
        {"pulsemult"},  {"pulseoffset"}, {"meterstart"}, {"meterend"}, {"metermult"}, {"chanhdrtxt"},
        {"chanhdrfmt", true, {}, 0, false, 120}, {"ccid"},
    };
    return kColumns;
}

}  // namespace intervals
