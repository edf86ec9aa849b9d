#pragma once
// The store's fetcher: intervaldata read for the planned channels into the
// day sets in batches, the virtual channels and account demands calculated,
// the channel factors applied and the missing intervals reported.
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "dataobjects/intervals/EngineAccess.h"
#include "dataobjects/intervals/ChannelDefinitions.h"
#include "dataobjects/intervals/DataQuery.h"
#include "dataobjects/intervals/Fetch.h"
#include "dataobjects/intervals/FetchPlan.h"
#include "dataobjects/intervals/FetchPlanner.h"
#include "dataobjects/intervals/IntervalDaySet.h"
#include "dataobjects/intervals/Registration.h"
#include "dataobjects/intervals/RequestedChannels.h"
#include "dataobjects/intervals/StoreContext.h"
#include "dataobjects/intervals/StoreSettings.h"
#include "dataobjects/intervals/StoreWriter.h"
#include "platform/com/Com.h"

namespace intervals {

struct FetchCursor;
struct BatchStatement;

// Calls the planner, the channel definitions (factors) and the writer (a
// profile calculation's results). What a calculation run asks of the store
// (EngineAccess) is asked of the fetcher.
class IntervalFetcher : public EngineAccess {
public:
    IntervalFetcher(StoreContext& context, StoreSettings& settings, ChannelDefinitions& definitions,
                    StoreWriter& writer, FetchPlanner& planner)
        : context(context), settings(settings), definitions(definitions), writer(writer), planner(planner) {}

    StoreContext& context;
    StoreSettings& settings;
    ChannelDefinitions& definitions;
    StoreWriter& writer;
    FetchPlanner& planner;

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
    // The same for rows of a channel read ahead: those the window holds.
    HRESULT lay_rows_read_ahead(const std::vector<IntervalRow>& rows, const RowCarry::Key& key,
                                const GmtWindow& window, IntervalDaySet& set, RequestedChannelSet& channels,
                                IntervalDaySet* second);
    // One row of the channel where a length is in effect at its start.
    HRESULT lay_row(RequestedChannel& rc, const IntervalRow& row, IntervalDaySet& set, IntervalDaySet* second);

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
    HRESULT lay_carried_rows(IntervalDaySet& main, IntervalDaySet& second, RequestedChannelSet& channels);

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
    // The steps of fetch_requested_rows: the batches read through the
    // planned cursor, then the factors, pulses and completeness check of a
    // fetch that read them all.
    HRESULT read_batches(IntervalDaySet& main, IntervalDaySet& second, RequestedChannelSet& channels, bool forUpdate,
                         FetchCursor& cursor, const BatchStep& afterRead);
    // Runs a batch's statements, those of few rows each on PostgreSQL
    // joined into one text of several selects, and lays their rows.
    HRESULT read_statements(IntervalDaySet& main, IntervalDaySet& second, RequestedChannelSet& channels,
                            FetchCursor& cursor, std::vector<BatchStatement>& statements, bool final, bool parameters);
    // Runs one statement of a batch and lays its rows, result after result.
    HRESULT read_statement(IntervalDaySet& main, IntervalDaySet& second, RequestedChannelSet& channels,
                           FetchCursor& cursor, const BatchStatement& statement, bool final, bool parameters);
    // Moves the cursor's recordset to the next result of its text, which
    // there must be (`more`) or not be; E_FAIL, logged, otherwise.
    HRESULT next_result(FetchCursor& cursor, bool more);
    void complete_fetch(IntervalDaySet& main, RequestedChannelSet& channels);
    // E_FAIL, logged, when a channel of the batch holds more intervals than
    // the store admits.
    HRESULT refuse_oversized_channels(IntervalDaySet& main, IntervalDaySet& second,
                                      const RequestedChannelSet& channels);
    // One row's 24 slots, split where the channel's interval length changes,
    // laid into every result that takes them; false when one refused them.
    bool PlaceRow(RequestedChannel& rc, std::map<double, int32_t>::const_iterator entry, double gmt,
                  const double* values, const int32_t* pulses, const int32_t* status, IntervalDaySet& set,
                  IntervalDaySet* second);
    // Notes intervals stored at a length that cannot be laid into the
    // channel's grid, so they read as missing; log_undivided_runs names each
    // run of them once, when the read ends.
    void log_undivided(RequestedChannel& rc, double from, double to, int32_t stored, int32_t length);
    void log_undivided_runs(RequestedChannelSet& channels);
    // Logs a row that could not be laid into every result; E_FAIL.
    HRESULT refuse_row(const RequestedChannel& rc, double gmt);
    // A fetch warns of damaged statuses once.
    bool damagedStatusWarned_ = false;
};

}  // namespace intervals
