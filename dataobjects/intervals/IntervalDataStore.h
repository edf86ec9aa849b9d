#pragma once
// The interval-data store: the connections, settings and caches every
// interval operation of the engines uses. An owner makes one, attaches it
// (init, or by setting the members), runs its operations on one thread and
// destroys it.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dataobjects/intervals/ChannelFactorsRead.h"
#include "dataobjects/intervals/ChannelRequests.h"
#include "dataobjects/intervals/EngineServices.h"
#include "dataobjects/intervals/FetchPlan.h"
#include "dataobjects/intervals/IntervalDaySet.h"
#include "dataobjects/intervals/Planning.h"
#include "dataobjects/intervals/Registration.h"
#include "dataobjects/intervals/RequestedChannels.h"
#include "dataobjects/intervals/RequestedRanges.h"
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

private:
    SL_CONNECT* connection_;
};

struct ChannelSpecText;

class IntervalDataStore {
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
    // NULL or no number reads as 0 with status 64.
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
    std::map<int32_t, std::unique_ptr<ChannelFactorSet>> channelFactors;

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
    // a channel whose dates do not convert excludes itself and its row.
    bool normalize_row_dates(IntervalDaySet* set);

    // Replaces each planned row of the main set by one row per data cut it
    // selects (by its cycle cut, else the cuts starting in it or, with
    // cut overlap, overlapping it), and each channel of a cut row by its
    // channel cuts with their constants; rows and channels without a cut
    // are excluded.
    HRESULT apply_data_cuts(IntervalDaySet* set, RequestedChannelSet* channels);
    void trace_data_cuts(IntervalDaySet& set, bool flag);
    static void append_date_text(std::string& text, double date);
    int dbmsCheck = 0;  // the last check_dbms answer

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
    // calculated over.
    HRESULT recalculation_pieces(const FetchPlanEntry& entry, const PlanRow& row, const RecorderChanFields& fields,
                                 bool localDates, const StoredVirtualRanges& ranges,
                                 std::vector<FetchPlanRange>& pieces);
    // A plan range resolved for a channel row: S_OK planned over [start,
    // end), S_FALSE skipped, E_FAIL when the range did not convert.
    HRESULT resolve_plan_range(const FetchPlanRange& range, const PlanRow& row, bool localDates,
                               const RecorderChanFields& fields, double& start, double& end);
    // The recorderchan columns of a batch's rows.
    HRESULT bind_channel_rows(ado::Recordset& rs, RecorderChanFields& fields);
    HRESULT complete_plan(IntervalDaySet* main, IntervalDaySet* second, RequestedChannelSet& channels);
    // A planning step whose machinery is not here yet: logged, DBO_E_UNIMP.
    HRESULT plan_step_not_built(const char* step);

    // Fetching (members declared below this line).

    // Reading interval days (members declared below this line).

    // Writing and the status tables (members declared below this line).

    // Channel updates, history and ranges (members declared below this line).

    const EngineLog& log() const { return log_; }
    EngineLog& log() { return log_; }

    // Connections and attachments.
    com::Ptr<ado::Connection> mainConnection;
    com::Ptr<ado::Connection> intervalConnection;
    SL_CONNECT* storageConnection = nullptr;
    tessor::TimeZoneCache* zones = nullptr;

    std::vector<uint32_t> missingStatuses;
    int32_t schemaVersion = 0;
    int32_t databaseKind = 0;
    int32_t longestQueryText = 10000;
    int32_t mostRowsPerQuery = 10000;
    int32_t updateBatchLimit = 10000;
    int32_t cursorType = 3;      // adOpenStatic
    int32_t lockType = 2;        // adLockPessimistic
    int32_t cacheSize = 15;
    int32_t cursorLocation = 2;  // adUseServer
    int32_t commandTimeout = 7200;
    int32_t effectivePeriodMode = 2;
    int32_t adjFactorArg = -1;
    void* adjFactorContext = nullptr;
    bool integerValues = false;
    bool fetchMode = false;
    bool storeProfileResults = false;
    bool channelHistory = false;
    bool writeIntervalExistence = false;
    bool writeValidationStatus = false;
    bool writeVersionLog = false;
    bool writeExportStatus = false;
    bool batchMode = true;
    bool asyncFetch = false;
    bool forceRecursiveOnTheFly = false;
    bool loadCustomerDetails = false;
    bool loadChannelHistory = false;
    bool applyDataCuts = false;
    bool updateChannelDefinitions = false;
    bool completenessCheck = false;
    bool reportUnmatched = false;
    bool calculateOption = false;
    bool adjustmentFactors = false;
    int32_t forcedIntervalLength = -1;
    bool cutOverlap = false;
    bool dayLoad = true;
    bool dataEditEvents = false;
    bool rounding = false;
    bool writeCalculationStatus = false;
    bool demandWindow = false;
    std::string userName;
    std::string computerName;
    bool validationLog = true;
    int32_t warningIdCeiling = -1;
    std::string sourceName = "BATCHINTERVALS";

    // Planning caches.
    std::map<int32_t, std::array<std::string, 2>> customers;  // cid -> custid, compname
    std::map<int32_t, std::array<std::string, 5>> addresses;  // eid -> address1, address2, city, state, zip
    struct EntityCycle {
        int32_t cycleId;
        NullableDate start;  // null: open
        NullableDate end;
    };
    std::map<int32_t, std::vector<EntityCycle>> entityCycles;  // eid -> its cycles as read
    std::map<int32_t, std::string> cycles;                     // cycleid -> cycname

private:
    // One row's 24 slots, split where the channel's interval length changes.
    bool PlaceRow(RequestedChannel& rc, std::map<double, int32_t>::const_iterator entry, double gmt,
                  const double* values, const int32_t* pulses, const int32_t* status, IntervalDaySet& set,
                  IntervalDaySet* second);

    EngineLog log_;
    std::unique_ptr<UniqueIdTable> uniqueIds_;
};

}  // namespace intervals
