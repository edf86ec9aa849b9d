// An edited interval day set stored: channel definitions and history first,
// then the intervaldata rows, all in one transaction on one database.
#include <algorithm>
#include <functional>

#include "dataobjects/intervals/Fetch.h"
#include "dataobjects/intervals/StoreWriter.h"
#include "dataobjects/intervals/StoreHelpers.h"
#include "dataobjects/intervals/WriteIntervals.h"
#include "platform/ado/Recordset.h"

namespace intervals {

namespace {

// Collects the recorder channels of the set that are written; rows and
// entries that cannot be are marked so.
void CollectChannels(IntervalDaySet& set, RequestedChannelSet& channels) {
    for (int i = 0; i < set.get_day_count(); ++i) {
        DayEntry* day = set.get_day(i, false);
        if (!day || (!day->state.null && day->state.value < 0)) continue;
        if (day->rid.null) {
            day->state.Set(-1);
            continue;
        }
        for (int k = 0; k < set.get_channel_count(i); ++k) {
            ChannelEntry* c = set.get_channel(i, k, false);
            if (!c || (!c->state.null && c->state.value < 0)) continue;
            if (c->logicalchan.null || c->gmtStart == 0.0 || c->gmtEnd == 0.0 || c->intervallength.null ||
                c->intervallength.value <= 0) {
                c->state.Set(-1);
                continue;
            }
            auto [it, added] = channels.try_emplace({day->rid.value, c->logicalchan.value});
            RequestedChannel& rc = it->second;
            if (added) {
                rc.rid = day->rid.value;
                rc.logicalchan = c->logicalchan.value;
                rc.pid = day->pid.null ? -1 : day->pid.value;
                rc.recorderText = day->texts[0];
                rc.intervalLengths[0.0] = c->intervallength.value;
            }
            if (rc.cutResults.empty() || rc.cutResults.back().row != i) {
                rc.cutResults.emplace_back();
                rc.cutResults.back().row = i;
            }
            rc.cutResults.back().channels.push_back(k);
        }
    }
}

// The connection's transaction for the length of a write: committed by
// `commit`, rolled back otherwise. A transaction the caller already holds is
// left to the caller.
class WriteTransaction {
public:
    explicit WriteTransaction(ado::Connection* c) : c_(c) {
        try {
            if (c_) {
                c_->BeginTrans();
                owned_ = true;
            }
        } catch (const std::exception&) {
            owned_ = false;
        }
    }
    ~WriteTransaction() {
        if (!owned_) return;
        try {
            c_->RollbackTrans();
        } catch (const std::exception&) {
            // A dropped connection has already lost the transaction.
        }
    }
    HRESULT commit() {
        if (!owned_) return com::S_OK;
        owned_ = false;
        try {
            c_->CommitTrans();
            return com::S_OK;
        } catch (const std::exception& e) {
            return ResultOf(e);
        }
    }

private:
    ado::Connection* c_;
    bool owned_ = false;
};

bool OneDatabase(ado::Connection* a, ado::Connection* b) {
    return a && b && (a == b || a->ConnectionString() == b->ConnectionString());
}

// The batches of one update_intervals: the channel definitions and history
// first, then the interval rows, each batch through its own recordsets.
struct EditedBatches {
    StoreWriter& store;
    IntervalDaySet& set;
    RequestedChannelSet& channels;
    ado::Connection* conn;
    long options;
    com::Ptr<ado::Recordset> intervals, chans, history;
    bool channelUpdate;
    int32_t activity;
    std::function<HRESULT(const char*)> hook;

    HRESULT write_channels();
    HRESULT write_intervals();
};

// Stored rows are found by their key alone: a stored date need not read back
// in the form it is compared in.
Variant ByKey() { return Variant(int32_t(ado::adCriteriaKey)); }

HRESULT EditedBatches::write_channels() {
    EngineLog& log = store.context.log();
    ado::Connection* main = store.context.mainConnection.Get();
    const std::string chanStart = "select * from recorderchan where 1=0";
    const std::string histStart = "select * from channelhistory where 1=0";
    std::string chanText = chanStart, histText = histStart;
    chanText.reserve(static_cast<size_t>(store.settings.longestQueryText + 2048));
    histText.reserve(static_cast<size_t>(store.settings.longestQueryText + 2048));
    HRESULT result = com::S_OK;
    auto batchFirst = channels.begin();
    for (auto it = channels.begin(); it != channels.end() && result == com::S_OK;) {
        StringAppendPrintf(chanText, " OR (rid=%d and logicalchan=%d)", it->first.first, it->first.second);
        if (store.settings.channelHistory)
            StringAppendPrintf(histText,
                               " UNION select * from channelhistory where (eid1=%d and eid2=%d and entitytype = 0)",
                               it->first.first, it->first.second);
        ++it;
        if (it != channels.end() && static_cast<int32_t>(chanText.size()) < store.settings.longestQueryText &&
            store.settings.updateBatchLimit > 0)
            continue;
        chanText += " ORDER BY rid, logicalchan";
        histText += " ORDER BY eid1, eid2, datestart, dateend";
        set_ado_property(chans.Get(), "Update Criteria", ByKey());
        result = AdoStep(log, conn, "fetching channel records", [&] { chans->Open(chanText, conn, -1, -1, options); });
        if (result == com::S_OK && store.settings.channelHistory) {
            set_ado_property(history.Get(), "Update Criteria", ByKey());
            result = AdoStep(log, main, "fetching channel history records",
                             [&] { history->Open(histText, main, -1, -1, options); });
        }
        if (result == com::S_OK)
            result = store.definitions.process_chans(chans.Get(), set, batchFirst, it, channelUpdate);
        if (chans->State() == ado::adStateOpen) chans->Close();
        if (result == com::S_OK && store.settings.channelHistory)
            result = store.definitions.process_chanhist(history.Get(), set, batchFirst, it);
        if (history && history->State() == ado::adStateOpen) history->Close();
        chanText = chanStart;
        histText = histStart;
        batchFirst = it;
    }
    return result;
}

HRESULT EditedBatches::write_intervals() {
    EngineLog& log = store.context.log();
    log.Trace(TraceClock("Begin building interval query %02d:%02d:%02d"));
    std::string text;
    text.reserve(static_cast<size_t>(store.settings.longestQueryText + 2048));
    int64_t count = 0;
    HRESULT result = com::S_OK;
    auto batchFirst = channels.begin();
    // SQLite hands an integer column's fraction or text over converted: the
    // rows say which statuses are no whole numbers, as a fetch's do, so that
    // the write reads them as the fetch did (the rows are found by their key).
    const bool sqlite = IsSqliteConnection(conn);
    const auto byLength = [](const auto& a, const auto& b) { return a.second < b.second; };
    for (auto it = channels.begin(); it != channels.end() && result == com::S_OK;) {
        double start = 0, stop = 0;
        if (StoreWriter::write_range(it->second, set, start, stop)) {
            const auto& lengths = it->second.intervalLengths;
            const int32_t shortest = std::min_element(lengths.begin(), lengths.end(), byLength)->second;
            // A row from before the range may reach into it: it is read too, so that the write
            // keeps its intervals before the range and takes over the rest.
            const int32_t longest = std::max_element(lengths.begin(), lengths.end(), byLength)->second;
            count += AppendIntervalRowsSelect(text, it->first.first, it->first.second,
                                              start - kRowSlots * std::max(longest, 0) / 86400.0, stop, shortest,
                                              nullptr, sqlite);
        }
        ++it;
        // A batch without rows to expect waits for more channels.
        if (count <= 0) continue;
        if (it != channels.end() && static_cast<int32_t>(text.size()) < store.settings.longestQueryText &&
            count < store.settings.mostRowsPerQuery)
            continue;
        text += " ORDER BY rid, logicalchan, gmt";
        log.Trace(TraceClock("End building interval query %02d:%02d:%02d"));
        log.Trace(TraceClock("Begin executing interval query %02d:%02d:%02d"));
        set_ado_property(intervals.Get(), "Update Criteria", ByKey());
        result = AdoStep(log, conn, "fetching interval data records to update",
                         [&] { intervals->Open(text, conn, -1, -1, options); });
        if (result == com::S_OK) log.Trace(TraceClock("End executing interval query %02d:%02d:%02d"));
        if (result == com::S_OK) result = hook("intervals");
        if (result == com::S_OK) result = store.write_intervals(intervals.Get(), set, batchFirst, it, activity);
        if (result == com::S_OK) log.Trace(TraceClock("Begin building interval query %02d:%02d:%02d"));
        if (intervals->State() == ado::adStateOpen) intervals->Close();
        text.clear();
        count = 0;
        batchFirst = it;
    }
    return result;
}

}  // namespace

HRESULT StoreWriter::update_intervals(IntervalDaySet& set, bool, bool, bool channelUpdate, int32_t activity) {
    return WithLocation(10003, [&]() -> HRESULT {
        ado::Connection* conn = context.intervalConnection.Get();
        CommandTimeoutScope timeout(conn, settings.commandTimeout);
        if (timeout.result() != com::S_OK) {
            std::string text;
            StringAppendPrintf(text, "Error %lx setting command timeout", static_cast<int32_t>(timeout.result()));
            context.log().Failure(text);
            return timeout.result();
        }
        const auto [lock, location, options] = context.write_cursor(true);
        RequestedChannelSet channels;
        EditedBatches batches{*this, set, channels, conn, options, {}, {}, {}, channelUpdate, activity,
                              [this](const char* point) { return writeHook ? writeHook(point) : com::S_OK; }};
        HRESULT result = create_recordset(batches.intervals, settings.cursorType, lock, location, settings.cacheSize);
        if (result == com::S_OK)
            result = create_recordset(batches.chans, settings.cursorType, lock, location, settings.cacheSize);
        if (result == com::S_OK && settings.channelHistory)
            result = create_recordset(batches.history, settings.cursorType, lock, location, settings.cacheSize);
        if (result != com::S_OK) return result;

        CollectChannels(set, channels);
        if (channels.empty()) return com::S_OK;
        // Rows of an older interval length are kept as they are, as the fetch read them.
        result =
            definitions.load_length_history(context.mainConnection ? context.mainConnection.Get() : conn, channels);
        if (result != com::S_OK) return result;

        // One database: the status tables go through the interval-data
        // connection too, inside its transaction (a second writing connection
        // would wait on the first's lock).
        com::Ptr<ado::Connection> savedMain = context.mainConnection;
        const bool one = OneDatabase(context.mainConnection.Get(), conn);
        if (one) context.mainConnection = context.intervalConnection;
        struct Restore {
            StoreWriter* store;
            com::Ptr<ado::Connection> main;
            ~Restore() { store->context.mainConnection = main; }
        } restore{this, savedMain};
        struct Defer {
            bool& flag;
            ~Defer() { flag = false; }
        } defer{deferStatusSteps};
        deferStatusSteps = !one;
        WriteTransaction transaction(conn);
        // Two databases: the channel history of the main one commits right after the interval rows.
        WriteTransaction historyTransaction(one ? nullptr : context.mainConnection.Get());
        // Ids come through the connection and transaction that write the rows
        // carrying them, so that they roll back together (and SQLite lets no
        // other connection write meanwhile).
        UniqueIdTable* ids = context.get_uniqueid_table();
        struct IdsThrough {
            UniqueIdTable* table;
            ~IdsThrough() {
                if (table) table->writeConnection = nullptr;
            }
        } idsThrough{ids};
        // The counters live in the main database, whose transaction is open.
        if (idsThrough.table) idsThrough.table->writeConnection = context.mainConnection.Get();

        result = batches.write_channels();
        if (result == com::S_OK) result = batches.hook("channels");
        if (result == com::S_OK) result = batches.write_intervals();
        if (result == com::S_OK) result = batches.hook("commit");
        if (result == com::S_OK) {
            result = transaction.commit();
            if (result != com::S_OK) report_ado_error(context.log(), conn, "committing the stored interval data");
        }
        if (result == com::S_OK) {
            result = historyTransaction.commit();
            if (result != com::S_OK)
                context.log().Failure(
                    "The interval data are stored, but table channelhistory was not brought up to date");
        }
        // Past the commits ids come from their own transactions again.
        if (idsThrough.table) idsThrough.table->writeConnection = nullptr;
        // Two databases: the status tables follow the committed interval rows.
        if (deferStatusSteps && result == com::S_OK)
            result = write_status_steps(set, channels.begin(), channels.end(), activity,
                                        StatusBeforeBatch | StatusAfterBatch);
        if (result != com::S_OK) {
            std::string text2;
            StringAppendPrintf(text2, "Error %lx while storing interval data", static_cast<int32_t>(result));
            context.log().Failure(text2);
        }
        return result;
    });
}

}  // namespace intervals
