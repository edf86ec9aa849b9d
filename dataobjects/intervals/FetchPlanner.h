#pragma once
// The store's fetch planner: the channel rows of each plan entry found
// (batched channel queries, meter sockets, accounts), registered as result
// rows over their ranges, cut by data cuts, completed with channel history
// and customer texts, and the calculation requests matched to them.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dataobjects/core/Nullable.h"
#include "dataobjects/intervals/ChannelDefinitions.h"
#include "dataobjects/intervals/ChannelRequests.h"
#include "dataobjects/intervals/EngineRows.h"
#include "dataobjects/intervals/FetchPlan.h"
#include "dataobjects/intervals/IntervalDaySet.h"
#include "dataobjects/intervals/Planning.h"
#include "dataobjects/intervals/Registration.h"
#include "dataobjects/intervals/RequestedChannels.h"
#include "dataobjects/intervals/RequestedRanges.h"
#include "dataobjects/intervals/StoreContext.h"
#include "dataobjects/intervals/StoreSettings.h"
#include "dataobjects/intervals/StoreWriter.h"
#include "platform/com/Com.h"

namespace intervals {

struct CustomerDetailQueries;

// Calls the channel definitions (queries, history) and the writer (the
// calculation status of ranges it may no longer calculate).
class FetchPlanner {
public:
    FetchPlanner(StoreContext& context, StoreSettings& settings, ChannelDefinitions& definitions, StoreWriter& writer)
        : context(context), settings(settings), definitions(definitions), writer(writer) {}

    StoreContext& context;
    StoreSettings& settings;
    ChannelDefinitions& definitions;
    StoreWriter& writer;

    // What planning reads once and keeps: customers, addresses and cycles.
    std::map<int32_t, std::array<std::string, 2>> customers;  // cid -> custid, compname
    std::map<int32_t, std::array<std::string, 5>> addresses;  // eid -> address1, address2, city, state, zip
    struct EntityCycle {
        int32_t cycleId;
        NullableDate start;  // null: open
        NullableDate end;
    };
    std::map<int32_t, std::vector<EntityCycle>> entityCycles;  // eid -> its cycles as read
    std::map<int32_t, std::string> cycles;                     // cycleid -> cycname

    // Excludes each main-set row of a combined cut whose channel's unit
    // differs from the requested channel's, with a message a row.
    void check_combined_cut_uom(RequestedChannelSet* channels, IntervalDaySet* set);


    // A calculation input's totals after matching a channel of this length,
    // unit and zone.
    void update_request_totals(ChannelRequestTotals& totals, const NullableLong& intervallength,
                               const NullableLong& uom, int32_t zone);
    // Records one channel row over [start, end) (local dates: in the
    // recorder's local time): its requested channel, the entry's match
    // callback, a main-set slot (none for a contributor) and the second-set
    // hull, with the row texts. With a socket level the range is clipped to
    // the window as the entry's mode 2 says; `member` receives the current
    // occupant's sink.
    void register_channel(const RecorderChanFields& fields, RequestedChannelSet& channels,
                          const RegistrationEntry& entry, const ChannelRowKey& key, IntervalDaySet* main,
                          IntervalDaySet* second, bool localDates, bool contributor, double start, double end,
                          CalculatedChannels* calculated, int32_t socketLevel = 0, NullableDateRange window = {},
                          bool currentOccupant = false, SocketSink* member = nullptr);
    // Registers the channels of the recorder (socket level 1) or of its one
    // channel (level 2) over the recorders that occupied its meter socket
    // during the range, each over its own window.
    HRESULT expand_socket_channels(int32_t rid, int32_t logicalChannel, double start, double end,
                                   const RegistrationEntry& entry, bool localDates, bool contributor,
                                   RequestedChannelSet& channels, IntervalDaySet* main, IntervalDaySet* second,
                                   CalculatedChannels* calculated, int32_t socketLevel, const ChannelRowKey& requested);
    // The recorder in the socket now, else the one that left it last (-1:
    // none); false on a database failure.
    bool socket_recorder(int32_t sid, int32_t* rid);
    // Each row's dates from its channels (GMT from local where missing);
    // a channel whose dates do not convert excludes itself and its row. False,
    // logged, when a channel's range begins before its zone's offset table.
    bool normalize_row_dates(IntervalDaySet* set);
    // Whether the channel's range begins before the zone's offset table; logged when it does.
    bool before_zone_table(const ChannelEntry& c, int32_t zone);

    // Replaces each planned row of the main set by one row per data cut it
    // selects (by its cycle cut, else the cuts starting in it or, with
    // cut overlap, overlapping it), and each channel of a cut row by its
    // channel cuts with their constants; rows and channels without a cut
    // are excluded.
    HRESULT apply_data_cuts(IntervalDaySet* set, RequestedChannelSet* channels);
    void trace_data_cuts(IntervalDaySet& set, bool flag);
    static void append_date_text(std::string& text, double date);

    // The customer, address, entity-cycle and cycle rows the main set's
    // result rows need and the caches lack, in batched IN lists; and the
    // rows' texts from the caches (the cycle in force at the row's local end).
    HRESULT load_customer_details(RequestedChannelSet* channels, IntervalDaySet* set);
    void apply_customer_details(RequestedChannelSet* channels, IntervalDaySet* set);
    HRESULT read_customer_details(ado::Recordset* customerRs, ado::Recordset* addressRs, ado::Recordset* cycleRs);
    HRESULT read_cycles(ado::Recordset* rs);

    // Requests and plans.
    // Checks each request against the channels planning matched to it, gives
    // each matched one to its engine with its range, and lists the requests
    // by the number of matched channels calculations wait for.
    HRESULT match_channel_specifiers(const std::vector<ChannelRequest*>& requests, RequestMatches* matches);
    // Appends the select of the account's active channels (tagged with the
    // entry's handle) and registers the entry's ranges as result rows.
    HRESULT add_account_channels(std::string& sql, FetchPlanEntry& entry, AccountContextMap& contexts,
                                 AccountRangeLinks& links, const char* database, bool local, IntervalDaySet& set);
    void register_range(AccountRangeContext& context, int32_t group, int32_t kind, bool reuse, bool local,
                        double start, double end, IntervalDaySet& set);
    // The channel's effective range of a request; false when the channel is
    // skipped, with `error` set when that is a failure of the request.
    bool resolve_channel_range(const ChannelRangeInputs& inputs, const RecorderChanFields& fields, double& start,
                               double& end, bool& error);
    // Moves every channel's GMT range down onto its interval boundaries.
    bool align_channel_ranges(IntervalDaySet& set);
    void force_interval_length(IntervalDaySet* set);
    // The planner: each entry's channel query, batched into UNION texts, and
    // each channel row registered over the entry's ranges (directly or over
    // its meter socket) into the two sets and the requested-channel set; then
    // the rows' dates completed and aligned. Local dates: the ranges are in
    // each recorder's local time.
    HRESULT setup_results(bool localDates, FetchPlan& plan, IntervalDaySet* main, IntervalDaySet* second,
                          RequestedChannelSet& channels, CalculatedChannels* calculated,
                          AccountRangeLinks* accountLinks, AccountContextMap* accounts);
    // One batch's channel rows, grouped by entry; of a specifier's levels
    // only the first that found rows is used.
    HRESULT plan_channel_rows(ado::Recordset& rs, const std::map<int32_t, FetchPlanEntry*>& byHandle,
                              bool localDates, IntervalDaySet* main, IntervalDaySet* second,
                              RequestedChannelSet& channels, CalculatedChannels* calculated,
                              const StoredVirtualRanges* storedVirtual);
    // The first pass over a batch with stored-virtual-only entries: each
    // channel's window and the calculated ranges its plan ranges name.
    HRESULT plan_stored_virtual_windows(ado::Recordset& rs, const std::map<int32_t, FetchPlanEntry*>& byHandle,
                                        bool localDates, StoredVirtualRanges& ranges);
    // The calculation-status (8) and prohibited-export ranges over the windows.
    HRESULT load_calculation_status(StoredVirtualRanges& ranges, long options);
    // The parts of the entry's ranges a stored virtual channel may still be
    // calculated over; the rest is recorded as prohibited from calculation
    // (store_calculationstatus_data), the writers' results combined into
    // `recorded`.
    HRESULT recalculation_pieces(const FetchPlanEntry& entry, const PlanRow& row, const RecorderChanFields& fields,
                                 bool localDates, const StoredVirtualRanges& ranges,
                                 std::vector<FetchPlanRange>& pieces, HRESULT& recorded);
    // A plan range resolved for a channel row: S_OK planned over [start,
    // end), S_FALSE skipped, E_FAIL when the range did not convert.
    HRESULT resolve_plan_range(const FetchPlanRange& range, const PlanRow& row, bool localDates,
                               const RecorderChanFields& fields, double& start, double& end);
    // The recorderchan columns of a batch's rows.
    HRESULT bind_channel_rows(ado::Recordset& rs, RecorderChanFields& fields);
    // The plan's rows completed: dates, lengths from the channel history
    // (`hasHistory`: whether its table is there, asked with a channel select),
    // data cuts, history, customer texts.
    HRESULT complete_plan(IntervalDaySet* main, IntervalDaySet* second, RequestedChannelSet& channels,
                          std::optional<bool> hasHistory = std::nullopt,
                          const HistoryLengthsRead* historyLengths = nullptr);

private:
    // The cursor type and lock of the recordsets the planner reads (ADO's
    // adOpenStatic, adLockReadOnly).
    static constexpr long kOpenStatic = 3;
    static constexpr long kReadOnly = 1;
    // One batch of setup_results: the entries from `next` on appended as
    // UNION pieces until the text reaches the longest query; `storedVirtual`
    // set when one of them plans stored virtual channels only. E_FAIL on an
    // entry of an unknown kind.
    // Opens a batch's channel select: on PostgreSQL, while channelhistory is
    // not known to be there, with the question whether it is in the same
    // text (answered into `hasHistory`, its rows then read forward); a batch
    // with stored virtual entries, which walks its rows twice, alone.
    HRESULT open_channel_batch(ado::Recordset& rs, const std::string& sql, bool storedVirtual,
                               std::optional<bool>& hasHistory);
    // The same with the store's waiting questions `lead` first; throws what
    // the text raised.
    HRESULT open_channel_text(ado::Recordset& rs, const std::string& sql, bool storedVirtual,
                              std::optional<bool>& hasHistory, const std::string& lead);
    // The store reads through one connection, to PostgreSQL: where the
    // server answers a text of several selects at once.
    bool one_postgres_connection();
    bool history_question_rides();
    // A batch's channels whose rows a data query reads ahead in the text of
    // its channel select (the store's rowsAhead, asked on): entries that
    // name their recorder and channels, over ranges of few rows, on
    // PostgreSQL through one connection; and after the channel rows, the
    // results of those selects held. A failure there holds nothing more:
    // the fetch asks the server.
    void plan_rows_ahead(FetchPlan::iterator first, FetchPlan::iterator end, bool storedVirtual);
    void hold_rows_ahead(ado::Recordset& rs);
    struct AheadSelect {
        int32_t rid, logicalchan;
        double from, to;
    };
    std::vector<AheadSelect> ahead_;
    unsigned long aheadWrites_ = 0;  // CallRows::Writes() as their text went
    // Where channelhistory is known to be there within the call, the
    // select of its lengths for a batch whose entries name their recorders
    // (and own channels), in the text of its channel select; the lengths
    // read so far, for the read's complete_plan.
    void plan_history_lengths(FetchPlan::iterator first, FetchPlan::iterator end, bool storedVirtual);
    std::string lengthsSelect_;
    HistoryLengthsRead lengths_;
    HRESULT build_plan_batch(std::string& sql, FetchPlan::iterator& next, FetchPlan::iterator end, const char* db,
                             bool localDates, IntervalDaySet* second, AccountRangeLinks* accountLinks,
                             AccountContextMap* accounts, bool& storedVirtual);
    // The steps of load_customer_details: the configured command timeout
    // set (the one to restore into `restoreTimeout`), the recordsets and
    // query heads made, the customer, address and entity-cycle batches read,
    // then the cycle batches of the entity cycles now cached.
    HRESULT set_details_timeout(ado::Connection* connection, long& restoreTimeout);
    HRESULT prepare_detail_queries(CustomerDetailQueries& queries);
    HRESULT load_detail_batches(RequestedChannelSet& channels, IntervalDaySet& set, CustomerDetailQueries& queries);
    HRESULT load_cycle_batches(RequestedChannelSet& channels, CustomerDetailQueries& queries);
};

}  // namespace intervals
