#pragma once
// The columns of the reference, status and history tables the interval
// store reads and writes through ADO recordsets, in one place: a field
// binding per table (each column looked up once by name when its recordset
// has opened, then used for every row) and, for the tables written row by
// row, a row record of nullable values that `Transfer` moves to or from the
// current row.
//
// A binding is table-driven: a table's columns list each column's name,
// whether a recordset must have it, and where and how its value moves.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "dataobjects/intervals/AdoFields.h"
#include "dataobjects/intervals/IntervalDaySet.h"

namespace intervals {

// One column of a binding: its name, whether a recordset must have it, the
// member of the row record it moves (none: bound for its loader only), the
// value a null reads as, whether the store only reads it, and the schema
// version from which it is bound.
template <class Row>
struct ColumnOf {
    using Member = std::variant<std::monostate, NullableLong Row::*, int32_t Row::*, NullableDouble Row::*,
                                NullableDate Row::*, NullableBool Row::*, bool Row::*, NullableChar Row::*,
                                std::string Row::*>;
    const char* name;
    bool required = true;
    Member member = {};
    double nullValue = 0;
    bool readOnly = false;
    int32_t fromVersion = 0;
};

// The bound columns of one open recordset, by the table's column order.
class FieldBinding {
public:
    // Looks the columns up in order: the first required one missing ends the
    // binding with its HRESULT, leaving it and the later columns unbound; an
    // optional one missing is passed over. Columns of a later schema version
    // than `schemaVersion` are not looked up.
    template <class Row>
    com::HRESULT Bind(ado::Recordset& rs, std::span<const ColumnOf<Row>> columns, int32_t schemaVersion = INT32_MAX) {
        Release();
        rs_ = &rs;
        indices_.assign(columns.size(), -1);
        for (size_t i = 0; i < columns.size(); ++i) {
            if (columns[i].fromVersion > schemaVersion) continue;
            const int index = rs.FieldIndex(columns[i].name);
            if (index < 0 && columns[i].required) return ado::adErrItemNotFound;
            indices_[i] = index;
        }
        return com::S_OK;
    }
    void Release() {
        rs_ = nullptr;
        indices_.clear();
    }
    bool Bound(size_t column) const { return rs_ && column < indices_.size() && indices_[column] >= 0; }
    // The column's field on the current row, or none when unbound.
    std::optional<ado::Field> Field(size_t column) const {
        if (!Bound(column)) return std::nullopt;
        return rs_->Fields(indices_[column]);
    }

private:
    ado::Recordset* rs_ = nullptr;
    std::vector<int> indices_;
};

// A binding whose row record `Row` lists its columns in `Row::Columns()`.
template <class Row>
class RowBinding : public FieldBinding {
public:
    com::HRESULT Bind(ado::Recordset& rs, int32_t schemaVersion = INT32_MAX) {
        return FieldBinding::Bind<Row>(rs, Row::Columns(), schemaVersion);
    }
    // Read: the current row into `row`; write: `row` into the current row
    // (after AddNew, or for an update), marking it stored. Unbound columns
    // are passed over both ways.
    void Transfer(Row& row, bool read) const {
        const std::span<const ColumnOf<Row>> columns = Row::Columns();
        for (size_t i = 0; i < columns.size(); ++i) {
            const ColumnOf<Row>& c = columns[i];
            std::optional<ado::Field> f = Field(i);
            if (!f || (c.readOnly && !read)) continue;
            MoveColumn(&*f, row, c, read);
        }
        if constexpr (requires { row.stored; }) {
            if (!read) row.stored = true;
        }
    }

    // Writes `row` into the current row like Transfer, but every value the
    // recordset refuses ends the write with its HRESULT and the column's name
    // in `refused`; `stored` is set only when every value went in.
    com::HRESULT Write(Row& row, std::string& refused) const {
        const std::span<const ColumnOf<Row>> columns = Row::Columns();
        for (size_t i = 0; i < columns.size(); ++i) {
            const ColumnOf<Row>& c = columns[i];
            std::optional<ado::Field> f = Field(i);
            if (!f || c.readOnly) continue;
            std::optional<Variant> v = ValueOf(row, c);
            if (!v) continue;
            try {
                f->put_Value(*v);
            } catch (const com::Error& e) {
                refused = c.name;
                return e.Result();
            } catch (const std::exception&) {
                refused = c.name;
                return com::E_FAIL;
            }
        }
        if constexpr (requires { row.stored; }) row.stored = true;
        return com::S_OK;
    }

    // The value a column of the row is written as; none for a null
    // character, which is never written.
    template <class Target>
    static std::optional<Variant> ValueOf(const Target& row, const ColumnOf<Target>& c) {
        return std::visit(
            [&](auto member) -> std::optional<Variant> {
                using M = decltype(member);
                if constexpr (std::is_same_v<M, std::monostate>) {
                    return std::nullopt;
                } else if constexpr (std::is_same_v<M, NullableDate Target::*>) {
                    const NullableDate& d = row.*member;
                    return d.null ? Variant::Null() : Variant::Date(d.value);
                } else if constexpr (std::is_same_v<M, NullableChar Target::*>) {
                    const NullableChar& ch = row.*member;
                    if (ch.null) return std::nullopt;
                    return Variant(std::string(1, ch.value));
                } else if constexpr (std::is_same_v<M, int32_t Target::*> || std::is_same_v<M, bool Target::*> ||
                                     std::is_same_v<M, std::string Target::*>) {
                    return Variant(row.*member);
                } else {
                    const auto& n = row.*member;
                    return n.null ? Variant::Null() : Variant(n.value);
                }
            },
            c.member);
    }

    template <class Target>
    static void MoveColumn(ado::Field* f, Target& row, const ColumnOf<Target>& c, bool read) {
        std::visit(
            [&](auto member) {
                using M = decltype(member);
                if constexpr (std::is_same_v<M, NullableLong Target::*>)
                    AdoFieldNullableLong(f, row.*member, read, static_cast<int32_t>(c.nullValue));
                else if constexpr (std::is_same_v<M, int32_t Target::*>)
                    AdoFieldLong(f, row.*member, read, static_cast<int32_t>(c.nullValue));
                else if constexpr (std::is_same_v<M, NullableDouble Target::*>)
                    AdoFieldNullableDouble(f, row.*member, read, c.nullValue);
                else if constexpr (std::is_same_v<M, NullableDate Target::*>)
                    AdoFieldNullableDate(f, row.*member, read, c.nullValue);
                else if constexpr (std::is_same_v<M, NullableBool Target::*>)
                    AdoFieldNullableBool(f, row.*member, read, c.nullValue != 0);
                else if constexpr (std::is_same_v<M, bool Target::*>)
                    AdoFieldBool(f, row.*member, read, c.nullValue != 0);
                else if constexpr (std::is_same_v<M, NullableChar Target::*>)
                    AdoFieldNullableChar(f, row.*member, read, static_cast<char>(static_cast<int>(c.nullValue)));
                else if constexpr (std::is_same_v<M, std::string Target::*>)
                    AdoFieldString(f, row.*member, read);
            },
            c.member);
    }
};

// ---- row records ----

struct ChannelHistoryRow {
    NullableLong eid1 = NullLong(), eid2 = NullLong();
    NullableDate datestart = NullDate(), dateend = NullDate();
    NullableLong chanhistid = NullLong(), entitytype = NullLong(0), eid3 = NullLong(), billset = NullLong(1),
                 numdials = NullLong(0), chantypeid = NullLong(0), physicalchan = NullLong(), uom = NullLong(),
                 intervallength = NullLong();
    NullableDate effStart = NullDate(), effEnd = NullDate();
    NullableDouble pulsemult = NullDouble(1.0), pulseoffset = NullDouble(0), metermult = NullDouble(1.0),
                   threshholdmax = NullDouble(0), threshholdmin = NullDouble(0);
    NullableBool active = NullBool(true), isVirtual = NullBool(false);
    NullableChar flow = NullChar('D'), commodity = NullChar('E');
    std::string meterid, description;
    bool stored = false;

    static std::span<const ColumnOf<ChannelHistoryRow>> Columns();
    // The channel's attributes and range (eid1 and chanhistid are the
    // caller's); false without a channel.
    bool FromChannel(const ChannelEntry* channel);
    // Whether every attribute the channel has (not null, a text not empty)
    // is the row's too.
    bool MatchesChannel(const ChannelEntry* channel) const;
};

struct IntervalExistenceRow {
    NullableLong intvexistid = NullLong(), entitytype = NullLong(), eid1 = NullLong(), eid2 = NullLong(),
                 eid3 = NullLong(), existcode = NullLong();
    NullableDate datestart = NullDate(), dateend = NullDate();
    bool stored = false;
    static std::span<const ColumnOf<IntervalExistenceRow>> Columns();
};

struct ValidationWarningRow {
    NullableLong vwid = NullLong(), priority = NullLong(), rid = NullLong();
    NullableDate datecycleend = NullDate();
    NullableLong channel = NullLong();
    NullableDate datestart = NullDate(), dateend = NullDate();
    NullableLong wtype = NullLong();
    std::string wmessage;
    NullableLong status = NullLong(), isSuperseded = NullLong(1);
    NullableDouble cyclemax = NullDouble(-1.0), real1 = NullDouble(-1.0), real2 = NullDouble(-1.0);
    NullableLong validationtype = NullLong();
    bool stored = false;
    static std::span<const ColumnOf<ValidationWarningRow>> Columns();
};

struct EventLogRow {
    NullableLong eventid = NullLong();
    NullableDate eventtime = NullDate();
    NullableChar severity = NullChar();
    std::string source, category;
    NullableLong eventcode = NullLong();
    std::string uimessage, username, computer;
    NullableLong applogid = NullLong(), idkey = NullLong();
    std::string idtext;
    NullableLong resolved = NullLong();
    static std::span<const ColumnOf<EventLogRow>> Columns();
};

struct ValidationStatusRow {
    NullableLong valstatusid = NullLong(), rid = NullLong(), channel = NullLong(), validationtype = NullLong(),
                 status = NullLong();
    NullableDate datestart = NullDate(), dateend = NullDate();
    bool stored = false;
    static std::span<const ColumnOf<ValidationStatusRow>> Columns();
};

struct ValidationLogRow {
    NullableLong rid = NullLong(), channel = NullLong(), validationtype = NullLong(), status = NullLong(),
                 cause = NullLong();
    NullableDate datestart = NullDate(), dateend = NullDate(), updatetime = NullDate();
    std::string hostname, username;
    static std::span<const ColumnOf<ValidationLogRow>> Columns();
};

struct EntityExportStatusRow {
    NullableLong eesid = NullLong(), entitytype = NullLong(), eid = NullLong(), eqid = NullLong(),
                 status = NullLong();
    NullableDate datestart = NullDate(), dateend = NullDate();
    bool stored = false;
    static std::span<const ColumnOf<EntityExportStatusRow>> Columns();
};

struct IntervalVersionLogRow {
    NullableLong versionid = NullLong(), entitytype = NullLong(), eid1 = NullLong(), eid2 = NullLong(),
                 eid3 = NullLong(), eventid = NullLong(), activity = NullLong(), numdatachanged = NullLong(),
                 numiscchanged = NullLong();
    NullableBool anychanged = NullBool(false);
    NullableDate updatestart = NullDate(), updateend = NullDate(), actualstart = NullDate(), actualend = NullDate(),
                 updatetime = NullDate();
    std::string comment;
    static std::span<const ColumnOf<IntervalVersionLogRow>> Columns();
};

using ChannelHistoryFields = RowBinding<ChannelHistoryRow>;
using IntervalExistenceFields = RowBinding<IntervalExistenceRow>;
using ValidationWarningFields = RowBinding<ValidationWarningRow>;
using EventLogFields = RowBinding<EventLogRow>;
using ValidationStatusFields = RowBinding<ValidationStatusRow>;
using ValidationLogFields = RowBinding<ValidationLogRow>;
using EntityExportStatusFields = RowBinding<EntityExportStatusRow>;
using IntervalVersionLogFields = RowBinding<IntervalVersionLogRow>;

// recorderchan: read into a channel entry; rid, datastart, dataend and
// onthefly are read by the planning code through `Field`.
class RecorderChanFields : public FieldBinding {
public:
    enum Column { kRid, kLogicalchan, kPhysicalchan, kUom, kPulsemult, kPulseoffset, kDatastart, kDataend, kActive,
                  kIntervallength, kMetermult, kBillset, kMeterid, kNumdials, kFlow, kDescription, kIsVirtual,
                  kEffStart, kEffEnd, kCommodity, kChantypeid, kOnthefly };
    static std::span<const ColumnOf<ChannelEntry>> Columns();
    com::HRESULT Bind(ado::Recordset& rs) { return FieldBinding::Bind<ChannelEntry>(rs, Columns()); }
    // The current row's channel columns into the entry; unbound ones leave
    // the entry's values as they were.
    void ReadChannel(ChannelEntry& channel) const;
};

// Tables bound for loaders that read them column by column.
struct BindOnly {};
std::span<const ColumnOf<BindOnly>> ProfileResultColumns();
std::span<const ColumnOf<BindOnly>> ProfileResultDayColumns();
std::span<const ColumnOf<BindOnly>> CustomerColumns();
std::span<const ColumnOf<BindOnly>> AddressColumns();
std::span<const ColumnOf<BindOnly>> EntityCycleColumns();
std::span<const ColumnOf<BindOnly>> CycleColumns();
// custhdrfmt from schema version 120.
std::span<const ColumnOf<BindOnly>> DataCutColumns();
// chanhdrfmt from schema version 120.
std::span<const ColumnOf<BindOnly>> ChannelCutColumns();

// The store's tolerance comparison of two doubles: relative difference
// below 1e-6, exact when both are 0.
bool ValuesEqual(double a, double b);

}  // namespace intervals
