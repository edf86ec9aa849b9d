#pragma once
// The interval-data store: the connections, settings and caches every
// interval operation of the engines uses (the parts in StoreParts.h). An
// owner makes one, attaches it (init, or by setting the members), runs its
// operations on one thread and destroys it.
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
#include "dataobjects/intervals/StoreParts.h"
#include "platform/com/Com.h"

class SL_CONNECT;
namespace ado {
class Connection;
class Recordset;
}
namespace tessor {
class TimeZoneCache;
}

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

// The ids of the interval version log, handed out in blocks by the storage
// connection's `uniqueid` counters.
class UniqueIdTable {
public:
    explicit UniqueIdTable(SL_CONNECT* connection) : connection_(connection) {}
    // The first id of a block of `count`, or -1.
    int32_t allocate(int32_t uid, int32_t count);
    // While set, blocks come through this connection inside its transaction
    // (SQLite lets no second connection write while a write is open).
    ado::Connection* writeConnection = nullptr;

private:
    SL_CONNECT* connection_;
};

struct ChannelSpecText;
struct EventLogRow;
struct IntervalVersionLogRow;

class IntervalDataStore : public StoreContext,
                          public StoreSettings,
                          public PlanningCaches,
                          public WriterState,
                          // What a calculation run asks of the store.
                          public EngineAccess {
public:
    IntervalDataStore();
    ~IntervalDataStore();
    IntervalDataStore(const IntervalDataStore&) = delete;
    IntervalDataStore& operator=(const IntervalDataStore&) = delete;

    void init(ado::Connection* main, ado::Connection* intervalData, SL_CONNECT* storage, tessor::TimeZoneCache* zones,
              LogCallback callback, void* context, bool dataIsPulses, int32_t schemaVersion);

    // The first field of the first row into `value`; false when there is none
    // or the query fails (reported with the action).
    bool query_scalar(const std::string& sql, bool useMain, const std::string& action, Variant& value);
    bool get_config_option(const std::string& name, int32_t majid, int32_t minid, std::string& text);
    // "Yes" or "No" in any case; anything else leaves the flag and answers false.
    bool get_config_flag(const std::string& name, int32_t majid, int32_t minid, bool& flag);
    bool get_config_long(const std::string& name, int32_t majid, int32_t minid, int32_t& value);
    void load_calculate_option();

    UniqueIdTable* get_uniqueid_table();
    // The channels of the main set a write of the requested channels covers:
    // each result channel's items reset to one a channel index; channels that
    // take part without a positive interval length are excluded.
    int32_t count_version_channels(RequestedChannelSet::iterator begin, RequestedChannelSet::iterator end,
                                   IntervalDaySet* set);
    // A version-log id for each of those channels, into its item.
    HRESULT allocate_version_ids(RequestedChannelSet::iterator begin, RequestedChannelSet::iterator end,
                                 IntervalDaySet* set, int32_t count);

    // The SQL that finds the recorderchan rows of one specifier, appended to
    // `sql`; the specifier's wildcard marks are set on the way.
    HRESULT build_chan_query(std::string& sql, ChannelSpecText& spec, int32_t queryPtr, const char* database,
                             bool allChannels, bool storedVirtualOnly);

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

    // The channel factors of a recorder, loaded on first use and kept (a
    // failed load is not kept, so the next call tries again); null when
    // they cannot be loaded.
    ChannelFactorSet* get_channel_factors(int32_t eid, int32_t zone, const std::string& recorderText);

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

    // The channelhistory rows of every requested channel not loaded yet, in
    // batched UNION queries; each such channel ends loaded.
    HRESULT fetch_chanhist(RequestedChannelSet* channels);
    // The interval lengths the channel history holds for the channels' older
    // periods, entered into their interval-length histories (the current
    // length past each period); nothing without a channelhistory table.
    HRESULT load_length_history(ado::Connection* connection, RequestedChannelSet& channels);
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

    // Lays the main-set data of the row's recorder channel over the row's
    // arrays (values times the channel's adjustment), widening each channel's
    // changed range and adding its runs without data to the channel's item.
    // E_FAIL when a channel's slots do not fit the row.
    HRESULT merge_interval_row(const MergeRow& row, IntervalDaySet& set, RowArrays& arrays, MergeOutcome& outcome);
    // The same for the recordset's current row, whose values, statuses and
    // localtime are put when a channel reaches into it.
    HRESULT merge_interval_record(ado::Recordset* rs, const MergeRow& row, IntervalDaySet& set, RowArrays& arrays,
                                  bool* touched);

    // Reading interval days (members declared below this line).

    // Writing and the status tables (members declared below this line).
    // Status tables.
    // The validation codes each written channel is marked for.
    static const std::array<int32_t, 13>& validation_types();
    // Every written channel of the main set (see the version log) needs
    // validation over its span: a log row and a status range per validation
    // type, with the write's activity as the cause. A null set does nothing.
    HRESULT update_validationstatus_data(IntervalDaySet* set, int32_t cause, RequestedChannelSet::iterator begin,
                                         RequestedChannelSet::iterator end);
    // The log rows of the requests, then (unless logOnly) their merge into
    // validationstatus in batches of keys; answers the first failure.
    HRESULT store_validationstatus_data(std::vector<ValidationStatusRequest>& requests, ResultRowMap& rows,
                                        bool logOnly);
    // Merges the requests [first, last) into the open status recordset;
    // overlaps found among stored ranges are repaired, reported once while
    // `reportOverlap` is set.
    HRESULT process_validationstatus(ado::Recordset& rs, const std::vector<ValidationStatusRequest>& requests,
                                     size_t first, size_t last, bool* reportOverlap);
    // Which ranges of each written channel hold data (`code`, stored as 1
    // unless 0) and which are missing (0), from the missing ranges the row
    // merger noted; merged into intervalexistence.
    HRESULT update_intervalexistence_data(IntervalDaySet* set, int32_t code, RequestedChannelSet::iterator begin,
                                          RequestedChannelSet::iterator end);
    // Requests: key (eid1, eid2), range, value the existence code.
    HRESULT store_intervalexistence_data(std::vector<RangeEntry>& requests);
    HRESULT process_intvexistence(ado::Recordset& rs, const std::vector<RangeEntry>& requests, size_t first,
                                  size_t last);
    // Marks the changed ranges of the written recorders for every export
    // queue that exports them, in batches of recorders.
    HRESULT update_entityexportstatus(IntervalDaySet* set, RequestedChannelSet::iterator begin,
                                      RequestedChannelSet::iterator end);
    // Merges the changes of the written channels of the recorders [first, last)
    // of `recorders` into the open export-status recordset.
    HRESULT process_entityexportstatus(ado::Recordset& rs, IntervalDaySet& set, RequestedChannelSet::iterator begin,
                                       RequestedChannelSet::iterator end, const std::vector<RangeEntry>& recorders,
                                       size_t first, size_t last);
    // The export queues (eqid) that export the recorder; false when they cannot be read.
    bool get_recorder_export_queues(int32_t rid, std::vector<int32_t>& queues);
    // Records given ranges (key: entity id, export queue id) as exported (status 1).
    HRESULT store_entityexportstatus_data(std::vector<RangeEntry>& ranges);
    // The open warnings the changed ranges of the requests overlap are
    // superseded, their parts outside the ranges kept as new warnings with an
    // event each, and the superseded warnings' events resolved.
    HRESULT update_validation_warnings(const std::vector<ValidationStatusRequest>& requests, ResultRowMap& rows);
    HRESULT process_validation_warnings(ado::Recordset& rs, const std::vector<RangeEntry>& requests, size_t first,
                                        size_t last, ResultRowMap& rows);
    // Inserts the event (its texts cut to their columns, every value bound);
    // with `wantId` its new eventid is read back from the insert itself.
    HRESULT insert_event_log_row(EventLogRow& row, bool wantId);
    // The event of a version-log row: who edited or updated which range.
    HRESULT log_data_edit_event(const DayEntry& row, const ChannelEntry& channel, const IntervalVersionLogRow& version,
                                int32_t activity);
    // From schema 182: the recorder channels a warning concerns.
    HRESULT insert_valwarningchan_rows(int32_t vwid, const std::vector<std::pair<int32_t, int32_t>>& channels);
    HRESULT read_valwarningchan_rows(int32_t vwid, std::vector<std::pair<int32_t, int32_t>>* channels);
    // The event code and message format of a warning type ("" when it has none).
    static std::pair<int32_t, const char*> warning_event(int32_t wtype);
    // A range of a channel that may no longer be calculated because its data
    // was exported: a ChannelTimeRange row, a message, and status 7 over the
    // range in channelcalcstatus. -1 when a date has no local time.
    HRESULT store_calculationstatus_data(int32_t rid, int32_t logicalchan, int32_t zone,
                                         const std::string& recorderText, double gmtStart, double gmtEnd);
    // Merges new ranges (key: rid, logicalchan; value: the status) into
    // channelcalcstatus in batches of channels.
    HRESULT write_calculation_status(std::vector<RangeEntry>& ranges);
    HRESULT process_calculationstatus(ado::Recordset& rs, const std::vector<RangeEntry>& ranges, size_t first,
                                      size_t last);

    // Writing.
    // One intervalversionlog row for every channel of the main set whose
    // write changed a range, through the empty updatable recordset.
    HRESULT insert_intervalversionlogdata(ado::Recordset* rs, IntervalDaySet& set, RequestedChannelSet::iterator first,
                                          RequestedChannelSet::iterator end, int32_t activity);
    // Brings profileresult and profileresultday in line with a profile
    // calculation's result days for one virtual channel.
    HRESULT store_profile_results(const ProfileResultSource& engine, int32_t rid, int32_t chan);
    // Plans the intervaldata rows of the channels [first, end) (each over its
    // write range with its interval-length history), refreshes the rows of the
    // recordset (ordered by rid, logicalchan, gmt) that are planned, deletes
    // those of a planned channel that are not, adds the planned rows the
    // edited data reach, and runs the status steps the write options name.
    // A batch-optimistic recordset on intervaldata for the new rows of a
    // write outside batch mode, with the columns of `rs`; null when none opens.
    com::Ptr<ado::Recordset> new_rows_recordset(ado::Recordset* rs, ado::Connection* conn);
    HRESULT write_intervals(ado::Recordset* rs, IntervalDaySet& set, RequestedChannelSet::iterator first,
                            RequestedChannelSet::iterator end, int32_t activity);
    // The rows a channel's write range needs, in time order.
    struct PlannedRow {
        double gmt = 0;
        int32_t numint = 0;
        double blockEnd = 0, nextStart = 0;
        std::vector<IntervalSegment> segments;
    };
    // E_FAIL without an interval-length history.
    static HRESULT plan_rows(const std::map<double, int32_t>& lengths, double start, double end,
                             std::vector<PlannedRow>& rows);
    // Where a row from `start` whose intervals end at `blockEnd` hands over:
    // the first row-grid point of a standard length after `start`, else the
    // block end, and always at least a second later.
    static double align_row_end(double start, double blockEnd);
    // The GMT span a channel's write covers: whole days around its entries.
    static bool write_range(const RequestedChannel& rc, IntervalDaySet& set, double& start, double& end);
    // Opens the empty version-log recordset on the main connection and adds
    // the write's rows through it.
    HRESULT write_version_log(IntervalDaySet& set, RequestedChannelSet::iterator first,
                              RequestedChannelSet::iterator end, int32_t activity);
    // The status steps the write options switch on: those before the batch
    // update of the interval rows (existence, validation status) and those
    // after it (version log, export status, calculation status).
    enum StatusSteps { StatusBeforeBatch = 1, StatusAfterBatch = 2 };
    HRESULT write_status_steps(IntervalDaySet& set, RequestedChannelSet::iterator first,
                               RequestedChannelSet::iterator end, int32_t activity, int steps);
    // Calculation-status ranges of the written channel-days: missing ranges
    // status 3, runs of estimated intervals (0x08000000) 4, of others 5.
    HRESULT update_calculationstatus_data(IntervalDaySet* set, RequestedChannelSet::iterator first,
                                          RequestedChannelSet::iterator end);
    // The cursor a write opens its recordsets with: the store's settings, or
    // with `server7` lock type 2 and a server cursor when the DBMS check finds
    // Microsoft SQL Server 7; batch mode follows the lock type.
    struct WriteCursor {
        long lock, location, options;
    };
    WriteCursor write_cursor(bool server7);
    // Stores an edited day set: the channels it holds get their recorderchan
    // and channelhistory rows brought in line, then their intervaldata rows
    // written batch by batch. When the main and interval-data connections name
    // one database everything goes through the interval-data connection in one
    // transaction, so a failure leaves the stored data as it was. The two
    // flags are not read.
    HRESULT update_intervals(IntervalDaySet& set, bool, bool, bool channelUpdate, int32_t activity);

    // Channel updates, history and ranges (members declared below this line).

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

private:
    // E_FAIL, logged, when a channel of the batch holds more intervals than
    // the store admits.
    HRESULT refuse_oversized_channels(IntervalDaySet& main, IntervalDaySet& second,
                                      const RequestedChannelSet& channels);
    // One row's 24 slots, split where the channel's interval length changes.
    bool PlaceRow(RequestedChannel& rc, std::map<double, int32_t>::const_iterator entry, double gmt,
                  const double* values, const int32_t* pulses, const int32_t* status, IntervalDaySet& set,
                  IntervalDaySet* second);

    std::unique_ptr<UniqueIdTable> uniqueIds_;
    // A fetch warns of damaged statuses once.
    bool damagedStatusWarned_ = false;
};

}  // namespace intervals
