#pragma once
// The store's channel definitions: the recorderchan rows a write brings in
// line (by the field rules), the channel history read for planning and
// written with the data, the channel-row query of a specifier and the
// recorders' channel factors.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dataobjects/intervals/ChannelFactorsRead.h"
#include "dataobjects/intervals/ChannelHistory.h"
#include "dataobjects/intervals/EngineRows.h"
#include "dataobjects/intervals/IntervalDaySet.h"
#include "dataobjects/intervals/RequestedChannels.h"
#include "dataobjects/intervals/StoreContext.h"
#include "dataobjects/intervals/StoreSettings.h"
#include "platform/ado/Recordset.h"
#include "platform/com/Com.h"
#include "platform/oleaut/Variant.h"

namespace intervals {

using HRESULT = com::HRESULT;

// A column of a channel definition compared when definitions are updated.
struct ChannelFieldRule {
    const char* column;
    const char* display;
    int32_t action;  // 0 reject the channel, 1 keep the stored value with a warning, 2 update it
    int32_t level;   // 0..4 log at 0x1000..0x10000, 5 nothing
    double tolerance;
};
inline constexpr int kChannelFieldCount = 12;
const std::array<ChannelFieldRule, kChannelFieldCount>& ChannelFieldTable();
// The log level of a rule's message level; 0 when it logs nothing.
int32_t ChannelFieldLogLevel(int32_t messageLevel);

struct ChannelSpecText;

// Calls no other part.
class ChannelDefinitions {
public:
    ChannelDefinitions(StoreContext& context, StoreSettings& settings) : context(context), settings(settings) {}

    StoreContext& context;
    StoreSettings& settings;
    // The recorders' channel factors as loaded, by eid.
    std::map<int32_t, std::unique_ptr<ChannelFactorSet>> channelFactors;

    // The SQL that finds the recorderchan rows of one specifier, appended to
    // `sql`; the specifier's wildcard marks are set on the way.
    HRESULT build_chan_query(std::string& sql, ChannelSpecText& spec, int32_t queryPtr, const char* database,
                             bool allChannels, bool storedVirtualOnly);
    // build_chan_query's work; what leaves it gets the build's location there.
    HRESULT chan_query(std::string& sql, ChannelSpecText& spec, int32_t queryPtr, const char* database,
                       bool allChannels, bool storedVirtualOnly);

    // The channel factors of a recorder, loaded on first use and kept (a
    // failed load is not kept, so the next call tries again); null when
    // they cannot be loaded.
    ChannelFactorSet* get_channel_factors(int32_t eid, int32_t zone, const std::string& recorderText);

    // The channelhistory rows of every requested channel not loaded yet, in
    // batched UNION queries; each such channel ends loaded.
    HRESULT fetch_chanhist(RequestedChannelSet* channels);
    // The interval lengths the channel history holds for the channels' older
    // periods, entered into their interval-length histories (the current
    // length past each period); nothing without a channelhistory table.
    // `hasTable`: whether it is there, asked on the connection within this
    // read (with its channel select), else it is asked here; `read`: the
    // lengths the read's channel selects carried, taken where they hold
    // every channel (HistoryLengthsRead::RowsFor), else selected here.
    HRESULT load_length_history(ado::Connection* connection, RequestedChannelSet& channels,
                                std::optional<bool> hasTable = std::nullopt,
                                const HistoryLengthsRead* read = nullptr);
    // The rows of an open recordset ordered by eid1, eid2, datestart, dateend
    // into the history of the channels [first, last) not loaded yet.
    HRESULT read_chanhist_records(ado::Recordset* rs, RequestedChannelSet::iterator first,
                                  RequestedChannelSet::iterator last);
    // Splits each planned channel entry at the bounds of the history periods
    // whose settings differ from it and gives the piece inside a period its
    // settings. Main-set rows are passed over when data cuts apply.
    void apply_chanhist(RequestedChannelSet* channels, IntervalDaySet* main, IntervalDaySet* second,
                        bool applyDataCuts);
    ChannelEntry* add_channel_entry(IntervalDaySet* set, int32_t row, ResultChannel& result,
                                    RequestedChannelSet* channels);
    // All of the source's settings and arrays but the target's GMT range;
    // the target's local range from its GMT range in the zone.
    void copy_channel_entry(ChannelEntry& target, const ChannelEntry& source, const NullableLong& zone);
    static void apply_chanhist_entry(ChannelEntry& entry, const ChannelHistoryRow& history);

    // One guarded channel field compared with the stored row and, by its rule,
    // rejected, reported or written; false rejects the channel entry.
    struct ChannelFieldCheck {
        Variant value;            // the entry's value, Null when the member is null
        std::optional<ado::Field> field;  // none: the table lacks the column
        bool force = false;       // write without comparing or a message
        int index = 0;            // in ChannelFieldTable()
        bool* rowChanged = nullptr;
        const char* recorderText = "";
        int32_t logicalchan = -1;
    };
    bool check_channel_field(ChannelFieldCheck& check);
    // The twelve fields in table order; false at the first rejection.
    bool check_channel_fields(const ChannelEntry& channel, const RecorderChanFields& fields, bool force,
                              bool& rowChanged, const char* recorderText);
    // Brings the batch's recorderchan rows (ordered by rid, logicalchan) in
    // line with the channel entries that are written; adds missing channels.
    HRESULT process_chans(ado::Recordset* rs, IntervalDaySet& set, RequestedChannelSet::iterator first,
                          RequestedChannelSet::iterator end, bool channelUpdate);
    // Cuts the batch's channelhistory rows (ordered by eid1, eid2, datestart,
    // dateend) so that each written entry's range has one row of its settings.
    HRESULT process_chanhist(ado::Recordset* rs, IntervalDaySet& set, RequestedChannelSet::iterator first,
                             RequestedChannelSet::iterator end);
    // Widens recorderchan's datastart/dataend to the channel entries of the
    // set (of recorder `rid`, or all for -1), clipped to [start, end] where
    // those are not 0. Channels without a row are not made here.
    HRESULT update_datarange(IntervalDaySet& set, RequestedChannelSet& channels, int32_t rid, double start,
                             double end);
};

}  // namespace intervals
