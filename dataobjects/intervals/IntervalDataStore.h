#pragma once
// The interval-data store: the connections, settings and caches every
// interval operation of the engines uses (the parts in StoreParts.h), and
// the operations in parts by what they do, each over the one before:
// StoreCore (queries, configuration, ids), ChannelDefinitions, StoreWriter,
// then the planner and fetcher below. An owner makes one, attaches it
// (init, or by setting the members), runs its operations on one thread and
// destroys it.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dataobjects/intervals/ChannelFactorsRead.h"
#include "dataobjects/intervals/ChannelRequests.h"
#include "dataobjects/intervals/DataQuery.h"
#include "dataobjects/intervals/EngineAccess.h"
#include "dataobjects/intervals/EngineRows.h"
#include "dataobjects/intervals/EngineServices.h"
#include "dataobjects/intervals/Fetch.h"
#include "dataobjects/intervals/FetchPlan.h"
#include "dataobjects/intervals/IntervalDaySet.h"
#include "dataobjects/intervals/Planning.h"
#include "dataobjects/core/ProfileResults.h"
#include "dataobjects/intervals/RangeMerge.h"
#include "dataobjects/intervals/Registration.h"
#include "dataobjects/intervals/RequestedChannels.h"
#include "dataobjects/intervals/RequestedRanges.h"
#include "dataobjects/intervals/RowMerger.h"
#include "dataobjects/intervals/StoreWriter.h"
#include "platform/com/Com.h"


namespace intervals {

using HRESULT = com::HRESULT;

class IntervalDataStore : public StoreWriter,
                          // What a calculation run asks of the store.
                          public EngineAccess {
public:
    IntervalDataStore();
    ~IntervalDataStore();
    IntervalDataStore(const IntervalDataStore&) = delete;
    IntervalDataStore& operator=(const IntervalDataStore&) = delete;

    void init(ado::Connection* main, ado::Connection* intervalData, SL_CONNECT* storage, tessor::TimeZoneCache* zones,
              LogCallback callback, void* context, bool dataIsPulses, int32_t schemaVersion);

    // Logs the missing intervals of every channel of the set (the store's
    // missing-status list decides) in the rows' local time, and marks each row
    // that has any incomplete.
    void report_missing_intervals(IntervalDaySet& set, const GmtToLocalConverter& toLocal);

    // Places the intervaldata rows of the recordset (ordered by rid,
    // logicalchan, gmt) into the result rows of the requested channels they
    // belong to; rows of channels not requested are skipped. A value that is
    // NULL or no number reads as 0 with status 64, and so does one whose
    // status is no 32-bit number (signed or unsigned; NULL reads 0), with one
    // warning a fetch.
    HRESULT read_interval_rows(ado::Recordset* rs, IntervalDaySet& set, RequestedChannelSet& channels,
                               IntervalDaySet* second);

    // Excludes each main-set row of a combined cut whose channel's unit
    // differs from the requested channel's, with a message a row.
    void check_combined_cut_uom(RequestedChannelSet* channels, IntervalDaySet* set);

    // Planning (members declared below this line).
    // Registration, cuts, texts and history.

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
    HRESULT complete_plan(IntervalDaySet* main, IntervalDaySet* second, RequestedChannelSet& channels);

    // Fetching (members declared below this line).

    // Reads intervaldata for the planned channels into the main and second
    // sets, plans and loads the inputs of the caller's calculation requests
    // and calculates the virtual channels (FetchCalculations); a virtual
    // channel that cannot be calculated fails the fetch with a log line. For
    // update, every channel is read in one final batch through an updatable
    // cursor, whose recordset is handed back on its first row.
    HRESULT fetch_intervals2(IntervalDaySet& main, IntervalDaySet& second, RequestedChannelSet& channels,
                             CalculatedChannels& calculated, AccountRangeLinks& accountWork,
                             AccountContextMap& accountResults, const std::vector<ChannelRequest*>& requests,
                             bool forUpdate, com::Ptr<ado::Recordset>* out);
    // The same with a second set, calculated list and account maps of its own.
    HRESULT fetch_intervals(IntervalDaySet& main, RequestedChannelSet& channels,
                            const std::vector<ChannelRequest*>& requests, bool forUpdate,
                            com::Ptr<ado::Recordset>* out);
    // Runs after each batch's rows are read.
    using BatchStep = std::function<HRESULT()>;
    // The batches of fetch_intervals2: every channel in fetch state 0 is
    // selected, allocated, read and (second set) released; then factors,
    // pulses and the completeness check.
    HRESULT fetch_requested_rows(IntervalDaySet& main, IntervalDaySet& second, RequestedChannelSet& channels,
                                 bool forUpdate, com::Ptr<ado::Recordset>* out, const BatchStep& afterRead);
    // The account step after a batch: member channels read are added into
    // their account's range channels (second set); once every member is in,
    // each demand range of type 2 or 4 gets its value (the largest, or the
    // average of the N largest, demand interval; codes 2 and 21 per hour).
    // Types 3 and 5 need daily time windows, which no plan carries yet: their
    // links get status -1 with a log line.
    void calculate_source_sinks(IntervalDaySet& second, RequestedChannelSet& channels, AccountContextMap& accounts,
                                AccountStepState& state);
    // A fetch of one window of a walk (null otherwise): the rows read that
    // reach past the window are kept here, and those it kept from the window
    // before are laid into the channels' arrays before the window's own rows.
    RowCarry* rowCarry = nullptr;
    void lay_carried_rows(IntervalDaySet& main, IntervalDaySet& second, RequestedChannelSet& channels);

    // Plans the queries (a recorder, a recorder channel or an account over a
    // range each; `localDates`: the ranges are local times) and fetches them
    // into `set` and `channels` (local ones when null). A planning failure
    // is logged and answered as it is; a fetch failure too, any success 0.
    HRESULT fetch_data_query(bool localDates, int32_t count, const DataQuery* queries, IntervalDaySet* set,
                             RequestedChannelSet* channels, bool forUpdate, com::Ptr<ado::Recordset>* out);
    // Multiplies the main-set values of every requested channel by its
    // recorder's channel factors of number `number` (a spilled channel is
    // loaded and saved); `quiet` keeps stretches without a factor unlogged.
    void apply_adj_factor(RequestedChannelSet& channels, IntervalDaySet& set, int32_t number, void* quiet);

private:
    // E_FAIL, logged, when a channel of the batch holds more intervals than
    // the store admits.
    HRESULT refuse_oversized_channels(IntervalDaySet& main, IntervalDaySet& second,
                                      const RequestedChannelSet& channels);
    // One row's 24 slots, split where the channel's interval length changes.
    bool PlaceRow(RequestedChannel& rc, std::map<double, int32_t>::const_iterator entry, double gmt,
                  const double* values, const int32_t* pulses, const int32_t* status, IntervalDaySet& set,
                  IntervalDaySet* second);

    // A fetch warns of damaged statuses once.
    bool damagedStatusWarned_ = false;
};

}  // namespace intervals
