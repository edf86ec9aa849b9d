#pragma once
// The store's writer: interval rows laid over the stored ones and written,
// the status tables that follow a write (existence, validation, warnings,
// export and calculation status, all merged through RangeMerge), the version
// log and its ids, and a profile calculation's results.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "dataobjects/core/ProfileResults.h"
#include "dataobjects/intervals/ChannelDefinitions.h"
#include "dataobjects/intervals/IntervalDaySet.h"
#include "dataobjects/intervals/RangeMerge.h"
#include "dataobjects/intervals/RequestedChannels.h"
#include "dataobjects/intervals/RowMerger.h"
#include "dataobjects/intervals/StoreContext.h"
#include "dataobjects/intervals/StoreSettings.h"
#include "platform/com/Com.h"

namespace intervals {

struct EventLogRow;
struct IntervalVersionLogRow;

// The activity a write of a channel's deleted data is logged with, and an
// edit's: a delete blanks every interval it covers, one whose stored status
// is damaged too, where an edit keeps what it did not change as stored.
inline constexpr int32_t kActivityEdit = 5;
inline constexpr int32_t kActivityDelete = 99;

// Calls the channel definitions (the rows a write brings in line).
class StoreWriter {
public:
    StoreWriter(StoreContext& context, StoreSettings& settings, ChannelDefinitions& definitions)
        : context(context), settings(settings), definitions(definitions) {}

    StoreContext& context;
    StoreSettings& settings;
    ChannelDefinitions& definitions;

    // Set while the status tables live in another database than the interval
    // rows: write_intervals leaves the steps to update_intervals, which runs
    // them once the interval rows are committed.
    bool deferStatusSteps = false;
    // Called at named points of update_intervals ("channels", "intervals",
    // "commit"); a failure it answers fails the write there. For tests.
    std::function<com::HRESULT(const char* point)> writeHook;

    // The channels of the main set a write of the requested channels covers:
    // each result channel's items reset to one a channel index; channels that
    // take part without a positive interval length are excluded.
    int32_t count_version_channels(RequestedChannelSet::iterator begin, RequestedChannelSet::iterator end,
                                   IntervalDaySet* set);
    // A version-log id for each of those channels, into its item.
    HRESULT allocate_version_ids(RequestedChannelSet::iterator begin, RequestedChannelSet::iterator end,
                                 IntervalDaySet* set, int32_t count);

    // Lays the main-set data of the row's recorder channel over the row's
    // arrays (values times the channel's adjustment), widening each channel's
    // changed range and adding its runs without data to the channel's item.
    // E_FAIL when a channel's slots do not fit the row.
    HRESULT merge_interval_row(const MergeRow& row, IntervalDaySet& set, RowArrays& arrays, MergeOutcome& outcome);
    // Logs each run of the channels' rows over which merge_interval_row
    // refused an edit (stored at another length), once, and forgets them.
    void log_refused_runs(RequestedChannelSet::iterator first, RequestedChannelSet::iterator end);
    // The same for the recordset's current row, whose values, statuses and
    // localtime are put when a channel reaches into it.
    HRESULT merge_interval_record(ado::Recordset* rs, const MergeRow& row, IntervalDaySet& set, RowArrays& arrays,
                                  bool* touched);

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
    // Stores an edited day set: the channels it holds get their recorderchan
    // and channelhistory rows brought in line, then their intervaldata rows
    // written batch by batch. When the main and interval-data connections name
    // one database everything goes through the interval-data connection in one
    // transaction, so a failure leaves the stored data as it was. The two
    // flags are not read.
    HRESULT update_intervals(IntervalDaySet& set, bool, bool, bool channelUpdate, int32_t activity);
};

}  // namespace intervals
